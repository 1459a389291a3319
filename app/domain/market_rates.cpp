/*
 * Searches lists of rates, bills, trade lines and expenses for what a purchase entry needs: the
 * rate of a day, the items still without one, and suggestions from past purchases. The rate
 * look-ups keep the best row seen so far in one pass, while the recent lists sort pointers newest
 * first and stop at a limit. suggestedRate expects the index that latestRates builds, and
 * mostPurchasedFirst the counts from countPurchaseLines.
 */
#include "domain/market_rates.h"

#include <algorithm>

#include "domain/local_days.h"
#include "domain/number_text.h"

namespace kestrava {

namespace {

// Lower case for ASCII and the Latin-1 letters; other scripts used here have no case.
std::string foldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c + 32));
    } else if (c == 0xC3 && i + 1 < s.size()) {
      // The second byte tells the letter: C3 89 (É) becomes C3 A9 (é). Leaving out 97 keeps the
      // multiplication sign from turning into the division sign at B7.
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      // U+00C0..U+00DE except U+00D7 map to U+00E0..U+00FE.
      if (d >= 0x80 && d <= 0x9E && d != 0x97) d = static_cast<unsigned char>(d + 0x20);
      out.push_back(static_cast<char>(c));
      out.push_back(static_cast<char>(d));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Strict ordering for the sorts: newer first, and at the same moment the greater id first. Ids
// compare as text, so "b9" comes before "b10".
bool laterFirst(const DateTime& da, const std::string& ia, const DateTime& db, const std::string& ib) {
  if (!da.isAtSameMomentAs(db)) return da.isAfter(db);
  return ib < ia;
}

}  // namespace

const MarketRate* rateOn(const std::string& itemId, const RowList<MarketRate>& rates, const DateTime& day) {
  const DayWindow window(day);
  const MarketRate* best = nullptr;
  for (const MarketRate& r : rates)
    if (r.itemId == itemId && window.contains(r.date) && (!best || r.date.isAfter(best->date))) best = &r;
  return best;
}

const MarketRate* rateBefore(const std::string& itemId, const RowList<MarketRate>& rates, const DateTime& day) {
  // The cut is midnight and not the moment itself, so a rate from earlier on the same day does not
  // count.
  const DateTime start = dayStart(day);
  const MarketRate* best = nullptr;
  for (const MarketRate& r : rates)
    if (r.itemId == itemId && r.date.isBefore(start) && (!best || r.date.isAfter(best->date))) best = &r;
  return best;
}

IdIndex<MarketRate> latestRates(const RowList<MarketRate>& rates) {
  IdIndex<MarketRate> latest;
  for (const MarketRate& r : rates) {
    // The strict isAfter below means that of two rows with equal dates the first in the list
    // stays.
    MarketRate* cur = latest.find(r.itemId);
    if (!cur)
      latest[r.itemId] = r;
    else if (r.date.isAfter(cur->date))
      *cur = r;
  }
  return latest;
}

std::vector<Item> ratesMissing(const RowList<Item>& items, const RowList<MarketRate>& rates, const DateTime& day) {
  const DayWindow window(day);
  // One pass marks the rated items, so the item loop needs a look-up per item and not a scan of
  // the rates.
  IdIndex<bool> rated;
  for (const MarketRate& r : rates)
    if (window.contains(r.date)) rated[r.itemId] = true;
  std::vector<Item> out;
  for (const Item& i : items)
    if (i.code && !rated.contains(i.id)) out.push_back(i);
  return out;
}

std::optional<int64_t> suggestedRate(const std::string& itemId, const IdIndex<MarketRate>& latest,
                                     const RowList<Bill>& bills, const RowList<Trade>& lines) {
  if (const MarketRate* r = latest.find(itemId)) return r->rate;
  // The newest purchase line of the item in book order.
  std::vector<Trade> mine;
  for (const Trade& t : lines)
    if (t.itemId == itemId) mine.push_back(t);
  const RowList<Trade> mineRows(std::move(mine));
  const std::vector<BillLine> own = billLines(bills, mineRows);
  // Walked from the back, so the first purchase met is the newest; sale lines are passed over.
  for (auto it = own.rbegin(); it != own.rend(); ++it)
    if (it->bill->kind == TradeKind::purchase) return it->line->rate;
  return std::nullopt;
}

std::vector<std::pair<std::string, int64_t>> farmerRateHints(const std::string& partyId, const RowList<Bill>& bills,
                                                             const RowList<Trade>& lines,
                                                             const RowList<MarketRate>& rates,
                                                             const std::optional<std::string>& exceptBillId) {
  const Bill* last = nullptr;
  for (const Bill& b : bills) {
    if (b.kind != TradeKind::purchase || b.partyId != partyId) continue;
    if (exceptBillId && b.id == *exceptBillId) continue;
    if (!last || laterFirst(b.date, b.id, last->date, last->id)) last = &b;
  }
  if (!last) return {};
  std::vector<const Trade*> own;
  for (const Trade& t : lines)
    if (t.billId == last->id) own.push_back(&t);
  // Line ids set the order in which hints are made and overwritten, so the last line of an item
  // decides.
  std::stable_sort(own.begin(), own.end(), [](const Trade* a, const Trade* b) { return a->id < b->id; });

  // Item order is the order in which a hint was first set; a removed hint keeps no place.
  std::vector<std::pair<std::string, int64_t>> hints;
  // An item with a market rate of 48 and lines at 50, 48 and 51 gets a hint of 50, loses it, then
  // gets 51 at the end of the list.
  for (const Trade* t : own) {
    // The comparison uses the market rate of the bill's own day; without one there is nothing to
    // differ from, hence no hint.
    const MarketRate* market = rateOn(t->itemId, rates, last->date);
    auto it = std::find_if(hints.begin(), hints.end(), [&](const auto& h) { return h.first == t->itemId; });
    if (!market || market->rate == t->rate) {
      if (it != hints.end()) hints.erase(it);
    } else if (it != hints.end()) {
      it->second = t->rate;
    } else {
      hints.emplace_back(t->itemId, t->rate);
    }
  }
  return hints;
}

std::vector<std::string> recentFarmers(const RowList<Bill>& bills) {
  std::vector<const Bill*> purchases;
  for (const Bill& b : bills)
    if (b.kind == TradeKind::purchase && b.partyId) purchases.push_back(&b);
  std::stable_sort(purchases.begin(), purchases.end(),
                   [](const Bill* a, const Bill* b) { return laterFirst(a->date, a->id, b->date, b->id); });
  std::vector<std::string> out;
  for (const Bill* b : purchases) {
    if (std::find(out.begin(), out.end(), *b->partyId) == out.end()) out.push_back(*b->partyId);
    if (out.size() == 5) break;
  }
  return out;
}

std::vector<std::string> recentExpenseNotes(const RowList<Expense>& expenses) {
  std::vector<const Expense*> sorted;
  sorted.reserve(expenses.size());
  for (const Expense& e : expenses) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Expense* a, const Expense* b) { return laterFirst(a->date, a->id, b->date, b->id); });
  std::vector<std::string> out;
  std::vector<std::string> seen;
  for (const Expense* e : sorted) {
    std::string note(trimBlanks(e->note));
    if (note.empty()) continue;
    // Folding is for comparison alone: with "Diesel" newest and "diesel" older, "Diesel" is
    // returned.
    std::string folded = foldCase(note);
    if (std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
    seen.push_back(std::move(folded));
    out.push_back(std::move(note));
    if (out.size() == 8) break;
  }
  return out;
}

IdIndex<int64_t> countPurchaseLines(const RowList<Bill>& bills, const RowList<Trade>& lines) {
  // With a repeated bill id the first bill in the list decides the kind.
  IdIndex<bool> purchaseBills;
  for (const Bill& b : bills)
    if (!purchaseBills.contains(b.id)) purchaseBills[b.id] = b.kind == TradeKind::purchase;
  IdIndex<int64_t> counts;
  for (const Trade& t : lines) {
    // Null means the line names a bill that is not in the list; such a line is not counted.
    const bool* isPurchase = purchaseBills.find(t.billId);
    if (isPurchase && *isPurchase) ++counts[t.itemId];
  }
  return counts;
}

std::vector<Item> mostPurchasedFirst(const RowList<Item>& items, const IdIndex<int64_t>& counts) {
  std::vector<Item> out = items.toVector();
  // Items absent from counts read as 0 and so end up after the purchased ones.
  std::stable_sort(out.begin(), out.end(),
                   [&](const Item& a, const Item& b) { return counts.valueOr(a.id, 0) > counts.valueOr(b.id, 0); });
  return out;
}

}  // namespace kestrava
