#pragma once
// A screen's content with the inline purchase panel at its right where the window has room.
#include <QWidget>

#include "ui/purchase/purchase_panel.h"

namespace kestrava {

class BookGeneration;

// A screen's content with the purchase panel at its right where the window has room for it; the
// panel's card is (layout width − 48) ÷ 6 × 3 + 24 wide.
class PurchasePanelHost : public QWidget {
  Q_OBJECT
 public:
  PurchasePanelHost(BookGeneration& gen, QWidget* content, QWidget* parent = nullptr);
  PurchasePanel* panel() const { return panel_; }
  static qreal cardWidthFor(qreal layoutWidth) { return (layoutWidth - 48) / 6 * 3 + 24; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void place();
  PurchasePanel* panel_;
};

// Puts the keyboard focus into the party field of the panel shown inside `scope`, if any.
bool focusPurchasePanel(QWidget* scope);
// Whether the inline panel is open and shown beside `w` (inside the same host).
bool purchasePanelShownBeside(const QWidget* w);

}  // namespace kestrava
