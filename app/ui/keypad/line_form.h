#pragma once
// The small form in which one line of a keypad bill is corrected: gross weight, rate and bag kg,
// with the net weight and amount as they change. Every keystroke goes straight into the draft, so
// there is no Save; Delete takes the line out without an undo offer.
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

namespace kestrava {

class AmountText;
class LedgerCubit;
class PurchaseDraftCubit;
struct DraftLine;
namespace forms {
class FormField;
}

class LineForm : public QWidget {
  Q_OBJECT
 public:
  LineForm(LedgerCubit& ledger, PurchaseDraftCubit& draft, int64_t lineId, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  const DraftLine* line() const;
  void refresh();
  void edited(int which, const QString& text);

  LedgerCubit& ledger_;
  QPointer<PurchaseDraftCubit> draft_;
  int64_t lineId_;
  QWidget* body_;
  QLabel* title_;
  forms::FormField* kg_;
  forms::FormField* rate_;
  forms::FormField* bag_;
  QLabel* net_;
  AmountText* amount_;
  QPushButton* delete_;
  QPushButton* ok_;
};

}  // namespace kestrava
