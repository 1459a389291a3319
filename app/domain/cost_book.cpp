// Making a cost book from its lists: book order of the bills and their lines, the line values, and
// then the walk (cost_walk.h). Carrying a book on to later lists is cost_book_carry.cpp.
#include "domain/cost_book.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/parallel_parts.h"
#include "base/sort_helpers.h"
#include "domain/cost_walk.h"
#include "domain/local_days.h"

namespace kestrava {

using cost_walk::placedLosses;
using cost_walk::walkByItems;
using cost_walk::Walker;

namespace {

constexpr uint32_t kNoSlot = UINT32_MAX;

// The segments of `to` made from `v`, on several threads.
template <typename T, typename V>
void fillSegments(SharedSegments<T>& to, const V& v) {
  to.unset(v.size());
  forSegmentParts(to.segments(), to.size(), [&](size_t begin, size_t end) {
    for (size_t s = begin; s < end; ++s)
      std::copy(v.begin() + static_cast<std::ptrdiff_t>(to.segmentBegin(s)),
                v.begin() + static_cast<std::ptrdiff_t>(to.segmentEnd(s)), to.freshUnset(s));
  });
}

// What the book's order and walk read of each line, in one pass over the lines.
struct LineFacts {
  UnsetBigVector<int32_t> item;  // the item's slot; -1 for a line of no bill
  UnsetBigVector<IdHead> head;   // the first bytes of the line's id
  UnsetBigVector<double> kg;     // what the walk takes of the line
  BigVector<uint32_t> perSlot;   // lines of each bill slot, at the slot's place + 1
};

// Each line's item slot and the first bytes of its id, on several threads: the id texts lie
// scattered over the pool, and read here in list order, many at once, they cost far less than
// one after another in the sort of each bill's lines.
LineFacts gatherLineFacts(const RowList<Trade>& lines, const UnsetBigVector<uint32_t>& lineBill, Walker& walker,
                          size_t slots) {
  const size_t n = lines.size();
  LineFacts f{UnsetBigVector<int32_t>(n), UnsetBigVector<IdHead>(n), UnsetBigVector<double>(n), {}};
  UnsetBigVector<int32_t>& lineItem = f.item;
  UnsetBigVector<IdHead>& lineHead = f.head;
  UnsetBigVector<double>& lineKg = f.kg;
  forRowParts(n, [&](size_t begin, size_t end) {
    constexpr size_t kAhead = 16;  // lines whose id texts are fetched ahead of their turn
    auto it = lines.begin() + static_cast<std::ptrdiff_t>(begin);
    auto ahead = lines.begin() + static_cast<std::ptrdiff_t>(std::min(end, begin + kAhead));
    for (size_t p = begin; p < end; ++p, ++it) {
      if (p + kAhead < end) {
        __builtin_prefetch(ahead->id.data());
        ++ahead;
      }
      if (lineBill[p] == kNoSlot) {
        lineItem[p] = -1;
        continue;
      }
      lineItem[p] = walker.slotOf(it->itemId);
      lineHead[p] = IdHead::of(it->id);
      lineKg[p] = netKg(*it);
    }
  });
  f.perSlot.assign(slots + 1, 0);
  for (size_t p = 0; p < n; ++p)
    if (lineBill[p] != kNoSlot) ++f.perSlot[lineBill[p] + 1];
  return f;
}

// A bill slot's place in book order: the date and the id's first bytes, so most comparisons
// read no row.
struct RankKey {
  int64_t date;
  uint64_t head;  // the id's first eight bytes, big-endian: ordered as the text is
  uint32_t slot;
};

// The bill slots in book order: by date then id.
UnsetBigVector<RankKey> billsInBookOrder(const BigVector<const Bill*>& slotBill, size_t slots) {
  UnsetBigVector<RankKey> keys(slots);
  forRowParts(keys.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const Bill& b = *slotBill[i];
      const std::string_view id(b.id);
      uint64_t head = 0;
      for (size_t k = 0; k < 8; ++k) head = (head << 8) | (k < id.size() ? static_cast<unsigned char>(id[k]) : 0u);
      keys[i] = {b.date.microsecondsSinceEpoch(), head, static_cast<uint32_t>(i)};
    }
  });
  // Equal keys tie on the slot, so any sort gives the stable order.
  auto keyLessThan = [&](const RankKey& a, const RankKey& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.head != b.head) return a.head < b.head;
    if (const int c = std::string_view(slotBill[a.slot]->id).compare(std::string_view(slotBill[b.slot]->id)); c != 0)
      return c < 0;
    return a.slot < b.slot;
  };
  // Bills are mostly written in date order: keys in order already need no sort.
  std::atomic<bool> unsorted{false};
  forRowParts(keys.size(), [&](size_t begin, size_t end) {
    for (size_t i = std::max<size_t>(begin, 1); i < end && !unsorted.load(std::memory_order_relaxed); ++i)
      if (keyLessThan(keys[i], keys[i - 1])) unsorted.store(true, std::memory_order_relaxed);
  });
  if (unsorted.load()) sortInParts(keys, keyLessThan);
  return keys;
}

// The lines in their bills' book order (each bill's in list order still), and each bill's run of them.
void placeLinesInRuns(const UnsetBigVector<RankKey>& keys, const LineFacts& facts, const RowList<Trade>& lines,
                      const UnsetBigVector<uint32_t>& lineBill, const BigVector<const Bill*>& slotBill,
                      UnsetBigVector<CostBook::Entry>& order, BigVector<CostBook::Run>& runs) {
  const size_t n = lines.size();
  const BigVector<uint32_t>& perSlot = facts.perSlot;
  UnsetBigVector<uint32_t> startOf(keys.size());
  uint32_t at = 0;
  for (const RankKey& k : keys) {
    startOf[k.slot] = at;
    at += perSlot[k.slot + 1];
  }
  order.resize(at);
  {
    UnsetBigVector<uint32_t>& fill = startOf;  // each slot's next entry; startOf is not read again
    auto it = lines.begin();
    for (size_t p = 0; p < n; ++p, ++it) {
      if (lineBill[p] == kNoSlot) continue;
      order[fill[lineBill[p]]++] = {&*it, static_cast<uint32_t>(p), facts.item[p]};
    }
  }
  runs.reserve(keys.size());
  for (const RankKey& k : keys) {
    const uint32_t count = perSlot[k.slot + 1];
    if (count == 0) continue;
    // The slot's fill ran to its end.
    const uint32_t end = startOf[k.slot], begin = end - count;
    runs.push_back({k.date, begin, end, slotBill[k.slot]});
  }
}

// Each bill's lines by line id (ties in list order), and then the line values as lineValues makes
// them: the amount with the bill's rounding plus the line's share of the bill's round-off, spread
// over the bill's lines in that order. Runs share no entry and no line.
void sortRunsAndSpreadRoundOffs(const BigVector<CostBook::Run>& runs, const UnsetBigVector<IdHead>& lineHead,
                                UnsetBigVector<CostBook::Entry>& order, BigVector<Paise>& amounts) {
  auto lineIdLess = [&](const CostBook::Entry& x, const CostBook::Entry& y) {
    const IdHead& a = lineHead[x.place];
    const IdHead& b = lineHead[y.place];
    if (a != b) return a < b;
    return x.line->id < y.line->id;
  };
  forRowParts(runs.size(), [&](size_t begin, size_t end) {
    std::vector<Paise> group, shares;
    for (size_t r = begin; r < end; ++r) {
      const CostBook::Run& run = runs[r];
      if (run.end - run.begin > 1) stableSortFew(order.begin() + run.begin, order.begin() + run.end, lineIdLess);
      const Paise roundOff = run.bill->roundOff;
      if (roundOff == 0) continue;
      group.clear();
      for (uint32_t k = run.begin; k < run.end; ++k) group.push_back(amounts[order[k].place]);
      shares.resize(group.size());
      splitRoundOff(roundOff, group, shares);
      for (uint32_t k = run.begin; k < run.end; ++k) {
        Paise& a = amounts[order[k].place];
        a = addPaise(a, shares[k - run.begin]);
      }
    }
  });
}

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

CostBook buildCostBook(const RowList<Item>& items, const RowList<Bill>& bills, const RowList<Trade>& lines,
                       const RowList<StockLoss>& losses, uint32_t checkpointRuns) {
  return buildCostBook(BillSums(bills, lines), items, bills, lines, losses, checkpointRuns);
}

CostBook buildCostBook(const BillSums& sums, const RowList<Item>& items, const RowList<Bill>& bills,
                       const RowList<Trade>& lines, const RowList<StockLoss>& losses, uint32_t checkpointRuns) {
  CostBook book;
  book.checkpointRuns = std::max<uint32_t>(1, checkpointRuns);
  book.items = items;
  book.bills = bills;
  book.lines = lines;
  book.losses = losses;
  Walker walker(items, book);

  // Bill slots are the sums': the first bill of each id, as every by-id map of the bills takes it.
  const size_t nb = bills.size();
  const size_t slots = sums.billIds;
  const bool unique = slots == nb;
  const BigVector<const Bill*>& slotBill = sums.firstBills;
  const UnsetBigVector<uint32_t>& lineBill = sums.lineSlots;

  const LineFacts facts = gatherLineFacts(lines, lineBill, walker, slots);
  // Book order: bills by date then id, each bill's lines by line id (ties in list order).
  const UnsetBigVector<RankKey> keys = billsInBookOrder(slotBill, slots);
  UnsetBigVector<CostBook::Entry> order;
  BigVector<CostBook::Run> runs;
  placeLinesInRuns(keys, facts, lines, lineBill, slotBill, order, runs);
  BigVector<Paise> amounts(sums.lineAmounts.begin(), sums.lineAmounts.end());
  sortRunsAndSpreadRoundOffs(runs, facts.head, order, amounts);
  fillSegments(book.order, order);
  fillSegments(book.runs, runs);
  book.lineValues.setAll(lines, amounts);
  book.saleMargins.start(lines);
  book.lossCosts.start(losses);
  walkByItems(book, walker, placedLosses(losses), order, runs, amounts, facts.kg);
  book.carriable = unique;
  return book;
}

}  // namespace kestrava
