#include "ui/screens/trades_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/big_vector.h"
#include "data/off_thread.h"
#include "domain/day_book.h"
#include "domain/local_days.h"
#include "domain/trades_list.h"
#include "l10n/app_localizations.h"
#include "logic/day_clock.h"
#include "logic/ledger_cubit.h"
#include "logic/period_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/list_hint.h"
#include "ui/controls/long_press.h"
#include "ui/controls/period_bar.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/sliver_empty_card.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/form_rules.h"
#include "ui/forms/trade_form.h"
#include "ui/icons.h"
#include "ui/purchase/purchase_flows.h"
#include "ui/purchase/purchase_panel_host.h"
#include "ui/snack_host.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava::screens {

using trades::appendRows;
using trades::billsShown;
using trades::newer;
using trades::orderNewestFirst;
using trades::RowData;
using trades::RowsMade;
using trades::ShownBill;
using trades::ShownBills;

namespace {

// The line of `lineId` and its bill, both live in `s`; none when either has gone.
std::pair<const Trade*, const Bill*> lineAndBill(const LedgerState& s, const std::string& lineId) {
  const Trade* t = s.trade(lineId);
  if (!t) return {};
  const Bill* bill = s.bill(std::string(t->billId));
  return bill ? std::pair{t, bill} : std::pair<const Trade*, const Bill*>{};
}

}  // namespace

QCoro::Task<> editTradeLine(QWidget* context, BookGeneration& gen, std::string lineId) {
  try {
    const LedgerState s = gen.ledger().state();
    const auto [line, bill] = lineAndBill(s, lineId);
    if (!line) co_return;
    if (bill->kind == TradeKind::purchase) {
      co_await editPurchase(context, gen, *bill, false);
    } else {
      co_await forms::showTradeForm(context, gen, TradeKind::purchase, false, std::nullopt, *line);
    }
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "editing a trade line failed:" << e.what();
  }
}

QCoro::Task<> lineActions(QWidget* context, BookGeneration& gen, std::string lineId, std::function<void()> onSelect) {
  try {
    QPointer<QWidget> ctx(context);
    const LedgerState s = gen.ledger().state();
    const auto [line, bill] = lineAndBill(s, lineId);
    if (!line) co_return;
    // Asked after a wait: a reopen meanwhile takes the generation.
    QPointer<BookGeneration> g(&gen);
    auto del = [g, lineId, ctx]() -> QCoro::Task<> {
      if (!g) co_return;
      try {
        auto write = g->ledger().deleteTrade(lineId);
        co_await std::move(write);
      } catch (const std::exception&) {
        // The bill went meanwhile (or the write failed): say so instead of dropping it.
        if (ctx)
          showSnack(ctx->window(), l10nOf(ctx).lineDeleteRefused(), std::nullopt, kSnackDefaultDuration,
                    QStringLiteral("deleteRefusedSnack"));
      }
    };
    auto edit = [g, lineId, ctx] {
      if (ctx && g) QCoro::connect(editTradeLine(ctx, *g, lineId), ctx.data(), [] {});
    };
    CountedFn counted = [s](const QDate& d) { return s.counted(forms::dayStart(d)); };
    co_await showEntryActions(context, del, edit, std::nullopt, forms::dayOf(bill->date), onSelect, counted);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "a trade line's actions failed:" << e.what();
  }
}

TradesScreen::TradesScreen(BookGeneration& gen, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(QStringLiteral("TradesScreen"));
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(8);
  col->addWidget(new PeriodBar(gen.period(), &gen.day()));

  bar_ = new QStackedWidget;
  auto* chips = new QWidget;
  auto* cl = new QHBoxLayout(chips);
  cl->setContentsMargins(20, 0, 20, 0);
  const char* keys[] = {"chipAll", "chipPurchase", "chipSale"};
  for (int i = 0; i < 3; ++i) {
    auto* c = new PillChip(QString());
    c->setObjectName(QString::fromLatin1(keys[i]));
    cl->addWidget(c);
    chips_.push_back(c);
    connect(c, &PillChip::clicked, this, [this, i] {
      setFilter(i == 0 ? std::nullopt : std::optional<TradeKind>(i == 1 ? TradeKind::purchase : TradeKind::sale));
    });
  }
  cl->addStretch();
  auto* pick = new QWidget;
  auto* pl = new QHBoxLayout(pick);
  pl->setContentsMargins(12, 0, 20, 0);
  cancelPick_ = new QToolButton;
  cancelPick_->setObjectName(QStringLiteral("cancelPick"));
  cancelPick_->setIcon(icons::icon(icons::close, theme::ink));
  connect(cancelPick_, &QToolButton::clicked, this, [this] { clearSelection(); });
  pickedTotal_ = new QLabel;
  pickedTotal_->setObjectName(QStringLiteral("pickedTotal"));
  theme::apply(pickedTotal_, theme::TextStyle::titleSmall);
  pl->addWidget(cancelPick_);
  pl->addWidget(pickedTotal_, 1);
  bar_->addWidget(chips);
  bar_->addWidget(pick);
  bar_->setFixedHeight(44);
  col->addWidget(bar_);

  list_ = new trades::ListView(96);
  list_->setObjectName(QStringLiteral("tradesList"));
  model_ = new trades::RowModel(list_);
  list_->setModel(model_);
  list_->setItemDelegate(new trades::RowDelegate(list_));
  list_->setUniformItemSizes(false);
  // A long period is laid out in batches, so the first rows paint at once.
  list_->setLayoutMode(QListView::Batched);
  list_->setBatchSize(200);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* press = new LongPress(list_->viewport());
  connect(press, &LongPress::longPressed, this, [this] {
    const QModelIndex i = list_->indexAt(list_->viewport()->mapFromGlobal(QCursor::pos()));
    if (i.isValid()) longPress(i.row());
  });
  connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex i = list_->indexAt(at);
    if (i.isValid()) longPress(i.row());
  });
  connect(list_, &QListView::activated, this, [this](const QModelIndex& i) { tap(i.row()); });
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { tap(i.row()); });
  col->addWidget(list_, 1);
  hint_ = new ListHint;
  col->addWidget(hint_);
  empty_ = sliverEmptyCard();
  col->addWidget(empty_);
  col->addStretch(0);

  buildTimer_ = new QTimer(this);
  buildTimer_->setSingleShot(true);
  buildTimer_->setInterval(0);
  connect(buildTimer_, &QTimer::timeout, this, [this] { buildStep(); });
  connect(&gen.ledger(), &StateHolderBase::changed, this, &TradesScreen::refresh);
  connect(&gen.period(), &StateHolderBase::changed, this, &TradesScreen::refresh);
  connect(&gen.day(), &StateHolderBase::changed, this, &TradesScreen::refresh);
  rebuild();
}

void TradesScreen::refresh() {
  if (isVisible())
    rebuild();
  else
    stale_ = true;
}

void TradesScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (stale_) rebuild();
}

void TradesScreen::setSteps(Steps steps) {
  steps_ = steps;
  listedState_.reset();
  rebuild();
}

void TradesScreen::setFilter(std::optional<TradeKind> kind) {
  filter_ = kind;
  selection_.clear();
  rebuild();
}

void TradesScreen::clearSelection() {
  if (selection_.empty()) return;
  selection_.clear();
  rebuild();
}

void TradesScreen::toggle(const std::string& billId) {
  const LedgerState& s = gen_.ledger().state();
  const Bill* given = s.bill(billId);
  if (!given) return;
  if (!selection_.empty()) {
    const Bill* first = s.bill(selection_.front());
    if (first && (first->partyId != given->partyId || first->kind != given->kind)) {
      hideCurrentSnack(this);
      showSnack(this, l10nOf(this).sameReceiptOnly(), std::nullopt, kSnackDefaultDuration,
                QStringLiteral("sameReceiptSnack"));
      return;
    }
  }
  const auto it = std::find(selection_.begin(), selection_.end(), billId);
  if (it != selection_.end())
    selection_.erase(it);
  else
    selection_.push_back(billId);
  rebuild();
}

void TradesScreen::tap(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const RowData r = model_->at(row);
  if (r.kind == RowData::header) return;
  if (!selection_.empty()) {
    toggle(r.billId);
    return;
  }
  if (r.kind == RowData::bill) {
    const auto it = std::find(expanded_.begin(), expanded_.end(), r.billId);
    if (it != expanded_.end())
      expanded_.erase(it);
    else
      expanded_.push_back(r.billId);
    rebuild();
    return;
  }
  QCoro::connect(editTradeLine(this, gen_, r.lineId), this, [] {});
}

void TradesScreen::longPress(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const RowData r = model_->at(row);
  if (r.kind == RowData::header) return;
  if (!selection_.empty()) {
    toggle(r.billId);
    return;
  }
  QCoro::connect(actions(row), this, [] {});
}

QCoro::Task<> TradesScreen::actions(int row) {
  try {
    const RowData r = model_->at(row);
    QPointer<TradesScreen> self(this);
    const std::string billId = r.billId;
    auto onSelect = [self, billId] {
      if (self) self->toggle(billId);
    };
    if (r.kind == RowData::line) {
      co_await lineActions(this, gen_, r.lineId, onSelect);
      co_return;
    }
    const LedgerState s = gen_.ledger().state();
    const Bill* bill = s.bill(billId);
    if (!bill) co_return;
    const Bill copy = *bill;
    QPointer<BookGeneration> g(&gen_);
    auto del = [g, billId]() -> QCoro::Task<> {
      if (!g) co_return;
      try {
        auto write = g->ledger().deleteBill(billId);
        co_await std::move(write);
      } catch (const std::exception&) {
      }
    };
    auto edit = [self, g, copy] {
      if (self && g) QCoro::connect(editPurchase(self, *g, copy, purchasePanelShownBeside(self)), self.data(), [] {});
    };
    CountedFn counted = [s](const QDate& d) { return s.counted(forms::dayStart(d)); };
    co_await showEntryActions(this, del, edit, std::nullopt, forms::dayOf(copy.date), onSelect, counted);
  } catch (const std::exception&) {
  }
}

namespace {

// More than a few bills ask a state for more look-ups than it answers without its per-bill tables.
constexpr size_t kFewBills = 12;
// A period with fewer than this share of the book's bills gets tables of its own bills only.
constexpr size_t kShortPeriodShare = 4;

}  // namespace

struct TradesScreen::Build : RowsMade {
  std::shared_ptr<const LedgerState> state;
  std::optional<DateRange> range;
  std::optional<TradeKind> kind;
  ShownBills rest;  // older bills, not yet ordered, from restFrom on
  size_t restFrom = 0;
  ShownBills ready;  // ordered, made into rows up to next
  size_t next = 0;
  size_t inModel = 0;  // rows of stubs already in the list (when it was shown early)
  bool early = false;  // the list shows the rows while they are made; else it changes once at the end
  bool done() const { return next == ready.size() && restFrom == rest.size(); }
};

TradesScreen::~TradesScreen() = default;

// Appends the rows of ready[next, next + n).
void TradesScreen::makeRows(Build& b, size_t n) {
  const size_t until = std::min(b.ready.size(), b.next + n);
  appendRows(b, b.ready.data() + b.next, b.ready.data() + until, *b.state);
  b.next = until;
}

trades::RowModel::Maker TradesScreen::rowMaker(std::shared_ptr<const LedgerState> state,
                                               std::shared_ptr<const std::vector<trades::RowStub>> stubs) {
  auto selection = std::make_shared<const std::vector<std::string>>(selection_);
  auto expanded = std::make_shared<const std::vector<std::string>>(expanded_);
  QPointer<TradesScreen> self(this);
  return [self, state, stubs, selection, expanded](size_t i) -> RowData {
    const trades::RowStub& st = (*stubs)[i];
    const std::vector<std::string>* sel = selection->empty() ? nullptr : selection.get();
    if (!self) return RowData{};
    if (st.header) {
      RowData h;
      h.kind = RowData::header;
      h.billId = st.bill->id;
      h.key = QStringLiteral("day") + QString::fromStdString(dayKey(st.bill->date));
      h.title = format::dayLabel(fmtOf(self), st.bill->date);
      return h;
    }
    if (!st.line) {
      const bool open = std::find(expanded->begin(), expanded->end(), st.bill->id) != expanded->end();
      return trades::billTile(self, *state, *st.bill, sel, open);
    }
    trades::TileOptions o;
    o.showParty = true;
    o.showTime = true;
    o.selection = sel;
    return trades::tradeTile(self, *state, *st.bill, *st.line, o);
  };
}

// Puts the made rows in place of the listed ones: the same rows are rebuilt in place (the view
// keeps its current row and scroll position), other rows replace them, the keyboard's place kept
// on the same entry when it is still listed.
void TradesScreen::showRows(std::shared_ptr<const LedgerState> state,
                            std::shared_ptr<const std::vector<trades::RowStub>> stubs, std::vector<int> lines) {
  static_cast<trades::RowDelegate*>(list_->itemDelegate())->invalidate();
  if (stubs_ && *stubs_ == *stubs && model_->lazyLines() == lines) {
    model_->refreshLazyRows(rowMaker(state, stubs));
  } else {
    const QModelIndex current = list_->currentIndex();
    kept_.reset();
    if (current.isValid() && !model_->at(current.row()).billId.empty())
      kept_ = trades::keptRowAt(*model_, current.row());
    model_->setLazyRows(std::move(lines), rowMaker(state, stubs));
    placeCurrent(*stubs, 0, stubs->size());
  }
  // The rows shown until now may hold the last handle on an earlier state.
  letGo_(std::exchange(shownState_, std::move(state)));
  letGo_(std::exchange(stubs_, std::move(stubs)));
}

void TradesScreen::placeCurrent(const std::vector<trades::RowStub>& stubs, size_t from, size_t to) {
  if (!kept_) return;
  const trades::KeptRow& k = *kept_;
  const auto inBill = [&](size_t i) { return !stubs[i].header && stubs[i].bill->id == k.billId; };
  const auto isEntry = [&](size_t i) { return inBill(i) && (stubs[i].line ? stubs[i].line->id : Id()) == k.entryId; };
  const std::optional<size_t> place = trades::keptRowPlace(k, from, to, isEntry, inBill);
  if (!place) return;
  list_->selectionModel()->setCurrentIndex(model_->index(static_cast<int>(*place)), QItemSelectionModel::NoUpdate);
  kept_.reset();
}

void TradesScreen::buildStep() {
  if (!build_) return;
  Build& b = *build_;
  if (b.next == b.ready.size() && b.restFrom < b.rest.size()) {
    // The next newest stretch of the older bills.
    const auto from = b.rest.begin() + static_cast<std::ptrdiff_t>(b.restFrom);
    const size_t n = std::min(steps_.orderChunk, b.rest.size() - b.restFrom);
    const auto cut = from + static_cast<std::ptrdiff_t>(n);
    if (cut != b.rest.end()) std::nth_element(from, cut, b.rest.end(), newer);
    std::sort(from, cut, newer);
    b.ready.assign(from, cut);
    b.next = 0;
    b.restFrom += n;
  } else {
    makeRows(b, steps_.makeStep);
  }
  if (b.early && (b.done() || b.stubs->size() - b.inModel >= steps_.appendBlock)) {
    const size_t from = b.inModel;
    std::vector<int> more(b.lines.begin() + static_cast<std::ptrdiff_t>(from), b.lines.end());
    model_->appendLazyRows(std::move(more));
    b.inModel = b.stubs->size();
    placeCurrent(*b.stubs, from, b.inModel);
  }
  if (!b.done()) {
    buildTimer_->start();
    return;
  }
  std::unique_ptr<Build> finished = std::move(build_);
  if (!finished->early) showRows(finished->state, finished->stubs, std::move(finished->lines));
}

void TradesScreen::startBuild(std::unique_ptr<Build> b) {
  // The selection keeps only bills still shown.
  if (!selection_.empty()) {
    std::set<std::string_view> listed;
    std::set<std::string_view> picked(selection_.begin(), selection_.end());
    for (const auto* part : {&b->ready, &b->rest})
      for (const ShownBill& x : *part)
        if (picked.count(x.bill->id)) listed.insert(x.bill->id);
    std::erase_if(selection_, [&](const std::string& id) { return !listed.count(id); });
  }
  listedAny_ = !b->ready.empty() || !b->rest.empty();
  list_->setVisible(listedAny_);
  hint_->setVisible(listedAny_);
  empty_->setVisible(!listedAny_);
  if (b->ready.size() + b->rest.size() <= steps_.atOnce) {
    std::sort(b->rest.begin(), b->rest.end(), newer);
    b->ready.insert(b->ready.end(), b->rest.begin(), b->rest.end());
    b->rest.clear();
    makeRows(*b, b->ready.size());
    showRows(b->state, b->stubs, std::move(b->lines));
  } else {
    if (b->ready.empty()) {
      // The newest bills first; the older ones are ordered and made in steps.
      ShownBills& shown = b->rest;
      const auto head = shown.begin() + static_cast<std::ptrdiff_t>(steps_.atOnce);
      std::nth_element(shown.begin(), head, shown.end(), newer);
      std::sort(shown.begin(), head, newer);
      b->ready.assign(shown.begin(), head);
      shown.erase(shown.begin(), head);
    }
    makeRows(*b, std::min(b->ready.size(), steps_.atOnce));
    if (b->done()) {
      showRows(b->state, b->stubs, std::move(b->lines));  // made whole elsewhere
    } else {
      if (b->early) {
        showRows(b->state, b->stubs, b->lines);
        b->inModel = b->stubs->size();
      }
      build_ = std::move(b);
      buildTimer_->start();
    }
  }
  showBar();
}

bool TradesScreen::listsElsewhere(const LedgerState& s) const {
  return s.trades().size() + s.payments().size() >= steps_.listElsewhereFrom;
}

QCoro::Task<> TradesScreen::makeList() {
  if (makingList_) co_return;  // the job running goes on to the list waiting when it ends
  makingList_ = true;
  QPointer<TradesScreen> self(this);
  try {
    while (waiting_) {
      const std::shared_ptr<const LedgerState> state = waiting_->state;
      const std::optional<DateRange> range = waiting_->range;
      const std::optional<TradeKind> kind = waiting_->kind;
      const std::vector<std::string> expanded = waiting_->expanded;
      // A list shown at once (another period or kind) needs only its newest rows now, which are
      // made here; one that replaces the same list when made (a new book state) is made whole
      // there, so the interface thread only puts it in place.
      const bool rowsThere = !waiting_->early;
      struct Made {
        ShownBills ordered;
        std::optional<LedgerState::BillTables> tables;  // made there
        std::optional<RowsMade> rows;
      };
      // The state's job makes only the tables it lacks, and only for more than a few bills; for a
      // short period only its bills' (a day's tables, not the book's, are kept with the state).
      std::function<LedgerState::BillTables()> make;
      std::function<LedgerState::BillTables(std::span<const Bill* const>)> makeFor;
      if (!state->billTablesReady()) {
        make = state->billTablesJob();
        makeFor = state->billTablesForJob();
      }
      // Made before the co_await: GCC 12 destroys a lambda made inside a co_await expression twice.
      // Handed over by pointer: a copy of the whole-book arrays would cost this thread more than
      // it saved.
      using Answer = std::shared_ptr<Made>;
      QCoro::Task<Answer> job =
          offThread([bills = state->bills(), range, kind, expanded, rowsThere, have = state->billTables(),
                     make = std::move(make), makeFor = std::move(makeFor)]() -> Answer {
            try {
              auto made = std::make_shared<Made>();
              Made& m = *made;
              m.ordered = billsShown(bills, range, kind);
              orderNewestFirst(m.ordered);
              if (m.ordered.size() <= kFewBills) return made;
              LedgerState::BillTables tables = have;
              if (make) {
                LedgerState::BillTables fresh;
                if (m.ordered.size() * kShortPeriodShare < bills.size()) {
                  std::vector<const Bill*> only(m.ordered.size());
                  for (size_t i = 0; i < only.size(); ++i) only[i] = m.ordered[i].bill;
                  fresh = makeFor(only);
                } else {
                  fresh = make();
                }
                if (fresh.lines) tables.lines = fresh.lines;
                if (fresh.payments) tables.payments = fresh.payments;
                m.tables = fresh;
              }
              if (rowsThere) {
                m.rows.emplace();
                m.rows->expanded = expanded;
                appendRows(*m.rows, m.ordered.data(), m.ordered.data() + m.ordered.size(), tables);
                // Kept while the list is shown: not with the room a growing vector leaves.
                m.rows->stubs->shrink_to_fit();
                m.rows->lines.shrink_to_fit();
              }
              return made;
            } catch (...) {
              return nullptr;  // out of memory, most likely
            }
          });
      // Taken on a later turn even when the job is done at once: every listener of the change
      // that asked sees the list waiting, and the list always comes the same way.
      co_await QCoro::sleepFor(std::chrono::milliseconds(0));
      if (!self) co_return;
      Answer made = co_await std::move(job);
      if (!self) co_return;
      // What is left of the answer (all of it, when another list came meanwhile) goes elsewhere.
      const auto letGo = qScopeGuard([&] { letGo_(std::move(made)); });
      if (made && made->tables) {
        state->adoptBillTables(*made->tables);
        // A later state of the same lists takes them as well.
        if (waiting_) waiting_->state->adoptBillTables(*made->tables);
      }
      if (!waiting_) break;
      if (!made) {
        // The list is made here after all: late rows beat none.
        waiting_->rest = billsShown(waiting_->state->bills(), waiting_->range, waiting_->kind);
        startBuild(std::move(waiting_));
        break;
      }
      Build& w = *waiting_;
      if (w.state->sameAs(*state) && w.range == range && w.kind == kind) {
        w.ready = std::move(made->ordered);
        if (made->rows && w.expanded == expanded && !w.early) {
          static_cast<RowsMade&>(w) = std::move(*made->rows);
          w.next = w.ready.size();
        }
        startBuild(std::move(waiting_));
        break;
      }
      // Another list came meanwhile: that one is made next.
    }
    makingList_ = false;
  } catch (const std::exception& e) {
    if (!self) co_return;
    makingList_ = false;
    qCWarning(lcUi) << "making the trades list failed:" << e.what();
  }
}

void TradesScreen::rebuild() {
  stale_ = false;
  // The snapshot is kept by the row maker, so the rows it points into stay alive.
  const auto state = std::make_shared<const LedgerState>(gen_.ledger().state());
  const LedgerState& s = *state;
  const auto range = gen_.period().state().range();
  const bool sameList = listedState_ && listedState_->sameAs(s) && listedRange_ == range && listedFilter_ == filter_ &&
                        listedExpanded_ == expanded_;
  if (sameList) {
    // The same bills (only the selection or the words changed): the rows are rebuilt in place;
    // the selection holds only listed bills already.
    if (stubs_) model_->refreshLazyRows(rowMaker(shownState_, stubs_));
    showBar();
    return;
  }
  // The same period and kind (a new book state, or a purchase opened or closed).
  const bool samePeriodAndKind = listedState_ && listedRange_ == range && listedFilter_ == filter_;
  listedState_ = state;
  listedRange_ = range;
  listedFilter_ = filter_;
  listedExpanded_ = expanded_;
  build_.reset();
  buildTimer_->stop();
  auto b = std::make_unique<Build>();
  b->state = state;
  b->range = range;
  b->kind = filter_;
  b->expanded = expanded_;
  // Under the same period and kind the listed rows stay until the new ones are all made (they
  // may well be the same rows, which then stay in place with the scroll position); a new
  // period or kind shows its newest rows at once.
  b->early = !samePeriodAndKind;
  if (listsElsewhere(s)) {
    // On a long book the bills are picked and ordered, and the per-bill tables made, on a thread
    // of their own; the rows listed stay meanwhile.
    waiting_ = std::move(b);
    QCoro::connect(makeList(), this, [] {});
    showBar();
  } else {
    waiting_.reset();
    b->rest = billsShown(s.bills(), range, filter_);
    startBuild(std::move(b));
  }
}

// The chips, or the selection's count and total in their place.
void TradesScreen::showBar() {
  const AppLocalizations& t = l10nOf(this);
  const LedgerState& s = gen_.ledger().state();
  chips_[0]->setText(t.all());
  chips_[1]->setText(t.purchase());
  chips_[2]->setText(t.sale());
  chips_[0]->setSelected(!filter_);
  chips_[1]->setSelected(filter_ == TradeKind::purchase);
  chips_[2]->setSelected(filter_ == TradeKind::sale);
  cancelPick_->setToolTip(t.cancel());
  Paise total = 0;
  for (const std::string& id : selection_) total = addPaise(total, s.billTotal(id));
  pickedTotal_->setText(t.pickedCount(static_cast<int>(selection_.size()), format::money(total)));
  bar_->setCurrentIndex(selection_.empty() ? 0 : 1);
}

void TradesScreen::keyPressEvent(QKeyEvent* e) {
  // A back request with a selection clears it and stays.
  if ((e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) && !selection_.empty()) {
    clearSelection();
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Menu && list_->currentIndex().isValid()) {
    longPress(list_->currentIndex().row());
    return;
  }
  QWidget::keyPressEvent(e);
}

void TradesScreen::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Leaving the tab ends selection mode.
  if (!isVisible() && !selection_.empty()) {
    selection_.clear();
    rebuild();
  }
}

void TradesScreen::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) {
    // The row heights follow the fonts: make and lay the list out again.
    stubs_.reset();
    listedState_.reset();
    rebuild();
  }
}

}  // namespace kestrava::screens
