#pragma once
// The dated entry forms: payment, exchange, expense and cash added. Each adds a new entry or
// edits a stored one; an edit of a day whose cash was counted asks first, and a changed date
// keeps the stored time of day when the day itself is unchanged.
#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

#include "domain/rows.h"
#include "ui/forms/form_rules.h"
#include "ui/forms/form_shell.h"

class QLabel;

namespace kestrava {

class DateField;
class PillChip;

namespace forms {

class AccountChooser;
class ChoiceField;
class FormField;
class TwoWayChooser;

// What the dated forms share: the amount, the note, the date and the counted-day question.
class EntryForm : public FormShell {
  Q_OBJECT
 public:
  FormField* amountField() const { return amount_; }
  FormField* noteField() const { return note_; }
  DateField* dateField() const { return date_; }
  QDateTime date() const { return dateValue_; }

 protected:
  EntryForm(BookGeneration& gen, const QString& key, std::optional<DateTime> storedDate, QDateTime start);
  void addAmount();
  void addNote();
  void addDate();
  // Focuses the amount when the form opens for a new entry.
  void showEvent(QShowEvent* e) override;
  void retranslate() override;
  // The counted-day question of an edit (stored date, then the form's date); true to go on.
  // Also false when the form went meanwhile.
  QCoro::Task<bool> confirmEdit();
  int64_t amountValue() const;
  std::string noteValue() const;
  DateTime dateTimeValue() const { return toDateTime(dateValue_); }
  bool isEdit() const { return stored_.has_value(); }

  std::optional<DateTime> stored_;
  QDateTime dateValue_;
  FormField* amount_ = nullptr;
  FormField* note_ = nullptr;
  DateField* date_ = nullptr;
  bool focused_ = false;
};

// An account chip with its error line: a chosen account that is no longer open in the book
// shows "?" and "Required".
class AccountPick;

class PaymentForm : public EntryForm {
  Q_OBJECT
 public:
  PaymentForm(BookGeneration& gen, Party party, int64_t balance, std::optional<Payment> old = std::nullopt);
  TwoWayChooser* direction() const { return dir_; }
  AccountChooser* accountChip() const;

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;

 private:
  Party party_;
  std::optional<Payment> old_;
  TwoWayChooser* dir_;
  AccountPick* account_;
};

class TransferForm : public EntryForm {
  Q_OBJECT
 public:
  explicit TransferForm(BookGeneration& gen, std::optional<Transfer> old = std::nullopt);
  ChoiceField* fromField() const { return from_; }
  ChoiceField* toField() const { return to_; }
  FormField* personField() const { return person_; }

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;

 private:
  std::vector<std::pair<std::string, QString>> accountEntries() const;
  std::optional<Transfer> old_;
  LedgerState snapshot_;
  ChoiceField* from_;
  ChoiceField* to_;
  FormField* person_;
};

class ExpenseForm : public EntryForm {
  Q_OBJECT
 public:
  ExpenseForm(BookGeneration& gen, std::optional<Expense> old = std::nullopt, std::optional<QDate> day = std::nullopt);
  AccountChooser* accountChip() const;
  std::vector<PillChip*> noteChips() const { return chips_; }

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;

 private:
  void refreshChips();
  std::optional<Expense> old_;
  AccountPick* account_;
  std::vector<PillChip*> chips_;
  std::vector<QString> notes_;
};

class CashAddForm : public EntryForm {
  Q_OBJECT
 public:
  CashAddForm(BookGeneration& gen, std::optional<CashAdd> old = std::nullopt, std::optional<QDate> day = std::nullopt);

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;

 private:
  std::optional<CashAdd> old_;
};

// Opening each form through showFormSheet; each completes when the form closes.
QCoro::Task<> showPaymentForm(QWidget* context, BookGeneration& gen, Party party, int64_t balance,
                              std::optional<Payment> old = std::nullopt);
QCoro::Task<> showTransferForm(QWidget* context, BookGeneration& gen, std::optional<Transfer> old = std::nullopt);
QCoro::Task<> showExpenseForm(QWidget* context, BookGeneration& gen, std::optional<Expense> old = std::nullopt,
                              std::optional<QDate> day = std::nullopt);
QCoro::Task<> showCashAddForm(QWidget* context, BookGeneration& gen, std::optional<CashAdd> old = std::nullopt,
                              std::optional<QDate> day = std::nullopt);

}  // namespace forms
}  // namespace kestrava
