#pragma once
// The keypad screen on a phone: the bars and the lines in one column over a bottom panel with the
// readout, a footer row of totals, chips and Save, and the keypad of digits and item keys.
#include <QFont>

#include "ui/keypad/keypad_layout.h"

namespace kestrava {

class KeypadFooterRow;

class KeypadPhoneLayout : public KeypadLayout {
  Q_OBJECT
 public:
  KeypadPhoneLayout(KeypadEntryInput& input, QWidget* parent);

 protected:
  GridShape gridShape() const override;
  QString lineStyle(bool selected, int64_t lineId) const override;
  void refreshOwnPanel(const PurchaseDraft& D, PaidMode mode, const QString& owed, bool keysMakeALine) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void fitRoundOff();

  FitLabel* summary_;
  KeypadFooterRow* footerRow_;
  QFont roundOffFont_;
  QString roundOffText_;
};

}  // namespace kestrava
