/*
 * Builds the cash entry sheet on EntryForm and writes the result to the ledger. The constructor
 * stacks amount, note and date and fills them from a stored entry if there is one. On saving, the
 * counted-day question comes first, then either a new row is inserted or a changed copy of the
 * stored one is written.
 */
#include "ui/forms/cash_add_form.h"

#include <QPointer>

#include "data/companions.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/forms/form_field.h"

namespace kestrava::forms {

// The base is initialised before old_, so old still holds its date when that is read; the move
// comes after.
CashAddForm::CashAddForm(BookGeneration& gen, std::optional<CashAdd> old, std::optional<QDate> day)
    : EntryForm(gen, QStringLiteral("CashAddForm"), old ? std::optional<DateTime>(old->date) : std::nullopt,
                old ? toQDateTime(old->date) : newEntryDate(day)),
      old_(std::move(old)) {
  addAmount();
  addNote();
  addDate();
  if (old_) {
    amount_->setText(format::moneyField(old_->amount));
    note_->setText(QString::fromStdString(old_->note));
  }
  retranslate();
}

void CashAddForm::retranslate() {
  EntryForm::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle(old_ ? t.editCashAdded() : t.addCash());
}

QCoro::Task<> CashAddForm::onSave() {
  // The form can be destroyed while a write is awaited, so self is tested before the form is
  // touched again.
  QPointer<CashAddForm> self(this);
  if (!co_await confirmEdit()) co_return;
  if (!old_) {
    NoteInsert note;
    note.note = Value<std::string>(noteValue());
    const CashAddsCompanion row = CashAddsCompanion::insert(dateTimeValue(), amountValue(), note);
    auto write = ledger().addCashAdd(row);
    co_await std::move(write);
    if (self && self->shown()) closeForm();
    co_return;
  }
  CashAdd x = *old_;
  x.date = dateTimeValue();
  x.amount = amountValue();
  x.note = noteValue();
  auto write = ledger().editCashAdd(x);
  const RowEdit r = co_await std::move(write);
  if (self) closeIfWritten(r);
}

// The day counts for a new entry alone; with old given, its stored date is the start.
QCoro::Task<> showCashAddForm(QWidget* context, BookGeneration& gen, std::optional<CashAdd> old,
                              std::optional<QDate> day) {
  auto* form = new CashAddForm(gen, std::move(old), day);
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
