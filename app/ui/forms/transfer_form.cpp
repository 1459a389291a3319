/*
 * Builds the form that records or edits a move of money between two accounts, and writes it to the
 * ledger. The constructor fills both account lists from a ledger snapshot taken when the form is
 * created, while the field checks ask the current ledger, so an account that vanished in between
 * is caught. On save, a form without a stored transfer inserts a new row, and one with a stored
 * transfer edits that row.
 */
#include "ui/forms/transfer_form.h"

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

// The base class is initialised first, so it reads the date from old before old is moved into
// old_.
TransferForm::TransferForm(BookGeneration& gen, std::optional<Transfer> old)
    : EntryForm(gen, QStringLiteral("TransferForm"), old ? std::optional<DateTime>(old->date) : std::nullopt,
                old ? toQDateTime(old->date) : now()),
      old_(std::move(old)),
      snapshot_(ledgerState()) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  from_ = new ChoiceField(QStringLiteral("fromAccount"), QString());
  to_ = new ChoiceField(QStringLiteral("toAccount"), QString());
  row->addWidget(from_, 1);
  row->addWidget(to_, 1);
  body()->addLayout(row);
  std::string from = old_ ? old_->fromAccountId.str() : std::string(kCashAccount);
  std::string to;
  if (old_) {
    to = old_->toAccountId;
  } else {
    // A new transfer starts from the cash account and goes to the first open account that differs
    // from it. With no such account, to stays empty and the check reports it as required.
    for (const Account& a : snapshot_.openAccounts()) {
      if (a.id != from) {
        to = a.id;
        break;
      }
    }
  }
  const auto entries = accountEntries();
  from_->setEntries(entries, from);
  to_->setEntries(entries, to);
  // A chosen account deleted meanwhile (by sync) is no choice: it shows empty with "Required".
  auto liveCheck = [this](const std::string& id) -> std::optional<QString> {
    if (id.empty() || !ledgerState().account(id)) return l10nOf(this).required();
    return std::nullopt;
  };
  from_->setCheck([this, liveCheck](const std::string& id) {
    auto e = liveCheck(id);
    if (e) from_->combo()->setCurrentIndex(-1);
    return e;
  });
  to_->setCheck([this, liveCheck](const std::string& id) -> std::optional<QString> {
    if (auto e = liveCheck(id)) {
      to_->combo()->setCurrentIndex(-1);
      return e;
    }
    // Both ends must differ: cash to cash, for example, is refused here.
    if (id == from_->selected()) return l10nOf(this).pickTwoAccounts();
    return std::nullopt;
  });
  addChecked(from_);
  addChecked(to_);
  addAmount();
  addDate();
  person_ = new FormField(QStringLiteral("person"), QString());
  body()->addWidget(person_);
  addNote();
  if (old_) {
    amount_->setText(format::moneyField(old_->amount));
    person_->setText(QString::fromStdString(old_->person));
    note_->setText(QString::fromStdString(old_->note));
  }
  // The fields were created with empty labels, so this call gives them their text. It needs from_,
  // to_ and person_ to exist already.
  retranslate();
}

std::vector<std::pair<std::string, QString>> TransferForm::accountEntries() const {
  const AppLocalizations& t = l10nOf(this);
  std::vector<std::pair<std::string, QString>> out;
  for (const Account& a : snapshot_.accounts()) {
    // An archived account is listed only if the transfer being edited uses it; otherwise an old
    // row could not show its own accounts.
    const bool stored = old_ && (a.id == old_->fromAccountId || a.id == old_->toAccountId);
    if (a.archived && !stored) continue;
    out.emplace_back(a.id, accountLabel(t, a));
  }
  return out;
}

void TransferForm::retranslate() {
  EntryForm::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle(old_ ? t.editExchange() : t.exchangeTitle());
  person_->setLabel(t.person());
  // The labels of the two lists follow the language; the cash word in them too.
  const std::string from = from_->selected(), to = to_->selected();
  // The selections are read before the lists are refilled, then handed back so that a language
  // change keeps the chosen accounts.
  const auto entries = accountEntries();
  from_->setLabel(t.fromAccount());
  to_->setLabel(t.toAccount());
  from_->setEntries(entries, from);
  to_->setEntries(entries, to);
}

QCoro::Task<> TransferForm::onSave() {
  QPointer<TransferForm> self(this);
  if (!co_await confirmEdit()) co_return;
  const std::string from = from_->selected(), to = to_->selected();
  if (!old_) {
    TransfersInsert opt;
    opt.person = Value<std::string>(person_->text().trimmed().toStdString());
    opt.note = Value<std::string>(noteValue());
    const TransfersCompanion row = TransfersCompanion::insert(from, to, dateTimeValue(), amountValue(), opt);
    auto write = ledger().addTransfer(row);
    co_await std::move(write);
    // The form may be destroyed while the write is awaited, so self is tested before the form is
    // touched.
    if (self && self->shown()) closeForm();
    co_return;
  }
  // Starting from a copy of the stored row keeps the values this form does not set.
  Transfer x = *old_;
  x.fromAccountId = from;
  x.toAccountId = to;
  x.date = dateTimeValue();
  x.amount = amountValue();
  x.person = person_->text().trimmed().toStdString();
  x.note = noteValue();
  auto write = ledger().editTransfer(x);
  const RowEdit r = co_await std::move(write);
  if (self) closeIfWritten(r);
}

QCoro::Task<> showTransferForm(QWidget* context, BookGeneration& gen, std::optional<Transfer> old) {
  auto* form = new TransferForm(gen, std::move(old));
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
