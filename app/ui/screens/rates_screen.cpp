/*
 * Lists the dated market rates of all items or of one, newest first, each with its change from the
 * item's previous rate, under a card for setting today's rates. build() makes the page from the
 * ledger state: rateRows() filters, sorts and compares, RatesModel holds the result and
 * RateDelegate paints it. The item chips store filter_ and ask for a rebuild; ledger and day
 * changes are watched as well. build() records in shown_ what it used, so refreshInPlace() can
 * tell whether the page still matches. Rows are deleted by long press or the Delete key, after a
 * question.
 */
#include "ui/screens/rates_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/local_days.h"
#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/day_clock.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/app_card.h"
#include "ui/controls/list_hint.h"
#include "ui/controls/list_row.h"
#include "ui/controls/long_press.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/sliver_empty_card.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/todays_rates_form.h"
#include "ui/icons.h"
#include "ui/screen_factory.h"
#include "ui/theme.h"

namespace kestrava::screens {

namespace {
using TS = theme::TextStyle;
}  // namespace

std::vector<RateRow> rateRows(const LedgerState& L, const std::optional<std::string>& itemId) {
  std::vector<const MarketRate*> shown;
  for (const MarketRate& r : L.rates())
    if (!itemId || r.itemId == *itemId) shown.push_back(&r);
  // Stable, so rates of the same date keep the ledger's order among themselves.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const MarketRate* a, const MarketRate* b) { return a->date.isAfter(b->date); });
  std::vector<RateRow> out;
  out.reserve(shown.size());
  // The previous rate of a row is the next row of the same item; walk from the oldest.
  std::unordered_map<std::string, Paise> newer;
  std::vector<std::optional<Paise>> changes(shown.size());
  // Counts an unsigned index down to 0. For one item's rates 110, 120, 100, newest first, it
  // visits 100 (no earlier rate, so no change), 120 (+20) and 110 (-10); the map holds the rate
  // last seen for each item.
  for (size_t i = shown.size(); i-- > 0;) {
    auto it = newer.find(shown[i]->itemId);
    if (it != newer.end()) changes[i] = shown[i]->rate - it->second;
    newer[shown[i]->itemId] = shown[i]->rate;
  }
  for (size_t i = 0; i < shown.size(); ++i) out.push_back({*shown[i], changes[i]});
  return out;
}

// Replaces the rows and the two text makers together inside one model reset, so views drop what
// they had read. texts_ gets one empty slot per row, which data() relies on when it indexes by
// row.
void RatesModel::setRows(std::vector<RateRow> rows, QString unit, Text title, Text subtitle) {
  beginResetModel();
  rows_ = std::move(rows);
  unit_ = std::move(unit);
  title_ = std::move(title);
  subtitle_ = std::move(subtitle);
  texts_.assign(rows_.size(), std::nullopt);
  endResetModel();
}

int RatesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant RatesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const RateRow& r = rows_[size_t(index.row())];
  auto texts = [&]() -> const std::pair<QString, QString>& {
    // Both texts are made on the first request for either and then kept, so a row that is not
    // asked for costs no formatting.
    auto& slot = texts_[size_t(index.row())];
    if (!slot) slot.emplace(title_(r.rate), subtitle_(r.rate));
    return *slot;
  };
  switch (role) {
    case Qt::DisplayRole:
      return texts().first;
    case subtitleRole:
      return texts().second;
    // The whole texts, for a row painted with "…".
    case Qt::ToolTipRole:
      return texts().second.isEmpty() ? texts().first : texts().first + QLatin1Char('\n') + texts().second;
    case rateTextRole:
      return format::money(r.rate.rate) + QLatin1Char('/') + unit_;
    case changeRole:
      // No earlier rate gives an invalid value, distinct from a change of 0; paint() draws no
      // second trailing line for either.
      return r.change ? QVariant::fromValue<qlonglong>(*r.change) : QVariant();
    case idRole:
      return QString::fromStdString(r.rate.id);
    default:
      return {};
  }
}

// The height of 64 is also written into build(), which sizes the list by it: 5 rows give 5 * 64 +
// 4 = 324. Change both together.
QSize RateDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, 64}; }

// Paints the badge, the two left-hand lines and the rate with its change. The trailing width is
// fixed first and the left texts get what remains, shortened with an ellipsis, so they do not run
// into the rate.
void RateDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->save();
  const QRect r = option.rect.adjusted(16, 0, -16, 0);
  if (option.state & QStyle::State_HasFocus) p->fillRect(option.rect, theme::fill);
  // Icon in a round badge.
  const QRect badge(r.left(), r.center().y() - 20, 40, 40);
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(Qt::NoPen);
  p->setBrush(theme::fill);
  p->drawEllipse(badge);
  p->drawPixmap(badge.adjusted(10, 10, -10, -10), icons::pixmap(icons::localOffer, theme::ink, 20));
  const QString rateText = index.data(RatesModel::rateTextRole).toString();
  const QVariant change = index.data(RatesModel::changeRole);
  QFont titleF = theme::font(TS::titleSmall);
  QFont smallF = theme::font(TS::bodySmall);
  const int trailingW = std::max(QFontMetrics(titleF).horizontalAdvance(rateText), 90) + 8;
  // 52 is the 40 pixel badge and a 12 pixel gap. In a row 400 wide, r is 368; a rate text of 70
  // gives a trailing width of 98, which leaves 368 - 52 - 98 = 218 for the text.
  const QRect text(badge.right() + 12, r.top(), r.width() - 52 - trailingW, r.height());
  p->setFont(titleF);
  p->setPen(theme::ink);
  const QFontMetrics tm(titleF);
  p->drawText(QRect(text.left(), r.top() + 12, text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              tm.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
  p->setFont(smallF);
  p->setPen(theme::muted);
  const QFontMetrics sm(smallF);
  p->drawText(QRect(text.left(), r.top() + 14 + tm.height(), text.width(), sm.height()),
              Qt::AlignLeft | Qt::AlignVCenter,
              sm.elidedText(index.data(RatesModel::subtitleRole).toString(), Qt::ElideRight, text.width()));
  const QRect trail(r.right() - trailingW, r.top(), trailingW, r.height());
  p->setFont(titleF);
  p->setPen(theme::ink);
  p->drawText(QRect(trail.left(), r.top() + 12, trail.width(), tm.height()), Qt::AlignRight | Qt::AlignVCenter,
              rateText);
  if (change.isValid() && change.toLongLong() != 0) {
    const qlonglong c = change.toLongLong();
    const QColor col = c > 0 ? theme::green : theme::error;
    // The sign is told by colour and arrow, so a fall is painted as a positive amount beside a
    // downward arrow.
    const QString amount = format::money(c < 0 ? -c : c);
    p->setFont(smallF);
    p->setPen(col);
    const int aw = sm.horizontalAdvance(amount);
    const QRect line(trail.left(), r.top() + 14 + tm.height(), trail.width(), 18);
    p->drawText(line, Qt::AlignRight | Qt::AlignVCenter, amount);
    // The arrow ends 2 pixels before the amount: it starts 20 to the left of it and is 18 wide.
    p->drawPixmap(QRect(line.right() - aw - 20, line.top(), 18, 18),
                  icons::pixmap(c > 0 ? icons::arrowUpward : icons::arrowDownward, col, 18));
  }
  p->restore();
}

RatesScreen::RatesScreen(BookGeneration& gen, QWidget* parent) : RebuildingPage(gen, true, parent) {
  setObjectName(QStringLiteral("RatesScreen"));
  // Owned by the page and not by the list, which is made anew in each build() that has rows.
  model_ = new RatesModel(this);
  watch(gen.ledger());
  // Today's card is the new day's from midnight on.
  watch(gen.day());
}

void RatesScreen::deleteRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  // The id is copied because the rows can change while the question is open, when a row number may
  // mean another rate.
  const std::string id = model_->row(row).rate.id;
  QPointer<BookGeneration> g(&gen_);
  QPointer<RatesScreen> self(this);
  launch(this, [self, g, id]() -> QCoro::Task<> {
    if (!self) co_return;
    const bool yes = co_await confirmDelete(self);
    // A reopen while the question was open took the generation.
    if (yes && g) co_await g->ledger().deleteRate(id);
  });
}

// Handles keys of the list and mouse presses of its viewport. A handled Delete is swallowed; the
// press position is merely noted for the long press, and the event goes on to the base.
bool RatesScreen::eventFilter(QObject* o, QEvent* e) {
  if (view_ && o == view_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Delete && view_->currentIndex().isValid()) {
      deleteRow(view_->currentIndex().row());
      return true;
    }
  }
  if (view_ && o == view_->viewport() && e->type() == QEvent::MouseButtonPress)
    pressAt_ = static_cast<QMouseEvent*>(e)->position().toPoint();
  return RebuildingPage::eventFilter(o, e);
}

// True while the page still shows the current items, rates, filter and day, so no new widgets are
// needed. The day counts because the card at the top depends on whether today's rates are set.
bool RatesScreen::refreshInPlace() {
  const LedgerState& L = gen_.ledger().state();
  return shown_ && sameChunks(shown_->items, L.items()) && sameChunks(shown_->rates, L.rates()) &&
         shown_->filter == filter_ && shown_->day == dateKey(nowStamp());
}

void RatesScreen::build(QVBoxLayout* column) {
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const LedgerState L = gen_.ledger().state();
  // A filter on an item that is gone falls back to all items; this comes before shown_, the chips
  // and the rows, which read filter_.
  if (filter_ && !L.item(*filter_)) filter_.reset();
  shown_ = Shown{L.items(), L.rates(), filter_, dateKey(nowStamp())};
  auto* body = new QVBoxLayout;
  body->setContentsMargins(0, 16, 0, 96);
  body->setSpacing(12);

  // Today card.
  auto* today = new AppCard(nullptr, 0);
  today->setObjectName(QStringLiteral("todayRatesCard"));
  const bool missing = !ratesMissing(L.items(), L.rates(), nowStamp()).empty();
  ListRowParts p;
  p.icon = icons::calendar;
  p.iconColour = theme::ink;
  p.title = t.setTodaysRates();
  if (missing)
    p.subtitle = textLabel(t.ratesNotSetToday(), int(TS::bodySmall), theme::amber, QStringLiteral("ratesMissing"));
  auto* chev = new QLabel;
  chev->setPixmap(icons::pixmap(icons::chevronRight, theme::muted, 22));
  p.trailing = chev;
  auto* row = new ListRow(p);
  row->setObjectName(QStringLiteral("setTodaysRates"));
  BookGeneration* g = &gen_;
  connect(row, &ListRow::tapped, row, [row, g] {
    launch(row, [row, g]() -> QCoro::Task<> { co_await g->screens().showTodaysRates(row, *g, true); });
  });
  today->body()->addWidget(row);
  auto* todayWrap = new QHBoxLayout;
  todayWrap->setContentsMargins(20, 0, 20, 0);
  todayWrap->addWidget(today);
  body->addLayout(todayWrap);

  // Item chips.
  auto* chipsHost = new QWidget;
  auto* chips = new QHBoxLayout(chipsHost);
  chips->setContentsMargins(20, 0, 20, 0);
  chips->setSpacing(8);
  QPointer<RatesScreen> self(this);
  auto* all = new PillChip(t.all(), !filter_);
  all->setObjectName(QStringLiteral("rateChipAll"));
  connect(all, &PillChip::clicked, this, [self] {
    if (!self) return;
    // The click changes filter_ alone and leaves the redrawing to build(), which makes the chips
    // anew with the right one chosen.
    self->filter_.reset();
    self->scheduleRebuild();
  });
  chips->addWidget(all);
  for (const Item& item : L.items()) {
    auto* c = new PillChip(itemName(this, item), filter_ && *filter_ == item.id);
    c->setObjectName(QStringLiteral("rateChip") + QString::fromStdString(item.id));
    const std::string id = item.id;
    connect(c, &PillChip::clicked, this, [self, id] {
      if (!self) return;
      self->filter_ = id;
      self->scheduleRebuild();
    });
    chips->addWidget(c);
  }
  chips->addStretch();
  auto* chipScroll = new QScrollArea;
  chipScroll->setObjectName(QStringLiteral("rateChips"));
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setWidgetResizable(true);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setWidget(chipsHost);
  // Room for the row's scroll bar under the chips, so it never covers them.
  chipScroll->setFixedHeight(chipsHost->sizeHint().height() + chipScroll->horizontalScrollBar()->sizeHint().height() +
                             4);
  body->addWidget(chipScroll);

  // The rates.
  std::vector<RateRow> rows = rateRows(L, filter_);
  if (rows.empty()) {
    // Cleared as there is no list in this build; eventFilter() and the long press test it before
    // use.
    view_ = nullptr;
    QWidget* empty = sliverEmptyCard();
    empty->setObjectName(QStringLiteral("ratesEmpty"));
    body->addWidget(empty);
  } else {
    const int n = int(rows.size());
    QPointer<RatesScreen> ctx(this);
    model_->setRows(
        std::move(rows), t.kgUnit(),
        // The items alone, not the snapshot: a build kept over later states must not hold on to
        // a whole old state.
        [ctx, items = L.items()](const MarketRate& r) {
          const auto item = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == r.itemId; });
          // An item missing from the list, or a page already gone, shows as "?".
          return item != items.end() && ctx ? itemName(ctx, *item) : QStringLiteral("?");
        },
        [fc](const MarketRate& r) {
          QString s = format::fmtDate(fc, r.date);
          // A rate without a market shows its date alone, with no separator.
          if (!r.market.empty()) s += QString::fromUtf8(" · ") + QString::fromStdString(r.market);
          return s;
        });
    auto* card = new AppCard(nullptr, 0);
    card->setObjectName(QStringLiteral("ratesCard"));
    view_ = new QListView;
    view_->setObjectName(QStringLiteral("ratesList"));
    view_->setModel(model_);
    view_->setItemDelegate(new RateDelegate(view_));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setUniformItemSizes(true);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The page scrolls as a whole; the view is as tall as its rows, and paints only those in sight.
    view_->setFixedHeight(n * 64 + 4);
    // Keys arrive at the view and mouse presses at its viewport, so both are filtered.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    auto* lp = new LongPress(view_->viewport());
    connect(lp, &LongPress::longPressed, this, [self] {
      if (!self || !self->view_) return;
      // pressAt_ is in viewport coordinates, as indexAt() expects; a press off the rows falls back
      // to the current row.
      QModelIndex i = self->view_->indexAt(self->pressAt_);
      if (!i.isValid()) i = self->view_->currentIndex();
      if (i.isValid()) self->deleteRow(i.row());
    });
    card->body()->addWidget(view_);
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(20, 0, 20, 0);
    wrap->addWidget(card);
    body->addLayout(wrap);
    body->addWidget(new ListHint(t.longPressToDelete()));
  }
  body->addStretch();
  column->addLayout(body);
}

}  // namespace kestrava::screens
