#pragma once
// An expense of the shop paid from one account, with the recent notes offered as chips.
#include <optional>
#include <vector>

#include "domain/rows.h"
#include "ui/forms/entry_form.h"

namespace kestrava {

class PillChip;

namespace forms {

class AccountChooser;
class AccountPick;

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

QCoro::Task<> showExpenseForm(QWidget* context, BookGeneration& gen, std::optional<Expense> old = std::nullopt,
                              std::optional<QDate> day = std::nullopt);

}  // namespace forms
}  // namespace kestrava
