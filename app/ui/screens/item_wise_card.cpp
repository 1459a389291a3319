#include "ui/screens/item_wise_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/controls/app_card.h"
#include "ui/controls/code_tag.h"
#include "ui/controls/empty_state.h"
#include "ui/controls/round_icon.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/screens/screen_kit.h"
#include "ui/theme.h"

namespace kestrava::screens {

namespace {

using TS = theme::TextStyle;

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

void setColour(QLabel* l, const QColor& c) {
  if (l->palette().color(QPalette::WindowText) == c) return;
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  p.setColor(QPalette::ButtonText, c);
  l->setPalette(p);
}

// Shows a part of a row with its text and key, or hides it with neither: a hidden part takes no
// room in its layout, and holds no text a search of the row would find.
void showPart(QWidget* part, bool shown) { part->setVisible(shown); }
void setPart(QLabel* l, bool shown, const QString& text, const QString& key = QString()) {
  const QString t = shown ? text : QString();
  if (l->text() != t) l->setText(t);
  const QString k = shown ? key : QString();
  if (l->objectName() != k) l->setObjectName(k);
  showPart(l, shown);
}

QLabel* partLabel(TS style, const QColor& colour, Qt::Alignment a, bool wrap = false) {
  QLabel* l = textLabel(QString(), int(style), colour);
  l->setAlignment(a);
  l->setWordWrap(wrap);
  return l;
}

// A box of two lines, the second smaller and wrapping.
QWidget* twoLines(QLabel** top, QLabel** bottom, TS bottomStyle, const QColor& colour, Qt::Alignment a) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  *top = partLabel(TS::bodyMedium, colour, a);
  *bottom = partLabel(bottomStyle, colour, a, true);
  v->addWidget(*top);
  v->addWidget(*bottom);
  return w;
}

// One item's row in one of the card's two forms. The row holds every part an item can show
// (what was bought, sold and lost, the profit, and in the table a dash for each missing one);
// the parts the item has now are shown, so that any period's figures go into the same row.
struct ItemRow {
  QWidget* row = nullptr;
  QString code;  // the tag the row was made with, empty without one
  QLabel* name = nullptr;
  // The table: each movement's box (kg over money) and its dash; the profit's box (the amount
  // over the loss) and its dash.
  QWidget *boughtBox = nullptr, *soldBox = nullptr, *profitBox = nullptr;
  QLabel *boughtDash = nullptr, *soldDash = nullptr, *profitDash = nullptr;
  QLabel *boughtTop = nullptr, *boughtBottom = nullptr, *soldTop = nullptr, *soldBottom = nullptr;
  // Both forms: the profit's amount and the loss line; the list form: a line per movement and
  // the word under the profit.
  QLabel *profit = nullptr, *loss = nullptr, *profitWord = nullptr;
};

QString itemCode(QWidget* ctx, const Item& item) {
  return !usesKeypadEntry(ctx) && item.code && !item.code->empty() ? QString::fromStdString(*item.code) : QString();
}

ItemRow makeTableRow(QWidget* ctx, const Item& item) {
  ItemRow r;
  r.code = itemCode(ctx, item);
  r.row = new QWidget;
  auto* h = new QHBoxLayout(r.row);
  h->setContentsMargins(0, 6, 0, 6);
  h->addWidget(itemCell(ctx, item, !r.code.isEmpty(), &r.name), 4);
  auto movement = [&](QWidget** box, QLabel** dash, QLabel** top, QLabel** bottom, const QColor& colour) {
    *dash = partLabel(TS::bodyMedium, theme::muted, Qt::AlignLeft | Qt::AlignVCenter);
    *box = twoLines(top, bottom, TS::bodySmall, colour, Qt::AlignLeft);
    h->addWidget(*dash, 3);
    h->addWidget(*box, 3);
  };
  movement(&r.boughtBox, &r.boughtDash, &r.boughtTop, &r.boughtBottom, theme::amber);
  movement(&r.soldBox, &r.soldDash, &r.soldTop, &r.soldBottom, theme::green);
  r.profitBox = new QWidget;
  auto* v = new QVBoxLayout(r.profitBox);
  v->setContentsMargins(0, 0, 0, 0);
  r.profit = partLabel(TS::titleSmall, theme::green, Qt::AlignRight);
  r.loss = partLabel(TS::bodySmall, theme::error, Qt::AlignRight, true);
  v->addWidget(r.profit);
  v->addWidget(r.loss);
  r.profitDash = partLabel(TS::bodyMedium, theme::muted, Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(r.profitBox, 3);
  h->addWidget(r.profitDash, 3);
  return r;
}

ItemRow makeListRow(QWidget* ctx, const Item& item) {
  ItemRow r;
  r.code = itemCode(ctx, item);
  r.row = new QWidget;
  auto* h = new QHBoxLayout(r.row);
  h->setContentsMargins(0, 6, 0, 6);
  auto* left = new QVBoxLayout;
  left->addWidget(itemCell(ctx, item, !r.code.isEmpty(), &r.name));
  r.boughtTop = partLabel(TS::bodySmall, theme::amber, Qt::AlignLeft | Qt::AlignVCenter);
  r.soldTop = partLabel(TS::bodySmall, theme::green, Qt::AlignLeft | Qt::AlignVCenter);
  r.loss = partLabel(TS::bodySmall, theme::error, Qt::AlignLeft | Qt::AlignVCenter);
  for (QLabel* l : {r.boughtTop, r.soldTop, r.loss}) left->addWidget(l);
  h->addLayout(left, 1);
  r.profitBox = twoLines(&r.profit, &r.profitWord, TS::bodySmall, theme::green, Qt::AlignRight);
  h->addWidget(r.profitBox);
  return r;
}

// Puts an item's figures of the period into its row, in the table's words or the list's.
void fillRow(QWidget* ctx, ItemRow& r, const ItemSummary& s, bool table) {
  const AppLocalizations& t = l10nOf(ctx);
  const auto fc = fmtOf(ctx);
  const QString dot = QString::fromUtf8(" · ");
  const QString dash = QString::fromUtf8("—");
  const bool bought = s.boughtKg > 0, sold = s.soldKg > 0, loss = s.lostKg > 0, profit = sold || loss;
  const QColor profitColour = s.profit < 0 ? theme::error : theme::green;
  r.row->setObjectName(QStringLiteral("itemRow") + QString::fromStdString(s.item.id));
  setPart(r.name, true, itemName(ctx, s.item));
  const QString lost = format::kg(fc, s.lostKg) + dot + format::money(s.lost);
  if (table) {
    auto movement = [&](bool shown, QWidget* box, QLabel* dashLabel, QLabel* top, QLabel* bottom, double kg,
                        Paise amount) {
      setPart(dashLabel, !shown, dash);
      setPart(top, shown, format::kg(fc, kg));
      setPart(bottom, shown, format::money(amount));
      showPart(box, shown);
    };
    movement(bought, r.boughtBox, r.boughtDash, r.boughtTop, r.boughtBottom, s.boughtKg, s.bought);
    movement(sold, r.soldBox, r.soldDash, r.soldTop, r.soldBottom, s.soldKg, s.sold);
    setPart(r.profitDash, !profit, dash, QStringLiteral("profitCell"));
    setPart(r.profit, profit, format::money(s.profit), QStringLiteral("profitCell"));
    setPart(r.loss, profit && loss, t.weightLoss() + QLatin1Char(' ') + lost, QStringLiteral("lossLine"));
    showPart(r.profitBox, profit);
    setColour(r.profit, profitColour);
    return;
  }
  const QString colon = QStringLiteral(": ");
  setPart(r.boughtTop, bought, t.bought() + colon + format::kg(fc, s.boughtKg) + dot + format::money(s.bought));
  setPart(r.soldTop, sold, t.sold() + colon + format::kg(fc, s.soldKg) + dot + format::money(s.sold));
  setPart(r.loss, loss, t.weightLoss() + colon + lost, QStringLiteral("lossLine"));
  setPart(r.profit, profit, format::money(s.profit));
  setPart(r.profitWord, profit, t.profit());
  showPart(r.profitBox, profit);
  setColour(r.profit, profitColour);
  setColour(r.profitWord, profitColour);
}

ItemRow makeItemRow(QWidget* ctx, const ItemSummary& s, bool table) {
  ItemRow r = table ? makeTableRow(ctx, s.item) : makeListRow(ctx, s.item);
  fillRow(ctx, r, s, table);
  return r;
}

// The rows of one form of the item-wise card, after its header when it has one. The rows of
// items the period has none of are parked after the others, hidden and without their key: the
// periods of the bar come and go, and a row made again each time costs more than its figures.
struct ItemForm {
  QVBoxLayout* rows = nullptr;
  int first = 0;  // the layout index of the first row
  std::vector<std::pair<std::string, ItemRow>> shown;
  std::unordered_map<std::string, ItemRow> parked;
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

// Brings a form's rows to `rows`: a row shown or parked takes its figures (or is built anew when
// its code tag changed), a new one is made, and each is put in its place; the rows of items gone
// from the period are parked.
void updateItemForm(QWidget* ctx, const std::vector<ItemSummary>& rows, bool table, ItemForm& form) {
  std::unordered_map<std::string, ItemRow> before;
  for (auto& [id, r] : form.shown) before.emplace(id, std::move(r));
  form.shown.clear();
  QWidget* host = form.rows->parentWidget();
  auto take = [](std::unordered_map<std::string, ItemRow>& from, const std::string& id) -> std::optional<ItemRow> {
    const auto it = from.find(id);
    if (it == from.end()) return std::nullopt;
    ItemRow r = std::move(it->second);
    from.erase(it);
    return r;
  };
  for (const ItemSummary& s : rows) {
    std::optional<ItemRow> kept = take(before, s.item.id);
    if (!kept) kept = take(form.parked, s.item.id);
    ItemRow r;
    if (kept && kept->code == itemCode(ctx, s.item)) {
      r = std::move(*kept);
      fillRow(ctx, r, s, table);
      r.row->setVisible(true);
    } else {
      if (kept) {
        form.rows->removeWidget(kept->row);
        delete kept->row;
      }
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
    r.row->setVisible(false);
    r.row->setObjectName(QString());
    form.parked.emplace(id, std::move(r));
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
class ItemWiseCard : public SummaryCard {
 public:
  ItemWiseCard(QWidget* ctx, const SummaryFigures& f) : ctx_(ctx) {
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
      forms_[table].rows = v;
      fillItemForm(ctx, f.items, table == 1, forms_[table]);
      c.rows->addWidget(hosts[table]);
    }
    byWidth_ = new FormByWidth(c.card, hosts[1], hosts[0], empty, f.items.empty());
    // The rows stay at the top of a card given more height than they need.
    c.rows->addStretch();
    widget_ = c.card;
  }

  void update(const SummaryFigures& f) override {
    for (int table = 0; table < 2; ++table) updateItemForm(ctx_, f.items, table == 1, forms_[table]);
    byWidth_->setEmpty(f.items.empty());
  }

 private:
  QWidget* ctx_;
  ItemForm forms_[2];  // the list form, the table form
  FormByWidth* byWidth_ = nullptr;
};

}  // namespace

std::unique_ptr<SummaryCard> makeItemWiseCard(QWidget* ctx, const SummaryFigures& f) {
  return std::make_unique<ItemWiseCard>(ctx, f);
}

}  // namespace kestrava::screens
