#pragma once
// The keypad screen on a tablet: the bill column, a side panel of totals with Save, and a keys
// panel with the readout, the item grid and the keys with Clr, placed by tabletMetrics.
#include "ui/keypad/keypad_layout.h"

class QFrame;

namespace kestrava {

class KeypadTabletLayout : public KeypadLayout {
  Q_OBJECT
 public:
  KeypadTabletLayout(KeypadEntryInput& input, QWidget* parent);

 protected:
  GridShape gridShape() const override;
  QString lineStyle(bool selected, int64_t lineId) const override;
  void refreshOwnBars(const PurchaseDraft& D, bool otherDay) override;
  void refreshOwnPanel(const PurchaseDraft& D, PaidMode mode, const QString& owed, bool keysMakeALine) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void place();

  QLabel* summary_;
  QLabel* newLineBadge_;
  QWidget* billColumn_;
  QWidget* editGap_;
  QFrame* sidePanel_;
  QWidget* keysPanel_;
  QLabel* netLabel_;
  QLabel* netValue_;
  QFrame* totalBox_;
  QLabel* totalLabel_;
  QWidget* accountGap_;
  QWidget* keyRows_;
  KeypadKey* clearKey_;
};

}  // namespace kestrava
