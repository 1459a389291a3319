#include "domain/cost_walk.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "base/parallel_parts.h"
#include "domain/local_days.h"

namespace kestrava::cost_walk {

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

void walk(CostBook& book, Walker& walker, const std::vector<PlacedLoss>& sorted, uint32_t startRun, size_t nextLoss) {
  BigVector<int64_t> lossDayEnds;
  lossDayEnds.reserve(sorted.size());
  for (const PlacedLoss& l : sorted) lossDayEnds.push_back(dayEnd(l.loss->date).microsecondsSinceEpoch());
  // The losses of days that ended by `date` (microseconds; none for all that are left).
  auto lossesBefore = [&](std::optional<int64_t> date) {
    while (nextLoss < sorted.size() && (!date || *date >= lossDayEnds[nextLoss])) {
      const PlacedLoss& l = sorted[nextLoss++];
      const int32_t slot = walker.slotOf(l.loss->itemId);
      if (slot >= 0) book.lossCosts.put(l.place, walker.takeOut(walker.work(slot), l.loss->kg, l.place, false));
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
      cp.items.resize(walker.slots());
      for (size_t i = 0; i < walker.slots(); ++i) walker.checkpointItem(i, cp.items[i]);
    }
    const CostBook::Run& run = book.runs[r];
    lossesBefore(run.date);
    const bool isSale = sale[r - startRun] != 0;
    for (uint32_t k = run.begin; k < run.end; ++k) {
      const CostBook::Entry& e = book.order[k];
      if (e.item < 0) continue;
      ItemWork& w = walker.work(e.item);
      const double kg = kgs[k - first];
      const Paise value = book.lineValues.at(e.place);
      if (isSale) {
        Paise cost = walker.takeOut(w, kg, e.place, true);
        book.saleMargins.put(e.place, subPaise(value, cost));
      } else {
        walker.purchase(w, kg, value);
      }
    }
  }
  lossesBefore(std::nullopt);
}

void walkByItems(CostBook& book, Walker& walker, const std::vector<PlacedLoss>& sorted,
                 const UnsetBigVector<CostBook::Entry>& order, const BigVector<CostBook::Run>& runs,
                 const BigVector<Paise>& values, const UnsetBigVector<double>& kgs) {
  const size_t items = walker.slots();
  const uint32_t runCount = static_cast<uint32_t>(runs.size());
  const size_t parts = std::min(items, partsFor(order.size()));
  if (parts <= 1 || runCount == 0) return walk(book, walker, sorted, 0, 0);
  // Each item's lines first gathered in book order into a run of steps of its own, on several
  // threads by stretches of runs: an item's walk then reads only its own steps, one after another.
  struct Step {
    double kg;
    Paise value;
    uint32_t place;
    uint32_t run;  // the top bit marks a sale
  };
  constexpr uint32_t kSaleBit = uint32_t{1} << 31;
  if (runCount >= kSaleBit) return walk(book, walker, sorted, 0, 0);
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
    lossItem.push_back(walker.slotOf(l.loss->itemId));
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
    ItemWork& w = walker.work(slot);
    size_t nextLoss = 0;
    // The item's losses of the days that ended by `date` (microseconds; all that are left without one).
    auto lossesBefore = [&](std::optional<int64_t> date) {
      for (; nextLoss < sorted.size() && (!date || *date >= lossDayEnds[nextLoss]); ++nextLoss) {
        if (lossItem[nextLoss] != slot) continue;
        const PlacedLoss& l = sorted[nextLoss];
        book.lossCosts.putUncounted(l.place, walker.takeOut(w, l.loss->kg, l.place, false));
      }
    };
    size_t nextCheck = 0;  // the first checkpoint not taken yet
    // Takes the checkpoints of the runs up to `run`: the state before each.
    auto checkpointsTo = [&](uint32_t run) {
      for (; nextCheck < checkpoints && static_cast<uint64_t>(nextCheck) * every <= run; ++nextCheck) {
        if (nextCheck > 0) lossesBefore(runs[nextCheck * every - 1].date);
        walker.checkpointItem(item, book.checkpoints[nextCheck].items[item]);
      }
    };
    for (size_t k = itemStart[item]; k < itemStart[item + 1]; ++k) {
      const Step& st = steps[k];
      const uint32_t r = st.run & ~kSaleBit;
      checkpointsTo(r);
      lossesBefore(runs[r].date);
      if (st.run & kSaleBit) {
        book.saleMargins.putUncounted(st.place, subPaise(st.value, walker.takeOut(w, st.kg, st.place, true)));
      } else {
        walker.purchase(w, st.kg, st.value);
      }
    }
    checkpointsTo(runCount - 1);
    lossesBefore(std::nullopt);
  });
  book.saleMargins.recount();
  book.lossCosts.recount();
}

}  // namespace kestrava::cost_walk
