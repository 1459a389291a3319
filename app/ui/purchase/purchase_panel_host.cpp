/*
 * Lays a screen's content and the panel in one row, and on each resize or show sets the card's
 * width and whether the panel is visible. The free functions look for a panel downwards from a
 * scope or upwards from a widget.
 */
#include "ui/purchase/purchase_panel_host.h"

#include <QHBoxLayout>

#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_glyphs.h"

namespace kestrava {

PurchasePanelHost::PurchasePanelHost(BookGeneration& gen, QWidget* content, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("purchasePanelHost"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 16, 16);
  row->setSpacing(0);
  row->addWidget(content, 1);
  panel_ = new PurchasePanel(gen);
  row->addWidget(panel_);
}

void PurchasePanelHost::place() {
  const QMargins m = layout()->contentsMargins();
  // A host 1032 wide leaves 1000 inside its margins: the card gets 952 / 6 * 3 + 24 = 500.
  const qreal layoutWidth = width() - m.left() - m.right();
  panel_->setCardWidth(cardWidthFor(layoutWidth));
  panel_->setVisible(purchasePanelFits(this));
}

void PurchasePanelHost::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place();
}

void PurchasePanelHost::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  place();
}

bool focusPurchasePanel(QWidget* scope) {
  if (!scope) return false;
  for (PurchasePanel* p : scope->findChildren<PurchasePanel*>()) {
    if (p->isVisible()) {
      p->focusFarmer();
      return true;
    }
  }
  return false;
}

bool purchasePanelShownBeside(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    // The nearest host decides. isOpen() turns false as closing starts, so a panel still sliding
    // shut does not count.
    if (const auto* host = qobject_cast<const PurchasePanelHost*>(p))
      return host->panel()->isVisible() && host->panel()->isOpen() && purchasePanelFits(w);
  }
  return false;
}

}  // namespace kestrava
