/*
 * Turns one day's snapshot of the ledger into the widgets the day book shows. readDay gathers the
 * day's entries per account and finds the records behind its exchanges and cash additions; the
 * three card makers then take figures and rows from that result, sharing the small builders for
 * chips, figure grids and movement rows. Taps go the other way, through launch to a form, a dialog
 * or a ledger write, and where they need the ledger's state they read it anew. The cards do not
 * keep the snapshot, so whatever a tap needs later is copied into its handler.
 */
#include "ui/screens/day_book_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <utility>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/app_card.h"
#include "ui/controls/list_row.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/cash_add_form.h"
#include "ui/forms/expense_form.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/screens/day_book_screen.h"
#include "ui/screens/screen_kit.h"
#include "ui/theme.h"

namespace kestrava::screens {

QColor signColour(Paise d) { return d == 0 ? theme::muted : d < 0 ? theme::error : theme::green; }

// Null when the day's book has nothing for the account, which callers must expect: the movement
// list then stays empty and a bank card leaves out its in, out and net. The pointer reaches into
// `book`, so it is good only as long as the DayBookDay it came from.
const AccountDay* DayBookDay::of(const std::string& id) const {
  for (const AccountDay& d : book)
    if (d.accountId == id) return &d;
  return nullptr;
}

// Works in two passes, so that the transfers and cash additions are walked at most once rather
// than once per row: first the ids that occur in the day's book are noted, then the record behind
// each is looked up. The pointers lead into lists reached through d.L, so the maps must not be
// used without that snapshot.
DayBookDay readDay(LedgerState L, const QDateTime& shown) {
  DayBookDay d{std::move(L), shown, forms::toDateTime(shown), {}, {}, {}};
  d.book = d.L.dayBookOn(d.day);
  for (const AccountDay& a : d.book)
    for (const auto* list : {&a.inEntries, &a.outEntries})
      for (const DayBookEntry& e : *list) {
        // The two sides of an exchange carry the same id, and emplace leaves a key that is already
        // there alone. The null stays for an id whose record is not found; movementTitle then
        // writes a question mark for the account.
        if (e.kind == DayBookKind::exchangeIn || e.kind == DayBookKind::exchangeOut) d.transfers.emplace(e.id, nullptr);
        if (e.kind == DayBookKind::cashAdded) d.adds.emplace(e.id, nullptr);
      }
  // A day without exchanges skips the walk over the whole transfer list, and likewise for the cash
  // additions below.
  if (!d.transfers.empty())
    for (const Transfer& tr : d.L.transfers())
      if (auto it = d.transfers.find(tr.id); it != d.transfers.end()) it->second = &tr;
  if (!d.adds.empty())
    for (const CashAdd& c : d.L.cashAdds())
      if (auto it = d.adds.find(c.id); it != d.adds.end()) it->second = &c;
  return d;
}

namespace {

using TS = theme::TextStyle;

struct Figure {
  Figure(QString label, QString key, Paise amount, QColor colour = QColor(), std::function<void()> tap = {},
         std::optional<QString> replaced = std::nullopt, QColor replacedColour = QColor())
      : label(std::move(label)),
        key(std::move(key)),
        amount(amount),
        colour(colour),
        tap(std::move(tap)),
        replaced(std::move(replaced)),
        replacedColour(replacedColour) {}
  QString label;
  QString key;
  Paise amount = 0;
  // Applies to a non-zero amount only; a zero is drawn with no colour set, so a day without money
  // in does not show a green 0.
  QColor colour;
  std::function<void()> tap;
  // Text shown instead of the formatted amount. It brings its own colour, which holds for zero
  // too: a difference of 0 shows the matching text in grey, where `colour` would have been
  // dropped.
  std::optional<QString> replaced;
  QColor replacedColour;
};

class FigureView : public QWidget {
 public:
  // Copies the tap out of the figure, since the list of figures is gone once the card is built.
  // The key becomes the view's object name, while the value label is named alike in all figures
  // and so has to be looked up inside its own.
  explicit FigureView(const Figure& f) : tap_(f.tap) {
    setObjectName(f.key);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* l = textLabel(f.label, int(TS::labelMedium), theme::muted);
    // An explicit minimum lets a long label be squeezed below the width of its text, so that two
    // figures still fit side by side in a narrow card.
    l->setMinimumWidth(20);
    top->addWidget(l, 1);
    if (tap_) {
      auto* pen = new QLabel;
      pen->setPixmap(icons::pixmap(icons::edit, theme::muted, 14));
      top->addWidget(pen);
      setCursor(Qt::PointingHandCursor);
      // The key handler below depends on this: without a focus policy the view would never receive
      // Enter or Space.
      setFocusPolicy(Qt::StrongFocus);
    }
    v->addLayout(top);
    QLabel* value = f.replaced
                        ? textLabel(*f.replaced, int(TS::titleLarge), f.replacedColour)
                        : textLabel(format::money(f.amount), int(TS::titleLarge), f.amount != 0 ? f.colour : QColor());
    value->setObjectName(QStringLiteral("figureValue"));
    v->addWidget(value);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release and only inside the view, so a press can be called off by dragging away
    // before letting go. The base handler still runs on this view afterwards, so a tap must not
    // delete it on the spot.
    if (tap_ && rect().contains(e->position().toPoint())) tap_();
    QWidget::mouseReleaseEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (tap_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) return tap_();
    QWidget::keyPressEvent(e);
  }

 private:
  std::function<void()> tap_;
};

QWidget* figures(const std::vector<Figure>& list) {
  auto* w = new QWidget;
  auto* g = new QGridLayout(w);
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(12);
  g->setColumnStretch(0, 1);
  g->setColumnStretch(1, 1);
  // Fills the grid row by row: index 3 lands in row 1, column 1. The cash card's four fixed
  // figures thus take two rows, and the counted cash and its difference share the third. A single
  // figure keeps to the left half, as both columns stretch alike.
  for (size_t i = 0; i < list.size(); ++i) g->addWidget(new FigureView(list[i]), int(i / 2), int(i % 2));
  return w;
}

// `ctx` is both the connection's context and what the action is launched on, so a click does
// nothing once it is gone. The object name matters beyond styling: the counted figure finds the
// count chip by it.
PillChip* chip(const QString& label, char16_t glyph, const QString& key, QWidget* ctx,
               std::function<QCoro::Task<>()> act) {
  auto* c = new PillChip(label, false, glyph);
  c->setObjectName(key);
  QObject::connect(c, &PillChip::clicked, ctx, [ctx, act] { launch(ctx, act); });
  return c;
}

AppCard* card(const QString& title, QWidget* titleChip, const QString& key) {
  // Made without a parent; the caller has to place the card in a layout, which gives it its owner.
  // `titleChip` may be null.
  auto* c = new AppCard(nullptr, 16);
  c->setObjectName(key);
  auto* h = new QHBoxLayout;
  auto* t = textLabel(title, int(TS::titleLarge));
  t->setMinimumWidth(40);
  h->addWidget(t, 1);
  if (titleChip) h->addWidget(titleChip);
  c->body()->addLayout(h);
  return c;
}

// A row's title: what moved and with whom, or about what.
QString movementTitle(const AppLocalizations& t, const DayBookDay& d, const DayBookEntry& e, const Transfer* x) {
  // May be null, for an entry without a party or with one the ledger does not know. A sale or
  // purchase then says walk-in, while money received or paid shows its word alone.
  const Party* party = d.L.party(e.partyId);
  const QString partyName = party ? QString::fromStdString(party->name) : QString();
  const QString note = QString::fromStdString(e.note);
  QString title;
  QString extra;
  switch (e.kind) {
    case DayBookKind::sale:
      title = t.sale();
      extra = partyName.isEmpty() ? t.walkIn() : partyName;
      break;
    case DayBookKind::purchase:
      title = t.purchaseWord();
      extra = partyName.isEmpty() ? t.walkIn() : partyName;
      break;
    case DayBookKind::received:
      title = t.receivedWord();
      extra = partyName;
      break;
    case DayBookKind::paid:
      title = t.paidWord();
      extra = partyName;
      break;
    case DayBookKind::expense:
      title = t.expenseWord();
      extra = note;
      break;
    case DayBookKind::cashAdded:
      title = t.cashAdded();
      extra = note;
      break;
    case DayBookKind::exchangeIn:
      // Each side names the opposite account: a move from cash to a bank reads as an exchange from
      // cash on the bank's card and as an exchange to the bank on the cash card.
      title = t.exchangeFrom(x ? accountText(t, d.L, x->fromAccountId) : QStringLiteral("?"));
      break;
    case DayBookKind::exchangeOut:
      title = t.exchangeTo(x ? accountText(t, d.L, x->toAccountId) : QStringLiteral("?"));
      break;
  }
  if (!extra.isEmpty()) title += QString::fromUtf8(" · ") + extra;
  return title;
}

// A cash addition's row opens its form on a tap and offers to delete it on a long press.
void connectCashAdd(ListRow* row, BookGeneration* g, const CashAdd& add) {
  // Holds the addition by value, because the record it was made from belongs to the day's
  // snapshot, which may be gone by the time the row is tapped.
  auto edit = [row, g, add] {
    launch(row, [row, g, add]() -> QCoro::Task<> { co_await forms::showCashAddForm(row, *g, add); });
  };
  QObject::connect(row, &ListRow::tapped, row, edit);
  QObject::connect(row, &ListRow::longPressed, row, [row, g, add, edit] {
    launch(row, [row, g, add, edit]() -> QCoro::Task<> {
      const std::string id = add.id;
      // Named first: lambdas inside a co_await expression are double-freed by GCC 12.
      std::function<QCoro::Task<>()> del = [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteCashAdd(id); };
      // Asks the ledger's state at the time of the call, not the state the row was drawn from, so
      // a day counted in the meantime is seen as counted.
      std::function<bool(const QDate&)> counted = [g](const QDate& d) {
        return g->ledger().state().counted(forms::dayStart(d));
      };
      auto task = showEntryActions(row, del, edit, std::nullopt, forms::dayOf(add.date), {}, counted);
      co_await std::move(task);
    });
  });
}

ListRow* movementRow(const AppLocalizations& t, const format::FormatContext& fc, BookGeneration* g, const DayBookDay& d,
                     const DayBookEntry& e) {
  const bool in = isMoneyIn(e.kind);
  const QString note = QString::fromStdString(e.note);
  const Transfer* x = nullptr;
  if (auto it = d.transfers.find(e.id); it != d.transfers.end()) x = it->second;
  QStringList sub;
  if (auto at = entryTime(e.date, e.createdAt)) sub << format::fmtTime(fc, *at);
  if (x && !x->person.empty()) sub << QString::fromStdString(x->person);
  // Expenses and cash additions already carry their note in the title, so repeating it here would
  // show it twice.
  if (e.kind != DayBookKind::expense && e.kind != DayBookKind::cashAdded && !note.isEmpty()) sub << note;
  ListRowParts p;
  p.icon = in ? icons::southWest : icons::northEast;
  p.iconColour = in ? theme::green : theme::amber;
  p.title = movementTitle(t, d, e, x);
  if (!sub.isEmpty()) p.subtitle = textLabel(sub.join(QString::fromUtf8(" · ")), int(TS::bodySmall), theme::muted);
  p.trailing = textLabel(format::money(e.amount), int(TS::titleSmall), in ? theme::green : theme::amber,
                         QStringLiteral("moveAmount"));
  p.padding = QMargins(0, 4, 0, 4);
  p.dense = true;
  auto* row = new ListRow(p);
  // The suffix keeps the two rows of one exchange apart, since both carry its id: an exchange with
  // id x7 gives movex7in on one card and movex7out on the other.
  row->setObjectName(QStringLiteral("move") + QString::fromStdString(e.id) +
                     (in ? QStringLiteral("in") : QStringLiteral("out")));
  // Only cash additions can be edited or deleted from this list; the other kinds get no tap or
  // long press here. An id whose record was not found stays inert as well.
  if (e.kind == DayBookKind::cashAdded)
    if (auto it = d.adds.find(e.id); it != d.adds.end() && it->second) connectCashAdd(row, g, *it->second);
  return row;
}

// An account's money in and out of the day, newest first.
QVBoxLayout* movements(QWidget* page, BookGeneration* g, const DayBookDay& d, const AccountDay* a) {
  auto* into = new QVBoxLayout;
  into->setSpacing(0);
  // An account without movements yields an empty layout rather than null, so callers can add the
  // result unconditionally.
  if (!a) return into;
  // Incoming and outgoing entries are merged into a copy and sorted together, by date with the
  // creation stamp and the id to go by as well, so that the list mixes both directions.
  std::vector<DayBookEntry> all = a->inEntries;
  all.insert(all.end(), a->outEntries.begin(), a->outEntries.end());
  all = newestFirst(
      all, [](const DayBookEntry& x) -> const DateTime& { return x.date; },
      [](const DayBookEntry& x) -> const DateTime& { return x.createdAt; }, [](const DayBookEntry& x) { return x.id; });
  const AppLocalizations& t = l10nOf(page);
  const auto fc = fmtOf(page);
  for (const DayBookEntry& e : all) into->addWidget(movementRow(t, fc, g, d, e));
  return into;
}

// The count chip asks for the counted cash; with a count there it also offers to clear it.
std::function<QCoro::Task<>()> countCash(QPointer<QWidget> page, BookGeneration* g, DateTime day,
                                         const AppLocalizations* t) {
  // Holds `t` as a pointer long after the card is built, so callers must pass the page's own
  // localizations and not a local copy.
  return [page, g, day, t]() -> QCoro::Task<> {
    // Read at the click, so the dialog starts from the count as it stands now, even if it was
    // changed after the card was drawn.
    const CashSummary c = g->ledger().state().cash(day);
    const bool counted = c.counted.has_value();
    const std::optional<QString> clearLabel = counted ? std::optional<QString>(t->clearCount()) : std::nullopt;
    const std::optional<QString> clearKey =
        counted ? std::optional<QString>(QStringLiteral("clearCount")) : std::nullopt;
    auto ask = askAmount(page, c.counted, QStringLiteral("countedAmount"), t->countedCash(), clearLabel, clearKey);
    const auto answer = co_await std::move(ask);
    if (!answer) co_return;
    // No answer at all has already left above. An answer without an amount is passed on as it is,
    // which is how a count is cleared.
    auto write = g->ledger().setCounted(day, answer->amount);
    co_await std::move(write);
  };
}

// The opening figure asks for the day's opening cash, offering the day's or the carried one.
std::function<void()> askOpening(QPointer<QWidget> page, BookGeneration* g, DateTime day, const AppLocalizations* t) {
  return [page, g, day, t] {
    if (!page) return;
    launch(page, [page, g, day, t]() -> QCoro::Task<> {
      const LedgerState S = g->ledger().state();
      std::optional<Paise> start;
      // The day's own record comes first. A carried amount is offered only from zero up: a carried
      // -500 leaves the field empty instead of suggesting a negative drawer.
      if (const CashDay* cd = S.cashDay(day))
        start = cd->opening;
      else if (auto carried = S.carriedCashOn(day); carried && *carried >= 0)
        start = carried;
      auto ask = askAmount(page, start, QStringLiteral("openingAmount"), t->openingCash());
      const auto answer = co_await std::move(ask);
      // Unlike the count, an opening cannot be cleared here: an answer without an amount writes
      // nothing.
      if (!answer || !answer->amount) co_return;
      auto write = g->ledger().setOpening(day, *answer->amount);
      co_await std::move(write);
    });
  };
}

// An expense's row opens its form on a tap and offers to delete it on a long press.
ListRow* expenseRow(const AppLocalizations& t, const format::FormatContext& fc, BookGeneration* g, const LedgerState& L,
                    const Expense& e) {
  QStringList sub;
  if (auto at = entryTime(e.date, e.createdAt)) sub << format::fmtTime(fc, *at);
  sub << accountText(t, L, e.accountId);
  ListRowParts p;
  p.icon = icons::receipt;
  p.iconColour = theme::amber;
  // The note serves as the title, and the plain word stands in when there is none, so a row is
  // never left untitled.
  p.title = e.note.empty() ? t.expenseWord() : QString::fromStdString(e.note);
  p.subtitle = textLabel(sub.join(QString::fromUtf8(" · ")), int(TS::bodySmall), theme::muted);
  p.trailing = textLabel(format::money(e.amount), int(TS::titleSmall));
  p.padding = QMargins(0, 4, 0, 4);
  p.dense = true;
  auto* row = new ListRow(p);
  row->setObjectName(QStringLiteral("expense") + QString::fromStdString(e.id));
  // The expense is copied, as the list it comes from is local to makeExpensesCard and ends with
  // it.
  auto edit = [row, g, e] {
    launch(row, [row, g, e]() -> QCoro::Task<> { co_await forms::showExpenseForm(row, *g, e); });
  };
  QObject::connect(row, &ListRow::tapped, row, edit);
  QObject::connect(row, &ListRow::longPressed, row, [row, g, e, edit] {
    launch(row, [row, g, e, edit]() -> QCoro::Task<> {
      const std::string id = e.id;
      // Named first: lambdas inside a co_await expression are double-freed by GCC 12.
      std::function<QCoro::Task<>()> del = [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteExpense(id); };
      std::function<bool(const QDate&)> counted = [g](const QDate& d) {
        return g->ledger().state().counted(forms::dayStart(d));
      };
      auto task = showEntryActions(row, del, edit, std::nullopt, forms::dayOf(e.date), {}, counted);
      co_await std::move(task);
    });
  });
  return row;
}

}  // namespace

AppCard* makeCashCard(QWidget* page, BookGeneration& gen, const DayBookDay& d) {
  const AppLocalizations& t = l10nOf(page);
  BookGeneration* g = &gen;
  QPointer<QWidget> self(page);
  auto* cashCard =
      card(t.cash(),
           chip(t.countCash(), icons::attachMoney, QStringLiteral("countCash"), page, countCash(self, g, d.day, &t)),
           QStringLiteral("cashCard"));
  // Goes through the chip's own click, so the figure and the chip share one way of counting. The
  // chip is looked up by name at the tap; renaming it in one place only would leave the figure
  // dead.
  auto countTap = [self] {
    if (self)
      if (auto* c = self->findChild<PillChip*>(QStringLiteral("countCash"))) c->click();
  };
  // From the day's book read above, not a second walk of the book (what L.cash does).
  const CashSummary cash = cashSummary(d.L.cashDay(d.day), d.of(kCashAccountId));
  std::vector<Figure> cf;
  cf.push_back({t.openingCash(), QStringLiteral("opening"), cash.opening, QColor(), askOpening(self, g, d.day, &t)});
  // What the drawer should hold: opening 1000, in 500 and out 200 give 1300.
  cf.push_back({t.expected(), QStringLiteral("expected"), cash.opening + cash.cashIn - cash.cashOut});
  cf.push_back({t.cashIn(), QStringLiteral("cashIn"), cash.cashIn, theme::green});
  cf.push_back({t.cashOut(), QStringLiteral("cashOut"), cash.cashOut, theme::amber});
  if (cash.counted) {
    cf.push_back({t.countedCash(), QStringLiteral("counted"), *cash.counted, QColor(), countTap});
    // Read only inside this branch, since the difference is dereferenced unchecked and needs a
    // count to exist.
    const Paise diff = *cash.difference();
    cf.push_back({t.difference(),
                  QStringLiteral("difference"),
                  diff,
                  QColor(),
                  {},
                  diff == 0 ? t.matches() : format::signedMoney(diff),
                  signColour(diff)});
  }
  cashCard->body()->addWidget(figures(cf));
  auto* addRow = new QHBoxLayout;
  const QDate qday = d.shown.date();
  // Hands the shown day to the form, so an addition made while looking at a past day starts on
  // that day.
  addRow->addWidget(chip(t.addCash(), icons::add, QStringLiteral("addCash"), page, [self, g, qday]() -> QCoro::Task<> {
    co_await forms::showCashAddForm(self, *g, std::nullopt, qday);
  }));
  addRow->addStretch();
  cashCard->body()->addLayout(addRow);
  cashCard->body()->addLayout(movements(page, g, d, d.of(kCashAccountId)));
  return cashCard;
}

AppCard* makeExpensesCard(QWidget* page, BookGeneration& gen, const DayBookDay& d) {
  const AppLocalizations& t = l10nOf(page);
  BookGeneration* g = &gen;
  QPointer<QWidget> self(page);
  const QDate qday = d.shown.date();
  std::vector<Expense> expenses;
  // Picked from the ledger's expenses by calendar day rather than from the per-account book, so an
  // expense appears here whichever account paid it, and its time of day plays no part.
  for (const Expense& e : d.L.expenses())
    if (forms::dayOf(e.date) == qday) expenses.push_back(e);
  expenses = newestFirst(
      expenses, [](const Expense& x) -> const DateTime& { return x.date; },
      [](const Expense& x) -> const DateTime& { return x.createdAt; }, [](const Expense& x) { return x.id; });
  auto* expCard =
      card(t.expenses(),
           chip(t.expenseWord(), icons::add, QStringLiteral("addExpense"), page,
                [self, g, qday]() -> QCoro::Task<> { co_await forms::showExpenseForm(self, *g, std::nullopt, qday); }),
           QStringLiteral("expensesCard"));
  // An empty day gets the notice alone, without a total of zero above it.
  if (expenses.empty()) {
    expCard->body()->addWidget(
        textLabel(t.noExpenses(), int(TS::bodyMedium), theme::muted, QStringLiteral("noExpenses")));
    return expCard;
  }
  Paise total = 0;
  for (const Expense& e : expenses) total += e.amount;
  expCard->body()->addWidget(figures({Figure(t.total(), QStringLiteral("expensesTotal"), total, theme::amber)}));
  const auto fc = fmtOf(page);
  for (const Expense& e : expenses) expCard->body()->addWidget(expenseRow(t, fc, g, d.L, e));
  return expCard;
}

// Object names end in the account's id because the page can hold several bank cards, whose figures
// would otherwise share names.
AppCard* makeBankCard(QWidget* page, BookGeneration& gen, const DayBookDay& d, const Account& a) {
  const AppLocalizations& t = l10nOf(page);
  const auto fc = fmtOf(page);
  BookGeneration* g = &gen;
  QPointer<QWidget> self(page);
  const std::string id = a.id;
  const QString qid = QString::fromStdString(id);
  const QDateTime shown = d.shown;
  auto* bc = card(QString::fromStdString(a.name),
                  chip(t.setBalance(), icons::bank, QStringLiteral("setBalance") + qid, page,
                       [self, g, id, shown]() -> QCoro::Task<> { co_await showBalanceDialog(self, *g, id, shown); }),
                  QStringLiteral("bank") + qid);
  const AccountDay* day = d.of(id);
  std::vector<Figure> bf;
  if (day) {
    // Signed: 500 in and 800 out give -300, shown with its sign and in red.
    const Paise net = day->totalIn - day->totalOut;
    bf.push_back({t.moneyIn(), QStringLiteral("in") + qid, day->totalIn, theme::green});
    bf.push_back({t.moneyOut(), QStringLiteral("out") + qid, day->totalOut, theme::amber});
    // The text is passed even for zero, so that the net comes out grey by signColour; a bare
    // amount of zero would lose its colour.
    bf.push_back({t.net(),
                  QStringLiteral("net") + qid,
                  net,
                  QColor(),
                  {},
                  net == 0 ? format::money(0) : format::signedMoney(net),
                  signColour(net)});
  }
  // Stands outside the check above, so a bank with no movement on the day can still show its
  // balance. The label carries the date the balance was set on, taken from the balance and not
  // from the shown day.
  if (auto bal = d.L.bankBalanceOn(id, d.day))
    bf.push_back({t.balanceSetOn(format::fmtDate(fc, bal->setOn)), QStringLiteral("balance") + qid, bal->amount});
  if (!bf.empty()) bc->body()->addWidget(figures(bf));
  bc->body()->addLayout(movements(page, g, d, day));
  return bc;
}

}  // namespace kestrava::screens
