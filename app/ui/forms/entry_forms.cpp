/*
 * Implements the sheets for payments, transfers, expenses and added cash on a shared EntryForm
 * base. Each constructor stacks its fields in display order, registers the ones to validate with
 * addChecked, fills them from a stored entry and ends with retranslate, which sets title and
 * labels. Saving awaits confirmEdit, then inserts a new row and closes, or writes a changed copy
 * of the stored row and leaves closing to the result. Chosen accounts are looked up again in the
 * ledger state on validation, because they can vanish while a sheet is open.
 */
#include "ui/forms/entry_forms.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "data/companions.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/date_field.h"
#include "ui/controls/pill_chip.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/forms/form_field.h"
#include "ui/theme.h"

namespace kestrava::forms {

// ---- AccountPick ----

class AccountPick : public QWidget, public Checked {
 public:
  // The chooser gets two callbacks instead of a list, so it asks the form's ledger state when it
  // needs the accounts and is not tied to those present at opening.
  AccountPick(FormShell* form, const std::string& accountId) : form_(form) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(4);
    chip_ = new AccountChooser([form] { return form->ledgerState().openAccounts(); },
                               [form](const std::string& id) { return form->ledgerState().account(id); });
    chip_->setAccount(accountId);
    col->addWidget(chip_, 0, Qt::AlignLeft);
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("accountError"));
    theme::apply(error_, theme::TextStyle::bodySmall, theme::error);
    error_->hide();
    col->addWidget(error_);
    // Picking an account takes the error away at once, without waiting for the next validation.
    connect(chip_, &AccountChooser::chosen, this, [this](const std::string&) { error_->hide(); });
  }
  AccountChooser* chip() const { return chip_; }
  bool validate() override {
    // The chosen account may have been deleted meanwhile (by sync): no choice then.
    const bool live = form_->ledgerState().account(chip_->account()) != nullptr;
    // The stale id is dropped so that the chip does not go on holding an account the book no
    // longer has.
    if (!live) chip_->setAccount(std::string());
    // Set on each validation and not in the constructor, so the message is in the current language
    // even after a switch.
    error_->setText(l10nOf(this).required());
    error_->setVisible(!live);
    return live;
  }

 private:
  FormShell* form_;
  AccountChooser* chip_;
  QLabel* error_;
};

// ---- EntryForm ----

EntryForm::EntryForm(BookGeneration& gen, const QString& key, std::optional<DateTime> storedDate, QDateTime start)
    : FormShell(gen, key), stored_(std::move(storedDate)), dateValue_(std::move(start)) {}

void EntryForm::addAmount() {
  amount_ = new FormField(QStringLiteral("amount"), QString());
  amount_->setPrefix(QString::fromUtf8("₹ "));
  amount_->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amount_->setCheck([this](const QString& s) {
    // Every amount of these forms is positive paise; a payment of 0 records nothing.
    return moneyCheck(l10nOf(this), MoneyRule{.required = true, .allowNegative = false, .positive = true})(s);
  });
  body()->addWidget(amount_);
  // addWidget only places the field on the sheet; this call is what registers it for validation.
  addChecked(amount_);
}

// The note gets no check and is not registered, so an empty one is accepted.
void EntryForm::addNote() {
  note_ = new FormField(QStringLiteral("note"), QString());
  body()->addWidget(note_);
}

void EntryForm::addDate() {
  date_ = new DateField(dateValue_, [this](const QDateTime& picked) {
    // The comparison is with stored_, not with the current dateValue_, so picking another day and
    // then going back is still judged against the original entry.
    dateValue_ = editedDate(picked, stored_);
    date_->setDate(dateValue_);
  });
  body()->addWidget(date_);
}

void EntryForm::showEvent(QShowEvent* e) {
  FormShell::showEvent(e);
  if (focused_) return;
  // Set on the first show even if the amount does not take the focus. Later show events, such as a
  // window being restored, then leave the focus where the user put it.
  focused_ = true;
  if (!isEdit() && amount_) amount_->edit()->setFocus(Qt::OtherFocusReason);
}

void EntryForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  if (amount_) amount_->setLabel(t.amount());
  if (note_) note_->setLabel(t.noteOptional());
}

// Returns at once for a new entry, with whether the form is still shown. For an edit it suspends
// while the question is open, so callers must await it before they read the fields or write.
QCoro::Task<bool> EntryForm::confirmEdit() {
  QPointer<EntryForm> self(this);
  // The sheet outlives a reopen while it asks; the generation it writes through does not.
  QPointer<BookGeneration> gen(&generation());
  if (!stored_) co_return shown();
  const LedgerState state = ledgerState();
  // The state is captured by value, so the lookup works on the book as it was when the question
  // began and does not reach back into the form.
  CountedFn counted = [state](const QDate& d) { return state.counted(dayStart(d)); };
  // An edit can take money out of one day and put it into another, so both days are asked about.
  // An entry moved from the 3rd to the 5th gives the list 3rd, 5th; one that stays on the 3rd
  // gives the 3rd twice.
  std::vector<std::optional<QDate>> dates{dayOf(*stored_), dateValue_.date()};
  auto ask = confirmCounted(this, std::move(dates), std::move(counted));
  const bool yes = co_await std::move(ask);
  // self must come before self->shown(), since the form may have been destroyed during the
  // question. A yes counts for nothing once the form or its generation has gone.
  co_return yes && self && gen && self->shown();
}

// Dereferences amount_ without a test, so a form that calls this must have called addAmount.
// Unreadable text gives 0.
int64_t EntryForm::amountValue() const { return readMoney(amount_->text()).value_or(0); }

// Spaces at either end are dropped, and a form without a note field yields an empty note.
std::string EntryForm::noteValue() const { return note_ ? note_->text().trimmed().toStdString() : std::string(); }

// ---- PaymentForm ----

PaymentForm::PaymentForm(BookGeneration& gen, Party party, int64_t balance, std::optional<Payment> old)
    : EntryForm(gen, QStringLiteral("PaymentForm"), old ? std::optional<DateTime>(old->date) : std::nullopt,
                old ? toQDateTime(old->date) : now()),
      party_(std::move(party)),
      old_(std::move(old)) {
  dir_ = new TwoWayChooser(QStringLiteral("directionReceived"), QStringLiteral("directionPaid"));
  // Second means paid. A new payment takes its first suggestion from the balance: -500 starts on
  // paid, while 0 or 500 starts on received. An edit keeps the stored direction whatever the
  // balance is now. old_ is read here because the parameter old has already been moved from.
  dir_->setSecond(old_ ? old_->direction == PaymentDirection::paid : balance < 0);
  body()->addWidget(dir_);
  addAmount();
  // A new payment starts on the cash account, an edit on the account it was stored with.
  account_ = new AccountPick(this, old_ ? old_->accountId.str() : std::string(kCashAccount));
  body()->addWidget(account_);
  addChecked(account_);
  addDate();
  addNote();
  // The account title depends on the direction, so a change of direction has to set the labels
  // again.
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
  account_->chip()->setTitle(dir_->second() ? t.paidWith() : t.receivedWith());
}

QCoro::Task<> PaymentForm::onSave() {
  QPointer<PaymentForm> self(this);
  // A true answer also means that the form is still alive, so the fields can be read below without
  // testing self. After the write is awaited that no longer holds, and self is tested again.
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
    // The row is already added here; a form that was closed or destroyed meanwhile only skips the
    // closing.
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
  // Unlike an insert, an edit reports its outcome as a RowEdit, and whether the form closes is
  // decided from that.
  if (self) closeIfWritten(r);
}

// ---- TransferForm ----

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
    // A new transfer goes from cash to the first open account that is not cash. If there is no
    // such account, to stays empty and its check answers "Required" until one is chosen.
    for (const Account& a : snapshot_.openAccounts()) {
      if (a.id != from) {
        to = a.id;
        break;
      }
    }
  }
  // The lists are built from snapshot_, taken when the form opened, while the checks below ask the
  // current ledger state. An account can therefore still be listed and yet be refused.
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
    // Index -1 is a combo box's "nothing selected", so the vanished account is no longer displayed
    // beside the error.
    if (e) from_->combo()->setCurrentIndex(-1);
    return e;
  });
  to_->setCheck([this, liveCheck](const std::string& id) -> std::optional<QString> {
    if (auto e = liveCheck(id)) {
      to_->combo()->setCurrentIndex(-1);
      return e;
    }
    // Tested only after the account is known to exist. With cash on both sides the message appears
    // at the second list alone, as the check of the first does not compare.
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
  retranslate();
}

std::vector<std::pair<std::string, QString>> TransferForm::accountEntries() const {
  const AppLocalizations& t = l10nOf(this);
  std::vector<std::pair<std::string, QString>> out;
  for (const Account& a : snapshot_.accounts()) {
    // Archived accounts are left out unless the edited transfer uses them. A transfer stored from
    // an archived account still lists it, so the edit can show and keep that choice; a new
    // transfer does not offer it.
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
  const auto entries = accountEntries();
  from_->setLabel(t.fromAccount());
  to_->setLabel(t.toAccount());
  // The ids selected before the lists are replaced are handed back in, so a language switch keeps
  // the user's current choice and does not return to the stored accounts.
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
    if (self && self->shown()) closeForm();
    co_return;
  }
  // Starting from the stored row keeps every field that is not assigned below.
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

// ---- ExpenseForm ----

ExpenseForm::ExpenseForm(BookGeneration& gen, std::optional<Expense> old, std::optional<QDate> day)
    : EntryForm(gen, QStringLiteral("ExpenseForm"), old ? std::optional<DateTime>(old->date) : std::nullopt,
                old ? toQDateTime(old->date) : newEntryDate(day)),
      old_(std::move(old)) {
  addAmount();
  account_ = new AccountPick(this, old_ ? old_->accountId.str() : std::string(kCashAccount));
  body()->addWidget(account_);
  addChecked(account_);
  // Must come before the chips, because their click handlers and the textChanged connection below
  // use note_.
  addNote();
  for (const std::string& n : ledgerState().expenseNotes()) notes_.push_back(QString::fromStdString(n));
  // Without any earlier notes no chip row is added, and refreshChips then has nothing to loop
  // over.
  if (!notes_.empty()) {
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("noteChips"));
    auto* flow = new FlowLayout(chips);
    for (size_t i = 0; i < notes_.size(); ++i) {
      auto* chip = new PillChip(notes_[i]);
      chip->setObjectName(QStringLiteral("noteChip%1").arg(i));
      // Strong focus makes a chip reachable by Tab as well as by click.
      chip->setFocusPolicy(Qt::StrongFocus);
      const QString note = notes_[i];
      connect(chip, &QAbstractButton::clicked, this, [this, note] { note_->setText(note); });
      flow->addWidget(chip);
      // chips_ and notes_ are filled in step: chip i stands for note i, and refreshChips relies on
      // that.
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
  // Called directly because a new expense has had no text set so far, so no change signal could
  // have brought the chips up to date.
  refreshChips();
  retranslate();
}

AccountChooser* ExpenseForm::accountChip() const { return account_->chip(); }

// Selects the chip whose note equals the typed text, without its outer spaces. The comparison is
// exact and respects case: " Tea " selects a chip "Tea", but "tea" does not. Typing one more
// letter clears the selection again.
void ExpenseForm::refreshChips() {
  const QString typed = note_->text().trimmed();
  for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(typed == notes_[i]);
}

void ExpenseForm::retranslate() {
  EntryForm::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle(old_ ? t.editExpense() : t.newExpense());
  account_->chip()->setTitle(t.paidWith());
}

QCoro::Task<> ExpenseForm::onSave() {
  QPointer<ExpenseForm> self(this);
  if (!co_await confirmEdit()) co_return;
  // Read after confirmEdit, so what is saved is the choice as it stands once the question has been
  // answered.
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
  Expense x = *old_;
  x.date = dateTimeValue();
  x.accountId = account;
  x.amount = amountValue();
  x.note = noteValue();
  auto write = ledger().editExpense(x);
  const RowEdit r = co_await std::move(write);
  if (self) closeIfWritten(r);
}

// ---- CashAddForm ----

CashAddForm::CashAddForm(BookGeneration& gen, std::optional<CashAdd> old, std::optional<QDate> day)
    : EntryForm(gen, QStringLiteral("CashAddForm"), old ? std::optional<DateTime>(old->date) : std::nullopt,
                old ? toQDateTime(old->date) : newEntryDate(day)),
      old_(std::move(old)) {
  // There is no account field here: the row is inserted from date, amount and note alone.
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
  // Works on a copy, so old_ still holds the entry as it was opened if the edit is not written and
  // the form stays.
  CashAdd x = *old_;
  x.date = dateTimeValue();
  x.amount = amountValue();
  x.note = noteValue();
  auto write = ledger().editCashAdd(x);
  const RowEdit r = co_await std::move(write);
  if (self) closeIfWritten(r);
}

// ---- opening ----

QCoro::Task<> showPaymentForm(QWidget* context, BookGeneration& gen, Party party, int64_t balance,
                              std::optional<Payment> old) {
  // The form is created without a parent and handed to showFormSheet; nothing here deletes it.
  auto* form = new PaymentForm(gen, std::move(party), balance, std::move(old));
  co_await showFormSheet(context, form);
}

QCoro::Task<> showTransferForm(QWidget* context, BookGeneration& gen, std::optional<Transfer> old) {
  auto* form = new TransferForm(gen, std::move(old));
  co_await showFormSheet(context, form);
}

// The day sets the starting date of a new expense only; with old given it is ignored in favour of
// the stored date.
QCoro::Task<> showExpenseForm(QWidget* context, BookGeneration& gen, std::optional<Expense> old,
                              std::optional<QDate> day) {
  auto* form = new ExpenseForm(gen, std::move(old), day);
  co_await showFormSheet(context, form);
}

QCoro::Task<> showCashAddForm(QWidget* context, BookGeneration& gen, std::optional<CashAdd> old,
                              std::optional<QDate> day) {
  auto* form = new CashAddForm(gen, std::move(old), day);
  // Awaiting the sheet here makes this task last as long as the sheet's, so a caller can continue
  // after the form.
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
