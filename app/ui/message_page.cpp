/*
 * Builds a page's column, capped at 520 pixels and centred by stretches on all four sides, and the
 * labels for it.
 */
#include "ui/message_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace kestrava {

QVBoxLayout* centredMessageColumn(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->addStretch();
  auto* box = new QWidget;
  box->setMaximumWidth(520);
  auto* col = new QVBoxLayout(box);
  col->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->addStretch();
  // Factor 1 beats the zero-factor stretches beside it, so the box widens to its cap before they
  // take any spare width.
  row->addWidget(box, 1);
  row->addStretch();
  outer->addLayout(row);
  outer->addStretch();
  return col;
}

QLabel* messageText(const QString& name, theme::TextStyle style, const QString& text, const QColor& colour) {
  auto* l = new QLabel(text);
  l->setObjectName(name);
  theme::apply(l, style, colour);
  l->setWordWrap(true);
  return l;
}

}  // namespace kestrava
