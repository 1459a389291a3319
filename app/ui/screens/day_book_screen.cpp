/*
 * Shows the day book for one chosen day as a side sheet, and the dialog that sets a bank account's
 * balance. A build reads the ledger once, remembers the lists it drew from, and hands the same
 * snapshot to all the cards; later ledger changes are held against what was remembered, so that
 * unrelated ones need no rebuild. Choosing a date only stores it and schedules a rebuild. The
 * dialog keeps its own date, refills its field when that changes, and launches its writes on the
 * book generation because it closes without waiting for them.
 */
#include "ui/screens/day_book_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "domain/day_book.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/day_clock.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/app_card.h"
#include "ui/controls/buttons.h"
#include "ui/controls/date_field.h"
#include "ui/controls/widget_format.h"
#include "ui/dialog_box.h"
#include "ui/dialogs.h"
#include "ui/forms/cash_add_form.h"
#include "ui/forms/expense_form.h"
#include "ui/forms/form_field.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/screens/day_book_cards.h"
#include "ui/theme.h"

namespace kestrava::screens {

namespace {
using TS = theme::TextStyle;
}  // namespace

DayBookScreen::DayBookScreen(BookGeneration& gen, QWidget* parent)
    : RebuildingPage(gen, true, parent), day_(forms::now()), today_(gen.day().state()) {
  setObjectName(QStringLiteral("DayBookScreen"));
  watch(gen.ledger());
  // At midnight a book open on today moves on to the new day; one open on another day stays.
  connect(&gen.day(), &StateHolderBase::changed, this, [this] {
    // Updated even when the page stays on another day, or the next midnight would compare with a
    // stale date. With the 4th shown and the 4th remembered, the change to the 5th moves the page;
    // with the 2nd shown it only moves today_.
    const QDate was = std::exchange(today_, gen_.day().state());
    if (day_.date() == was) setDay(forms::now());
  });
}

void DayBookScreen::setDay(const QDateTime& day) {
  day_ = day;
  scheduleRebuild();
}

// Has to use the same width test as body(), so that the key changes exactly when the window
// crosses the line between one column and two.
QString DayBookScreen::arrangementKey() const { return QString::number(window()->width() >= kWideWidth); }

// True means that nothing the cards read has changed, so the widgets can stay. A card that starts
// reading another list needs that list both here and in remember(), or it would go on showing old
// data.
bool DayBookScreen::refreshInPlace() {
  if (!shown_ || shown_->day != day_) return false;
  const LedgerState& L = gen_.ledger().state();
  const LedgerLists& was = shown_->lists;
  if (!sameChunks(was.accounts, L.accounts()) || !sameChunks(was.parties, L.parties()) ||
      !sameChunks(was.payments, L.payments()) || !sameChunks(was.transfers, L.transfers()) ||
      !sameChunks(was.expenses, L.expenses()) || !sameChunks(was.cashAdds, L.cashAdds()) ||
      !sameChunks(was.cashDays, L.cashDays()) || !sameChunks(was.bankBalances, L.bankBalances()))
    return false;
  // The same payments: the bills count only for the creation stamps of the day's bill payments.
  for (const auto& [billId, created] : shown_->paidBills) {
    // A bill that appeared or vanished counts as a change, and so does a new creation stamp; one
    // missing both then and now does not. The first test also guards the dereference: with a bill
    // present, `created` is set by the time it is read.
    const Bill* b = L.bill(billId);
    if (!b != !created || (b && b->createdAt != *created)) return false;
  }
  return true;
}

// Takes the state from `d` and not from the ledger, so that what is remembered is exactly what the
// cards were made from.
void DayBookScreen::remember(const DayBookDay& d) {
  // Only what the day is read from, not the bills and lines: a new state keeps these lists
  // (a few pointers each) for refreshInPlace.
  const LedgerState& L = d.L;
  Shown shown{day_, {}, {}};
  shown.lists.accounts = L.accounts();
  shown.lists.parties = L.parties();
  shown.lists.payments = L.payments();
  shown.lists.transfers = L.transfers();
  shown.lists.expenses = L.expenses();
  shown.lists.cashAdds = L.cashAdds();
  shown.lists.cashDays = L.cashDays();
  shown.lists.bankBalances = L.bankBalances();
  for (const AccountDay& a : d.book)
    for (const auto* list : {&a.inEntries, &a.outEntries})
      for (const DayBookEntry& e : *list) {
        if (e.kind != DayBookKind::sale && e.kind != DayBookKind::purchase) continue;
        const Payment* p = L.payment(e.id);
        // Entries without a payment of that id, or whose payment settles no bill, have no bill
        // stamp to watch.
        if (!p || !p->billId) continue;
        const Bill* b = L.bill(*p->billId);
        // A missing bill is kept as an empty stamp rather than skipped, so that its later arrival
        // is noticed.
        shown.paidBills.emplace_back(*p->billId, b ? std::optional<DateTime>(b->createdAt) : std::nullopt);
      }
  shown_ = std::move(shown);
}

QHBoxLayout* DayBookScreen::titleBar() {
  const AppLocalizations& t = l10nOf(this);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 20, 0);
  auto* back = makeButton(QString(), "text", QStringLiteral("dayBookBack"));
  back->setIcon(icons::icon(icons::arrowBack, theme::ink, 22));
  // The page does not close itself; showDayBookPage ties this signal to the overlay that holds it.
  connect(back, &QPushButton::clicked, this, &DayBookScreen::closeRequested);
  bar->addWidget(back);
  bar->addWidget(textLabel(t.dayBook(), int(TS::titleLarge), QColor(), QStringLiteral("dayBookTitle")), 1);
  return bar;
}

QVBoxLayout* DayBookScreen::body(AppCard* cash, AppCard* expenses, const std::vector<AppCard*>& banks) {
  QPointer<DayBookScreen> self(this);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 0, 20, 24);
  body->setSpacing(12);
  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(new DateField(day_, [self](const QDateTime& d) {
    if (self) self->setDay(d);
  }));
  dateRow->addStretch();
  body->addLayout(dateRow);
  // Wide: the cash and the expenses on the left, the banks on the right.
  if (window()->width() >= kWideWidth && !banks.empty()) {
    auto* cols = new QHBoxLayout;
    cols->setSpacing(12);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(12);
    right->setSpacing(12);
    left->addWidget(cash);
    left->addWidget(expenses);
    left->addStretch();
    for (QWidget* b : banks) right->addWidget(b);
    right->addStretch();
    cols->addLayout(left, 1);
    cols->addLayout(right, 1);
    body->addLayout(cols);
  } else {
    body->addWidget(cash);
    body->addWidget(expenses);
    for (QWidget* b : banks) body->addWidget(b);
  }
  body->addStretch();
  return body;
}

void DayBookScreen::build(QVBoxLayout* column) {
  // Local to the build, so the cards must not hold references into it for their later taps.
  const DayBookDay d = readDay(gen_.ledger().state(), day_);
  remember(d);
  AppCard* cash = makeCashCard(this, gen_, d);
  AppCard* expenses = makeExpensesCard(this, gen_, d);
  std::vector<AppCard*> banks;
  // Cash has its own card. An archived account still gets one on days when the book has entries
  // for it, so that past movements do not disappear from view.
  for (const Account& a : d.L.accounts())
    if (a.id != kCashAccountId && (!a.archived || d.of(a.id))) banks.push_back(makeBankCard(this, gen_, d, a));
  column->addLayout(titleBar());
  column->addLayout(body(cash, expenses, banks));
}

QCoro::Task<> showDayBookPage(QWidget* context, BookGeneration& gen) {
  auto* page = new DayBookScreen(gen);
  Overlay* o = Overlay::show(context, page, Overlay::Placement::sideSheet, 100000);
  o->setObjectName(QStringLiteral("dayBookOverlay"));
  QObject::connect(page, &DayBookScreen::closeRequested, o, [o] { o->dismiss(); });
  co_await Overlay::answer(o);
}

// ---- bank balance ----

BalanceDialog::BalanceDialog(BookGeneration& gen, std::string accountId, QDateTime date, QWidget* parent)
    : QWidget(parent), gen_(gen), accountId_(std::move(accountId)), date_(std::move(date)) {
  // The label and buttons start without text, which refresh() supplies, so that a change of
  // language takes the same path. fill() comes last because refresh() touches all the widgets made
  // here.
  setObjectName(QStringLiteral("BalanceDialog"));
  QVBoxLayout* v = dialogColumn(this, 10);
  field_ = new forms::FormField(QStringLiteral("balanceAmount"), QString());
  field_->setPrefix(QString::fromUtf8("₹ "));
  field_->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  v->addWidget(field_);
  dateField_ = new DateField(date_, [this](const QDateTime& d) { setDate(d); });
  v->addWidget(dateField_);
  expected_ = textLabel(QString(), int(TS::bodyMedium), QColor(), QStringLiteral("balanceExpected"));
  difference_ = textLabel(QString(), int(TS::bodyMedium), QColor(), QStringLiteral("balanceDifference"));
  v->addWidget(expected_);
  v->addWidget(difference_);
  auto* buttons = new QHBoxLayout;
  clear_ = makeButton(QString(), "text", QStringLiteral("balanceClear"));
  cancel_ = makeButton(QString(), "text", QStringLiteral("balanceCancel"));
  save_ = makeButton(QString(), "filled", QStringLiteral("balanceSave"));
  buttons->addWidget(clear_);
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  v->addLayout(buttons);
  // textEdited fires for the user's typing and not for setText, so filling the field from the
  // ledger does not count as a correction.
  connect(field_->edit(), &QLineEdit::textEdited, this, [this] {
    error_ = false;
    refresh();
  });
  connect(field_->edit(), &QLineEdit::returnPressed, this, &BalanceDialog::save);
  connect(save_, &QPushButton::clicked, this, &BalanceDialog::save);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (Overlay* o = Overlay::of(this)) o->dismiss();
  });
  connect(clear_, &QPushButton::clicked, this, [this] {
    // Looked up again at the click, as the record may have changed or gone since the button was
    // shown; with none left, the dialog simply stays open.
    const AccountBalance* rec = gen_.ledger().state().balanceSetOn(accountId_, forms::toDateTime(date_));
    if (!rec) return;
    const std::string id = rec->id;
    BookGeneration* g = &gen_;
    // Launched on the generation and with its own copy of the id, since the dialog is dismissed
    // right after and must not be needed by the delete.
    launch(&gen_, [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteBalance(id); });
    if (Overlay* o = Overlay::of(this)) o->dismiss();
  });
  // Connected to refresh() and not fill(), so that a ledger change while the dialog is open does
  // not overwrite a half-typed amount.
  connect(&gen_.ledger(), &StateHolderBase::changed, this, &BalanceDialog::refresh);
  fill();
}

QLineEdit* BalanceDialog::field() const { return field_->edit(); }

// Replaces whatever was typed with the balance recorded for the new date, or with nothing if there
// is none.
void BalanceDialog::setDate(const QDateTime& date) {
  date_ = date;
  dateField_->setDate(date);
  fill();
}

void BalanceDialog::fill() {
  const AccountBalance* rec = gen_.ledger().state().balanceSetOn(accountId_, forms::toDateTime(date_));
  field_->setText(rec ? format::moneyField(rec->amount) : QString());
  field_->edit()->selectAll();
  refresh();
}

void BalanceDialog::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const LedgerState L = gen_.ledger().state();
  const DateTime day = forms::toDateTime(date_);
  field_->setLabel(t.bankBalance());
  field_->setError(error_ ? std::optional<QString>(t.enterValidNumber()) : std::nullopt);
  clear_->setText(t.clear());
  cancel_->setText(t.cancel());
  save_->setText(t.save());
  clear_->setVisible(L.balanceSetOn(accountId_, day) != nullptr);
  const auto expected = L.bankBalanceOn(accountId_, day, /*before=*/true);
  expected_->setVisible(expected.has_value());
  if (expected) expected_->setText(t.expected() + QLatin1Char(' ') + format::money(expected->amount));
  const auto typed = forms::readMoney(field_->text());
  // Needs both figures: without an earlier balance to expect from, or with text that does not read
  // as money, there is nothing to compare.
  difference_->setVisible(expected && typed);
  if (expected && typed) {
    // Typed less expected: 9500 against 10000 gives -500 in red, and equal amounts give the
    // matching text in grey.
    const Paise d = *typed - expected->amount;
    difference_->setText(t.difference() + QLatin1Char(' ') + (d == 0 ? t.matches() : format::signedMoney(d)));
    theme::apply(difference_, TS::bodyMedium, signColour(d));
    difference_->setProperty("colour", signColour(d).name());
  }
}

void BalanceDialog::save() {
  const auto typed = forms::readMoney(field_->text());
  // Zero is a valid balance, but a negative or unreadable one is refused; the dialog then stays
  // open with the error until the text is edited.
  if (!typed || *typed < 0) {
    error_ = true;
    refresh();
    return;
  }
  BookGeneration* g = &gen_;
  const std::string id = accountId_;
  const DateTime day = forms::toDateTime(date_);
  const Paise amount = *typed;
  launch(&gen_, [g, id, day, amount]() -> QCoro::Task<> { co_await g->ledger().setBalance(id, day, amount); });
  if (Overlay* o = Overlay::of(this)) o->dismiss();
}

void BalanceDialog::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

QCoro::Task<> showBalanceDialog(QWidget* context, BookGeneration& gen, std::string accountId, QDateTime date) {
  auto* dlg = new BalanceDialog(gen, std::move(accountId), std::move(date));
  Overlay* o = Overlay::show(context, dlg, Overlay::Placement::dialog, 420);
  // Comes after the overlay is shown, because a widget takes the keyboard only once it is part of
  // a visible window.
  dlg->field()->setFocus();
  co_await Overlay::answer(o);
}

}  // namespace kestrava::screens
