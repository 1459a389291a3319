#pragma once
// The footer of the purchase form: totals, the bill total (tap to type it over), the paid part
// with its accounts, and the Save button.
#include <QFrame>

#include "domain/purchase_draft.h"
#include "logic/ledger_state.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrava {

class AccountChip;
class AmountText;
class LedgerCubit;
class PillChip;
class RestChoice;
class RoundOffLine;

class EntryFooter : public QFrame {
  Q_OBJECT
 public:
  EntryFooter(LedgerCubit& ledger, QWidget* parent = nullptr);

  void update(const PurchaseDraft& draft, bool showErrors, bool saving);

  QLineEdit* paidField() const { return paid_; }
  AmountText* totalText() const { return total_; }
  // The total as a Tab stop.
  QWidget* totalButton() const;
  QPushButton* saveButton() const { return save_; }
  // The total (while there are lines), the round-off or pending choice, paid, Full, the account
  // chip, Save.
  QList<QWidget*> tabStops() const;
  AccountChip* accountChip() const { return account_; }

 signals:
  void totalTapped();
  void paidEdited(const QString& text);
  void fullTapped();
  void keepPendingChosen(bool pending);
  void accountTapped();
  void saveClicked();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  LedgerCubit& ledger_;
  QLabel* totalLabel_;
  RoundOffLine* roundOff_;
  QLabel* totalKgLabel_;
  QLabel* totalKg_;
  AmountText* total_;
  QHBoxLayout* amountRow_;
  RestChoice* rest_ = nullptr;
  QWidget* paidHead_;
  QWidget* paidRow_;
  QLabel* paidLabel_;
  QLineEdit* paid_;
  QLabel* paidNote_;
  PillChip* full_;
  AccountChip* account_;
  QPushButton* save_;
  bool hasLines_ = false;
};

}  // namespace kestrava
