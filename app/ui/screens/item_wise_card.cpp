#include "ui/screens/item_wise_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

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
