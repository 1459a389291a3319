#include "domain/cost_book.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <numeric>

#include "base/parallel_parts.h"
#include "domain/local_days.h"

namespace kestrava {

namespace {

constexpr double kEpsilonKg = 1e-9;
constexpr uint32_t kNoSlot = UINT32_MAX;

struct Owed {
  uint32_t place;  // of the sale line or the loss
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
    work_.resize(book_.positions.size());
    slotOf_.reserve(book_.positions.size());
    size_t i = 0;
    for (auto& [id, pos] : book_.positions) {
      ItemWork& w = work_[i];
      w.position = &pos;
      w.lastCost = static_cast<double>(pos.item.openingRate);
      slotOf_.tryEmplace(std::string_view(id), static_cast<uint32_t>(i));
      ++i;
    }
  }

  size_t slots() const { return work_.size(); }

  // The walk's state of item `i`, for a checkpoint.
  void checkpointItem(size_t i, CostBook::ItemCheck& c) const {
    const ItemWork& w = work_[i];
    c.kg = w.position->kg;
    c.value = w.position->value;
    c.lastCost = w.lastCost;
    c.owed.reserve(w.owed.size());
    for (const Owed& o : w.owed) {
      const Paise sofar = o.sale ? book_.saleMargins.at(o.place) : book_.lossCosts.at(o.place);
      c.owed.push_back({o.place, o.kg, o.unitCost, o.sale, sofar});
    }
  }

  // Takes the walk's state from a checkpoint whose places are already those of this book.
  void restore(const CostBook::Checkpoint& cp) {
    for (size_t i = 0; i < work_.size(); ++i) {
      ItemWork& w = work_[i];
      const CostBook::ItemCheck& c = cp.items[i];
      w.position->kg = c.kg;
      w.position->value = c.value;
      w.lastCost = c.lastCost;
      w.owed.clear();
      for (const CostBook::Owed& o : c.owed) {
        w.owed.push_back({o.place, o.kg, o.unitCost, o.sale});
        if (o.sale) {
          book_.saleMargins.put(o.place, o.sofar);
        } else {
          book_.lossCosts.put(o.place, o.sofar);
        }
      }
    }
  }

  int32_t slotOf(const Id& itemId) const {
    const uint32_t slot = slotOf_.find(itemId);
    return slot == IdSlots::kNone ? -1 : static_cast<int32_t>(slot);
  }
  ItemWork& work(int32_t slot) { return work_[static_cast<size_t>(slot)]; }

  // Takes weight out for a sale line or a loss; answers its cost.
  Paise takeOut(ItemWork& w, double kg, uint32_t place, bool sale) {
    StockPosition& p = *w.position;
    const double have = p.kg > 0 ? p.kg : 0;
    const double unit = have > 0 ? static_cast<double>(p.value) / have : w.lastCost;
    const double shortKg = kg - have;
    if (shortKg >= kEpsilonKg) {
      Paise inStock = sale ? roundToPaise(have * unit) : p.value;
      Paise missing = roundToPaise(unit * shortKg);
      w.owed.push_back({place, shortKg, unit, sale});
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
        book_.saleMargins.add(entry.place, subPaise(assumed, actual));
      } else {
        book_.lossCosts.add(entry.place, subPaise(actual, assumed));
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
  std::vector<ItemWork> work_;
  IdSlots slotOf_;
};

// The first sixteen bytes of an id, zero-padded, as two big-endian words: ordered as the texts are
// wherever they differ, so only equal heads need the texts compared.
struct IdHead {
  uint64_t high;
  uint64_t low;
  static IdHead of(std::string_view id) {
    IdHead h{0, 0};
    for (size_t k = 0; k < 16; ++k) {
      const uint64_t c = k < id.size() ? static_cast<unsigned char>(id[k]) : 0u;
      (k < 8 ? h.high : h.low) |= c << (8 * (7 - (k & 7)));
    }
    return h;
  }
  friend bool operator==(const IdHead&, const IdHead&) = default;
  friend bool operator<(const IdHead& a, const IdHead& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }
};

// std::stable_sort, without its buffer for the few rows of one bill.
template <typename It, typename Less>
void stableSortFew(It first, It last, Less less) {
  if (last - first > 24) return std::stable_sort(first, last, less);
  for (It i = first; i != last; ++i)
    for (It j = i; j != first && less(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
}

// Sorts by `less` (a strict order in which no two elements tie) in parts on several threads, then
// merges the parts pairwise.
template <typename V, typename Less>
void sortInParts(V& v, Less less) {
  const size_t parts = partsFor(v.size());
  std::vector<size_t> bounds(parts + 1);
  for (size_t i = 0; i <= parts; ++i) bounds[i] = v.size() * i / parts;
  runParts(parts, [&](size_t i) { std::sort(v.begin() + bounds[i], v.begin() + bounds[i + 1], less); });
  V other(v.size());
  V* from = &v;
  V* to = &other;
  while (bounds.size() > 2) {
    const size_t pairs = (bounds.size() - 1) / 2;
    std::vector<size_t> next;
    for (size_t i = 0; i + 2 < bounds.size(); i += 2) next.push_back(bounds[i]);
    if ((bounds.size() - 1) % 2 == 1) next.push_back(bounds[bounds.size() - 2]);
    next.push_back(bounds.back());
    runParts(pairs + ((bounds.size() - 1) % 2), [&](size_t k) {
      const size_t a = bounds[2 * k], m = bounds[std::min(2 * k + 1, bounds.size() - 1)],
                   e = bounds[std::min(2 * k + 2, bounds.size() - 1)];
      std::merge(from->begin() + a, from->begin() + m, from->begin() + m, from->begin() + e, to->begin() + a, less);
    });
    std::swap(from, to);
    bounds = std::move(next);
  }
  if (from != &v) v = std::move(*from);
}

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

struct PlacedLoss {
  const StockLoss* loss;
  uint32_t place;
};

// The live losses by date then id (ties in list order), each with its place in the list.
std::vector<PlacedLoss> placedLosses(const RowList<StockLoss>& losses) {
  std::vector<PlacedLoss> sorted;
  uint32_t place = 0;
  for (const StockLoss& l : losses) {
    if (!l.deletedAt) sorted.push_back({&l, place});
    ++place;
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const PlacedLoss& a, const PlacedLoss& b) {
    if (a.loss->date.microsecondsSinceEpoch() != b.loss->date.microsecondsSinceEpoch())
      return a.loss->date.isBefore(b.loss->date);
    return a.loss->id < b.loss->id;
  });
  return sorted;
}

// Walks the runs from `startRun` on (the builder holding the state before it, `nextLoss` losses
// applied), each loss applied before the first line of a later day, keeping checkpoints.
void walk(CostBook& book, Builder& builder, const std::vector<PlacedLoss>& sorted, uint32_t startRun, size_t nextLoss) {
  BigVector<int64_t> lossDayEnds;
  lossDayEnds.reserve(sorted.size());
  for (const PlacedLoss& l : sorted) lossDayEnds.push_back(dayEnd(l.loss->date).microsecondsSinceEpoch());
  // The losses of days that ended by `date` (microseconds; none for all that are left).
  auto lossesBefore = [&](std::optional<int64_t> date) {
    while (nextLoss < sorted.size() && (!date || *date >= lossDayEnds[nextLoss])) {
      const PlacedLoss& l = sorted[nextLoss++];
      const int32_t slot = builder.slotOf(l.loss->itemId);
      if (slot >= 0) book.lossCosts.put(l.place, builder.takeOut(builder.work(slot), l.loss->kg, l.place, false));
    }
  };
  const uint32_t runCount = static_cast<uint32_t>(book.runs.size());
  if (startRun >= runCount) {
    lossesBefore(std::nullopt);
    return;
  }
  // What the walk reads of the rows, read first on several threads: the walk itself then reads
  // no row but the bills' dates.
  const uint32_t first = book.runs[startRun].begin;
  UnsetBigVector<double> kgs(book.order.size() - first);
  forRowParts(kgs.size(), [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) kgs[k] = netKg(*book.order[first + k].line);
  });
  UnsetBigVector<uint8_t> sale(runCount - startRun);
  forRowParts(sale.size(), [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) sale[r] = book.runs[startRun + r].bill->kind == TradeKind::sale;
  });
  for (uint32_t r = startRun; r < runCount; ++r) {
    if (r % book.checkpointRuns == 0) {
      book.checkpoints.emplace_back();
      CostBook::Checkpoint& cp = book.checkpoints.back();
      cp.run = r;
      cp.nextLoss = static_cast<uint32_t>(nextLoss);
      cp.items.resize(builder.slots());
      for (size_t i = 0; i < builder.slots(); ++i) builder.checkpointItem(i, cp.items[i]);
    }
    const CostBook::Run& run = book.runs[r];
    lossesBefore(run.date);
    const bool isSale = sale[r - startRun] != 0;
    for (uint32_t k = run.begin; k < run.end; ++k) {
      const CostBook::Entry& e = book.order[k];
      if (e.item < 0) continue;
      ItemWork& w = builder.work(e.item);
      const double kg = kgs[k - first];
      const Paise value = book.lineValues.at(e.place);
      if (isSale) {
        Paise cost = builder.takeOut(w, kg, e.place, true);
        book.saleMargins.put(e.place, subPaise(value, cost));
      } else {
        builder.purchase(w, kg, value);
      }
    }
  }
  lossesBefore(std::nullopt);
}

// The whole walk of a fresh book on several threads, each taking whole items: an item's stock,
// lines and losses touch nothing of another item's, and every segment of a fresh book is its own,
// so the threads write distinct places only. Makes what walk(book, builder, sorted, 0, 0) makes.
// `order`, `runs` and `values` are what book.order, book.runs and book.lineValues were filled from;
// `kgs` the net weight of each line by its place.
void walkByItems(CostBook& book, Builder& builder, const std::vector<PlacedLoss>& sorted,
                 const UnsetBigVector<CostBook::Entry>& order, const BigVector<CostBook::Run>& runs,
                 const BigVector<Paise>& values, const UnsetBigVector<double>& kgs) {
  const size_t items = builder.slots();
  const uint32_t runCount = static_cast<uint32_t>(runs.size());
  const size_t parts = std::min(items, partsFor(order.size()));
  if (parts <= 1 || runCount == 0) return walk(book, builder, sorted, 0, 0);
  // Each item's lines first gathered in book order into a run of steps of its own, on several
  // threads by stretches of runs: an item's walk then reads only its own steps, one after another.
  struct Step {
    double kg;
    Paise value;
    uint32_t place;
    uint32_t run;  // the top bit marks a sale
  };
  constexpr uint32_t kSaleBit = uint32_t{1} << 31;
  if (runCount >= kSaleBit) return walk(book, builder, sorted, 0, 0);
  const size_t stretches = partsFor(order.size());
  std::vector<size_t> counts(stretches * items, 0);  // [stretch * items + item]
  runParts(stretches, [&](size_t t) {
    const PartRange range = partRange(runCount, stretches, t);
    size_t* mine = counts.data() + t * items;
    const uint32_t begin = range.begin < runCount ? runs[range.begin].begin : 0;
    const uint32_t end = range.end > range.begin ? runs[range.end - 1].end : begin;
    for (uint32_t k = begin; k < end; ++k)
      if (const int32_t item = order[k].item; item >= 0) ++mine[static_cast<size_t>(item)];
  });
  // Item by item, each stretch's steps after those of the stretches before it.
  const std::vector<size_t> itemStart = placesByKey(counts.data(), stretches, items);
  UnsetBigVector<Step> steps(itemStart[items]);
  runParts(stretches, [&](size_t t) {
    const PartRange range = partRange(runCount, stretches, t);
    size_t* next = counts.data() + t * items;
    for (size_t r = range.begin; r < range.end; ++r) {
      const CostBook::Run& run = runs[r];
      const uint32_t mark = static_cast<uint32_t>(r) | (run.bill->kind == TradeKind::sale ? kSaleBit : 0u);
      for (uint32_t k = run.begin; k < run.end; ++k) {
        const CostBook::Entry& e = order[k];
        if (e.item < 0) continue;
        steps[next[static_cast<size_t>(e.item)]++] = {kgs[e.place], values[e.place], e.place, mark};
      }
    }
  });
  std::vector<int64_t> lossDayEnds;
  std::vector<int32_t> lossItem;
  lossDayEnds.reserve(sorted.size());
  lossItem.reserve(sorted.size());
  for (const PlacedLoss& l : sorted) {
    lossDayEnds.push_back(dayEnd(l.loss->date).microsecondsSinceEpoch());
    lossItem.push_back(builder.slotOf(l.loss->itemId));
  }
  // The checkpoints laid out first: a checkpoint before run r holds the losses of the days that
  // ended by the date of run r - 1 (runs and losses are both by date).
  {
    size_t applied = 0;
    for (uint32_t r = 0; r < runCount; r += book.checkpointRuns) {
      if (r > 0)
        while (applied < sorted.size() && runs[r - 1].date >= lossDayEnds[applied]) ++applied;
      CostBook::Checkpoint& cp = book.checkpoints.emplace_back();
      cp.run = r;
      cp.nextLoss = static_cast<uint32_t>(applied);
      cp.items.resize(items);
    }
  }
  const uint32_t every = book.checkpointRuns;
  const size_t checkpoints = book.checkpoints.size();
  // The busiest items first, so that the last one taken is a short one.
  std::vector<size_t> byLoad(items);
  std::iota(byLoad.begin(), byLoad.end(), size_t{0});
  std::stable_sort(byLoad.begin(), byLoad.end(), [&](size_t a, size_t b) {
    return itemStart[a + 1] - itemStart[a] > itemStart[b + 1] - itemStart[b];
  });
  runParts(items, [&](size_t part) {
    const size_t item = byLoad[part];
    const int32_t slot = static_cast<int32_t>(item);
    ItemWork& w = builder.work(slot);
    size_t nextLoss = 0;
    // The item's losses of the days that ended by `date` (microseconds; all that are left without one).
    auto lossesBefore = [&](std::optional<int64_t> date) {
      for (; nextLoss < sorted.size() && (!date || *date >= lossDayEnds[nextLoss]); ++nextLoss) {
        if (lossItem[nextLoss] != slot) continue;
        const PlacedLoss& l = sorted[nextLoss];
        book.lossCosts.putUncounted(l.place, builder.takeOut(w, l.loss->kg, l.place, false));
      }
    };
    size_t nextCheck = 0;  // the first checkpoint not taken yet
    // Takes the checkpoints of the runs up to `run`: the state before each.
    auto checkpointsTo = [&](uint32_t run) {
      for (; nextCheck < checkpoints && static_cast<uint64_t>(nextCheck) * every <= run; ++nextCheck) {
        if (nextCheck > 0) lossesBefore(runs[nextCheck * every - 1].date);
        builder.checkpointItem(item, book.checkpoints[nextCheck].items[item]);
      }
    };
    for (size_t k = itemStart[item]; k < itemStart[item + 1]; ++k) {
      const Step& st = steps[k];
      const uint32_t r = st.run & ~kSaleBit;
      checkpointsTo(r);
      lossesBefore(runs[r].date);
      if (st.run & kSaleBit) {
        book.saleMargins.putUncounted(st.place, subPaise(st.value, builder.takeOut(w, st.kg, st.place, true)));
      } else {
        builder.purchase(w, st.kg, st.value);
      }
    }
    checkpointsTo(runCount - 1);
    lossesBefore(std::nullopt);
  });
  book.saleMargins.recount();
  book.lossCosts.recount();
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

CostBook buildCostBook(const RowList<Item>& items, const RowList<Bill>& bills,
                       const RowList<Trade>& lines, const RowList<StockLoss>& losses, uint32_t checkpointRuns) {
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
  Builder builder(items, book);

  // Bill slots are the sums': the first bill of each id, as every by-id map of the bills takes it.
  const size_t nb = bills.size();
  const size_t slots = sums.billIds;
  const bool unique = slots == nb;
  const BigVector<const Bill*>& slotBill = sums.firstBills;
  const UnsetBigVector<uint32_t>& lineBill = sums.lineSlots;

  // Each line's item slot and the first bytes of its id, on several threads: the id texts lie
  // scattered over the pool, and read here in list order, many at once, they cost far less than
  // one after another in the sort of each bill's lines below.
  const size_t n = lines.size();
  UnsetBigVector<int32_t> lineItem(n);
  UnsetBigVector<IdHead> lineHead(n);
  UnsetBigVector<double> lineKg(n);  // what the walk takes of each line, read here with the rest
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
      lineItem[p] = builder.slotOf(it->itemId);
      lineHead[p] = IdHead::of(it->id);
      lineKg[p] = netKg(*it);
    }
  });
  BigVector<uint32_t> perSlot(slots + 1, 0);
  for (size_t p = 0; p < n; ++p)
    if (lineBill[p] != kNoSlot) ++perSlot[lineBill[p] + 1];
  // Book order: bills by date then id, each bill's lines by line id (ties in list order). The keys
  // hold the date and the id's first bytes, so most comparisons read no row.
  struct RankKey {
    int64_t date;
    uint64_t head;  // the id's first eight bytes, big-endian: ordered as the text is
    uint32_t slot;
  };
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
  UnsetBigVector<uint32_t> startOf(slots);
  uint32_t at = 0;
  for (const RankKey& k : keys) {
    startOf[k.slot] = at;
    at += perSlot[k.slot + 1];
  }
  UnsetBigVector<CostBook::Entry> order(at);
  {
    UnsetBigVector<uint32_t>& fill = startOf;  // each slot's next entry; startOf is not read again
    auto it = lines.begin();
    for (size_t p = 0; p < n; ++p, ++it) {
      if (lineBill[p] == kNoSlot) continue;
      order[fill[lineBill[p]]++] = {&*it, static_cast<uint32_t>(p), lineItem[p]};
    }
  }
  BigVector<CostBook::Run> runs;
  runs.reserve(slots);
  for (const RankKey& k : keys) {
    const uint32_t count = perSlot[k.slot + 1];
    if (count == 0) continue;
    // The slot's fill ran to its end.
    const uint32_t end = startOf[k.slot], begin = end - count;
    runs.push_back({k.date, begin, end, slotBill[k.slot]});
  }
  // Each bill's lines by line id (ties in list order), and then the line values as lineValues makes
  // them: the amount with the bill's rounding plus the line's share of the bill's round-off, spread
  // over the bill's lines in that order. Runs share no entry and no line.
  BigVector<Paise> amounts(sums.lineAmounts.begin(), sums.lineAmounts.end());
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
  fillSegments(book.order, order);
  fillSegments(book.runs, runs);
  book.lineValues.setAll(lines, amounts);
  book.saleMargins.start(lines);
  book.lossCosts.start(losses);
  walkByItems(book, builder, placedLosses(losses), order, runs, amounts, lineKg);
  book.carriable = unique;
  return book;
}

namespace {

constexpr size_t kMostCarried = 20000;  // changed rows beyond which a fresh build is cheaper

// Book order of a bill: date, then id.
bool keyLess(int64_t da, std::string_view ia, int64_t db, std::string_view ib) {
  return da != db ? da < db : ia < ib;
}

}  // namespace

CostBook carryCostBook(const CostBook& before, const RowList<Item>& items, const RowList<Bill>& bills,
                       const RowList<Trade>& lines, const RowList<StockLoss>& losses,
                       const BillChunkIndexes<Bill>* billHint, const BillChunkIndexes<Trade>* lineHint) {
  auto fresh = [&] { return buildCostBook(items, bills, lines, losses, before.checkpointRuns); };
  if (!before.carriable || before.checkpoints.empty()) return fresh();
  if (before.items.chunks() != items.chunks() && !(before.items == items)) return fresh();
  constexpr uint32_t kNone = UINT32_MAX;

  // ---- what changed: bills, lines and losses that are not the same rows as before ----
  const ChunkDiff<Bill> billDiff(before.bills, bills);
  const ChunkDiff<Trade> lineDiff(before.lines, lines);
  if (billDiff.gone.size() + billDiff.come.size() + lineDiff.gone.size() + lineDiff.come.size() > 4 * kMostCarried)
    return fresh();
  std::unordered_set<std::string_view> touched;  // ids of bills whose rows or lines changed
  std::unordered_map<const Bill*, const Bill*> movedBill;
  {
    std::unordered_map<std::string_view, const Bill*> gone;
    for (const auto& [b, place] : billDiff.gone)
      if (!gone.emplace(std::string_view(b->id), b).second) return fresh();
    for (const auto& [b, place] : billDiff.come) {
      auto it = gone.find(std::string_view(b->id));
      if (it != gone.end() && *it->second == *b) {
        movedBill.emplace(it->second, b);
        gone.erase(it);
      } else {
        touched.insert(std::string_view(b->id));
      }
    }
    for (const auto& [id, b] : gone) touched.insert(id);
  }
  const size_t oldLines = before.lines.size();
  BigVector<uint32_t> newPlace(oldLines, kNone);
  BigVector<const Trade*> newPtr(oldLines, nullptr);  // for lines whose chunk was remade
  {
    uint32_t base = 0;
    for (const auto& c : before.lines.chunks()) {
      if (auto it = lineDiff.sharedBase.find(c.get()); it != lineDiff.sharedBase.end())
        for (uint32_t i = 0; i < c->size(); ++i) newPlace[base + i] = it->second + i;
      base += static_cast<uint32_t>(c->size());
    }
    std::unordered_map<std::string_view, std::pair<const Trade*, uint32_t>> gone;
    for (const auto& [t, place] : lineDiff.gone)
      if (!gone.emplace(std::string_view(t->id), std::make_pair(t, place)).second) return fresh();
    for (const auto& [t, place] : lineDiff.come) {
      auto it = gone.find(std::string_view(t->id));
      if (it != gone.end() && *it->second.first == *t) {
        newPlace[it->second.second] = place;
        newPtr[it->second.second] = t;
        gone.erase(it);
      } else {
        touched.insert(std::string_view(t->billId));
      }
    }
    for (const auto& [id, tp] : gone) touched.insert(std::string_view(tp.first->billId));
  }
  if (touched.size() > kMostCarried / 8) return fresh();

  // Losses: a new list each read, matched by id.
  std::vector<uint32_t> lossPlace(before.losses.size(), kNone);
  int64_t lossFrom = std::numeric_limits<int64_t>::max();  // the first run date a changed loss reaches
  if (before.losses.chunks() == losses.chunks()) {
    for (uint32_t i = 0; i < lossPlace.size(); ++i) lossPlace[i] = i;
  } else {
    std::unordered_map<std::string_view, std::pair<const StockLoss*, uint32_t>> gone;
    uint32_t place = 0;
    for (const StockLoss& l : before.losses)
      if (!gone.emplace(std::string_view(l.id), std::make_pair(&l, place++)).second) return fresh();
    place = 0;
    std::unordered_set<std::string_view> seen;
    for (const StockLoss& l : losses) {
      if (!seen.insert(std::string_view(l.id)).second) return fresh();
      auto it = gone.find(std::string_view(l.id));
      if (it != gone.end() && *it->second.first == l) {
        lossPlace[it->second.second] = place;
        gone.erase(it);
      } else {
        lossFrom = std::min(lossFrom, dayEnd(l.date).microsecondsSinceEpoch());
      }
      ++place;
    }
    for (const auto& [id, lp] : gone) lossFrom = std::min(lossFrom, dayEnd(lp.first->date).microsecondsSinceEpoch());
  }

  // ---- where the first change falls in book order ----
  if (!before.billIndex) before.billIndex = billChunkIndexes<Bill>(before.bills, billHint);
  if (!before.lineIndex) before.lineIndex = billChunkIndexes<Trade>(before.lines, lineHint);
  auto billIndex = billHint ? billChunkIndexes(bills, billHint) : billChunkIndexes(bills, before.billIndex.get());
  auto lineIndex = lineHint ? billChunkIndexes(lines, lineHint) : billChunkIndexes(lines, before.lineIndex.get());
  const auto& runs = before.runs;
  auto runAtOrAfter = [&](int64_t date, std::string_view id) {
    size_t lo = 0, hi = runs.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (keyLess(runs[mid].date, runs[mid].bill->id, date, id)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return static_cast<uint32_t>(lo);
  };
  uint32_t firstRun = lossFrom == std::numeric_limits<int64_t>::max() ? static_cast<uint32_t>(runs.size())
                                                                      : runAtOrAfter(lossFrom, std::string_view());
  std::vector<bool> dropRun(runs.size(), false);  // old runs of touched bills
  struct NewRun {
    int64_t date;
    const Bill* bill;
    std::vector<CostBook::Entry> entries;
  };
  std::vector<NewRun> newRuns;
  struct Valued {
    uint32_t place;
    Paise value;
  };
  std::vector<Valued> values;  // line values of the touched bills' lines
  CostBook book;
  Builder builder(items, book);
  for (const std::string_view idView : touched) {
    const std::string id(idView);
    const Bill* was = nullptr;
    const Bill* now = nullptr;
    if (!onlyRow(*before.billIndex, id, was) || !onlyRow(*billIndex, id, now)) return fresh();
    if (was) {
      const int64_t d = was->date.microsecondsSinceEpoch();
      const uint32_t r = runAtOrAfter(d, was->id);
      firstRun = std::min(firstRun, r);
      if (r < runs.size() && runs[r].bill == was) dropRun[r] = true;
    }
    if (now) firstRun = std::min(firstRun, runAtOrAfter(now->date.microsecondsSinceEpoch(), now->id));
    // The bill's lines in the new lists, in list order, valued as placeLineValues does.
    std::vector<std::pair<const Trade*, uint32_t>> mine;
    uint32_t base = 0;
    const uint64_t key = billKey(id);
    for (const auto& c : *lineIndex) {
      c->forEach(id, key, [&](uint32_t at, const Trade& t) { mine.emplace_back(&t, base + at); });
      base += static_cast<uint32_t>(c->chunk->size());
    }
    if (mine.empty()) continue;
    std::vector<Paise> amounts;
    amounts.reserve(mine.size());
    for (const auto& [t, place] : mine) amounts.push_back(lineAmount(*t, now ? now->lineRounding : LineRounding::none));
    std::vector<size_t> byId(mine.size());
    for (size_t i = 0; i < byId.size(); ++i) byId[i] = i;
    std::stable_sort(byId.begin(), byId.end(), [&](size_t a, size_t b) { return mine[a].first->id < mine[b].first->id; });
    if (now && now->roundOff != 0) {
      std::vector<Paise> group;
      for (size_t i : byId) group.push_back(amounts[i]);
      const std::vector<Paise> shares = splitRoundOff(now->roundOff, group);
      for (size_t k = 0; k < byId.size(); ++k) amounts[byId[k]] = addPaise(amounts[byId[k]], shares[k]);
    }
    for (size_t i = 0; i < mine.size(); ++i) values.push_back({mine[i].second, amounts[i]});
    if (!now) continue;
    NewRun run{now->date.microsecondsSinceEpoch(), now, {}};
    for (size_t i : byId) run.entries.push_back({mine[i].first, mine[i].second, builder.slotOf(mine[i].first->itemId)});
    newRuns.push_back(std::move(run));
  }
  std::sort(newRuns.begin(), newRuns.end(),
            [](const NewRun& a, const NewRun& b) { return keyLess(a.date, a.bill->id, b.date, b.bill->id); });

  size_t cp = 0;
  while (cp + 1 < before.checkpoints.size() && before.checkpoints[cp + 1].run <= firstRun) ++cp;
  const CostBook::Checkpoint& from = before.checkpoints[cp];
  const uint32_t startRun = from.run;

  // ---- the new book: the old one up to the checkpoint, the rest walked again ----
  book.items = items;
  book.bills = bills;
  book.lines = lines;
  book.losses = losses;
  book.billIndex = billIndex;
  book.lineIndex = lineIndex;
  book.checkpointRuns = before.checkpointRuns;
  // Line values and margins move with their lines: segments of lines that stayed put are shared
  // with the book before. The touched bills' lines take their new values, and their margins are
  // made again by the walk.
  book.lineValues.carryFrom(before.lineValues, lines, newPlace, kNone);
  book.saleMargins.carryFrom(before.saleMargins, lines, newPlace, kNone);
  book.lossCosts.start(losses);
  for (const Valued& v : values) {
    book.lineValues.put(v.place, v.value);
    book.saleMargins.erase(v.place);
  }

  // Only bills of the few remade chunks moved: a bill outside them needs no look-up.
  std::vector<std::pair<const Bill*, const Bill*>> remade;
  for (const auto& c : before.bills.chunks())
    if (!billDiff.sharedBase.count(c.get())) remade.emplace_back(c->data(), c->data() + c->size());
  auto billNow = [&](const Bill* b) {
    if (movedBill.empty()) return b;
    if (std::none_of(remade.begin(), remade.end(), [&](const auto& r) { return b >= r.first && b < r.second; })) return b;
    auto it = movedBill.find(b);
    return it == movedBill.end() ? b : it->second;
  };
  // The runs: those before the checkpoint as they were (so their entries keep their offsets),
  // then from the checkpoint on the old runs without the dropped ones, merged with the touched
  // bills' new runs (a new run goes before the first old run it sorts before). The few dropped
  // and new runs give each old run its shift in place and in entries, so the runs are made on
  // several threads.
  std::vector<uint32_t> dropped;  // old runs, ascending
  for (uint32_t r = startRun; r < runs.size(); ++r)
    if (dropRun[r]) dropped.push_back(r);
  // Where each new run goes: before old run `at` (runs.size() for the end).
  std::vector<uint32_t> newAt(newRuns.size());
  for (size_t i = 0; i < newRuns.size(); ++i) {
    size_t lo = startRun, hi = runs.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (keyLess(newRuns[i].date, newRuns[i].bill->id, runs[mid].date, runs[mid].bill->id)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    newAt[i] = static_cast<uint32_t>(lo);
  }
  // Running counts of the dropped and new runs and their entries, by old run.
  std::vector<uint32_t> droppedEntries(dropped.size() + 1, 0), newEntries(newRuns.size() + 1, 0);
  for (size_t i = 0; i < dropped.size(); ++i)
    droppedEntries[i + 1] = droppedEntries[i] + (runs[dropped[i]].end - runs[dropped[i]].begin);
  for (size_t i = 0; i < newRuns.size(); ++i)
    newEntries[i + 1] = newEntries[i] + static_cast<uint32_t>(newRuns[i].entries.size());
  auto droppedBefore = [&](uint32_t r) {
    return static_cast<size_t>(std::lower_bound(dropped.begin(), dropped.end(), r) - dropped.begin());
  };
  auto newBefore = [&](uint32_t r) {  // new runs that go before old run r
    return static_cast<size_t>(std::upper_bound(newAt.begin(), newAt.end(), r) - newAt.begin());
  };
  const uint32_t runCount = static_cast<uint32_t>(runs.size() - dropped.size() + newRuns.size());
  // The new runs' places, and the old runs' from their shifts.
  std::vector<uint32_t> newPos(newRuns.size()), newBegin(newRuns.size());
  for (size_t i = 0; i < newRuns.size(); ++i) {
    const uint32_t r = newAt[i];
    const size_t d = droppedBefore(r);
    const uint32_t oldBegin = r < runs.size() ? runs[r].begin : static_cast<uint32_t>(before.order.size());
    newPos[i] = static_cast<uint32_t>(r - d + i);
    newBegin[i] = oldBegin - droppedEntries[d] + newEntries[i];
  }
  const uint32_t entryCount =
      static_cast<uint32_t>(before.order.size() - droppedEntries.back() + newEntries.back());
  // For every run here: the old run it comes from, or kNewRun with the index of a new run.
  constexpr uint32_t kNewRun = 0x80000000u;
  if (newRuns.size() >= kNewRun || runs.size() >= kNewRun) return fresh();
  BigVector<uint32_t> source(runCount - startRun);
  for (size_t i = 0; i < newRuns.size(); ++i) source[newPos[i] - startRun] = kNewRun | static_cast<uint32_t>(i);
  book.runs.unset(runCount);
  forSegmentParts(book.runs.segments(), book.runs.size(), [&](size_t begin, size_t end) {
    for (size_t s = begin; s < end; ++s) {
      const size_t lo = book.runs.segmentBegin(s), hi = book.runs.segmentEnd(s);
      bool keep = hi <= startRun && book.runs.sameShape(s, runs);
      for (size_t r = lo; keep && r < hi; ++r) keep = billNow(runs[r].bill) == runs[r].bill;
      if (keep) {
        book.runs.share(s, runs);
      } else {
        book.runs.fresh(s);
      }
    }
  });
  // Old runs go to their places from several threads; each place is one run's.
  forRowParts(runs.size(), [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      const CostBook::Run& run = runs[r];
      if (r < startRun) {
        if (book.runs.shares(r >> SharedSegments<CostBook::Run>::kShift, runs)) continue;
        book.runs.mut(r) = {run.date, run.begin, run.end, billNow(run.bill)};
        continue;
      }
      if (dropRun[r]) continue;
      const uint32_t r32 = static_cast<uint32_t>(r);
      const size_t d = droppedBefore(r32), nb = newBefore(r32);
      const uint32_t to = static_cast<uint32_t>(r - d + nb);
      const uint32_t shift = newEntries[nb] - droppedEntries[d];
      book.runs.mut(to) = {run.date, run.begin + shift, run.end + shift, billNow(run.bill)};
      source[to - startRun] = r32;
    }
  });
  for (size_t i = 0; i < newRuns.size(); ++i) {
    const NewRun& nr = newRuns[i];
    book.runs.mut(newPos[i]) = {nr.date, newBegin[i], newBegin[i] + static_cast<uint32_t>(nr.entries.size()), nr.bill};
  }
  const uint32_t prefixEntries = startRun < runs.size() ? runs[startRun].begin : static_cast<uint32_t>(before.order.size());
  const uint32_t at = entryCount;

  // The entries, filled on several threads. A carried line must still be in the lists (its bill
  // was not touched); otherwise the book is made afresh. Segments before the checkpoint whose
  // lines are the same rows at the same places are shared.
  std::atomic<bool> lost{false};
  auto carryEntry = [&](const CostBook::Entry& e, CostBook::Entry& out) {
    const uint32_t p = newPlace[e.place];
    if (p == kNone) {
      lost.store(true, std::memory_order_relaxed);
      return false;
    }
    out = {newPtr[e.place] ? newPtr[e.place] : e.line, p, e.item};
    return true;
  };
  book.order.unset(at);
  forSegmentParts(book.order.segments(), book.order.size(), [&](size_t begin, size_t end) {
    for (size_t s = begin; s < end; ++s) {
      const size_t lo = book.order.segmentBegin(s), hi = book.order.segmentEnd(s);
      bool keep = hi <= prefixEntries && book.order.sameShape(s, before.order);
      for (size_t k = lo; keep && k < hi; ++k) {
        const CostBook::Entry& e = before.order[k];
        keep = newPlace[e.place] == e.place && !newPtr[e.place];
      }
      if (keep) {
        book.order.share(s, before.order);
        continue;
      }
      CostBook::Entry* out = book.order.fresh(s);
      for (size_t k = lo; k < std::min<size_t>(hi, prefixEntries); ++k)
        if (!carryEntry(before.order[k], out[k - lo])) return;
    }
  });
  if (lost.load()) return fresh();
  forRowParts(source.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const CostBook::Run& to = book.runs[startRun + i];
      if (source[i] & kNewRun) {
        const NewRun& nr = newRuns[source[i] & ~kNewRun];
        for (size_t j = 0; j < nr.entries.size(); ++j) book.order.mut(to.begin + j) = nr.entries[j];
        continue;
      }
      const CostBook::Run& run = runs[source[i]];
      for (uint32_t k = run.begin; k < run.end; ++k)
        if (!carryEntry(before.order[k], book.order.mut(to.begin + (k - run.begin)))) return;
    }
  });
  if (lost.load()) return fresh();

  // Losses applied before the checkpoint keep their costs; the walk's state is the checkpoint's.
  const std::vector<PlacedLoss> oldSorted = placedLosses(before.losses);
  for (uint32_t i = 0; i < from.nextLoss && i < oldSorted.size(); ++i) {
    const uint32_t p = oldSorted[i].place;
    if (lossPlace[p] == kNone) return fresh();
    if (before.lossCosts.hasAt(p)) book.lossCosts.put(lossPlace[p], before.lossCosts.at(p));
  }
  auto remap = [&](const CostBook::Checkpoint& c, CostBook::Checkpoint& out) {
    out = c;
    for (CostBook::ItemCheck& it : out.items)
      for (CostBook::Owed& o : it.owed) {
        o.place = o.sale ? newPlace[o.place] : lossPlace[o.place];
        if (o.place == kNone) return false;
      }
    return true;
  };
  book.checkpoints.reserve(before.checkpoints.size() + 1);
  for (size_t i = 0; i < cp; ++i) {
    book.checkpoints.emplace_back();
    if (!remap(before.checkpoints[i], book.checkpoints.back())) return fresh();
  }
  CostBook::Checkpoint start;
  if (!remap(from, start)) return fresh();
  builder.restore(start);
  walk(book, builder, placedLosses(losses), startRun, from.nextLoss);
  book.carriable = true;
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
