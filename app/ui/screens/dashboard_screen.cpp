#include "ui/screens/dashboard_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "domain/day_book.h"
#include "domain/report_period.h"
#include "l10n/app_localizations.h"
#include "logic/backup_cubit.h"
#include "logic/day_clock.h"
#include "logic/ledger_cubit.h"
#include "logic/period_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/period_bar.h"
#include "ui/controls/pill_chip.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/forms/form_rules.h"
#include "ui/forms/item_form.h"
#include "ui/forms/stock_loss_form.h"
#include "ui/forms/transfer_form.h"
#include "ui/icons.h"
#include "ui/purchase/purchase_panel.h"
#include "ui/purchase/purchase_panel_host.h"
#include "ui/screen_factory.h"
#include "ui/screens/item_wise_card.h"

namespace kestrava::screens {

namespace {

// The cards under the tiles, in the order they stand, and whether the figures have rows for each.
struct CardKind {
  bool (*wanted)(const SummaryFigures&);
  std::unique_ptr<SummaryCard> (*make)(QWidget* ctx, BookGeneration& gen, const SummaryFigures& f, LetGoOf letGo);
};

const CardKind kCardKinds[] = {
    // Shown with no rows too: its empty state says so.
    {[](const SummaryFigures&) { return true; },
     [](QWidget* ctx, BookGeneration&, const SummaryFigures& f, LetGoOf) { return makeItemWiseCard(ctx, f); }},
    {[](const SummaryFigures& f) { return !f.transfers.empty(); }, makeExchangesCard},
    {[](const SummaryFigures& f) { return !f.fig->losses.empty(); }, makeLossesCard},
};

}  // namespace

DashboardScreen::DashboardScreen(BookGeneration& gen, QWidget* parent)
    : RebuildingPage(gen, false, parent), figures_([this](LedgerState old) { letGo(std::move(old)); }) {
  setObjectName(QStringLiteral("DashboardScreen"));
  cards_.resize(std::size(kCardKinds));
  // The panel lives as long as the screen and is never moved into the rebuilt content: a rebuild
  // (a new ledger state while the trader types) must not take it away, nor its focus.
  panel_ = new PurchasePanel(gen, this);
  panel_->hide();
  panel_->installEventFilter(this);
  watch(gen.ledger());
  watchReports(gen.ledger());
  watch(gen.period());
  watch(gen.backup());
  // Today's figures are the new day's from midnight on.
  watch(gen.day());
}

DashboardScreen::~DashboardScreen() = default;

DashboardScreen::Arrangement DashboardScreen::arrangement() const {
  const QSize win = window()->size();
  const bool fits = purchasePanelFits(this);
  return {win.width() < kWideWidth, fits, fits && (win.width() < 1100 || win.height() < 800), width() - 40};
}

QString DashboardScreen::arrangementKey() const {
  const Arrangement a = arrangement();
  // The backup reminder follows the clock: a tab shown again on a later day reads it anew.
  const auto reminder = gen_.backup().reminderDays(forms::now(), !gen_.ledger().state().bills().empty());
  return QStringLiteral("%1%2%3%4%5 %6")
      .arg(a.narrow)
      .arg(a.fits)
      .arg(a.compact)
      .arg(a.width >= 900)
      .arg(isPhone(this))
      .arg(reminder ? *reminder : -1);
}

void DashboardScreen::placePanel() {
  if (!panel_ || !slot_ || !panel_->isVisible()) return;
  if (slot_->width() != panel_->width()) slot_->setFixedWidth(panel_->width());
  panel_->setGeometry(QRect(slot_->mapTo(this, QPoint(0, 0)), QSize(panel_->width(), slot_->height())));
  panel_->raise();
}

bool DashboardScreen::eventFilter(QObject* o, QEvent* e) {
  const bool geometry = e->type() == QEvent::Resize || e->type() == QEvent::Move;
  if (geometry && ((slot_ && o == slot_) || o == panel_)) placePanel();
  return RebuildingPage::eventFilter(o, e);
}

void DashboardScreen::resizeEvent(QResizeEvent* e) {
  // The panel's width follows the row's without building the cards again.
  if (panel_ && panel_->isVisible()) panel_->setCardWidth(PurchasePanelHost::cardWidthFor(width() - 40));
  RebuildingPage::resizeEvent(e);
}

SummaryFigures DashboardScreen::figuresNow() {
  SummaryFigures f;
  f.L = gen_.ledger().state();
  const auto range = gen_.period().state().range(nowStamp());
  f.fig = &figures_.figuresFor(f.L, range);
  for (const auto& [id, s] : f.fig->summary.items)
    if (!(s.boughtKg == 0 && s.soldKg == 0 && s.lostKg == 0)) f.items.push_back(s);
  std::vector<Transfer> transfers;
  for (const Transfer& x : f.L.transfers())
    if (!range || range->contains(x.date)) transfers.push_back(x);
  f.transfers = newestFirst(
      transfers, [](const Transfer& x) -> const DateTime& { return x.date; },
      [](const Transfer& x) -> const DateTime& { return x.createdAt; }, [](const Transfer& x) { return x.id; });
  return f;
}

void DashboardScreen::letGoOfStaleSnapshots() {
  figures_.drop();
  // The lists' rows are copies; their snapshot only words them, and a hidden list words nothing.
  const LedgerState now = gen_.ledger().state();
  for (const auto& card : cards_)
    if (card) card->readAgainst(now);
}

bool DashboardScreen::focusedCardGoes(const SummaryFigures& f) const {
  const QWidget* focus = window()->focusWidget();
  for (size_t i = 0; i < cards_.size(); ++i)
    if (cards_[i] && !kCardKinds[i].wanted(f) && focus && cards_[i]->widget()->isAncestorOf(focus)) return true;
  return false;
}

void DashboardScreen::placeCards(const SummaryFigures& f) {
  int at = firstCardAt_;
  for (size_t i = 0; i < cards_.size(); ++i) {
    std::unique_ptr<SummaryCard>& card = cards_[i];
    const bool wanted = kCardKinds[i].wanted(f);
    if (card) {
      // A card once made stays, hidden while the period has no rows for it: periods come and
      // go, and a card made again each time costs more than the period's figures.
      card->update(f);
      card->widget()->setVisible(wanted);
    } else if (wanted) {
      card = kCardKinds[i].make(this, gen_, f, [this](LedgerState old) { letGo(std::move(old)); });
      cardsColumn_->insertWidget(at, card->widget(), i == 0 && cardTakesHeight_ ? 1 : 0);
    }
    if (card) ++at;
  }
}

bool DashboardScreen::refreshInPlace() {
  if (!tiles_ || !cardsColumn_) return false;
  const SummaryFigures f = figuresNow();
  // Built anew instead, so that the keyboard lands where a build puts it.
  if (focusedCardGoes(f)) return false;
  tiles_->update(f);
  placeCards(f);
  return true;
}

QWidget* DashboardScreen::chipRow(const QMargins& sides, bool narrow, int reminderDays) {
  const AppLocalizations& t = l10nOf(this);
  auto* chipsHost = new QWidget;
  chipsHost->setObjectName(QStringLiteral("chipRow"));
  auto* flow = new FlowLayout(chipsHost, 8);
  flow->setContentsMargins(sides);
  if (narrow) {
    flow->addWidget(makeDayBookButton(gen_));
    flow->addWidget(makeExchangeButton(gen_));
  }
  if (reminderDays >= 0) {
    auto* chip =
        new PillChip(reminderDays > 0 ? t.lastBackupDaysAgo(reminderDays) : t.noBackupYet(), false, icons::backup);
    chip->setObjectName(QStringLiteral("backupNotice"));
    BookGeneration* g = &gen_;
    connect(chip, &PillChip::clicked, chip, [chip, g] {
      launch(chip, [chip, g]() -> QCoro::Task<> { co_await showFormSheet(chip, g->screens().businessForm(*g)); });
    });
    flow->addWidget(chip);
  }
  return chipsHost;
}

QVBoxLayout* DashboardScreen::buildTop(const SummaryFigures& f, const Arrangement& a) {
  const auto reminder = gen_.backup().reminderDays(forms::now(), !f.L.bills().empty());
  auto* top = new QVBoxLayout;
  top->setSpacing(12);
  top->setContentsMargins(0, 12, 0, 0);
  // Beside the panel the row's own margins stand at the sides already.
  const QMargins sides = a.fits ? QMargins(0, 0, 12, 0) : QMargins(20, 0, 20, 0);
  top->addWidget(new PeriodBar(gen_.period(), &gen_.day(), sides));
  if (a.narrow || reminder) top->addWidget(chipRow(sides, a.narrow, reminder ? *reminder : -1));
  const TileArrangement tiles = a.fits           ? TileArrangement::besidePanel
                                : a.width >= 900 ? TileArrangement::oneRow
                                                 : TileArrangement::twoColumns;
  tiles_ = makeTiles(this, f, tiles, a.compact, sides.left());
  top->addWidget(tiles_->widget());
  return top;
}

void DashboardScreen::buildBesidePanel(QVBoxLayout* column, QVBoxLayout* top) {
  column->setSpacing(12);
  // The panel takes the screen's full height; the period bar and the tiles stand at its left.
  auto* rowHost = new QWidget;
  rowHost->setObjectName(QStringLiteral("panelRow"));
  auto* row = new QHBoxLayout(rowHost);
  row->setContentsMargins(20, 0, 20, 16);
  row->setSpacing(0);
  // The cards show their rows whole; a column taller than the window scrolls as a whole,
  // beside the panel, which keeps its place.
  auto* leftScroll = new QScrollArea;
  leftScroll->setObjectName(QStringLiteral("columnScroll"));
  leftScroll->setWidgetResizable(true);
  leftScroll->setFrameShape(QFrame::NoFrame);
  leftScroll->setFocusPolicy(Qt::NoFocus);
  leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* leftHost = new QWidget;
  auto* leftCol = new QVBoxLayout(leftHost);
  leftCol->setContentsMargins(0, 0, 0, 0);
  leftCol->setSpacing(12);
  leftCol->addLayout(top);
  // The item-wise card takes the height to spare, so the column ends with the panel.
  cardsColumn_ = leftCol;
  firstCardAt_ = leftCol->count();
  cardTakesHeight_ = true;
  leftScroll->setWidget(leftHost);
  row->addWidget(leftScroll, 1);
  if (panel_) {
    panel_->setCardWidth(PurchasePanelHost::cardWidthFor(width() - 40));
    panel_->show();
    // A place in the row as wide as the panel; the panel is laid over it.
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("panelSlot"));
    slot->setFixedWidth(panel_->width());
    slot->installEventFilter(this);
    row->addWidget(slot);
    slot_ = slot;
  }
  column->addWidget(rowHost, 1);
}

void DashboardScreen::buildScrolling(QVBoxLayout* column, QVBoxLayout* top) {
  slot_ = nullptr;
  if (panel_) panel_->hide();
  auto* sc = new QScrollArea;
  sc->setObjectName(QStringLiteral("screenScroll"));
  sc->setWidgetResizable(true);
  sc->setFrameShape(QFrame::NoFrame);
  sc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* v = new QVBoxLayout(inner);
  v->setContentsMargins(0, 0, 0, 24);
  v->setSpacing(12);
  v->addLayout(top);
  auto* cards = new QVBoxLayout;
  cards->setContentsMargins(20, 0, 20, 0);
  cards->setSpacing(12);
  cardsColumn_ = cards;
  firstCardAt_ = 0;
  cardTakesHeight_ = false;
  v->addLayout(cards);
  v->addStretch();
  sc->setWidget(inner);
  column->addWidget(sc, 1);
}

void DashboardScreen::build(QVBoxLayout* column) {
  // The lists of the build before read their snapshot no more (their page is hidden and goes).
  for (auto& card : cards_) {
    if (card) card->readAgainst(LedgerState());
    card.reset();
  }
  const SummaryFigures f = figuresNow();
  const Arrangement a = arrangement();
  QVBoxLayout* top = buildTop(f, a);
  if (a.fits)
    buildBesidePanel(column, top);
  else
    buildScrolling(column, top);
  placeCards(f);
}

}  // namespace kestrava::screens
