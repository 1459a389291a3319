/*
 * Filters bills by period and kind, then puts them newest first. Each entry points at its bill, so
 * the rows must outlive the result. Ordering buckets entries by day, then sorts within each day.
 */
#include "domain/trades_list.h"

#include <functional>
#include <unordered_map>
#include <utility>

#include "domain/day_keys.h"

namespace kestrava::trades {

ShownBills billsShown(const RowList<Bill>& bills, const std::optional<DateRange>& range,
                      std::optional<TradeKind> kind) {
  ShownBills shown;
  shown.reserve(bills.size());  // pages never written are never faulted in
  DayKeys days;
  for (const Bill& b : bills) {
    if (range && !range->contains(b.date)) continue;
    if (kind && b.kind != *kind) continue;
    shown.push_back({days.keyOf(b.date), b.createdAt.microsecondsSinceEpoch(), &b});
  }
  return shown;
}

void orderNewestFirst(ShownBills& shown) {
  std::unordered_map<int64_t, size_t> at;  // day -> its first place, once counted
  for (const ShownBill& x : shown) ++at[x.day];
  std::vector<int64_t> days;
  days.reserve(at.size());
  for (const auto& [day, count] : at) days.push_back(day);
  std::sort(days.begin(), days.end(), std::greater<>());
  size_t place = 0;
  // Swaps each day's count for its starting place: counts 2 and 3 become starts 0 and 2, and place
  // ends at 5.
  for (const int64_t day : days) place += std::exchange(at[day], place);
  ShownBills out;
  out.resize(shown.size());
  // The increment moves the day's next free place on, so equal days fill adjacent slots.
  for (const ShownBill& x : shown) out[at[x.day]++] = x;
  for (size_t from = 0; from < out.size();) {
    size_t to = from + 1;
    while (to < out.size() && out[to].day == out[from].day) ++to;
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(to), newer);
    from = to;
  }
  shown = std::move(out);
}

}  // namespace kestrava::trades
