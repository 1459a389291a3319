// Carrying a cost book on to later lists: what changed, where the first change falls in book
// order, and the walk again from the last checkpoint before it.
#include "domain/cost_book.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "domain/cost_walk.h"
#include "domain/local_days.h"
#include "base/parallel_parts.h"

namespace kestrava {

using cost_walk::PlacedLoss;
using cost_walk::Walker;
using cost_walk::placedLosses;
using cost_walk::walk;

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
  Walker walker(items, book);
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
    for (size_t i : byId) run.entries.push_back({mine[i].first, mine[i].second, walker.slotOf(mine[i].first->itemId)});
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
  walker.restore(start);
  walk(book, walker, placedLosses(losses), startRun, from.nextLoss);
  book.carriable = true;
  return book;
}

}  // namespace kestrava
