#include "ui/screens/dashboard_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "domain/day_book.h"
#include "domain/report_period.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/backup_cubit.h"
#include "logic/day_clock.h"
#include "logic/ledger_cubit.h"
#include "logic/period_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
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
#include "ui/forms/item_form.h"
#include "ui/forms/stock_loss_form.h"
#include "ui/forms/transfer_form.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/flow_layout.h"
#include "ui/purchase/purchase_panel.h"
#include "ui/purchase/purchase_panel_host.h"
#include "ui/screen_factory.h"
#include "ui/screens/day_book_screen.h"
#include "ui/theme.h"

namespace kestrava::screens {

namespace {


using TS = theme::TextStyle;

QString joinDot(const QStringList& parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept << p;
  return kept.join(QString::fromUtf8(" · "));
}

// A card with a large title over its rows, shown whole: the page or column around it scrolls.
// A list card holds a view as tall as its rows, and is never taller than they are.
struct Card {
  AppCard* card;
  QVBoxLayout* rows;
  QHBoxLayout* titleRow;
};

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

QWidget* itemCell(QWidget* ctx, const Item& item, bool codes, QLabel** name) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(new RoundIcon(icons::eco, 32, theme::green));
  *name = textLabel(itemName(ctx, item), int(TS::titleSmall));
  h->addWidget(*name);
  if (codes)
    if (CodeTag* tag = CodeTag::of(item)) h->addWidget(tag);
  h->addStretch();
  return w;
}

QWidget* twoLines(const QString& top, const QString& bottom, const QColor& colour, Qt::Alignment a,
                  std::vector<QLabel*>* labels) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* t = textLabel(top, int(TS::bodyMedium), colour);
  t->setAlignment(a);
  v->addWidget(t);
  labels->push_back(t);
  if (!bottom.isEmpty()) {
    auto* b = textLabel(bottom, int(TS::bodySmall), colour);
    b->setAlignment(a);
    b->setWordWrap(true);
    v->addWidget(b);
    labels->push_back(b);
  }
  return w;
}

void setColour(QLabel* l, const QColor& c) {
  if (l->palette().color(QPalette::WindowText) == c) return;
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  p.setColor(QPalette::ButtonText, c);
  l->setPalette(p);
}

// What one item's row shows in one of the card's two forms. Two rows of the same shape (the
// same parts shown, the same code tag) differ only in their texts and the profit's colour, so a
// row of that shape takes the other's texts in place; its labels are in the order `texts` has.
struct ItemRowTexts {
  bool bought, sold, profit, loss;
  QString code;  // the tag shown, empty without one
  QStringList texts;
  QColor profitColour;
  bool sameShape(const ItemRowTexts& o) const {
    return bought == o.bought && sold == o.sold && profit == o.profit && loss == o.loss && code == o.code;
  }
};

ItemRowTexts itemRowTexts(QWidget* ctx, const ItemSummary& s, bool table) {
  const AppLocalizations& t = l10nOf(ctx);
  const auto fc = fmtOf(ctx);
  const QString dot = QString::fromUtf8(" · ");
  ItemRowTexts r{s.boughtKg > 0, s.soldKg > 0, s.soldKg > 0 || s.lostKg > 0, s.lostKg > 0, QString(), {},
                 s.profit < 0 ? theme::error : theme::green};
  if (!usesKeypadEntry(ctx) && s.item.code && !s.item.code->empty()) r.code = QString::fromStdString(*s.item.code);
  r.texts << itemName(ctx, s.item);
  if (table) {
    if (r.bought) r.texts << format::kg(fc, s.boughtKg) << format::money(s.bought);
    if (r.sold) r.texts << format::kg(fc, s.soldKg) << format::money(s.sold);
    if (r.profit) {
      r.texts << format::money(s.profit);
      if (r.loss) r.texts << t.weightLoss() + QLatin1Char(' ') + format::kg(fc, s.lostKg) + dot + format::money(s.lost);
    }
  } else {
    if (r.bought) r.texts << t.bought() + QStringLiteral(": ") + format::kg(fc, s.boughtKg) + dot + format::money(s.bought);
    if (r.sold) r.texts << t.sold() + QStringLiteral(": ") + format::kg(fc, s.soldKg) + dot + format::money(s.sold);
    if (r.loss) r.texts << t.weightLoss() + QStringLiteral(": ") + format::kg(fc, s.lostKg) + dot + format::money(s.lost);
    if (r.profit) r.texts << format::money(s.profit);
  }
  return r;
}

// One item's row as built, with the labels its texts go into and those in the profit's colour.
struct ItemRow {
  QWidget* row = nullptr;
  ItemRowTexts shown;
  std::vector<QLabel*> labels, profitLabels;

  // Takes the row's new texts; false when the row has another shape now and is built anew.
  bool take(const ItemRowTexts& next) {
    if (!shown.sameShape(next)) return false;
    for (int i = 0; i < next.texts.size(); ++i)
      if (labels[size_t(i)]->text() != next.texts[i]) labels[size_t(i)]->setText(next.texts[i]);
    for (QLabel* l : profitLabels) setColour(l, next.profitColour);
    shown = next;
    return true;
  }
};

ItemRow makeItemRow(QWidget* ctx, const ItemSummary& s, bool table) {
  const AppLocalizations& t = l10nOf(ctx);
  const QString dash = QString::fromUtf8("—");
  ItemRow out;
  out.shown = itemRowTexts(ctx, s, table);
  const ItemRowTexts& r = out.shown;
  int next = 1;
  auto text = [&] { return r.texts[next++]; };
  auto* row = new QWidget;
  out.row = row;
  row->setObjectName(QStringLiteral("itemRow") + QString::fromStdString(s.item.id));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 6, 0, 6);
  QLabel* name = nullptr;
  QWidget* cell = itemCell(ctx, s.item, !r.code.isEmpty(), &name);
  out.labels.push_back(name);
  if (table) {
    h->addWidget(cell, 4);
    auto movement = [&](bool shown, const QColor& colour) -> QWidget* {
      if (!shown) return textLabel(dash, int(TS::bodyMedium), theme::muted);
      const QString top = text();
      const QString bottom = text();
      return twoLines(top, bottom, colour, Qt::AlignLeft, &out.labels);
    };
    h->addWidget(movement(r.bought, theme::amber), 3);
    h->addWidget(movement(r.sold, theme::green), 3);
    QWidget* p;
    if (r.profit) {
      p = new QWidget;
      auto* v = new QVBoxLayout(p);
      v->setContentsMargins(0, 0, 0, 0);
      auto* amt = textLabel(text(), int(TS::titleSmall), r.profitColour, QStringLiteral("profitCell"));
      amt->setAlignment(Qt::AlignRight);
      v->addWidget(amt);
      out.labels.push_back(amt);
      out.profitLabels.push_back(amt);
      if (r.loss) {
        auto* l = textLabel(text(), int(TS::bodySmall), theme::error, QStringLiteral("lossLine"));
        l->setAlignment(Qt::AlignRight);
        l->setWordWrap(true);
        v->addWidget(l);
        out.labels.push_back(l);
      }
    } else {
      p = textLabel(dash, int(TS::bodyMedium), theme::muted, QStringLiteral("profitCell"));
      static_cast<QLabel*>(p)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    h->addWidget(p, 3);
  } else {
    auto* left = new QVBoxLayout;
    left->addWidget(cell);
    auto line = [&](bool shown, const QColor& colour, const QString& key) {
      if (!shown) return;
      QLabel* l = textLabel(text(), int(TS::bodySmall), colour, key);
      left->addWidget(l);
      out.labels.push_back(l);
    };
    line(r.bought, theme::amber, QString());
    line(r.sold, theme::green, QString());
    line(r.loss, theme::error, QStringLiteral("lossLine"));
    h->addLayout(left, 1);
    if (r.profit) {
      const size_t first = out.labels.size();
      h->addWidget(twoLines(text(), t.profit(), r.profitColour, Qt::AlignRight, &out.labels));
      // The word under the amount is the row's shape, not one of its texts.
      out.profitLabels.assign(out.labels.begin() + long(first), out.labels.end());
      out.labels.resize(first + 1);
    }
  }
  return out;
}

// The rows of one form of the item-wise card, after its header when it has one.
struct ItemForm {
  QVBoxLayout* rows = nullptr;
  int first = 0;  // the layout index of the first row
  std::vector<std::pair<std::string, ItemRow>> shown;
};

void fillItemForm(QWidget* ctx, const std::vector<ItemSummary>& rows, bool table, ItemForm& form) {
  const AppLocalizations& t = l10nOf(ctx);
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
    form.rows->addWidget(head);
  }
  form.first = form.rows->count();
  for (const ItemSummary& s : rows) {
    ItemRow r = makeItemRow(ctx, s, table);
    form.rows->addWidget(r.row);
    form.shown.emplace_back(s.item.id, std::move(r));
  }
}

// Brings a form's rows to `rows`: a row still there takes its texts (or is built anew when its
// shape changed), one gone is taken out, a new one is put in its place; the others stay put.
void updateItemForm(QWidget* ctx, const std::vector<ItemSummary>& rows, bool table, ItemForm& form) {
  std::unordered_map<std::string, ItemRow> before;
  for (auto& [id, r] : form.shown) before.emplace(id, std::move(r));
  form.shown.clear();
  QWidget* host = form.rows->parentWidget();
  for (const ItemSummary& s : rows) {
    const auto it = before.find(s.item.id);
    ItemRow r;
    if (it != before.end()) {
      r = std::move(it->second);
      before.erase(it);
      if (!r.take(itemRowTexts(ctx, s, table))) {
        form.rows->removeWidget(r.row);
        delete r.row;
        r = makeItemRow(ctx, s, table);
      }
    } else {
      r = makeItemRow(ctx, s, table);
    }
    const int at = form.first + int(form.shown.size());
    QLayoutItem* there = form.rows->itemAt(at);
    if (!there || there->widget() != r.row) {
      if (r.row->parentWidget() == host) form.rows->removeWidget(r.row);
      form.rows->insertWidget(at, r.row);
    }
    form.shown.emplace_back(s.item.id, std::move(r));
  }
  for (auto& [id, r] : before) {
    form.rows->removeWidget(r.row);
    delete r.row;
  }
}

// Shows the table form while the card is at least 640 wide, else the list form, and neither but
// the empty state while there are no rows; the card decides on the width it is actually given.
class FormByWidth : public QObject {
 public:
  FormByWidth(QWidget* card, QWidget* table, QWidget* list, QWidget* empty, bool isEmpty)
      : QObject(card), card_(card), table_(table), list_(list), empty_(empty), isEmpty_(isEmpty) {
    card->installEventFilter(this);
    apply();
  }
  void setEmpty(bool isEmpty) {
    if (isEmpty == isEmpty_) return;
    isEmpty_ = isEmpty;
    apply();
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == card_ && e->type() == QEvent::Resize) apply();
    return QObject::eventFilter(o, e);
  }

 private:
  void apply() {
    const bool table = card_->width() >= 640;
    card_->setProperty("table", table);
    table_->setVisible(!isEmpty_ && table);
    list_->setVisible(!isEmpty_ && !table);
    empty_->setVisible(isEmpty_);
  }
  QWidget *card_, *table_, *list_, *empty_;
  bool isEmpty_;
};

// Both forms are made even with no rows, hidden behind the empty state: the day's first purchase
// then puts its row in place instead of building the whole page again.
Card itemWiseCard(QWidget* ctx, const std::vector<ItemSummary>& rows, ItemForm (&forms)[2], FormByWidth** shown) {
  const AppLocalizations& t = l10nOf(ctx);
  Card c = makeCard(t.itemWise(), QStringLiteral("itemWiseCard"));
  auto* empty = new EmptyState;
  c.rows->addWidget(empty);
  QWidget* hosts[2];
  for (int table = 0; table < 2; ++table) {
    hosts[table] = new QWidget;
    hosts[table]->setObjectName(table ? QStringLiteral("itemTable") : QStringLiteral("itemList"));
    auto* v = new QVBoxLayout(hosts[table]);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    forms[table].rows = v;
    fillItemForm(ctx, rows, table == 1, forms[table]);
    c.rows->addWidget(hosts[table]);
  }
  *shown = new FormByWidth(c.card, hosts[1], hosts[0], empty, rows.empty());
  // The rows stay at the top of a card given more height than they need.
  c.rows->addStretch();
  return c;
}

// The rows of an exchanges or losses list and the snapshot they are read against; the list's
// model and its taps read them, and an update puts the next ones in.
template <typename R>
struct ListRows {
  std::vector<R> rows;
  LedgerState snap;
  const R* at(int i) const { return i >= 0 && size_t(i) < rows.size() ? &rows[size_t(i)] : nullptr; }
};

// Puts a list's next rows in: the rows in sight are worded again, and the row the keyboard is on
// stays the current one. Answers the snapshot the rows were read against until now.
template <typename R>
LedgerState takeRows(EntryList* view, EntryListModel* model, ListRows<R>& rows, std::vector<R> next,
                     const LedgerState& snap) {
  const QModelIndex was = view->currentIndex();
  std::optional<std::string> current;
  if (const R* r = rows.at(was.row())) current = r->id;
  rows.rows = std::move(next);
  LedgerState before = std::exchange(rows.snap, snap);
  model->refresh(int(rows.rows.size()));
  if (current)
    for (size_t i = 0; i < rows.rows.size(); ++i)
      if (rows.rows[i].id == *current) {
        if (int(i) != was.row()) view->setCurrentIndex(model->index(int(i), 0));
        break;
      }
  return before;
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
  auto* chip = new WordChip(&AppLocalizations::dayBook, icons::menuBook);
  chip->setObjectName(QStringLiteral("dayBookButton"));
  QObject::connect(chip, &PillChip::clicked, chip, [chip, &gen] {
    launch(chip, [chip, &gen]() -> QCoro::Task<> { co_await showDayBook(chip, gen); });
  });
  return chip;
}

PillChip* makeExchangeButton(BookGeneration& gen) {
  auto* chip = new WordChip(&AppLocalizations::exchangeChip, icons::swapHoriz);
  chip->setObjectName(QStringLiteral("exchangeButton"));
  QObject::connect(chip, &PillChip::clicked, chip, [chip, &gen] {
    launch(chip, [chip, &gen]() -> QCoro::Task<> { co_await forms::showTransferForm(chip, gen); });
  });
  return chip;
}

DashboardScreen::DashboardScreen(BookGeneration& gen, QWidget* parent)
    : RebuildingPage(gen, false, parent), figures_([this](LedgerState old) { letGo(std::move(old)); }) {
  setObjectName(QStringLiteral("DashboardScreen"));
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

QString DashboardScreen::arrangementKey() const {
  const QSize win = window()->size();
  const int w = width();
  const bool fits = purchasePanelFits(this);
  const bool compact = fits && (win.width() < 1100 || win.height() < 800);
  const int r = w - 40;
  // The backup reminder follows the clock: a tab shown again on a later day reads it anew.
  const auto reminder = gen_.backup().reminderDays(forms::now(), !gen_.ledger().state().bills().empty());
  return QStringLiteral("%1%2%3%4%5 %6")
      .arg(win.width() < kWideWidth)
      .arg(fits)
      .arg(compact)
      .arg(r >= 900)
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

// What the page shows of the holders now.
struct DashboardScreen::Page {
  LedgerState L;
  const PeriodFigures* fig = nullptr;
  std::vector<ItemSummary> items;  // the items that moved in the period
  std::vector<Transfer> transfers;  // the period's, newest first
};

DashboardScreen::Page DashboardScreen::pageNow() {
  Page p;
  p.L = gen_.ledger().state();
  const auto range = gen_.period().state().range(nowStamp());
  p.fig = &figures_.figuresFor(p.L, range);
  for (const auto& [id, s] : p.fig->summary.items)
    if (!(s.boughtKg == 0 && s.soldKg == 0 && s.lostKg == 0)) p.items.push_back(s);
  std::vector<Transfer> transfers;
  for (const Transfer& x : p.L.transfers())
    if (!range || range->contains(x.date)) transfers.push_back(x);
  p.transfers = newestFirst(
      transfers, [](const Transfer& x) -> const DateTime& { return x.date; },
      [](const Transfer& x) -> const DateTime& { return x.createdAt; }, [](const Transfer& x) { return x.id; });
  return p;
}

// The widgets of the last build that an update sets again.
struct DashboardScreen::Shown {
  StatTile* tiles[5] = {};
  ItemForm forms[2];   // the list form, the table form
  FormByWidth* itemForms = nullptr;
  std::shared_ptr<ListRows<Transfer>> exchanges;
  EntryList* exchangesList = nullptr;
  EntryListModel* exchangesModel = nullptr;
  std::shared_ptr<ListRows<StockLoss>> losses;
  EntryList* lossesList = nullptr;
  EntryListModel* lossesModel = nullptr;
  QLabel* lossesTotal = nullptr;
};

DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::letGoOfStaleSnapshots() {
  figures_.drop();
  if (!shown_) return;
  // The lists' rows are copies; their snapshot only words them, and a hidden list words nothing.
  const LedgerState now = gen_.ledger().state();
  if (shown_->exchanges) letGo(std::exchange(shown_->exchanges->snap, now));
  if (shown_->losses) letGo(std::exchange(shown_->losses->snap, now));
}

namespace {
// The five tiles' amounts and colours, in the order of Shown::tiles.
struct TileValue {
  Paise amount;
  QColor colour;
};
std::array<TileValue, 5> tileValues(const PeriodSummary& sum, Paise receivable, Paise payable) {
  return {{{sum.profit, sum.profit < 0 ? theme::error : theme::green},
           {sum.purchases, theme::amber},
           {sum.sales, theme::green},
           {receivable, theme::green},
           {payable, theme::amber}}};
}
}  // namespace

bool DashboardScreen::refreshInPlace() {
  if (!shown_) return false;
  const Page p = pageNow();
  Shown& s = *shown_;
  // Another set of cards is another layout.
  if (!p.transfers.empty() != bool(s.exchanges) || !p.fig->losses.empty() != bool(s.losses)) return false;
  const auto values = tileValues(p.fig->summary, p.fig->receivable, p.fig->payable);
  for (size_t i = 0; i < values.size(); ++i) s.tiles[i]->setValue(values[i].amount, values[i].colour);
  for (int table = 0; table < 2; ++table) updateItemForm(this, p.items, table == 1, s.forms[table]);
  s.itemForms->setEmpty(p.items.empty());
  if (s.exchanges) letGo(takeRows(s.exchangesList, s.exchangesModel, *s.exchanges, p.transfers, p.L));
  if (s.losses) {
    Paise total = 0;
    std::vector<StockLoss> rows = lossRowsOf(p.L, p.fig->losses, &total);
    const QString text = format::money(total);
    if (s.lossesTotal->text() != text) s.lossesTotal->setText(text);
    letGo(takeRows(s.lossesList, s.lossesModel, *s.losses, std::move(rows), p.L));
  }
  return true;
}

void DashboardScreen::build(QVBoxLayout* column) {
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  Page page = pageNow();
  const LedgerState& L = page.L;
  const PeriodSummary& sum = page.fig->summary;
  const std::vector<StockLoss>& losses = page.fig->losses;
  // The lists of the build before read their snapshot no more (their page is hidden and goes).
  if (shown_) {
    if (shown_->exchanges) letGo(std::exchange(shown_->exchanges->snap, LedgerState()));
    if (shown_->losses) letGo(std::exchange(shown_->losses->snap, LedgerState()));
  }
  shown_ = std::make_unique<Shown>();
  Shown& shown = *shown_;
  bool hasBills = !L.bills().empty();
  const auto reminder = gen_.backup().reminderDays(forms::now(), hasBills);
  const QSize win = window()->size();
  const bool narrow = win.width() < kWideWidth;
  const bool fits = purchasePanelFits(this);
  const bool compact = fits && (win.width() < 1100 || win.height() < 800);
  const int r = width() - 40;

  BookGeneration* g = &gen_;
  QPointer<DashboardScreen> self(this);

  // Everything above the cards.
  auto* top = new QVBoxLayout;
  top->setSpacing(12);
  top->setContentsMargins(0, 12, 0, 0);
  // Beside the panel the row's own margins stand at the sides already.
  const QMargins sides = fits ? QMargins(0, 0, 12, 0) : QMargins(20, 0, 20, 0);
  top->addWidget(new PeriodBar(gen_.period(), &gen_.day(), sides));
  if (narrow || reminder) {
    auto* chipsHost = new QWidget;
    chipsHost->setObjectName(QStringLiteral("chipRow"));
    auto* flow = new FlowLayout(chipsHost, 8);
    flow->setContentsMargins(sides);
    if (narrow) {
      flow->addWidget(makeDayBookButton(gen_));
      flow->addWidget(makeExchangeButton(gen_));
    }
    if (reminder) {
      auto* chip = new PillChip(*reminder > 0 ? t.lastBackupDaysAgo(*reminder) : t.noBackupYet(), false, icons::backup);
      chip->setObjectName(QStringLiteral("backupNotice"));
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
  grid->setContentsMargins(sides.left(), 0, sides.left(), 0);
  grid->setSpacing(12);
  const auto values = tileValues(sum, page.fig->receivable, page.fig->payable);
  const struct {
    QString label;
    char16_t glyph;
    const char* key;
  } tileKinds[] = {{t.profit(), icons::trendingUp, "profitTile"},
                   {t.purchases(), icons::southWest, "purchasesTile"},
                   {t.sales(), icons::northEast, "salesTile"},
                   {t.toReceive(), icons::callReceived, "receiveTile"},
                   {t.toPay(), icons::callMade, "payTile"}};
  StatTile* const* tiles = shown.tiles;
  for (size_t i = 0; i < values.size(); ++i) {
    auto* s = new StatTile(tileKinds[i].label, values[i].amount, tileKinds[i].glyph, values[i].colour, i == 0, compact);
    s->setObjectName(QString::fromLatin1(tileKinds[i].key));
    shown.tiles[i] = s;
  }
  if (fits) {
    // Beside the panel: the profit tile over two rows, the other four in two columns.
    grid->addWidget(tiles[0], 0, 0, 2, 1);
    grid->addWidget(tiles[1], 0, 1);
    grid->addWidget(tiles[2], 0, 2);
    grid->addWidget(tiles[3], 1, 1);
    grid->addWidget(tiles[4], 1, 2);
    for (int i = 0; i < 3; ++i) grid->setColumnStretch(i, 1);
  } else if (r >= 900) {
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

  const qreal panelWidth = PurchasePanelHost::cardWidthFor(r);

  // The period's exchanges and losses can be years long: model rows made only when in sight.
  auto exchangesCard = [&] {
    Card c = makeListCard(t.exchanges(), QStringLiteral("exchangesCard"));
    auto list = std::make_shared<ListRows<Transfer>>(ListRows<Transfer>{std::move(page.transfers), L});
    auto* model = new EntryListModel(c.card);
    model->reset(int(list->rows.size()), [list, fc, ctx = self](int i) {
      const Transfer* x = list->at(i);
      if (!x) return EntryRowText{};
      const AppLocalizations& t = l10nOf(ctx);
      QStringList sub{format::fmtDate(fc, x->date)};
      if (auto at = entryTime(x->date, x->createdAt)) sub << format::fmtTime(fc, *at);
      sub << QString::fromStdString(x->person) << QString::fromStdString(x->note);
      const LedgerState& snap = list->snap;
      return EntryRowText{QStringLiteral("exchange") + QString::fromStdString(x->id),
                          t.fromTo(accountText(t, snap, x->fromAccountId), accountText(t, snap, x->toAccountId)),
                          QString(), joinDot(sub), format::money(x->amount), QColor()};
    });
    auto* view = new EntryList(model, icons::swapHoriz, theme::ink, false);
    view->setObjectName(QStringLiteral("exchangesList"));
    auto edit = [view, g, list](int i) {
      const Transfer* row = list->at(i);
      if (!row) return;
      const Transfer x = *row;
      launch(view, [view, g, x]() -> QCoro::Task<> { co_await forms::showTransferForm(view, *g, x); });
    };
    connect(view, &EntryList::tapped, view, edit);
    connect(view, &EntryList::longPressed, view, [view, g, list, edit](int i) {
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
    c.rows->addWidget(view);
    shown.exchanges = list;
    shown.exchangesList = view;
    shown.exchangesModel = model;
    return c.card;
  };
  auto lossesCard = [&] {
    Card c = makeListCard(t.weightLosses(), QStringLiteral("lossesCard"));
    Paise total = 0;
    auto rows = std::make_shared<ListRows<StockLoss>>(ListRows<StockLoss>{lossRowsOf(L, losses, &total), L});
    QLabel* totalLabel = textLabel(format::money(total), int(TS::titleMedium), theme::error, QStringLiteral("lossesTotal"));
    totalLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    c.titleRow->addWidget(totalLabel);
    auto* model = new EntryListModel(c.card);
    const bool phone = isPhone(this);
    model->reset(int(rows->rows.size()), [rows, fc, phone, ctx = self](int i) {
      const StockLoss* l = rows->at(i);
      if (!l) return EntryRowText{};
      const AppLocalizations& t = l10nOf(ctx);
      const LedgerState& snap = rows->snap;
      const Item* item = snap.item(l->itemId);
      const Paise* cost = snap.costBook().lossCosts.find(l->id);
      QStringList sub{format::fmtDate(fc, l->date)};
      if (auto at = entryTime(l->date, l->createdAt)) sub << format::fmtTime(fc, *at);
      sub << format::qty(l->kg) + QLatin1Char(' ') + t.kgUnit() << QString::fromStdString(l->note);
      return EntryRowText{QStringLiteral("loss") + QString::fromStdString(l->id), item ? itemName(ctx, *item) : QString(),
                          item && item->code && !item->code->empty() && !phone ? QString::fromStdString(*item->code) : QString(), joinDot(sub),
                          format::money(cost ? *cost : 0), theme::error};
    });
    auto* view = new EntryList(model, icons::scale, theme::error, false);
    view->setObjectName(QStringLiteral("lossesList"));
    auto edit = [view, g, rows](int i) {
      const StockLoss* row = rows->at(i);
      if (!row) return;
      const StockLoss l = *row;
      const Item* item = g->ledger().state().item(l.itemId);
      if (!item) return;
      const Item it = *item;
      launch(view, [view, g, it, l]() -> QCoro::Task<> { co_await forms::showStockLossForm(view, *g, it, l); });
    };
    connect(view, &EntryList::tapped, view, edit);
    connect(view, &EntryList::longPressed, view, [view, g, rows, edit](int i) {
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
    c.rows->addWidget(view);
    shown.losses = rows;
    shown.lossesList = view;
    shown.lossesModel = model;
    shown.lossesTotal = totalLabel;
    return c.card;
  };
  const bool anyTransfers = !page.transfers.empty();
  auto itemsCard = [&] { return itemWiseCard(this, page.items, shown.forms, &shown.itemForms).card; };

  if (fits) {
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
    leftCol->addWidget(itemsCard(), 1);
    if (anyTransfers) leftCol->addWidget(exchangesCard());
    if (!losses.empty()) leftCol->addWidget(lossesCard());
    leftScroll->setWidget(leftHost);
    row->addWidget(leftScroll, 1);
    if (panel_) {
      panel_->setCardWidth(panelWidth);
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
  } else {
    slot_ = nullptr;
    if (panel_) {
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
    cards->addWidget(itemsCard());
    if (anyTransfers) cards->addWidget(exchangesCard());
    if (!losses.empty()) cards->addWidget(lossesCard());
    v->addLayout(cards);
    v->addStretch();
    sc->setWidget(inner);
    column->addWidget(sc, 1);
  }
}

}  // namespace kestrava::screens
