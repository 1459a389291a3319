// Carrying a cost book on to later lists: what changed, where the first change falls in book
// order, and the walk again from the last checkpoint before it.
#include "domain/cost_book.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/parallel_parts.h"
#include "domain/cost_walk.h"
#include "domain/local_days.h"

namespace kestrava {

using cost_walk::PlacedLoss;
using cost_walk::placedLosses;
using cost_walk::walk;
using cost_walk::Walker;

namespace {

constexpr size_t kMostCarried = 20000;  // changed rows beyond which a fresh build is cheaper
constexpr uint32_t kNone = UINT32_MAX;
// For every run from the checkpoint on: the old run it comes from, or kNewRun with the index of a
// new run.
constexpr uint32_t kNewRun = 0x80000000u;

using Runs = SharedSegments<CostBook::Run>;

// Book order of a bill: date, then id.
bool keyLess(int64_t da, std::string_view ia, int64_t db, std::string_view ib) { return da != db ? da < db : ia < ib; }

// The first old run at or after this bill key.
uint32_t runAtOrAfter(const Runs& runs, int64_t date, std::string_view id) {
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
}

// ---- what changed: bills, lines and losses that are not the same rows as before ----

struct Changes {
  std::unordered_set<std::string_view> touched;            // ids of bills whose rows or lines changed
  std::unordered_map<const Bill*, const Bill*> movedBill;  // same rows in a remade chunk: old -> new
  BigVector<uint32_t> newPlace;                            // each old line's place in the new lists, kNone once gone
  BigVector<const Trade*> newPtr;                          // for lines whose chunk was remade
  std::vector<uint32_t> lossPlace;                         // each old loss's place in the new list, kNone once changed
  int64_t lossFrom = std::numeric_limits<int64_t>::max();  // the first run date a changed loss reaches
};

// False when a bill id is gone twice: the book is made afresh then.
bool matchBills(const ChunkDiff<Bill>& billDiff, Changes& ch) {
  std::unordered_map<std::string_view, const Bill*> gone;
  for (const auto& [b, place] : billDiff.gone)
    if (!gone.emplace(std::string_view(b->id), b).second) return false;
  for (const auto& [b, place] : billDiff.come) {
    auto it = gone.find(std::string_view(b->id));
    if (it != gone.end() && *it->second == *b) {
      ch.movedBill.emplace(it->second, b);
      gone.erase(it);
    } else {
      ch.touched.insert(std::string_view(b->id));
    }
  }
  for (const auto& [id, b] : gone) ch.touched.insert(id);
  return true;
}

// False when a line id is gone twice.
bool matchLines(const CostBook& before, const ChunkDiff<Trade>& lineDiff, Changes& ch) {
  const size_t oldLines = before.lines.size();
  ch.newPlace.assign(oldLines, kNone);
  ch.newPtr.assign(oldLines, nullptr);
  uint32_t base = 0;
  for (const auto& c : before.lines.chunks()) {
    if (auto it = lineDiff.sharedBase.find(c.get()); it != lineDiff.sharedBase.end())
      for (uint32_t i = 0; i < c->size(); ++i) ch.newPlace[base + i] = it->second + i;
    base += static_cast<uint32_t>(c->size());
  }
  std::unordered_map<std::string_view, std::pair<const Trade*, uint32_t>> gone;
  for (const auto& [t, place] : lineDiff.gone)
    if (!gone.emplace(std::string_view(t->id), std::make_pair(t, place)).second) return false;
  for (const auto& [t, place] : lineDiff.come) {
    auto it = gone.find(std::string_view(t->id));
    if (it != gone.end() && *it->second.first == *t) {
      ch.newPlace[it->second.second] = place;
      ch.newPtr[it->second.second] = t;
      gone.erase(it);
    } else {
      ch.touched.insert(std::string_view(t->billId));
    }
  }
  for (const auto& [id, tp] : gone) ch.touched.insert(std::string_view(tp.first->billId));
  return true;
}

// Losses: a new list each read, matched by id. False when an id is there twice.
bool matchLosses(const CostBook& before, const RowList<StockLoss>& losses, Changes& ch) {
  ch.lossPlace.assign(before.losses.size(), kNone);
  if (before.losses.chunks() == losses.chunks()) {
    for (uint32_t i = 0; i < ch.lossPlace.size(); ++i) ch.lossPlace[i] = i;
    return true;
  }
  std::unordered_map<std::string_view, std::pair<const StockLoss*, uint32_t>> gone;
  uint32_t place = 0;
  for (const StockLoss& l : before.losses)
    if (!gone.emplace(std::string_view(l.id), std::make_pair(&l, place++)).second) return false;
  place = 0;
  std::unordered_set<std::string_view> seen;
  for (const StockLoss& l : losses) {
    if (!seen.insert(std::string_view(l.id)).second) return false;
    auto it = gone.find(std::string_view(l.id));
    if (it != gone.end() && *it->second.first == l) {
      ch.lossPlace[it->second.second] = place;
      gone.erase(it);
    } else {
      ch.lossFrom = std::min(ch.lossFrom, dayEnd(l.date).microsecondsSinceEpoch());
    }
    ++place;
  }
  for (const auto& [id, lp] : gone)
    ch.lossFrom = std::min(ch.lossFrom, dayEnd(lp.first->date).microsecondsSinceEpoch());
  return true;
}

// ---- where the first change falls in book order ----

struct NewRun {
  int64_t date;
  const Bill* bill;
  std::vector<CostBook::Entry> entries;
};
struct Valued {
  uint32_t place;
  Paise value;
};
// The touched bills made again from the new lists.
struct Remade {
  uint32_t firstRun = 0;        // the first old run a change reaches
  std::vector<bool> dropRun;    // old runs of touched bills
  std::vector<NewRun> newRuns;  // in book order
  std::vector<Valued> values;   // line values of the touched bills' lines
};

// The bill's lines in the new lists, in list order, valued as placeLineValues does: its line
// values go to `out.values` and, while the bill is still there (`now`), its run to `out.newRuns`.
void remakeBill(const std::string& id, const Bill* now, const BillChunkIndexes<Trade>& lineIndex, Walker& walker,
                Remade& out) {
  std::vector<std::pair<const Trade*, uint32_t>> mine;
  uint32_t base = 0;
  const uint64_t key = billKey(id);
  for (const auto& c : lineIndex) {
    c->forEach(id, key, [&](uint32_t at, const Trade& t) { mine.emplace_back(&t, base + at); });
    base += static_cast<uint32_t>(c->chunk->size());
  }
  if (mine.empty()) return;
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
  for (size_t i = 0; i < mine.size(); ++i) out.values.push_back({mine[i].second, amounts[i]});
  if (!now) return;
  NewRun run{now->date.microsecondsSinceEpoch(), now, {}};
  for (size_t i : byId) run.entries.push_back({mine[i].first, mine[i].second, walker.slotOf(mine[i].first->itemId)});
  out.newRuns.push_back(std::move(run));
}

// False when a touched bill's id is not a single row, before or now.
bool remakeTouchedBills(const CostBook& before, const Changes& ch, const BillChunkIndexes<Bill>& billIndex,
                        const BillChunkIndexes<Trade>& lineIndex, Walker& walker, Remade& out) {
  const Runs& runs = before.runs;
  out.firstRun = ch.lossFrom == std::numeric_limits<int64_t>::max()
                     ? static_cast<uint32_t>(runs.size())
                     : runAtOrAfter(runs, ch.lossFrom, std::string_view());
  out.dropRun.assign(runs.size(), false);
  for (const std::string_view idView : ch.touched) {
    const std::string id(idView);
    const Bill* was = nullptr;
    const Bill* now = nullptr;
    if (!onlyRow(*before.billIndex, id, was) || !onlyRow(billIndex, id, now)) return false;
    if (was) {
      const int64_t d = was->date.microsecondsSinceEpoch();
      const uint32_t r = runAtOrAfter(runs, d, was->id);
      out.firstRun = std::min(out.firstRun, r);
      if (r < runs.size() && runs[r].bill == was) out.dropRun[r] = true;
    }
    if (now) out.firstRun = std::min(out.firstRun, runAtOrAfter(runs, now->date.microsecondsSinceEpoch(), now->id));
    remakeBill(id, now, lineIndex, walker, out);
  }
  std::sort(out.newRuns.begin(), out.newRuns.end(),
            [](const NewRun& a, const NewRun& b) { return keyLess(a.date, a.bill->id, b.date, b.bill->id); });
  return true;
}

// The last checkpoint at or before the first changed run.
size_t checkpointBefore(const CostBook& before, uint32_t firstRun) {
  size_t cp = 0;
  while (cp + 1 < before.checkpoints.size() && before.checkpoints[cp + 1].run <= firstRun) ++cp;
  return cp;
}

// ---- the new book: the old one up to the checkpoint, the rest walked again ----

// Line values and margins move with their lines: segments of lines that stayed put are shared
// with the book before. The touched bills' lines take their new values, and their margins are
// made again by the walk.
void carryLineValues(CostBook& book, const CostBook& before, const RowList<Trade>& lines,
                     const RowList<StockLoss>& losses, const Changes& ch, const Remade& remade) {
  book.lineValues.carryFrom(before.lineValues, lines, ch.newPlace, kNone);
  book.saleMargins.carryFrom(before.saleMargins, lines, ch.newPlace, kNone);
  book.lossCosts.start(losses);
  for (const Valued& v : remade.values) {
    book.lineValues.put(v.place, v.value);
    book.saleMargins.erase(v.place);
  }
}

// A bill row as the new lists hold it. Only bills of the few remade chunks moved: a bill outside
// them needs no look-up.
class BillsNow {
 public:
  BillsNow(const CostBook& before, const ChunkDiff<Bill>& billDiff, const Changes& ch) : moved_(ch.movedBill) {
    for (const auto& c : before.bills.chunks())
      if (!billDiff.sharedBase.count(c.get())) remade_.emplace_back(c->data(), c->data() + c->size());
  }
  const Bill* operator()(const Bill* b) const {
    if (moved_.empty()) return b;
    if (std::none_of(remade_.begin(), remade_.end(), [&](const auto& r) { return b >= r.first && b < r.second; }))
      return b;
    auto it = moved_.find(b);
    return it == moved_.end() ? b : it->second;
  }

 private:
  const std::unordered_map<const Bill*, const Bill*>& moved_;
  std::vector<std::pair<const Bill*, const Bill*>> remade_;
};

// The few dropped and new runs from the checkpoint on, which give each old run its shift in
// place and in entries.
struct RunShifts {
  std::vector<uint32_t> dropped;  // old runs, ascending
  std::vector<uint32_t> newAt;    // where each new run goes: before old run `at` (runs.size() for the end)
  // Running counts of the dropped and new runs' entries.
  std::vector<uint32_t> droppedEntries, newEntries;

  size_t droppedBefore(uint32_t r) const {
    return static_cast<size_t>(std::lower_bound(dropped.begin(), dropped.end(), r) - dropped.begin());
  }
  size_t newBefore(uint32_t r) const {  // new runs that go before old run r
    return static_cast<size_t>(std::upper_bound(newAt.begin(), newAt.end(), r) - newAt.begin());
  }
};

RunShifts runShifts(const Runs& runs, uint32_t startRun, const Remade& remade) {
  const std::vector<NewRun>& newRuns = remade.newRuns;
  RunShifts sh;
  for (uint32_t r = startRun; r < runs.size(); ++r)
    if (remade.dropRun[r]) sh.dropped.push_back(r);
  sh.newAt.resize(newRuns.size());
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
    sh.newAt[i] = static_cast<uint32_t>(lo);
  }
  sh.droppedEntries.assign(sh.dropped.size() + 1, 0);
  sh.newEntries.assign(newRuns.size() + 1, 0);
  for (size_t i = 0; i < sh.dropped.size(); ++i)
    sh.droppedEntries[i + 1] = sh.droppedEntries[i] + (runs[sh.dropped[i]].end - runs[sh.dropped[i]].begin);
  for (size_t i = 0; i < newRuns.size(); ++i)
    sh.newEntries[i + 1] = sh.newEntries[i] + static_cast<uint32_t>(newRuns[i].entries.size());
  return sh;
}

// Where the new book's runs and entries come from.
struct RunLayout {
  uint32_t runCount = 0;
  uint32_t entryCount = 0;
  std::vector<uint32_t> newPos, newBegin;  // each new run's place, and its first entry
  BigVector<uint32_t> source;              // for every run from the checkpoint on: an old run, or kNewRun | a new run
};

// False when the runs are too many to mark new ones.
bool layOutRuns(const CostBook& before, uint32_t startRun, const Remade& remade, const RunShifts& sh, RunLayout& out) {
  const Runs& runs = before.runs;
  const std::vector<NewRun>& newRuns = remade.newRuns;
  out.runCount = static_cast<uint32_t>(runs.size() - sh.dropped.size() + newRuns.size());
  // The new runs' places, and the old runs' from their shifts.
  out.newPos.resize(newRuns.size());
  out.newBegin.resize(newRuns.size());
  for (size_t i = 0; i < newRuns.size(); ++i) {
    const uint32_t r = sh.newAt[i];
    const size_t d = sh.droppedBefore(r);
    const uint32_t oldBegin = r < runs.size() ? runs[r].begin : static_cast<uint32_t>(before.order.size());
    out.newPos[i] = static_cast<uint32_t>(r - d + i);
    out.newBegin[i] = oldBegin - sh.droppedEntries[d] + sh.newEntries[i];
  }
  out.entryCount = static_cast<uint32_t>(before.order.size() - sh.droppedEntries.back() + sh.newEntries.back());
  if (newRuns.size() >= kNewRun || runs.size() >= kNewRun) return false;
  out.source.resize(out.runCount - startRun);
  for (size_t i = 0; i < newRuns.size(); ++i) out.source[out.newPos[i] - startRun] = kNewRun | static_cast<uint32_t>(i);
  return true;
}

// The runs: those before the checkpoint as they were (so their entries keep their offsets), then
// from the checkpoint on the old runs without the dropped ones, merged with the touched bills' new
// runs (a new run goes before the first old run it sorts before), made on several threads.
void placeRuns(CostBook& book, const CostBook& before, uint32_t startRun, const Remade& remade, const RunShifts& sh,
               const BillsNow& billNow, RunLayout& layout) {
  const Runs& runs = before.runs;
  const std::vector<NewRun>& newRuns = remade.newRuns;
  BigVector<uint32_t>& source = layout.source;
  book.runs.unset(layout.runCount);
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
      if (remade.dropRun[r]) continue;
      const uint32_t r32 = static_cast<uint32_t>(r);
      const size_t d = sh.droppedBefore(r32), nb = sh.newBefore(r32);
      const uint32_t to = static_cast<uint32_t>(r - d + nb);
      const uint32_t shift = sh.newEntries[nb] - sh.droppedEntries[d];
      book.runs.mut(to) = {run.date, run.begin + shift, run.end + shift, billNow(run.bill)};
      source[to - startRun] = r32;
    }
  });
  for (size_t i = 0; i < newRuns.size(); ++i) {
    const NewRun& nr = newRuns[i];
    book.runs.mut(layout.newPos[i]) = {nr.date, layout.newBegin[i],
                                       layout.newBegin[i] + static_cast<uint32_t>(nr.entries.size()), nr.bill};
  }
}

// A carried line must still be in the lists (its bill was not touched); otherwise `lost` is set
// and the book is made afresh.
struct EntryCarry {
  const Changes& ch;
  std::atomic<bool> lost{false};

  bool operator()(const CostBook::Entry& e, CostBook::Entry& out) {
    const uint32_t p = ch.newPlace[e.place];
    if (p == kNone) {
      lost.store(true, std::memory_order_relaxed);
      return false;
    }
    out = {ch.newPtr[e.place] ? ch.newPtr[e.place] : e.line, p, e.item};
    return true;
  }
};

// The entries, filled on several threads; false when a carried line is lost. Segments before the
// checkpoint whose lines are the same rows at the same places are shared.
bool carryEntries(CostBook& book, const CostBook& before, const Changes& ch, uint32_t startRun, const Remade& remade,
                  const RunLayout& layout) {
  const Runs& runs = before.runs;
  const std::vector<NewRun>& newRuns = remade.newRuns;
  const BigVector<uint32_t>& source = layout.source;
  const BigVector<uint32_t>& newPlace = ch.newPlace;
  const BigVector<const Trade*>& newPtr = ch.newPtr;
  const uint32_t prefixEntries =
      startRun < runs.size() ? runs[startRun].begin : static_cast<uint32_t>(before.order.size());
  EntryCarry carryEntry{ch};
  book.order.unset(layout.entryCount);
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
  if (carryEntry.lost.load()) return false;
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
  return !carryEntry.lost.load();
}

// Losses applied before the checkpoint keep their costs. False when one of them changed.
bool carryLossCosts(CostBook& book, const CostBook& before, const Changes& ch, const CostBook::Checkpoint& from) {
  const std::vector<PlacedLoss> oldSorted = placedLosses(before.losses);
  for (uint32_t i = 0; i < from.nextLoss && i < oldSorted.size(); ++i) {
    const uint32_t p = oldSorted[i].place;
    if (ch.lossPlace[p] == kNone) return false;
    if (before.lossCosts.hasAt(p)) book.lossCosts.put(ch.lossPlace[p], before.lossCosts.at(p));
  }
  return true;
}

// A checkpoint with its lines and losses at their new places; false when one of them is gone.
bool remapCheckpoint(const CostBook::Checkpoint& c, const Changes& ch, CostBook::Checkpoint& out) {
  out = c;
  for (CostBook::ItemCheck& it : out.items)
    for (CostBook::Owed& o : it.owed) {
      o.place = o.sale ? ch.newPlace[o.place] : ch.lossPlace[o.place];
      if (o.place == kNone) return false;
    }
  return true;
}

// The checkpoints before `cp` as they were, at the new places.
bool carryCheckpoints(CostBook& book, const CostBook& before, size_t cp, const Changes& ch) {
  book.checkpoints.reserve(before.checkpoints.size() + 1);
  for (size_t i = 0; i < cp; ++i) {
    book.checkpoints.emplace_back();
    if (!remapCheckpoint(before.checkpoints[i], ch, book.checkpoints.back())) return false;
  }
  return true;
}

}  // namespace

CostBook carryCostBook(const CostBook& before, const RowList<Item>& items, const RowList<Bill>& bills,
                       const RowList<Trade>& lines, const RowList<StockLoss>& losses,
                       const BillChunkIndexes<Bill>* billHint, const BillChunkIndexes<Trade>* lineHint) {
  auto fresh = [&] { return buildCostBook(items, bills, lines, losses, before.checkpointRuns); };
  if (!before.carriable || before.checkpoints.empty()) return fresh();
  if (before.items.chunks() != items.chunks() && !(before.items == items)) return fresh();

  const ChunkDiff<Bill> billDiff(before.bills, bills);
  const ChunkDiff<Trade> lineDiff(before.lines, lines);
  if (billDiff.gone.size() + billDiff.come.size() + lineDiff.gone.size() + lineDiff.come.size() > 4 * kMostCarried)
    return fresh();
  Changes ch;
  if (!matchBills(billDiff, ch) || !matchLines(before, lineDiff, ch)) return fresh();
  if (ch.touched.size() > kMostCarried / 8) return fresh();
  if (!matchLosses(before, losses, ch)) return fresh();

  if (!before.billIndex) before.billIndex = billChunkIndexes<Bill>(before.bills, billHint);
  if (!before.lineIndex) before.lineIndex = billChunkIndexes<Trade>(before.lines, lineHint);
  auto billIndex = billHint ? billChunkIndexes(bills, billHint) : billChunkIndexes(bills, before.billIndex.get());
  auto lineIndex = lineHint ? billChunkIndexes(lines, lineHint) : billChunkIndexes(lines, before.lineIndex.get());
  CostBook book;
  Walker walker(items, book);
  Remade remade;
  if (!remakeTouchedBills(before, ch, *billIndex, *lineIndex, walker, remade)) return fresh();
  const size_t cp = checkpointBefore(before, remade.firstRun);
  const CostBook::Checkpoint& from = before.checkpoints[cp];
  const uint32_t startRun = from.run;

  book.items = items;
  book.bills = bills;
  book.lines = lines;
  book.losses = losses;
  book.billIndex = billIndex;
  book.lineIndex = lineIndex;
  book.checkpointRuns = before.checkpointRuns;
  carryLineValues(book, before, lines, losses, ch, remade);
  const BillsNow billNow(before, billDiff, ch);
  const RunShifts shifts = runShifts(before.runs, startRun, remade);
  RunLayout layout;
  if (!layOutRuns(before, startRun, remade, shifts, layout)) return fresh();
  placeRuns(book, before, startRun, remade, shifts, billNow, layout);
  if (!carryEntries(book, before, ch, startRun, remade, layout)) return fresh();

  // The walk's state is the checkpoint's.
  if (!carryLossCosts(book, before, ch, from) || !carryCheckpoints(book, before, cp, ch)) return fresh();
  CostBook::Checkpoint start;
  if (!remapCheckpoint(from, ch, start)) return fresh();
  walker.restore(start);
  walk(book, walker, placedLosses(losses), startRun, from.nextLoss);
  book.carriable = true;
  return book;
}

}  // namespace kestrava
