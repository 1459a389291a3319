/*
 * Records money received from or paid to one party, or edits such an entry. The amount, date and
 * note come from EntryForm, and this class adds the direction and the account. The direction
 * chooser drives retranslate, which passes it on to the account chip, and onSave reads it again
 * for the row. Saving asks confirmEdit first, then inserts or edits depending on old_.
 */
#include "ui/forms/payment_form.h"

#include <QPointer>

#include "data/companions.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/forms/account_pick.h"
#include "ui/forms/form_field.h"

namespace kestrava::forms {

// The base is built first and reads old->date, before old is moved into old_ below.
PaymentForm::PaymentForm(BookGeneration& gen, Party party, int64_t balance, std::optional<Payment> old)
    : EntryForm(gen, QStringLiteral("PaymentForm"), old ? std::optional<DateTime>(old->date) : std::nullopt,
                old ? toQDateTime(old->date) : now()),
      party_(std::move(party)),
      old_(std::move(old)) {
  dir_ = new TwoWayChooser(QStringLiteral("directionReceived"), QStringLiteral("directionPaid"));
  // An edit shows the stored direction. A new payment starts from the balance: -500 selects paid,
  // while 0 and 500 select received.
  dir_->setSecond(old_ ? old_->direction == PaymentDirection::paid : balance < 0);
  body()->addWidget(dir_);
  // Comes before AccountPick, which is given amount_. The order of these calls is also the order
  // of the rows on the form.
  addAmount();
  account_ = new AccountPick(this, amount_, old_ ? old_->accountId.str() : std::string(kCashAccount));
  body()->addWidget(account_);
  addChecked(account_);
  addDate();
  addNote();
  // Connected after setSecond and once account_ exists, because retranslate uses the account chip.
  connect(dir_, &TwoWayChooser::changed, this, [this](bool) { retranslate(); });
  if (old_) {
    amount_->setText(format::moneyField(old_->amount));
    note_->setText(QString::fromStdString(old_->note));
  }
  retranslate();
}

AccountChooser* PaymentForm::accountChip() const { return account_->chip(); }

void PaymentForm::retranslate() {
  EntryForm::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle((old_ ? t.editEntry() : t.paymentTitle()) + QString::fromUtf8(" · ") + QString::fromStdString(party_.name));
  dir_->setLabels(t.receivedWord(), t.paidWord());
  account_->chip()->setReceived(!dir_->second());
}

QCoro::Task<> PaymentForm::onSave() {
  QPointer<PaymentForm> self(this);
  // On a false answer nothing is written and the form is not closed.
  if (!co_await confirmEdit()) co_return;
  const PaymentDirection dir = dir_->second() ? PaymentDirection::paid : PaymentDirection::received;
  const std::string account = account_->chip()->account();
  if (!old_) {
    PaymentsInsert opt;
    opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(party_.id));
    opt.note = Value<std::string>(noteValue());
    const PaymentsCompanion row = PaymentsCompanion::insert(account, dateTimeValue(), amountValue(), dir, opt);
    auto write = ledger().addPayment(row);
    co_await std::move(write);
    if (self && self->shown()) closeForm();
    co_return;
  }
  Payment p = *old_;  // party, bill and revision stay as stored
  p.date = dateTimeValue();
  p.accountId = account;
  p.amount = amountValue();
  p.direction = dir;
  p.note = noteValue();
  auto write = ledger().editPayment(p);
  const RowEdit r = co_await std::move(write);
  if (self) closeIfWritten(r);
}

QCoro::Task<> showPaymentForm(QWidget* context, BookGeneration& gen, Party party, int64_t balance,
                              std::optional<Payment> old) {
  auto* form = new PaymentForm(gen, std::move(party), balance, std::move(old));
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
