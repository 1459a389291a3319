/*
 * Builds the form that adds or edits one expense: amount, account, note, recent notes as chips,
 * and date. Whether old_ holds an expense decides the title, the prefilled fields and whether
 * saving adds a row or edits the stored one. A chip only writes into the note field, and the
 * field's change signal then updates which chip is selected. Saving asks for confirmation, gathers
 * the fields, awaits the ledger and closes the form if it still exists.
 */
#include "ui/forms/expense_form.h"

#include <QPointer>

#include "data/companions.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/pill_chip.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/forms/account_pick.h"
#include "ui/forms/form_field.h"

namespace kestrava::forms {

ExpenseForm::ExpenseForm(BookGeneration& gen, std::optional<Expense> old, std::optional<QDate> day)
    : EntryForm(gen, QStringLiteral("ExpenseForm"), old ? std::optional<DateTime>(old->date) : std::nullopt,
                old ? toQDateTime(old->date) : newEntryDate(day)),
      old_(std::move(old)) {
  // The amount field has to exist before the account picker, which receives amount_, and the note
  // field before the chips and the connection that use note_.
  addAmount();
  account_ = new AccountPick(this, amount_, old_ ? old_->accountId.str() : std::string(kCashAccount));
  body()->addWidget(account_);
  addChecked(account_);
  addNote();
  for (const std::string& n : ledgerState().expenseNotes()) notes_.push_back(QString::fromStdString(n));
  if (!notes_.empty()) {
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("noteChips"));
    auto* flow = new FlowLayout(chips);
    for (size_t i = 0; i < notes_.size(); ++i) {
      auto* chip = new PillChip(notes_[i]);
      chip->setObjectName(QStringLiteral("noteChip%1").arg(i));
      chip->setFocusPolicy(Qt::StrongFocus);
      const QString note = notes_[i];
      connect(chip, &QAbstractButton::clicked, this, [this, note] { note_->setText(note); });
      flow->addWidget(chip);
      chips_.push_back(chip);
    }
    body()->addWidget(chips);
  }
  connect(note_, &FormField::textChanged, this, &ExpenseForm::refreshChips);
  addDate();
  if (old_) {
    amount_->setText(format::moneyField(old_->amount));
    note_->setText(QString::fromStdString(old_->note));
  }
  // A new form has had no text change yet, so the chips are matched once here.
  refreshChips();
  retranslate();
}

AccountChooser* ExpenseForm::accountChip() const { return account_->chip(); }

void ExpenseForm::refreshChips() {
  const QString typed = note_->text().trimmed();
  // chips_ and notes_ run in parallel by index. The match is exact apart from outer blanks: " Tea
  // " selects the chip "Tea", "tea" does not.
  for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(typed == notes_[i]);
}

void ExpenseForm::retranslate() {
  EntryForm::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle(old_ ? t.editExpense() : t.newExpense());
}

QCoro::Task<> ExpenseForm::onSave() {
  // The form can be destroyed while the coroutine is suspended, so this guarded pointer is tested
  // after the write before any member is touched.
  QPointer<ExpenseForm> self(this);
  if (!co_await confirmEdit()) co_return;
  const std::string account = account_->chip()->account();
  if (!old_) {
    NoteInsert note;
    note.note = Value<std::string>(noteValue());
    const ExpensesCompanion row = ExpensesCompanion::insert(dateTimeValue(), account, amountValue(), note);
    auto write = ledger().addExpense(row);
    co_await std::move(write);
    if (self && self->shown()) closeForm();
    co_return;
  }
  // Starting from a copy keeps every field that is not overwritten below, so the edit addresses
  // the same stored expense.
  Expense x = *old_;
  x.date = dateTimeValue();
  x.accountId = account;
  x.amount = amountValue();
  x.note = noteValue();
  auto write = ledger().editExpense(x);
  const RowEdit r = co_await std::move(write);
  if (self) closeIfWritten(r);
}

QCoro::Task<> showExpenseForm(QWidget* context, BookGeneration& gen, std::optional<Expense> old,
                              std::optional<QDate> day) {
  auto* form = new ExpenseForm(gen, std::move(old), day);
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
