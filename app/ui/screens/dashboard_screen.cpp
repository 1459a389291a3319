#include "ui/screens/dashboard_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/day_book.h"
#include "domain/report_period.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/backup_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/period_cubit.h"
#include "root/book_generation.h"
#include "root/kestrava_app.h"
#include "ui/app_window.h"
#include "ui/controls/app_card.h"
#include "ui/controls/code_tag.h"
#include "ui/controls/empty_state.h"
#include "ui/controls/list_row.h"
#include "ui/controls/period_bar.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/round_icon.h"
#include "ui/controls/stat_tile.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/book_forms.h"
#include "ui/forms/entry_forms.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/purchase/flow_layout.h"
#include "ui/purchase/purchase_hosts.h"
#include "ui/screen_factory.h"
#include "ui/screens/day_book_screen.h"
#include "ui/theme.h"

namespace kestrava::screens {

namespace {

constexpr char16_t kTrendUp = 0xe8e5, kSouthWest = 0xf1e3, kNorthEast = 0xf1e1, kIncoming = 0xe0b5,
                   kOutgoing = 0xe0b2, kBackup = 0xe864, kLeaf = 0xea35, kSwap = 0xe8d4, kScale = 0xeb5f,
                   kBook = 0xea19;

using TS = theme::TextStyle;

QString accountText(const AppLocalizations& t, const LedgerState& L, const std::string& id) {
  const Account* a = L.account(id);
  if (!a) return QStringLiteral("?");
  return forms::accountLabel(t, *a);
}

QString joinDot(const QStringList& parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept << p;
  return kept.join(QString::fromUtf8(" · "));
}

QLabel* subtitle(const QString& text) {
  auto* l = textLabel(text, int(TS::bodySmall), theme::muted);
  l->setWordWrap(true);
  return l;
}

// A card with a large title; the rows go into `rows`, which scrolls inside a fill-mode card.
struct Card {
  AppCard* card;
  QVBoxLayout* rows;
  QHBoxLayout* titleRow;
};

Card makeCard(const QString& title, const QString& key, bool fill) {
  auto* card = new AppCard(nullptr, 16);
  if (!key.isEmpty()) card->setObjectName(key);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(textLabel(title, int(TS::titleLarge)), 1);
  card->body()->addLayout(titleRow);
  auto* rowsHost = new QWidget;
  auto* rows = new QVBoxLayout(rowsHost);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  if (fill) {
    auto* sc = new QScrollArea;
    sc->setWidgetResizable(true);
    sc->setFrameShape(QFrame::NoFrame);
    sc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sc->setWidget(rowsHost);
    card->body()->addWidget(sc, 1);
  } else {
    card->body()->addWidget(rowsHost);
  }
  return {card, rows, titleRow};
}

QWidget* itemCell(QWidget* ctx, const Item& item, bool codes) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(new RoundIcon(kLeaf, 32, kGreen));
  h->addWidget(textLabel(itemName(ctx, item), int(TS::titleSmall)));
  if (codes)
    if (CodeTag* tag = CodeTag::of(item)) h->addWidget(tag);
  h->addStretch();
  return w;
}

QWidget* twoLines(const QString& top, const QString& bottom, const QColor& colour, Qt::Alignment a) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* t = textLabel(top, int(TS::bodyMedium), colour);
  t->setAlignment(a);
  v->addWidget(t);
  if (!bottom.isEmpty()) {
    auto* b = textLabel(bottom, int(TS::bodySmall), colour);
    b->setAlignment(a);
    b->setWordWrap(true);
    v->addWidget(b);
  }
  return w;
}

QWidget* itemWiseCard(QWidget* ctx, const std::vector<ItemSummary>& rows, bool fill, int width) {
  const AppLocalizations& t = l10nOf(ctx);
  const auto fc = fmtOf(ctx);
  const bool table = width >= 640;
  const bool codes = !usesKeypadEntry(ctx);
  Card c = makeCard(t.itemWise(), QStringLiteral("itemWiseCard"), fill);
  c.card->setProperty("table", table);
  const QString dash = QString::fromUtf8("—");
  if (rows.empty()) {
    c.rows->addWidget(new EmptyState);
    return c.card;
  }
  if (table) {
    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("itemTableHeader"));
    auto* g = new QHBoxLayout(head);
    g->setContentsMargins(0, 4, 0, 4);
    const QString names[] = {t.itemColumn(), t.bought(), t.sold(), t.profit()};
    const int shares[] = {4, 3, 3, 3};
    for (int i = 0; i < 4; ++i) {
      auto* l = textLabel(names[i], int(TS::labelMedium), theme::muted);
      if (i == 3) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      g->addWidget(l, shares[i]);
    }
    c.rows->addWidget(head);
  }
  for (const ItemSummary& s : rows) {
    const QString lossLine = s.lostKg > 0 ? t.weightLoss() + QLatin1Char(' ') + format::kg(fc, s.lostKg) +
                                                QString::fromUtf8(" · ") + format::money(s.lost)
                                          : QString();
    const bool showProfit = s.soldKg > 0 || s.lostKg > 0;
    const QColor profitColour = s.profit < 0 ? kRed : kGreen;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("itemRow") + QString::fromStdString(s.item.id));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    if (table) {
      h->addWidget(itemCell(ctx, s.item, codes), 4);
      h->addWidget(s.boughtKg > 0 ? twoLines(format::kg(fc, s.boughtKg), format::money(s.bought), kAmber, Qt::AlignLeft)
                                  : textLabel(dash, int(TS::bodyMedium), theme::muted),
                   3);
      h->addWidget(s.soldKg > 0 ? twoLines(format::kg(fc, s.soldKg), format::money(s.sold), kGreen, Qt::AlignLeft)
                                : textLabel(dash, int(TS::bodyMedium), theme::muted),
                   3);
      QWidget* p;
      if (showProfit) {
        p = new QWidget;
        auto* v = new QVBoxLayout(p);
        v->setContentsMargins(0, 0, 0, 0);
        auto* amt = textLabel(format::money(s.profit), int(TS::titleSmall), profitColour, QStringLiteral("profitCell"));
        amt->setAlignment(Qt::AlignRight);
        v->addWidget(amt);
        if (!lossLine.isEmpty()) {
          auto* l = textLabel(lossLine, int(TS::bodySmall), kRed, QStringLiteral("lossLine"));
          l->setAlignment(Qt::AlignRight);
          l->setWordWrap(true);
          v->addWidget(l);
        }
      } else {
        p = textLabel(dash, int(TS::bodyMedium), theme::muted, QStringLiteral("profitCell"));
        static_cast<QLabel*>(p)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      }
      h->addWidget(p, 3);
    } else {
      auto* left = new QVBoxLayout;
      left->addWidget(itemCell(ctx, s.item, codes));
      if (s.boughtKg > 0)
        left->addWidget(textLabel(t.bought() + QStringLiteral(": ") + format::kg(fc, s.boughtKg) + QString::fromUtf8(" · ") +
                                      format::money(s.bought),
                                  int(TS::bodySmall), kAmber));
      if (s.soldKg > 0)
        left->addWidget(textLabel(t.sold() + QStringLiteral(": ") + format::kg(fc, s.soldKg) + QString::fromUtf8(" · ") +
                                      format::money(s.sold),
                                  int(TS::bodySmall), kGreen));
      if (s.lostKg > 0)
        left->addWidget(textLabel(t.weightLoss() + QStringLiteral(": ") + format::kg(fc, s.lostKg) +
                                      QString::fromUtf8(" · ") + format::money(s.lost),
                                  int(TS::bodySmall), kRed, QStringLiteral("lossLine")));
      h->addLayout(left, 1);
      if (showProfit)
        h->addWidget(twoLines(format::money(s.profit), t.profit(), profitColour, Qt::AlignRight));
    }
    c.rows->addWidget(row);
  }
  if (fill) c.rows->addStretch();
  return c.card;
}

// A chip whose label follows the interface language.
class WordChip : public PillChip {
 public:
  WordChip(QString (AppLocalizations::*word)() const, char16_t glyph)
      : PillChip((appLocalizations(false).*word)(), false, glyph), word_(word) {}

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange) setLabel((l10nOf(this).*word_)());
    PillChip::changeEvent(e);
  }
  void showEvent(QShowEvent* e) override {
    setLabel((l10nOf(this).*word_)());
    PillChip::showEvent(e);
  }

 private:
  QString (AppLocalizations::*word_)() const;
};

}  // namespace

QCoro::Task<> showDayBook(QWidget* context, BookGeneration& gen) { co_await showDayBookPage(context, gen); }

PillChip* makeDayBookButton(BookGeneration& gen) {
  auto* chip = new WordChip(&AppLocalizations::dayBook, kBook);
  chip->setObjectName(QStringLiteral("dayBookButton"));
  QObject::connect(chip, &PillChip::clicked, chip, [chip, &gen] {
    launch(chip, [chip, &gen]() -> QCoro::Task<> { co_await showDayBook(chip, gen); });
  });
  return chip;
}

PillChip* makeExchangeButton(BookGeneration& gen) {
  auto* chip = new WordChip(&AppLocalizations::exchangeChip, kSwap);
  chip->setObjectName(QStringLiteral("exchangeButton"));
  QObject::connect(chip, &PillChip::clicked, chip, [chip, &gen] {
    launch(chip, [chip, &gen]() -> QCoro::Task<> { co_await forms::showTransferForm(chip, gen); });
  });
  return chip;
}

DashboardScreen::DashboardScreen(BookGeneration& gen, bool, QWidget* parent) : RebuildingPage(gen, false, parent) {
  setObjectName(QStringLiteral("DashboardScreen"));
  panel_ = new PurchasePanel(gen, this);
  panel_->hide();
  watch(gen.ledger());
  watch(gen.period());
  watch(gen.backup());
}

QString DashboardScreen::arrangementKey() const {
  const QSize win = window()->size();
  const int w = width();
  const bool fits = purchasePanelFits(this);
  const bool compact = fits && (win.width() < 1100 || win.height() < 800);
  const int r = w - 40;
  const int left = fits ? r - int(PurchasePanelHost::cardWidthFor(r)) - 12 : r;
  return QStringLiteral("%1%2%3%4%5%6")
      .arg(win.width() < kWideWidth)
      .arg(fits)
      .arg(compact)
      .arg(r >= 900)
      .arg(left >= 640)
      .arg(isPhone(this));
}

void DashboardScreen::build(QVBoxLayout* column) {
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const LedgerState L = gen_.ledger().state();
  const DateTime now = nowStamp();
  const auto range = gen_.period().state().range(now);
  const PeriodSummary sum = summarize(L.items(), L.bills(), L.trades(), L.costBook(), range, L.losses());
  const std::vector<StockLoss> losses = L.lossesIn(range);
  Paise receivable = 0, payable = 0;
  for (const auto& [id, bal] : L.balances()) {
    if (bal > 0) receivable += bal;
    else payable -= bal;
  }
  std::vector<ItemSummary> itemRows;
  for (const auto& [id, s] : sum.items)
    if (!(s.boughtKg == 0 && s.soldKg == 0 && s.lostKg == 0)) itemRows.push_back(s);
  std::vector<Transfer> transfers;
  for (const Transfer& x : L.transfers())
    if (!range || range->contains(x.date)) transfers.push_back(x);
  transfers = newestFirst(
      transfers, [](const Transfer& x) -> const DateTime& { return x.date; },
      [](const Transfer& x) -> const DateTime& { return x.createdAt; }, [](const Transfer& x) { return x.id; });
  bool hasBills = !L.bills().empty();
  const auto reminder = gen_.backup().reminderDays(forms::now(), hasBills);
  const QSize win = window()->size();
  const bool narrow = win.width() < kWideWidth;
  const bool fits = purchasePanelFits(this);
  const bool compact = fits && (win.width() < 1100 || win.height() < 800);
  const int r = width() - 40;

  // Everything above the cards.
  auto* top = new QVBoxLayout;
  top->setSpacing(12);
  top->setContentsMargins(0, 12, 0, 0);
  top->addWidget(new PeriodBar(gen_.period()));
  if (narrow || reminder) {
    auto* chipsHost = new QWidget;
    chipsHost->setObjectName(QStringLiteral("chipRow"));
    auto* flow = new FlowLayout(chipsHost, 8);
    flow->setContentsMargins(20, 0, 20, 0);
    if (narrow) {
      flow->addWidget(makeDayBookButton(gen_));
      flow->addWidget(makeExchangeButton(gen_));
    }
    if (reminder) {
      auto* chip = new PillChip(*reminder > 0 ? t.lastBackupDaysAgo(*reminder) : t.noBackupYet(), false, kBackup);
      chip->setObjectName(QStringLiteral("backupNotice"));
      BookGeneration* g = &gen_;
      connect(chip, &PillChip::clicked, chip, [chip, g] {
        launch(chip, [chip, g]() -> QCoro::Task<> {
          co_await showFormSheet(chip, g->screens().businessForm(*g));
        });
      });
      flow->addWidget(chip);
    }
    top->addWidget(chipsHost);
  }
  auto* tilesHost = new QWidget;
  tilesHost->setObjectName(QStringLiteral("tiles"));
  auto* grid = new QGridLayout(tilesHost);
  grid->setContentsMargins(20, 0, 20, 0);
  grid->setSpacing(12);
  auto tile = [&](const QString& label, Paise v, char16_t g, QColor c, bool hero, const char* key) {
    auto* s = new StatTile(label, v, g, c, hero, compact);
    s->setObjectName(QString::fromLatin1(key));
    return s;
  };
  StatTile* tiles[] = {tile(t.profit(), sum.profit, kTrendUp, sum.profit < 0 ? kRed : kGreen, true, "profitTile"),
                       tile(t.purchases(), sum.purchases, kSouthWest, kAmber, false, "purchasesTile"),
                       tile(t.sales(), sum.sales, kNorthEast, kGreen, false, "salesTile"),
                       tile(t.toReceive(), receivable, kIncoming, kGreen, false, "receiveTile"),
                       tile(t.toPay(), payable, kOutgoing, kAmber, false, "payTile")};
  if (fits || r >= 900) {
    grid->addWidget(tiles[0], 0, 0);
    grid->setColumnStretch(0, 2);
    for (int i = 1; i < 5; ++i) {
      grid->addWidget(tiles[i], 0, i);
      grid->setColumnStretch(i, 1);
    }
  } else {
    grid->addWidget(tiles[0], 0, 0, 1, 2);
    grid->addWidget(tiles[1], 1, 0);
    grid->addWidget(tiles[2], 1, 1);
    grid->addWidget(tiles[3], 2, 0);
    grid->addWidget(tiles[4], 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
  }
  top->addWidget(tilesHost);

  const int panelWidth = int(PurchasePanelHost::cardWidthFor(r));
  const int cardWidth = fits ? r - panelWidth - 12 : r;

  auto exchangesCard = [&](bool fill) {
    Card c = makeCard(t.exchanges(), QStringLiteral("exchangesCard"), fill);
    for (const Transfer& x : transfers) {
      QStringList sub{format::fmtDate(fc, x.date)};
      if (auto at = entryTime(x.date, x.createdAt)) sub << format::fmtTime(fc, *at);
      sub << QString::fromStdString(x.person) << QString::fromStdString(x.note);
      ListRowParts p;
      p.icon = kSwap;
      p.iconColour = theme::ink;
      p.title = t.fromTo(accountText(t, L, x.fromAccountId), accountText(t, L, x.toAccountId));
      p.subtitle = subtitle(joinDot(sub));
      p.trailing = textLabel(format::money(x.amount), int(TS::titleSmall));
      p.padding = QMargins(0, 6, 0, 6);
      auto* row = new ListRow(p);
      row->setObjectName(QStringLiteral("exchange") + QString::fromStdString(x.id));
      BookGeneration* g = &gen_;
      auto edit = [row, g, x] {
        launch(row, [row, g, x]() -> QCoro::Task<> { co_await forms::showTransferForm(row, *g, x); });
      };
      connect(row, &ListRow::tapped, row, edit);
      connect(row, &ListRow::longPressed, row, [row, g, x, edit] {
        launch(row, [row, g, x, edit]() -> QCoro::Task<> {
          const std::string id = x.id;
          co_await showEntryActions(
              row, [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteTransfer(id); }, edit, std::nullopt,
              forms::dayOf(x.date), {}, [g](const QDate& d) { return g->ledger().state().counted(forms::dayStart(d)); });
        });
      });
      c.rows->addWidget(row);
    }
    return c.card;
  };
  auto lossesCard = [&](bool fill) {
    Card c = makeCard(t.weightLosses(), QStringLiteral("lossesCard"), fill);
    Paise total = 0;
    for (const StockLoss& l : losses)
      if (const Paise* cost = L.costBook().lossCosts.find(l.id)) total += *cost;
    c.titleRow->addWidget(textLabel(format::money(total), int(TS::titleMedium), kRed, QStringLiteral("lossesTotal")));
    for (const StockLoss& l : losses) {
      const Item* item = L.item(l.itemId);
      if (!item) continue;
      const Paise* cost = L.costBook().lossCosts.find(l.id);
      QStringList sub{format::fmtDate(fc, l.date)};
      if (auto at = entryTime(l.date, l.createdAt)) sub << format::fmtTime(fc, *at);
      sub << format::qty(l.kg) + QLatin1Char(' ') + t.kgUnit() << QString::fromStdString(l.note);
      ListRowParts p;
      p.icon = kScale;
      p.iconColour = kRed;
      p.title = itemName(this, *item);
      if (!isPhone(this)) p.codeTag = CodeTag::of(*item);
      p.subtitle = subtitle(joinDot(sub));
      p.trailing = textLabel(format::money(cost ? *cost : 0), int(TS::titleSmall), kRed);
      p.padding = QMargins(0, 6, 0, 6);
      auto* row = new ListRow(p);
      row->setObjectName(QStringLiteral("loss") + QString::fromStdString(l.id));
      BookGeneration* g = &gen_;
      const Item it = *item;
      auto edit = [row, g, it, l] {
        launch(row, [row, g, it, l]() -> QCoro::Task<> { co_await forms::showStockLossForm(row, *g, it, l); });
      };
      connect(row, &ListRow::tapped, row, edit);
      connect(row, &ListRow::longPressed, row, [row, g, l, edit] {
        launch(row, [row, g, l, edit]() -> QCoro::Task<> {
          const std::string id = l.id;
          co_await showEntryActions(row, [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteLoss(id); }, edit);
        });
      });
      c.rows->addWidget(row);
    }
    return c.card;
  };

  if (fits) {
    column->setSpacing(12);
    column->addLayout(top);
    auto* rowHost = new QWidget;
    rowHost->setObjectName(QStringLiteral("panelRow"));
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(20, 0, 20, 16);
    row->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    left->addWidget(itemWiseCard(this, itemRows, true, cardWidth), 3);
    if (!transfers.empty()) left->addWidget(exchangesCard(true), 2);
    if (!losses.empty()) left->addWidget(lossesCard(true), 2);
    row->addLayout(left, 1);
    if (panel_) {
      panel_->setCardWidth(panelWidth);
      row->addWidget(panel_);
      panel_->show();
    }
    column->addWidget(rowHost, 1);
  } else {
    if (panel_) {
      panel_->setParent(this);
      panel_->hide();
    }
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
    cards->addWidget(itemWiseCard(this, itemRows, false, cardWidth));
    if (!transfers.empty()) cards->addWidget(exchangesCard(false));
    if (!losses.empty()) cards->addWidget(lossesCard(false));
    v->addLayout(cards);
    v->addStretch();
    sc->setWidget(inner);
    column->addWidget(sc, 1);
  }
}

}  // namespace kestrava::screens
