/*
 * Builds the summary's tiles, exchanges list and losses list, and brings them up to date in the
 * widgets they already have. The tiles follow one table, whose order gives each tile its index and
 * place. A list card keeps its rows and the snapshot that words them in one shared holder, which
 * the model's row maker and the tap handlers read by row number. An update must change that holder
 * first, then tell the model, and only then let the old snapshot go.
 */
#include "ui/screens/summary_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "domain/day_book.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/app_card.h"
#include "ui/controls/stat_tile.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/form_rules.h"
#include "ui/forms/stock_loss_form.h"
#include "ui/forms/transfer_form.h"
#include "ui/icons.h"
#include "ui/screens/screen_kit.h"
#include "ui/theme.h"

namespace kestrava::screens {

using TS = theme::TextStyle;

Card makeListCard(const QString& title, const QString& key) {
  auto* card = new AppCard(nullptr, 16);
  card->setObjectName(key);
  auto* titleRow = new QHBoxLayout;
  QLabel* heading = textLabel(title, int(TS::titleLarge));
  // Labels that never grow, so that the card is never taller than its title and rows.
  heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  titleRow->addWidget(heading, 1);
  card->body()->addLayout(titleRow);
  auto* rows = new QVBoxLayout;
  rows->setContentsMargins(0, 0, 0, 0);
  card->body()->addLayout(rows, 1);
  // Makes the card's maximum size that of its layout, so a taller neighbour or page can't stretch
  // it past its rows.
  card->layout()->setSizeConstraint(QLayout::SetMaximumSize);
  return {card, rows, titleRow};
}

Card makeCard(const QString& title, const QString& key) {
  auto* card = new AppCard(nullptr, 16);
  if (!key.isEmpty()) card->setObjectName(key);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(textLabel(title, int(TS::titleLarge)), 1);
  card->body()->addLayout(titleRow);
  auto* rowsHost = new QWidget;
  auto* rows = new QVBoxLayout(rowsHost);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  card->body()->addWidget(rowsHost, 1);
  return {card, rows, titleRow};
}

namespace {

// Empty parts are dropped before joining, so no double dot appears: "a", "", "b" gives "a · b",
// and nothing but empty parts gives an empty string.
QString joinDot(const QStringList& parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept << p;
  return kept.join(QString::fromUtf8(" · "));
}

// ---- the figure tiles ----

struct TileValue {
  Paise amount;
  QColor colour;
};

// The tiles in the order they stand; the first is the large one.
struct TileKind {
  // A pointer to the method, not its text, so the label is read in the language in use when the
  // tiles are built.
  QString (AppLocalizations::*label)() const;
  char16_t glyph;
  const char* key;
  TileValue (*value)(const SummaryFigures&);
};

// TilesCard uses a row's position here as the tile's index, both when it builds and when it
// updates. The function in each row reads a figure afresh and picks its colour with it.
const TileKind kTileKinds[] = {
    {&AppLocalizations::profit, icons::trendingUp, "profitTile",
     [](const SummaryFigures& f) {
       const Paise p = f.fig->summary.profit;
       return TileValue{p, p < 0 ? theme::error : theme::green};
     }},
    {&AppLocalizations::purchases, icons::southWest, "purchasesTile",
     [](const SummaryFigures& f) {
       return TileValue{f.fig->summary.purchases, theme::amber};
     }},
    {&AppLocalizations::sales, icons::northEast, "salesTile",
     [](const SummaryFigures& f) {
       return TileValue{f.fig->summary.sales, theme::green};
     }},
    {&AppLocalizations::toReceive, icons::callReceived, "receiveTile",
     [](const SummaryFigures& f) {
       return TileValue{f.fig->receivable, theme::green};
     }},
    {&AppLocalizations::toPay, icons::callMade, "payTile",
     [](const SummaryFigures& f) {
       return TileValue{f.fig->payable, theme::amber};
     }},
};
// Taken from the table, so gridOf and place follow when a tile is added: five rows now, thus four
// small tiles.
constexpr size_t kTiles = std::size(kTileKinds);

// Where the tiles stand: the large one beside the others (over as many rows as they take) or
// above them (over all their columns), the others in `columns` columns.
struct TileGrid {
  int columns;
  bool largeBeside;
  int largeStretch;  // the large tile's column's stretch beside the others
};

// One row gives the four small tiles a stretch of 1 each and the large one 2, so it gets about a
// third of the width, 2 of 6. Beside the panel all three columns are equal.
TileGrid gridOf(TileArrangement a) {
  switch (a) {
    case TileArrangement::besidePanel:
      return {2, true, 1};
    case TileArrangement::oneRow:
      return {int(kTiles) - 1, true, 2};
    case TileArrangement::twoColumns:
      break;
  }
  return {2, false, 1};
}

class TilesCard : public SummaryCard {
 public:
  TilesCard(QWidget* ctx, const SummaryFigures& f, TileArrangement arrangement, bool compact, int sideMargin) {
    const AppLocalizations& t = l10nOf(ctx);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("tiles"));
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(sideMargin, 0, sideMargin, 0);
    grid->setSpacing(12);
    for (size_t i = 0; i < kTiles; ++i) {
      const TileKind& k = kTileKinds[i];
      const TileValue v = k.value(f);
      tiles_[i] = new StatTile((t.*k.label)(), v.amount, k.glyph, v.colour, i == 0, compact);
      tiles_[i]->setObjectName(QString::fromLatin1(k.key));
    }
    place(grid, gridOf(arrangement));
    widget_ = host;
  }

  void update(const SummaryFigures& f) override {
    for (size_t i = 0; i < kTiles; ++i) {
      const TileValue v = kTileKinds[i].value(f);
      tiles_[i]->setValue(v.amount, v.colour);
    }
  }

 private:
  // Rows are rounded up: four small tiles in 2 columns give (4 + 1) / 2 = 2 rows for the large one
  // to span, and in 4 columns (4 + 3) / 4 = 1.
  void place(QGridLayout* grid, const TileGrid& g) {
    const int rest = int(kTiles) - 1;
    const int rows = (rest + g.columns - 1) / g.columns;
    if (g.largeBeside) {
      grid->addWidget(tiles_[0], 0, 0, rows, 1);
      grid->setColumnStretch(0, g.largeStretch);
    } else {
      grid->addWidget(tiles_[0], 0, 0, 1, g.columns);
    }
    const int top = g.largeBeside ? 0 : 1;
    const int left = g.largeBeside ? 1 : 0;
    // Beside the large tile, with 2 columns, k = 2 lands at row 1, column 1; under it, k = 3 lands
    // at row 2, column 1. The index is one higher because tile 0 is the large one.
    for (int k = 0; k < rest; ++k) grid->addWidget(tiles_[size_t(k) + 1], top + k / g.columns, left + k % g.columns);
    for (int c = left; c < left + g.columns; ++c) grid->setColumnStretch(c, 1);
  }

  std::array<StatTile*, kTiles> tiles_{};
};

// ---- the exchanges and losses lists ----

// The rows of an exchanges or losses list and the snapshot they are read against; the list's
// model and its taps read them, and an update puts the next ones in.
template <typename R>
struct ListRows {
  std::vector<R> rows;
  LedgerState snap;
  // Null for a row that is gone or for the -1 of an invalid index, so callers test the result
  // instead of the range.
  const R* at(int i) const { return i >= 0 && size_t(i) < rows.size() ? &rows[size_t(i)] : nullptr; }
};

// A card of one list of rows read against a snapshot.
template <typename R>
class ListCard : public SummaryCard {
 public:
  // The rows stay and the model isn't told: just the state that later wording reads is changed.
  // letGo_ must hold a function, since calling an empty one throws.
  void readAgainst(const LedgerState& now) override { letGo_(std::exchange(rows_->snap, now)); }

 protected:
  explicit ListCard(LetGoOf letGo) : letGo_(std::move(letGo)) {}
  // Puts the list's next rows in: the rows in sight are worded again, and the row the keyboard
  // is on stays the current one.
  void takeRows(std::vector<R> next, const LedgerState& snap) {
    // Read before the rows change. Past the refresh just its row number is used, as the index
    // itself may no longer be valid.
    const QModelIndex was = view_->currentIndex();
    // The id is copied out, because the row it comes from is destroyed when `next` moves in.
    std::optional<std::string> current;
    if (const R* r = rows_->at(was.row())) current = r->id;
    // Rows and snapshot both change before the refresh: the model words its rows through this
    // holder, and rows read against another snapshot could miss their accounts or costs.
    rows_->rows = std::move(next);
    LedgerState before = std::exchange(rows_->snap, snap);
    model_->refresh(int(rows_->rows.size()));
    // If the row moved from 4 to 6, 6 becomes current; if it stands where it was, nothing is set,
    // and if its id is gone the view is left as the refresh left it.
    if (current)
      for (size_t i = 0; i < rows_->rows.size(); ++i)
        if (rows_->rows[i].id == *current) {
          if (int(i) != was.row()) view_->setCurrentIndex(model_->index(int(i), 0));
          break;
        }
    letGo_(std::move(before));
  }

  LetGoOf letGo_;
  // Shared with the lambdas of the model and the view, so it lives as long as the last of them,
  // even past this object.
  std::shared_ptr<ListRows<R>> rows_;
  EntryList* view_ = nullptr;
  EntryListModel* model_ = nullptr;
};

// The account names come from the snapshot given, while the person and note are the transfer's
// own; either may be empty and joinDot then drops it.
EntryRowText exchangeRowText(const QWidget* ctx, const format::FormatContext& fc, const Transfer& x,
                             const LedgerState& snap) {
  const AppLocalizations& t = l10nOf(ctx);
  QStringList sub{format::fmtDate(fc, x.date)};
  if (auto at = entryTime(x.date, x.createdAt)) sub << format::fmtTime(fc, *at);
  sub << QString::fromStdString(x.person) << QString::fromStdString(x.note);
  return EntryRowText{QStringLiteral("exchange") + QString::fromStdString(x.id),
                      t.fromTo(accountText(t, snap, x.fromAccountId), accountText(t, snap, x.toAccountId)),
                      QString(),
                      joinDot(sub),
                      format::money(x.amount),
                      QColor()};
}

class ExchangesCard : public ListCard<Transfer> {
 public:
  ExchangesCard(QWidget* ctx, BookGeneration& gen, const SummaryFigures& f, LetGoOf letGo)
      : ListCard(std::move(letGo)) {
    const AppLocalizations& t = l10nOf(ctx);
    Card c = makeListCard(t.exchanges(), QStringLiteral("exchangesCard"));
    auto list = std::make_shared<ListRows<Transfer>>(ListRows<Transfer>{f.transfers, f.L});
    auto* model = new EntryListModel(c.card);
    // The model gets the row count at once and calls this for a row's texts. The format context is
    // the one in use when the card was built.
    model->reset(int(list->rows.size()), [list, fc = fmtOf(ctx), ctx = QPointer<QWidget>(ctx)](int i) {
      const Transfer* x = list->at(i);
      return x ? exchangeRowText(ctx, fc, *x, list->snap) : EntryRowText{};
    });
    auto* view = new EntryList(model, icons::swapHoriz, theme::ink, false);
    view->setObjectName(QStringLiteral("exchangesList"));
    connectTaps(view, &gen, list);
    c.rows->addWidget(view);
    rows_ = list;
    view_ = view;
    model_ = model;
    widget_ = c.card;
  }

  void update(const SummaryFigures& f) override { takeRows(f.transfers, f.L); }

 private:
  // Static, and its handlers capture no `this`: they need just the view, the holder and the
  // generation, which has to outlive the view.
  static void connectTaps(EntryList* view, BookGeneration* g, std::shared_ptr<ListRows<Transfer>> list) {
    auto edit = [view, g, list](int i) {
      // Looked up at the tap, so it is the row that stands there now; a number past the end does
      // nothing.
      const Transfer* row = list->at(i);
      if (!row) return;
      // Copied, because an update may replace the rows while the form is open.
      const Transfer x = *row;
      launch(view, [view, g, x]() -> QCoro::Task<> { co_await forms::showTransferForm(view, *g, x); });
    };
    QObject::connect(view, &EntryList::tapped, view, edit);
    QObject::connect(view, &EntryList::longPressed, view, [view, g, list, edit](int i) {
      const Transfer* row = list->at(i);
      if (!row) return;
      const Transfer x = *row;
      launch(view, [view, g, x, i, edit]() -> QCoro::Task<> {
        const std::string id = x.id;
        // Named first: lambdas inside a co_await expression are double-freed by GCC 12.
        std::function<QCoro::Task<>()> del = [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteTransfer(id); };
        std::function<void()> editRow = [edit, i] { edit(i); };
        std::function<bool(const QDate&)> counted = [g](const QDate& d) {
          return g->ledger().state().counted(forms::dayStart(d));
        };
        auto task = showEntryActions(view, del, editRow, std::nullopt, forms::dayOf(x.date), {}, counted);
        co_await std::move(task);
      });
    });
  }
};

// An item missing from the snapshot gives an empty title, and a loss with no cost there shows the
// money text of 0. The item's code appears when it has one and the card isn't on a phone.
EntryRowText lossRowText(const QWidget* ctx, const format::FormatContext& fc, bool phone, const StockLoss& l,
                         const LedgerState& snap) {
  const AppLocalizations& t = l10nOf(ctx);
  const Item* item = snap.item(l.itemId);
  const Paise* cost = snap.costBook().lossCosts.find(l.id);
  QStringList sub{format::fmtDate(fc, l.date)};
  if (auto at = entryTime(l.date, l.createdAt)) sub << format::fmtTime(fc, *at);
  sub << format::qty(l.kg) + QLatin1Char(' ') + t.kgUnit() << QString::fromStdString(l.note);
  return EntryRowText{
      QStringLiteral("loss") + QString::fromStdString(l.id),
      item ? itemName(ctx, *item) : QString(),
      item && item->code && !item->code->empty() && !phone ? QString::fromStdString(*item->code) : QString(),
      joinDot(sub),
      format::money(cost ? *cost : 0),
      theme::error};
}

class LossesCard : public ListCard<StockLoss> {
 public:
  LossesCard(QWidget* ctx, BookGeneration& gen, const SummaryFigures& f, LetGoOf letGo) : ListCard(std::move(letGo)) {
    const AppLocalizations& t = l10nOf(ctx);
    Card c = makeListCard(t.weightLosses(), QStringLiteral("lossesCard"));
    Paise total = 0;
    // lossRowsOf also writes the sum into `total`, so it has to run before the label below is
    // made.
    auto rows = std::make_shared<ListRows<StockLoss>>(ListRows<StockLoss>{lossRowsOf(f.L, f.fig->losses, &total), f.L});
    total_ = textLabel(format::money(total), int(TS::titleMedium), theme::error, QStringLiteral("lossesTotal"));
    total_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    c.titleRow->addWidget(total_);
    auto* model = new EntryListModel(c.card);
    model->reset(int(rows->rows.size()),
                 [rows, fc = fmtOf(ctx), phone = isPhone(ctx), ctx = QPointer<QWidget>(ctx)](int i) {
                   const StockLoss* l = rows->at(i);
                   return l ? lossRowText(ctx, fc, phone, *l, rows->snap) : EntryRowText{};
                 });
    auto* view = new EntryList(model, icons::scale, theme::error, false);
    view->setObjectName(QStringLiteral("lossesList"));
    connectTaps(view, &gen, rows);
    c.rows->addWidget(view);
    rows_ = rows;
    view_ = view;
    model_ = model;
    widget_ = c.card;
  }

  // The same call yields the rows and their sum, so the total in the title goes with the list
  // under it. The label is written just when its text differs.
  void update(const SummaryFigures& f) override {
    Paise total = 0;
    std::vector<StockLoss> rows = lossRowsOf(f.L, f.fig->losses, &total);
    const QString text = format::money(total);
    if (total_->text() != text) total_->setText(text);
    takeRows(std::move(rows), f.L);
  }

 private:
  static void connectTaps(EntryList* view, BookGeneration* g, std::shared_ptr<ListRows<StockLoss>> rows) {
    auto edit = [view, g, rows](int i) {
      const StockLoss* row = rows->at(i);
      if (!row) return;
      const StockLoss l = *row;
      // The form gets the item as the ledger has it now, not as the snapshot did; if it's gone,
      // the tap does nothing. The copy below keeps the form clear of later changes to the state.
      const Item* item = g->ledger().state().item(l.itemId);
      if (!item) return;
      const Item it = *item;
      launch(view, [view, g, it, l]() -> QCoro::Task<> { co_await forms::showStockLossForm(view, *g, it, l); });
    };
    QObject::connect(view, &EntryList::tapped, view, edit);
    QObject::connect(view, &EntryList::longPressed, view, [view, g, rows, edit](int i) {
      const StockLoss* row = rows->at(i);
      if (!row) return;
      const std::string id = row->id;
      launch(view, [view, g, id, i, edit]() -> QCoro::Task<> {
        std::function<QCoro::Task<>()> del = [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteLoss(id); };
        std::function<void()> editRow = [edit, i] { edit(i); };
        auto task = showEntryActions(view, del, editRow);
        co_await std::move(task);
      });
    });
  }

  QLabel* total_ = nullptr;
};

}  // namespace

std::unique_ptr<SummaryCard> makeTiles(QWidget* ctx, const SummaryFigures& f, TileArrangement arrangement, bool compact,
                                       int sideMargin) {
  return std::make_unique<TilesCard>(ctx, f, arrangement, compact, sideMargin);
}

std::unique_ptr<SummaryCard> makeExchangesCard(QWidget* ctx, BookGeneration& gen, const SummaryFigures& f,
                                               LetGoOf letGo) {
  return std::make_unique<ExchangesCard>(ctx, gen, f, std::move(letGo));
}

std::unique_ptr<SummaryCard> makeLossesCard(QWidget* ctx, BookGeneration& gen, const SummaryFigures& f, LetGoOf letGo) {
  return std::make_unique<LossesCard>(ctx, gen, f, std::move(letGo));
}

}  // namespace kestrava::screens
