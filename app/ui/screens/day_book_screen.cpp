#include "ui/screens/day_book_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <unordered_map>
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
#include "ui/controls/list_row.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/cash_add_form.h"
#include "ui/forms/expense_form.h"
#include "ui/forms/form_field.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

namespace kestrava::screens {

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
  QColor colour;
  std::function<void()> tap;
  std::optional<QString> replaced;
  QColor replacedColour;
};

class FigureView : public QWidget {
 public:
  explicit FigureView(const Figure& f) : tap_(f.tap) {
    setObjectName(f.key);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* l = textLabel(f.label, int(TS::labelMedium), theme::muted);
    l->setMinimumWidth(20);
    top->addWidget(l, 1);
    if (tap_) {
      auto* pen = new QLabel;
      pen->setPixmap(icons::pixmap(icons::edit, theme::muted, 14));
      top->addWidget(pen);
      setCursor(Qt::PointingHandCursor);
      setFocusPolicy(Qt::StrongFocus);
    }
    v->addLayout(top);
    QLabel* value = f.replaced ? textLabel(*f.replaced, int(TS::titleLarge), f.replacedColour)
                               : textLabel(format::money(f.amount), int(TS::titleLarge), f.amount != 0 ? f.colour : QColor());
    value->setObjectName(QStringLiteral("figureValue"));
    v->addWidget(value);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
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
  for (size_t i = 0; i < list.size(); ++i) g->addWidget(new FigureView(list[i]), int(i / 2), int(i % 2));
  return w;
}

PillChip* chip(const QString& label, char16_t glyph, const QString& key, QWidget* ctx, std::function<QCoro::Task<>()> act) {
  auto* c = new PillChip(label, false, glyph);
  c->setObjectName(key);
  QObject::connect(c, &PillChip::clicked, ctx, [ctx, act] { launch(ctx, act); });
  return c;
}

AppCard* card(const QString& title, QWidget* titleChip, const QString& key) {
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

QColor signColour(Paise d) { return d == 0 ? theme::muted : d < 0 ? theme::error : theme::green; }

}  // namespace

DayBookScreen::DayBookScreen(BookGeneration& gen, QWidget* parent)
    : RebuildingPage(gen, true, parent), day_(forms::now()), today_(gen.day().state()) {
  setObjectName(QStringLiteral("DayBookScreen"));
  watch(gen.ledger());
  // At midnight a book open on today moves on to the new day; one open on another day stays.
  connect(&gen.day(), &StateHolderBase::changed, this, [this] {
    const QDate was = std::exchange(today_, gen_.day().state());
    if (day_.date() == was) setDay(forms::now());
  });
}

void DayBookScreen::setDay(const QDateTime& day) {
  day_ = day;
  scheduleRebuild();
}

QString DayBookScreen::arrangementKey() const { return QString::number(window()->width() >= kWideWidth); }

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
    const Bill* b = L.bill(billId);
    if (!b != !created || (b && b->createdAt != *created)) return false;
  }
  return true;
}

void DayBookScreen::build(QVBoxLayout* column) {
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const LedgerState L = gen_.ledger().state();
  const DateTime day = forms::toDateTime(day_);
  const QDate qday = day_.date();
  const std::vector<AccountDay> book = L.dayBookOn(day);
  auto dayOf = [&](const std::string& id) -> const AccountDay* {
    for (const AccountDay& d : book)
      if (d.accountId == id) return &d;
    return nullptr;
  };
  // Only what the day is read from, not the bills and lines: a new state keeps these lists
  // (a few pointers each) for refreshInPlace.
  Shown shown{day_, {}, {}};
  shown.lists.accounts = L.accounts();
  shown.lists.parties = L.parties();
  shown.lists.payments = L.payments();
  shown.lists.transfers = L.transfers();
  shown.lists.expenses = L.expenses();
  shown.lists.cashAdds = L.cashAdds();
  shown.lists.cashDays = L.cashDays();
  shown.lists.bankBalances = L.bankBalances();
  for (const AccountDay& d : book)
    for (const auto* list : {&d.inEntries, &d.outEntries})
      for (const DayBookEntry& e : *list) {
        if (e.kind != DayBookKind::sale && e.kind != DayBookKind::purchase) continue;
        const Payment* p = L.payment(e.id);
        if (!p || !p->billId) continue;
        const Bill* b = L.bill(*p->billId);
        shown.paidBills.emplace_back(*p->billId, b ? std::optional<DateTime>(b->createdAt) : std::nullopt);
      }
  shown_ = std::move(shown);
  std::vector<const Account*> banks;
  for (const Account& a : L.accounts())
    if (a.id != kCashAccountId && (!a.archived || dayOf(a.id))) banks.push_back(&a);
  std::vector<Expense> expenses;
  for (const Expense& e : L.expenses())
    if (forms::dayOf(e.date) == qday) expenses.push_back(e);
  expenses = newestFirst(
      expenses, [](const Expense& x) -> const DateTime& { return x.date; },
      [](const Expense& x) -> const DateTime& { return x.createdAt; }, [](const Expense& x) { return x.id; });
  const CashDay* cashDay = L.cashDay(day);
  // From the day's book made above, not a second walk of the book (what L.cash does).
  const CashSummary cash = cashSummary(cashDay, dayOf(kCashAccountId));
  BookGeneration* g = &gen_;
  QPointer<DayBookScreen> self(this);
  // The day's exchanges and cash additions, by id, for their rows.
  std::unordered_map<std::string, const Transfer*> dayTransfers;
  std::unordered_map<std::string, const CashAdd*> dayAdds;
  for (const AccountDay& d : book)
    for (const auto* list : {&d.inEntries, &d.outEntries})
      for (const DayBookEntry& e : *list) {
        if (e.kind == DayBookKind::exchangeIn || e.kind == DayBookKind::exchangeOut) dayTransfers.emplace(e.id, nullptr);
        if (e.kind == DayBookKind::cashAdded) dayAdds.emplace(e.id, nullptr);
      }
  if (!dayTransfers.empty())
    for (const Transfer& tr : L.transfers())
      if (auto it = dayTransfers.find(tr.id); it != dayTransfers.end()) it->second = &tr;
  if (!dayAdds.empty())
    for (const CashAdd& c : L.cashAdds())
      if (auto it = dayAdds.find(c.id); it != dayAdds.end()) it->second = &c;

  auto movementsOf = [&](const AccountDay* d, QVBoxLayout* into) {
    if (!d) return;
    std::vector<DayBookEntry> all = d->inEntries;
    all.insert(all.end(), d->outEntries.begin(), d->outEntries.end());
    all = newestFirst(
        all, [](const DayBookEntry& x) -> const DateTime& { return x.date; },
        [](const DayBookEntry& x) -> const DateTime& { return x.createdAt; }, [](const DayBookEntry& x) { return x.id; });
    for (const DayBookEntry& e : all) {
      const bool in = isMoneyIn(e.kind);
      const Party* party = L.party(e.partyId);
      const QString partyName = party ? QString::fromStdString(party->name) : QString();
      const QString note = QString::fromStdString(e.note);
      QString title;
      QString extra;
      const Transfer* x = nullptr;
      if (auto it = dayTransfers.find(e.id); it != dayTransfers.end()) x = it->second;
      switch (e.kind) {
        case DayBookKind::sale: title = t.sale(); extra = partyName.isEmpty() ? t.walkIn() : partyName; break;
        case DayBookKind::purchase: title = t.purchaseWord(); extra = partyName.isEmpty() ? t.walkIn() : partyName; break;
        case DayBookKind::received: title = t.receivedWord(); extra = partyName; break;
        case DayBookKind::paid: title = t.paidWord(); extra = partyName; break;
        case DayBookKind::expense: title = t.expenseWord(); extra = note; break;
        case DayBookKind::cashAdded: title = t.cashAdded(); extra = note; break;
        case DayBookKind::exchangeIn: title = t.exchangeFrom(x ? accountText(t, L, x->fromAccountId) : QStringLiteral("?")); break;
        case DayBookKind::exchangeOut: title = t.exchangeTo(x ? accountText(t, L, x->toAccountId) : QStringLiteral("?")); break;
      }
      if (!extra.isEmpty()) title += QString::fromUtf8(" · ") + extra;
      QStringList sub;
      if (auto at = entryTime(e.date, e.createdAt)) sub << format::fmtTime(fc, *at);
      if (x && !x->person.empty()) sub << QString::fromStdString(x->person);
      if (e.kind != DayBookKind::expense && e.kind != DayBookKind::cashAdded && !note.isEmpty()) sub << note;
      ListRowParts p;
      p.icon = in ? icons::southWest : icons::northEast;
      p.iconColour = in ? theme::green : theme::amber;
      p.title = title;
      if (!sub.isEmpty()) p.subtitle = textLabel(sub.join(QString::fromUtf8(" · ")), int(TS::bodySmall), theme::muted);
      p.trailing = textLabel(format::money(e.amount), int(TS::titleSmall), in ? theme::green : theme::amber, QStringLiteral("moveAmount"));
      p.padding = QMargins(0, 4, 0, 4);
      p.dense = true;
      auto* row = new ListRow(p);
      row->setObjectName(QStringLiteral("move") + QString::fromStdString(e.id) + (in ? QStringLiteral("in") : QStringLiteral("out")));
      if (e.kind == DayBookKind::cashAdded) {
        const CashAdd* ca = nullptr;
        if (auto it = dayAdds.find(e.id); it != dayAdds.end()) ca = it->second;
        if (ca) {
          const CashAdd add = *ca;
          auto edit = [row, g, add] { launch(row, [row, g, add]() -> QCoro::Task<> { co_await forms::showCashAddForm(row, *g, add); }); };
          connect(row, &ListRow::tapped, row, edit);
          connect(row, &ListRow::longPressed, row, [row, g, add, edit] {
            launch(row, [row, g, add, edit]() -> QCoro::Task<> {
              const std::string id = add.id;
              // Named first: lambdas inside a co_await expression are double-freed by GCC 12.
              std::function<QCoro::Task<>()> del = [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteCashAdd(id); };
              std::function<bool(const QDate&)> counted = [g](const QDate& d) {
                return g->ledger().state().counted(forms::dayStart(d));
              };
              auto task = showEntryActions(row, del, edit, std::nullopt, forms::dayOf(add.date), {}, counted);
              co_await std::move(task);
            });
          });
        }
      }
      into->addWidget(row);
    }
  };

  // Cash card.
  auto* cashCard = card(t.cash(), chip(t.countCash(), icons::attachMoney, QStringLiteral("countCash"), this, [self, g, day, t = &t]() -> QCoro::Task<> {
                          const CashSummary c = g->ledger().state().cash(day);
                          const bool counted = c.counted.has_value();
                          const std::optional<QString> clearLabel =
                              counted ? std::optional<QString>(t->clearCount()) : std::nullopt;
                          const std::optional<QString> clearKey =
                              counted ? std::optional<QString>(QStringLiteral("clearCount")) : std::nullopt;
                          auto ask = askAmount(self, c.counted, QStringLiteral("countedAmount"), t->countedCash(), clearLabel,
                                               clearKey);
                          const auto answer = co_await std::move(ask);
                          if (!answer) co_return;
                          auto write = g->ledger().setCounted(day, answer->amount);
                          co_await std::move(write);
                        }),
                        QStringLiteral("cashCard"));
  auto openingTap = [self, g, day, t = &t] {
    if (!self) return;
    launch(self, [self, g, day, t]() -> QCoro::Task<> {
      const LedgerState S = g->ledger().state();
      std::optional<Paise> start;
      if (const CashDay* cd = S.cashDay(day)) start = cd->opening;
      else if (auto carried = S.carriedCashOn(day); carried && *carried >= 0) start = carried;
      auto ask = askAmount(self, start, QStringLiteral("openingAmount"), t->openingCash());
      const auto answer = co_await std::move(ask);
      if (!answer || !answer->amount) co_return;
      auto write = g->ledger().setOpening(day, *answer->amount);
      co_await std::move(write);
    });
  };
  auto countTap = [self, this] {
    if (self) if (auto* c = findChild<PillChip*>(QStringLiteral("countCash"))) c->click();
  };
  std::vector<Figure> cf;
  cf.push_back({t.openingCash(), QStringLiteral("opening"), cash.opening, QColor(), openingTap});
  cf.push_back({t.expected(), QStringLiteral("expected"), cash.opening + cash.cashIn - cash.cashOut});
  cf.push_back({t.cashIn(), QStringLiteral("cashIn"), cash.cashIn, theme::green});
  cf.push_back({t.cashOut(), QStringLiteral("cashOut"), cash.cashOut, theme::amber});
  if (cash.counted) {
    cf.push_back({t.countedCash(), QStringLiteral("counted"), *cash.counted, QColor(), countTap});
    const Paise d = *cash.difference();
    cf.push_back({t.difference(), QStringLiteral("difference"), d, QColor(), {},
                  d == 0 ? t.matches() : format::signedMoney(d), signColour(d)});
  }
  (void)cashDay;
  cashCard->body()->addWidget(figures(cf));
  auto* addRow = new QHBoxLayout;
  addRow->addWidget(chip(t.addCash(), icons::add, QStringLiteral("addCash"), this, [self, g, qday]() -> QCoro::Task<> {
    co_await forms::showCashAddForm(self, *g, std::nullopt, qday);
  }));
  addRow->addStretch();
  cashCard->body()->addLayout(addRow);
  auto* cashMoves = new QVBoxLayout;
  cashMoves->setSpacing(0);
  movementsOf(dayOf(kCashAccountId), cashMoves);
  cashCard->body()->addLayout(cashMoves);

  // Expenses card.
  auto* expCard = card(t.expenses(), chip(t.expenseWord(), icons::add, QStringLiteral("addExpense"), this, [self, g, qday]() -> QCoro::Task<> {
                         co_await forms::showExpenseForm(self, *g, std::nullopt, qday);
                       }),
                       QStringLiteral("expensesCard"));
  if (expenses.empty()) {
    expCard->body()->addWidget(textLabel(t.noExpenses(), int(TS::bodyMedium), theme::muted, QStringLiteral("noExpenses")));
  } else {
    Paise total = 0;
    for (const Expense& e : expenses) total += e.amount;
    expCard->body()->addWidget(figures({Figure(t.total(), QStringLiteral("expensesTotal"), total, theme::amber)}));
    for (const Expense& e : expenses) {
      QStringList sub;
      if (auto at = entryTime(e.date, e.createdAt)) sub << format::fmtTime(fc, *at);
      sub << accountText(t, L, e.accountId);
      ListRowParts p;
      p.icon = icons::receipt;
      p.iconColour = theme::amber;
      p.title = e.note.empty() ? t.expenseWord() : QString::fromStdString(e.note);
      p.subtitle = textLabel(sub.join(QString::fromUtf8(" · ")), int(TS::bodySmall), theme::muted);
      p.trailing = textLabel(format::money(e.amount), int(TS::titleSmall));
      p.padding = QMargins(0, 4, 0, 4);
      p.dense = true;
      auto* row = new ListRow(p);
      row->setObjectName(QStringLiteral("expense") + QString::fromStdString(e.id));
      auto edit = [row, g, e] { launch(row, [row, g, e]() -> QCoro::Task<> { co_await forms::showExpenseForm(row, *g, e); }); };
      connect(row, &ListRow::tapped, row, edit);
      connect(row, &ListRow::longPressed, row, [row, g, e, edit] {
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
      expCard->body()->addWidget(row);
    }
  }

  // Bank cards.
  std::vector<QWidget*> bankCards;
  for (const Account* a : banks) {
    const std::string id = a->id;
    const QString qid = QString::fromStdString(id);
    const QDateTime shown = day_;
    auto* bc = card(QString::fromStdString(a->name),
                    chip(t.setBalance(), icons::bank, QStringLiteral("setBalance") + qid, this, [self, g, id, shown]() -> QCoro::Task<> {
                      co_await showBalanceDialog(self, *g, id, shown);
                    }),
                    QStringLiteral("bank") + qid);
    const AccountDay* d = dayOf(id);
    std::vector<Figure> bf;
    if (d) {
      const Paise net = d->totalIn - d->totalOut;
      bf.push_back({t.moneyIn(), QStringLiteral("in") + qid, d->totalIn, theme::green});
      bf.push_back({t.moneyOut(), QStringLiteral("out") + qid, d->totalOut, theme::amber});
      bf.push_back({t.net(), QStringLiteral("net") + qid, net, QColor(), {},
                    net == 0 ? format::money(0) : format::signedMoney(net), signColour(net)});
    }
    if (auto bal = L.bankBalanceOn(id, day))
      bf.push_back({t.balanceSetOn(format::fmtDate(fc, bal->setOn)), QStringLiteral("balance") + qid, bal->amount});
    if (!bf.empty()) bc->body()->addWidget(figures(bf));
    auto* moves = new QVBoxLayout;
    moves->setSpacing(0);
    movementsOf(d, moves);
    bc->body()->addLayout(moves);
    bankCards.push_back(bc);
  }

  // The page.
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 20, 0);
  auto* back = makeButton(QString(), "text", QStringLiteral("dayBookBack"));
  back->setIcon(icons::icon(icons::arrowBack, theme::ink, 22));
  connect(back, &QPushButton::clicked, this, &DayBookScreen::closeRequested);
  bar->addWidget(back);
  bar->addWidget(textLabel(t.dayBook(), int(TS::titleLarge), QColor(), QStringLiteral("dayBookTitle")), 1);
  column->addLayout(bar);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 0, 20, 24);
  body->setSpacing(12);
  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(new DateField(day_, [self](const QDateTime& d) {
    if (self) self->setDay(d);
  }));
  dateRow->addStretch();
  body->addLayout(dateRow);
  const bool twoColumns = window()->width() >= kWideWidth && !bankCards.empty();
  if (twoColumns) {
    auto* cols = new QHBoxLayout;
    cols->setSpacing(12);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(12);
    right->setSpacing(12);
    left->addWidget(cashCard);
    left->addWidget(expCard);
    left->addStretch();
    for (QWidget* b : bankCards) right->addWidget(b);
    right->addStretch();
    cols->addLayout(left, 1);
    cols->addLayout(right, 1);
    body->addLayout(cols);
  } else {
    body->addWidget(cashCard);
    body->addWidget(expCard);
    for (QWidget* b : bankCards) body->addWidget(b);
  }
  body->addStretch();
  column->addLayout(body);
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
  setObjectName(QStringLiteral("BalanceDialog"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 24, 24, 16);
  v->setSpacing(10);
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
    const AccountBalance* rec = gen_.ledger().state().balanceSetOn(accountId_, forms::toDateTime(date_));
    if (!rec) return;
    const std::string id = rec->id;
    BookGeneration* g = &gen_;
    launch(&gen_, [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteBalance(id); });
    if (Overlay* o = Overlay::of(this)) o->dismiss();
  });
  connect(&gen_.ledger(), &StateHolderBase::changed, this, &BalanceDialog::refresh);
  fill();
}

QLineEdit* BalanceDialog::field() const { return field_->edit(); }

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
  difference_->setVisible(expected && typed);
  if (expected && typed) {
    const Paise d = *typed - expected->amount;
    difference_->setText(t.difference() + QLatin1Char(' ') + (d == 0 ? t.matches() : format::signedMoney(d)));
    theme::apply(difference_, TS::bodyMedium, signColour(d));
    difference_->setProperty("colour", signColour(d).name());
  }
}

void BalanceDialog::save() {
  const auto typed = forms::readMoney(field_->text());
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
  dlg->field()->setFocus();
  co_await Overlay::answer(o);
}

}  // namespace kestrava::screens
