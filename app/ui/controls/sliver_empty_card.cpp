/*
 * Returns a new widget without a parent, holding a card with an EmptyState; the caller has to
 * place it.
 */
#include "ui/controls/sliver_empty_card.h"

#include <QVBoxLayout>
#include <QWidget>

#include "ui/controls/app_card.h"
#include "ui/controls/empty_state.h"

namespace kestrava {

QWidget* sliverEmptyCard(QMargins outer) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(outer);
  l->addWidget(new AppCard(new EmptyState, 24));
  return w;
}

}  // namespace kestrava
