/*
 * Builds a page with the value of all stock above a grid of item cards, and keeps its numbers
 * current without a rebuild when it can. cardsNow turns a ledger state into ordered texts, build
 * takes them in that order while it makes the labels, and refreshInPlace writes newer texts into
 * the same labels by position. A fact added to cardsNow therefore needs its row at the same place
 * in build. When the cards or their facts differ, refreshInPlace returns false and leaves the
 * widgets as they were.
 */
#include "ui/screens/stock_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "domain/stock_figures.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/app_card.h"
#include "ui/controls/code_tag.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/round_icon.h"
#include "ui/controls/stat_tile.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/item_form.h"
#include "ui/forms/stock_loss_form.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava::screens {

namespace {
using TS = theme::TextStyle;

// Appends the value label to `values`, so the order of the calls decides which text a later
// refresh puts in it.
QWidget* fact(const QString& label, const QString& value, const QString& key, std::vector<QLabel*>* values) {
  auto* w = new QWidget;
  w->setObjectName(key);
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 2, 0, 2);
  h->setSpacing(8);
  auto* l = textLabel(label, int(TS::bodySmall), theme::muted);
  auto* v = textLabel(value, int(TS::bodyMedium), QColor(), QStringLiteral("factValue"));
  v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setMinimumWidth(10);
  v->setMinimumWidth(10);
  h->addWidget(l, 1);
  h->addWidget(v, 1);
  values->push_back(v);
  return w;
}

}  // namespace

// What one item's card shows. Cards of the same shape (the same item, the same facts shown)
// differ only in their texts, which go into the card's labels in this order.
struct StockScreen::CardTexts {
  Item item;
  bool below = false, rate = false, loss = false;
  QStringList texts;  // stock, average cost, value, then the latest rate and the loss when shown
  // Compares the whole item, not just its id: the card's handlers hold their own copy of it, so an
  // edited item needs a new card.
  bool sameShape(const CardTexts& o) const {
    return item == o.item && below == o.below && rate == o.rate && loss == o.loss;
  }
};

// For a card, labels[k] shows texts[k]. The labels belong to the widget tree; the pointers hold as
// long as the widgets of the last build stand.
struct StockScreen::Shown {
  StatTile* tile = nullptr;
  std::vector<std::pair<CardTexts, std::vector<QLabel*>>> cards;
};

// Defined here because unique_ptr needs the whole of Shown to delete it, and the header only
// declares that type.
StockScreen::~StockScreen() = default;

std::vector<StockScreen::CardTexts> StockScreen::cardsNow(const LedgerState& L, Paise* total) const {
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const CostBook& book = L.costBook();
  const auto lostOf = lossesByItem(L.losses(), book.lossCosts);
  *total = 0;
  std::vector<CardTexts> cards;
  // Positions at or below zero get a card too, and a negative value lowers the total.
  for (const auto& [id, p] : book.positions) {
    *total += p.value;
    CardTexts c;
    c.item = p.item;
    c.below = p.kg < 0;
    c.texts << format::stockKg(fc, p.kg) << format::money(averageCost(p)) + QLatin1Char('/') + t.kgUnit()
            << format::money(p.value);
    if (const MarketRate* r = L.latest().find(p.item.id)) {
      c.rate = true;
      c.texts << format::money(r->rate) + QString::fromUtf8(" · ") + format::fmtDate(fc, r->date);
    }
    const auto lost = lostOf.find(p.item.id);
    // A card with both the rate and the loss carries five texts, one with neither carries three;
    // the flags tell build which ones follow.
    if (lost != lostOf.end() && lost->second.kg > 0) {
      c.loss = true;
      c.texts << format::kg(fc, lost->second.kg) + QString::fromUtf8(" · ") + format::money(lost->second.cost);
    }
    cards.push_back(std::move(c));
  }
  return cards;
}

// All shapes are checked before the first label is written, so a refusal never leaves the page
// half updated.
bool StockScreen::refreshInPlace() {
  if (!shown_) return false;
  Paise total = 0;
  std::vector<CardTexts> cards = cardsNow(gen_.ledger().state(), &total);
  // Another item, or another fact on a card, is another grid.
  if (cards.size() != shown_->cards.size()) return false;
  for (size_t i = 0; i < cards.size(); ++i)
    if (!cards[i].sameShape(shown_->cards[i].first)) return false;
  shown_->tile->setValue(total, theme::ink);
  for (size_t i = 0; i < cards.size(); ++i) {
    auto& [texts, labels] = shown_->cards[i];
    // Equal flags mean equal text counts, so k stays within the labels of the last build. Labels
    // whose text is unchanged aren't touched.
    for (int k = 0; k < cards[i].texts.size(); ++k)
      if (labels[size_t(k)]->text() != cards[i].texts[k]) labels[size_t(k)]->setText(cards[i].texts[k]);
    texts = std::move(cards[i]);
  }
  return true;
}

StockScreen::StockScreen(BookGeneration& gen, QWidget* parent) : RebuildingPage(gen, true, parent) {
  setObjectName(QStringLiteral("StockScreen"));
  watch(gen.ledger());
  watchReports(gen.ledger());
}

// Holds the column count and the phone flag: 1000 wide, less the two side margins of 20, gives 960
// / 320 = 3 columns, so "30" off a phone and "31" on one. It must use the same width sum as build.
QString StockScreen::arrangementKey() const {
  return QString::number(columnsFor(availableWidth() - 40)) + QString::number(isPhone(this));
}

void StockScreen::build(QVBoxLayout* column) {
  const AppLocalizations& t = l10nOf(this);
  const LedgerState L = gen_.ledger().state();
  Paise total = 0;
  std::vector<CardTexts> cards = cardsNow(L, &total);
  shown_ = std::make_unique<Shown>();
  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 16, 20, 96);
  body->setSpacing(12);
  auto* tile = new StatTile(t.stockValue(), total, icons::inventory, theme::ink, true);
  tile->setObjectName(QStringLiteral("stockValueTile"));
  shown_->tile = tile;
  body->addWidget(tile);
  const int cols = columnsFor(availableWidth() - 40);
  auto* gridHost = new QWidget;
  gridHost->setObjectName(QStringLiteral("stockGrid"));
  gridHost->setProperty("columns", cols);
  auto* grid = new QGridLayout(gridHost);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(12);
  for (int c = 0; c < cols; ++c) grid->setColumnStretch(c, 1);
  BookGeneration* g = &gen_;
  int n = 0;
  for (CardTexts& texts : cards) {
    // A copy, because the handlers below keep the item after `texts` has been moved into shown_.
    const Item item = texts.item;
    std::vector<QLabel*> labels;
    int next = 0;
    // Hands out the texts one after another. They must be taken in the order cardsNow wrote them,
    // as a skipped one would shift all that follow.
    auto text = [&] { return texts.texts[next++]; };
    auto* card = new AppCard(nullptr, 16);
    card->setObjectName(QStringLiteral("stockCard") + QString::fromStdString(item.id));
    card->setTappable(true);
    auto* head = new QHBoxLayout;
    head->addWidget(new RoundIcon(icons::eco, 40, theme::green));
    auto* name = textLabel(itemName(this, item), int(TS::titleMedium));
    name->setMinimumWidth(20);
    head->addWidget(name, 1);
    if (CodeTag* tag = CodeTag::of(item))
      head->addWidget(tag);
    else
      head->addWidget(new CodeTag(t.setCode(), true));
    card->body()->addLayout(head);
    auto* kg =
        textLabel(text(), int(TS::headlineSmall), texts.below ? theme::error : QColor(), QStringLiteral("stockKg"));
    labels.push_back(kg);
    card->body()->addWidget(kg);
    // This line isn't pushed to the labels: its wording holds no number, and its coming or going
    // changes the shape.
    if (texts.below)
      card->body()->addWidget(
          textLabel(t.stockBelowZero(), int(TS::bodySmall), theme::error, QStringLiteral("belowZero")));
    card->body()->addWidget(fact(t.avgCost(), text(), QStringLiteral("avgCost"), &labels));
    card->body()->addWidget(fact(t.stockValue(), text(), QStringLiteral("value"), &labels));
    if (texts.rate) card->body()->addWidget(fact(t.latestRate(), text(), QStringLiteral("latestRate"), &labels));
    if (texts.loss) card->body()->addWidget(fact(t.weightLoss(), text(), QStringLiteral("weightLoss"), &labels));
    auto* chipRow = new QHBoxLayout;
    auto* count = new PillChip(t.countStock(), false, icons::scale);
    count->setObjectName(QStringLiteral("countStock") + QString::fromStdString(item.id));
    connect(count, &PillChip::clicked, count, [count, g, item] {
      launch(count, [count, g, item]() -> QCoro::Task<> { co_await forms::showStockLossForm(count, *g, item); });
    });
    chipRow->addWidget(count);
    chipRow->addStretch();
    card->body()->addLayout(chipRow);
    card->body()->addStretch();
    auto edit = [card, g, item] {
      launch(card, [card, g, item]() -> QCoro::Task<> { co_await forms::showItemForm(card, *g, item, false); });
    };
    connect(card, &AppCard::tapped, card, edit);
    connect(card, &AppCard::longPressed, card, [card, g, item, edit, msg = t.itemInUse()] {
      launch(card, [card, g, item, edit, msg]() -> QCoro::Task<> {
        // Read when the card is pressed, since the item may have come into use after the card was
        // built.
        const bool inUse = g->ledger().state().itemInUse(item.id);
        const std::string id = item.id;
        // Named first: lambdas inside a co_await expression are double-freed by GCC 12.
        std::function<QCoro::Task<>()> del = [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteItem(id); };
        const std::optional<QString> blocked = inUse ? std::optional<QString>(msg) : std::nullopt;
        auto task = showEntryActions(card, del, edit, blocked);
        co_await std::move(task);
      });
    });
    // Cards fill row by row: with 3 columns the fifth, n = 4, stands in row 1, column 1.
    grid->addWidget(card, n / cols, n % cols);
    ++n;
    shown_->cards.emplace_back(std::move(texts), std::move(labels));
  }
  // Fill the last row so its cards keep the common width.
  while (n % cols != 0) {
    // Four cards in 3 columns leave n = 4, so cells (1, 1) and (1, 2) are filled and n stops at 6.
    // Without cards nothing is added.
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyCell"));
    grid->addWidget(empty, n / cols, n % cols);
    ++n;
  }
  body->addWidget(gridHost);
  body->addStretch();
  column->addLayout(body);
}

}  // namespace kestrava::screens
