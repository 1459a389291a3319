#include "ui/screens/stock_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_map>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "root/book_generation.h"
#include "ui/app_window.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/app_card.h"
#include "ui/controls/code_tag.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/round_icon.h"
#include "ui/controls/stat_tile.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/book_forms.h"
#include "ui/theme.h"

namespace kestrava::screens {

namespace {
using TS = theme::TextStyle;
constexpr char16_t kBox = 0xe1a1, kLeaf = 0xea35, kScale = 0xeb5f;

QWidget* fact(const QString& label, const QString& value, const QString& key) {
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
  return w;
}

// Paise per kg, rounded half away from zero; 0 without stock.
Paise averageCost(const StockPosition& p) {
  if (!(p.kg > 0)) return 0;
  return static_cast<Paise>(std::llround(static_cast<double>(p.value) / p.kg));
}
}  // namespace

StockScreen::StockScreen(BookGeneration& gen, QWidget* parent) : RebuildingPage(gen, true, parent) {
  setObjectName(QStringLiteral("StockScreen"));
  watch(gen.ledger());
  watchReports(gen.ledger());
}

QString StockScreen::arrangementKey() const {
  return QString::number(columnsFor(availableWidth() - 40)) + QString::number(isPhone(this));
}

void StockScreen::build(QVBoxLayout* column) {
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const LedgerState L = gen_.ledger().state();
  const CostBook& book = L.costBook();
  Paise total = 0;
  for (const auto& [id, p] : book.positions) total += p.value;
  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 16, 20, 96);
  body->setSpacing(12);
  auto* tile = new StatTile(t.stockValue(), total, kBox, theme::ink, true);
  tile->setObjectName(QStringLiteral("stockValueTile"));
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
  // Every item's all-time losses, in one pass over the book's losses.
  std::unordered_map<std::string, std::pair<double, Paise>> lostOf;
  for (const StockLoss& l : L.losses()) {
    auto& [kg, cost] = lostOf[l.itemId];
    kg += l.kg;
    if (const Paise* c = book.lossCosts.find(l.id)) cost += *c;
  }
  int n = 0;
  for (const auto& [id, p] : book.positions) {
    const Item item = p.item;
    auto* card = new AppCard(nullptr, 16);
    card->setObjectName(QStringLiteral("stockCard") + QString::fromStdString(item.id));
    card->setTappable(true);
    auto* head = new QHBoxLayout;
    head->addWidget(new RoundIcon(kLeaf, 40, kGreen));
    auto* name = textLabel(itemName(this, item), int(TS::titleMedium));
    name->setMinimumWidth(20);
    head->addWidget(name, 1);
    if (CodeTag* tag = CodeTag::of(item)) head->addWidget(tag);
    else head->addWidget(new CodeTag(t.setCode(), true));
    card->body()->addLayout(head);
    const bool below = p.kg < 0;
    auto* kg = textLabel(format::stockKg(fc, p.kg), int(TS::headlineSmall), below ? kRed : QColor(), QStringLiteral("stockKg"));
    card->body()->addWidget(kg);
    if (below) card->body()->addWidget(textLabel(t.stockBelowZero(), int(TS::bodySmall), kRed, QStringLiteral("belowZero")));
    card->body()->addWidget(fact(t.avgCost(), format::money(averageCost(p)) + QLatin1Char('/') + t.kgUnit(), QStringLiteral("avgCost")));
    card->body()->addWidget(fact(t.stockValue(), format::money(p.value), QStringLiteral("value")));
    if (const MarketRate* r = L.latest().find(item.id))
      card->body()->addWidget(fact(t.latestRate(), format::money(r->rate) + QString::fromUtf8(" · ") + format::fmtDate(fc, r->date),
                                   QStringLiteral("latestRate")));
    const auto lost = lostOf.find(item.id);
    const double lostKg = lost == lostOf.end() ? 0 : lost->second.first;
    const Paise lostCost = lost == lostOf.end() ? 0 : lost->second.second;
    if (lostKg > 0)
      card->body()->addWidget(fact(t.weightLoss(), format::kg(fc, lostKg) + QString::fromUtf8(" · ") + format::money(lostCost),
                                   QStringLiteral("weightLoss")));
    auto* chipRow = new QHBoxLayout;
    auto* count = new PillChip(t.countStock(), false, kScale);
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
        const bool inUse = g->ledger().state().itemInUse(item.id);
        const std::string id = item.id;
        // Named first: lambdas inside a co_await expression are double-freed by GCC 12.
        std::function<QCoro::Task<>()> del = [g, id]() -> QCoro::Task<> { co_await g->ledger().deleteItem(id); };
        const std::optional<QString> blocked = inUse ? std::optional<QString>(msg) : std::nullopt;
        auto task = showEntryActions(card, del, edit, blocked);
        co_await std::move(task);
      });
    });
    grid->addWidget(card, n / cols, n % cols);
    ++n;
  }
  // Fill the last row so its cards keep the common width.
  while (n % cols != 0) {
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
