/*
 * Supplies the parts that a dated entry form is assembled from. A derived constructor calls
 * addAmount, addNote and addDate in the order the fields should appear, since each appends to the
 * body. A field that was not added stays null, which retranslate and noteValue allow for. On
 * saving, the derived form awaits confirmEdit and then reads the values.
 */
#include "ui/forms/entry_form.h"

#include <QPointer>

#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/date_field.h"
#include "ui/dialogs.h"
#include "ui/forms/form_field.h"

namespace kestrava::forms {

EntryForm::EntryForm(BookGeneration& gen, const QString& key, std::optional<DateTime> storedDate, QDateTime start)
    : FormShell(gen, key), stored_(std::move(storedDate)), dateValue_(std::move(start)) {}

void EntryForm::addAmount() {
  amount_ = new FormField(QStringLiteral("amount"), QString());
  amount_->setPrefix(QString::fromUtf8("₹ "));
  amount_->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // The rule is built anew on each check, so its message follows the language in use at that
  // moment.
  amount_->setCheck([this](const QString& s) {
    // Every amount of these forms is positive paise; a payment of 0 records nothing.
    return moneyCheck(l10nOf(this), MoneyRule{.required = true, .allowNegative = false, .positive = true})(s);
  });
  body()->addWidget(amount_);
  addChecked(amount_);
}

void EntryForm::addNote() {
  note_ = new FormField(QStringLiteral("note"), QString());
  body()->addWidget(note_);
}

void EntryForm::addDate() {
  date_ = new DateField(dateValue_, [this](const QDateTime& picked) {
    // dateValue_ is what gets saved; the field is set again because editedDate may return another
    // time than the one picked.
    dateValue_ = editedDate(picked, stored_);
    date_->setDate(dateValue_);
  });
  body()->addWidget(date_);
}

void EntryForm::showEvent(QShowEvent* e) {
  FormShell::showEvent(e);
  if (focused_) return;
  focused_ = true;
  if (!isEdit() && amount_) amount_->edit()->setFocus(Qt::OtherFocusReason);
}

void EntryForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  if (amount_) amount_->setLabel(t.amount());
  if (note_) note_->setLabel(t.noteOptional());
}

QCoro::Task<bool> EntryForm::confirmEdit() {
  QPointer<EntryForm> self(this);
  // The sheet outlives a reopen while it asks; the generation it writes through does not.
  QPointer<BookGeneration> gen(&generation());
  if (!stored_) co_return shown();
  const LedgerState state = ledgerState();
  // The lambda holds its own copy of the state, so it can be called without this form.
  CountedFn counted = [state](const QDate& d) { return state.counted(dayStart(d)); };
  std::vector<std::optional<QDate>> dates{dayOf(*stored_), dateValue_.date()};
  auto ask = confirmCounted(this, std::move(dates), std::move(counted));
  const bool yes = co_await std::move(ask);
  co_return yes&& self&& gen && self->shown();
}

// Needs addAmount to have run; text that does not parse reads as 0, which the positive rule does
// not accept.
int64_t EntryForm::amountValue() const { return readMoney(amount_->text()).value_or(0); }

std::string EntryForm::noteValue() const { return note_ ? note_->text().trimmed().toStdString() : std::string(); }

}  // namespace kestrava::forms
