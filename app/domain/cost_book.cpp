#include "domain/cost_book.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "domain/local_days.h"

namespace kestrava {

namespace {

constexpr double kEpsilonKg = 1e-9;

struct Owed {
  std::string id;
  double kg;
  double unitCost;
  bool sale;
};

struct ItemWork {
  StockPosition* position = nullptr;
  double lastCost = 0;
  std::deque<Owed> owed;
};

class Builder {
 public:
  Builder(const RowList<Item>& items, CostBook& book) : book_(book) {
    book_.positions.reserve(items.size());
    for (const Item& item : items) {
      if (book_.positions.contains(item.id)) continue;
      book_.positions[item.id] = {item, item.openingStock,
                                  roundToPaise(item.openingStock * static_cast<double>(item.openingRate))};
    }
    // Pointers are taken once the index has stopped growing.
    for (auto& [id, pos] : book_.positions) {
      ItemWork& w = work_[id];
      w.position = &pos;
      w.lastCost = static_cast<double>(pos.item.openingRate);
    }
  }

  ItemWork* workOf(const std::string& itemId) { return work_.find(itemId); }

  // Takes weight out for a sale line or a loss; answers its cost.
  Paise takeOut(ItemWork& w, double kg, const std::string& id, bool sale) {
    StockPosition& p = *w.position;
    const double have = p.kg > 0 ? p.kg : 0;
    const double unit = have > 0 ? static_cast<double>(p.value) / have : w.lastCost;
    const double shortKg = kg - have;
    if (shortKg >= kEpsilonKg) {
      Paise inStock = sale ? roundToPaise(have * unit) : p.value;
      Paise missing = roundToPaise(unit * shortKg);
      w.owed.push_back({id, shortKg, unit, sale});
      p.kg -= kg;
      p.value = 0;
      return addPaise(inStock, missing);
    }
    Paise cost = (!sale && kg >= have) ? p.value : roundToPaise(unit * kg);
    p.kg -= kg;
    p.value = p.kg > 0 ? subPaise(p.value, cost) : 0;
    return cost;
  }

  void purchase(ItemWork& w, double kg, Paise value) {
    StockPosition& p = *w.position;
    const double unit = kg > 0 ? static_cast<double>(value) / kg : 0;
    double remaining = kg;
    Paise settled = 0;
    while (remaining > kEpsilonKg && !w.owed.empty()) {
      Owed& entry = w.owed.front();
      const double part = std::min(entry.kg, remaining);
      const Paise actual = roundToPaise(unit * part);
      const Paise assumed = roundToPaise(entry.unitCost * part);
      if (entry.sale) {
        if (Paise* m = book_.saleMargins.find(entry.id)) *m = addPaise(*m, subPaise(assumed, actual));
      } else {
        if (Paise* c = book_.lossCosts.find(entry.id)) *c = addPaise(*c, subPaise(actual, assumed));
      }
      entry.kg -= part;
      if (entry.kg <= kEpsilonKg) w.owed.pop_front();
      settled = addPaise(settled, actual);
      remaining -= part;
    }
    p.kg += kg;
    if (remaining > kEpsilonKg) p.value = addPaise(p.value, subPaise(value, settled));
    if (p.kg > 0) w.lastCost = static_cast<double>(p.value) / p.kg;
  }

 private:
  CostBook& book_;
  IdIndex<ItemWork> work_;
};

}  // namespace

Paise roundToPaise(double x) {
  if (!std::isfinite(x)) return 0;
  double r = std::round(x);
  if (r >= 9.2e18) return std::numeric_limits<Paise>::max();
  if (r <= -9.2e18) return std::numeric_limits<Paise>::min();
  return static_cast<Paise>(r);
}

std::vector<const StockLoss*> sortedLosses(const RowList<StockLoss>& losses) {
  std::vector<const StockLoss*> out;
  out.reserve(losses.size());
  for (const StockLoss& l : losses)
    if (!l.deletedAt) out.push_back(&l);
  std::stable_sort(out.begin(), out.end(), [](const StockLoss* a, const StockLoss* b) {
    if (a->date.microsecondsSinceEpoch() != b->date.microsecondsSinceEpoch()) return a->date.isBefore(b->date);
    return a->id < b->id;
  });
  return out;
}

CostBook buildCostBook(const RowList<Item>& items, const RowList<Bill>& bills,
                       const RowList<Trade>& lines, const RowList<StockLoss>& losses) {
  CostBook book;
  Builder builder(items, book);
  book.lineValues = lineValues(bills, lines);

  const std::vector<const StockLoss*> sorted = sortedLosses(losses);
  std::vector<DateTime> lossDayEnds;
  lossDayEnds.reserve(sorted.size());
  for (const StockLoss* l : sorted) lossDayEnds.push_back(dayEnd(l->date));
  size_t nextLoss = 0;
  auto lossesBefore = [&](const DateTime* date) {
    while (nextLoss < sorted.size() && (!date || !date->isBefore(lossDayEnds[nextLoss]))) {
      const StockLoss& l = *sorted[nextLoss++];
      if (ItemWork* w = builder.workOf(l.itemId)) book.lossCosts[l.id] = builder.takeOut(*w, l.kg, l.id, false);
    }
  };

  for (const BillLine& bl : billLines(bills, lines)) {
    lossesBefore(&bl.bill->date);
    ItemWork* w = builder.workOf(bl.line->itemId);
    if (!w) continue;
    const double kg = netKg(*bl.line);
    const Paise value = book.lineValues.valueOr(bl.line->id, 0);
    if (bl.bill->kind == TradeKind::sale) {
      Paise cost = builder.takeOut(*w, kg, bl.line->id, true);
      book.saleMargins[bl.line->id] = subPaise(value, cost);
    } else {
      builder.purchase(*w, kg, value);
    }
  }
  lossesBefore(nullptr);
  return book;
}

double stockOn(const std::string& itemId, const DateTime& day, const RowList<Item>& items,
               const RowList<Bill>& bills, const RowList<Trade>& lines,
               const std::optional<std::string>& except, const RowList<StockLoss>& losses) {
  const DateTime end = dayEnd(day);
  double kg = 0;
  for (const Item& item : items) {
    if (item.id == itemId) {
      if (!item.deletedAt) kg = item.openingStock;
      break;
    }
  }
  // The item's lines of live bills before the end, summed in book order.
  IdIndex<const Bill*> live;
  live.reserve(bills.size());
  for (const Bill& b : bills)
    if (!b.deletedAt && b.date.isBefore(end) && !live.contains(b.id)) live[b.id] = &b;
  std::vector<BillLine> mine;
  for (const Trade& t : lines) {
    if (t.itemId != itemId || t.deletedAt || (except && t.id == *except)) continue;
    if (const Bill* const* b = live.find(t.billId)) mine.push_back({*b, &t});
  }
  std::stable_sort(mine.begin(), mine.end(), bookOrderLess);
  for (const BillLine& bl : mine) kg += bl.bill->kind == TradeKind::purchase ? netKg(*bl.line) : -netKg(*bl.line);
  for (const StockLoss& l : losses)
    if (l.itemId == itemId && !l.deletedAt && l.date.isBefore(end)) kg -= l.kg;
  return kg;
}

}  // namespace kestrava
