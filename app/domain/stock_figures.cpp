/*
 * Works out an item's kilograms at the end of a day, a position's average cost and the losses per
 * item, by scanning row lists passed in. The functions share no state. For the kilograms, opening
 * stock comes first, then purchases add and sales and losses subtract.
 */
#include "domain/stock_figures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/id_index.h"
#include "domain/local_days.h"

namespace kestrava {

double stockOn(const std::string& itemId, const DateTime& day, const RowList<Item>& items, const RowList<Bill>& bills,
               const RowList<Trade>& lines, const std::optional<std::string>& except,
               const RowList<StockLoss>& losses) {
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
  // Holds pointers into bills; if an id repeats, the first live bill before the end wins.
  for (const Bill& b : bills)
    if (!b.deletedAt && b.date.isBefore(end) && !live.contains(b.id)) live[b.id] = &b;
  std::vector<BillLine> mine;
  for (const Trade& t : lines) {
    if (t.itemId != itemId || t.deletedAt || (except && t.id == *except)) continue;
    if (const Bill* const* b = live.find(t.billId)) mine.push_back({*b, &t});
  }
  // Adding doubles in another order can change the last bits, so sorting comes before summing.
  std::stable_sort(mine.begin(), mine.end(), bookOrderLess);
  for (const BillLine& bl : mine) kg += bl.bill->kind == TradeKind::purchase ? netKg(*bl.line) : -netKg(*bl.line);
  for (const StockLoss& l : losses)
    if (l.itemId == itemId && !l.deletedAt && l.date.isBefore(end)) kg -= l.kg;
  return kg;
}

Paise averageCost(const StockPosition& p) {
  // Written as a negation so that NaN also returns 0. For example, value 1001 over 2 kg is 500.5,
  // giving 501.
  if (!(p.kg > 0)) return 0;
  return static_cast<Paise>(std::llround(static_cast<double>(p.value) / p.kg));
}

std::unordered_map<std::string, ItemLosses> lossesByItem(const RowList<StockLoss>& losses,
                                                         const PlacedAmounts<StockLoss>& costs) {
  std::unordered_map<std::string, ItemLosses> lostOf;
  for (const StockLoss& l : losses) {
    // Creates a zeroed entry on an item's first loss.
    ItemLosses& item = lostOf[l.itemId];
    item.kg += l.kg;
    if (const Paise* c = costs.find(l.id)) item.cost += *c;
  }
  return lostOf;
}

}  // namespace kestrava
