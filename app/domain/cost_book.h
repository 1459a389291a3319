#pragma once
// Stock of every item at moving-average cost, the margin of every sale line and the cost of
// every weight loss. Stock may go below zero: weight taken beyond the stock is costed at the
// last known cost and corrected when later purchases bring it in.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/id_index.h"
#include "base/id_slots.h"
#include "base/parallel_parts.h"
#include "base/row_list.h"
#include "base/shared_segments.h"
#include "domain/bill_index.h"
#include "domain/ledger_math.h"
#include "domain/rows.h"

namespace kestrava {

struct StockPosition {
  Item item;
  double kg = 0;    // may be negative
  Paise value = 0;  // cost of the kg in stock; 0 whenever kg is not positive
};

// Amounts held by the place of their row in a list the book keeps, so a large book costs no
// text copy or map node per row; a look-up by id makes the id map on first use (not safe to
// race, like the state's other lazily made values). A book carried from another shares the
// segments of places that neither moved nor changed.
template <typename R>
class PlacedAmounts {
 public:
  const Paise* find(std::string_view id) const {
    if (!byId_) makeIds();
    const uint32_t at = byId_->find(id);
    return at == IdSlots::kNone ? nullptr : &values_[at];
  }
  bool contains(std::string_view id) const { return find(id) != nullptr; }
  Paise valueOr(std::string_view id, Paise fallback) const {
    const Paise* v = find(id);
    return v ? *v : fallback;
  }
  size_t size() const { return count_; }

  bool hasAt(size_t place) const { return set_[place] != 0; }
  Paise at(size_t place) const { return values_[place]; }

  void start(const RowList<R>& rows) {
    rows_ = rows;
    values_.unset(rows.size());
    set_.unset(rows.size());
    // Fresh segments are zeroed: made on several threads, as a whole book's are many.
    forSegmentParts(values_.segments(), values_.size(), [&](size_t begin, size_t end) {
      for (size_t s = begin; s < end; ++s) {
        values_.fresh(s);
        set_.fresh(s);
      }
    });
    count_ = 0;
    byId_.reset();
  }
  // Writes only what differs, so a shared segment is copied only when its amounts change.
  void put(size_t place, Paise v) {
    if (set_[place]) {
      if (values_[place] != v) values_.mut(place) = v;
      return;
    }
    ++count_;
    set_.mut(place) = 1;
    values_.mut(place) = v;
  }
  // For puts from several threads at once, each segment from one thread only; size() is right
  // again after recount().
  void putUncounted(size_t place, Paise v) {
    if (set_[place] && values_[place] == v) return;
    if (!set_[place]) set_.mut(place) = 1;
    values_.mut(place) = v;
  }
  void recount() {
    size_t n = 0;
    for (size_t s = 0; s < set_.segments(); ++s) {
      const uint8_t* d = set_.segmentData(s);
      n += static_cast<size_t>(std::count(d, d + (set_.segmentEnd(s) - set_.segmentBegin(s)), uint8_t{1}));
    }
    count_ = n;
  }
  // Adds to the amount at `place` when there is one.
  void add(size_t place, Paise delta) {
    if (!set_[place] || delta == 0) return;
    values_.mut(place) = addPaise(values_[place], delta);
  }
  void erase(size_t place) {
    if (!set_[place]) return;
    --count_;
    set_.mut(place) = 0;
    values_.mut(place) = 0;
  }
  // Every row's place set at once, to `values` (one per row).
  void setAll(const RowList<R>& rows, std::span<const Paise> values) {
    rows_ = rows;
    byId_.reset();
    values_.unset(values.size());
    set_.unset(values.size());
    forSegmentParts(values_.segments(), values_.size(), [&](size_t begin, size_t end) {
      for (size_t s = begin; s < end; ++s) {
        std::copy(values.begin() + static_cast<std::ptrdiff_t>(values_.segmentBegin(s)),
                  values.begin() + static_cast<std::ptrdiff_t>(values_.segmentEnd(s)), values_.freshUnset(s));
        uint8_t* set = set_.freshUnset(s);
        std::fill(set, set + (set_.segmentEnd(s) - set_.segmentBegin(s)), uint8_t{1});
      }
    });
    count_ = values.size();
  }
  // The amounts of `before` (made for an earlier list) at the places of `rows`: `to` gives each
  // place of `before` its place in `rows`, or `none` for a row that is gone. A segment whose
  // places all stayed is shared; the others are made here, on several threads.
  void carryFrom(const PlacedAmounts& before, const RowList<R>& rows, std::span<const uint32_t> to, uint32_t none) {
    rows_ = rows;
    byId_.reset();
    values_.unset(rows.size());
    set_.unset(rows.size());
    forSegmentParts(values_.segments(), values_.size(), [&](size_t begin, size_t end) {
      for (size_t s = begin; s < end; ++s) {
        bool stayed = values_.sameShape(s, before.values_);
        for (size_t p = values_.segmentBegin(s); stayed && p < values_.segmentEnd(s); ++p) stayed = to[p] == p;
        if (stayed) {
          values_.share(s, before.values_);
          set_.share(s, before.set_);
        } else {
          values_.fresh(s);
          set_.fresh(s);
        }
      }
    });
    // Old places land in segments of their own or in shared ones, which hold them already (an
    // old segment shared whole stayed put whole).
    forSegmentParts(before.values_.segments(), before.values_.size(), [&](size_t begin, size_t end) {
      for (size_t s = begin; s < end; ++s) {
        if (s < values_.segments() && values_.shares(s, before.values_)) continue;
        for (size_t p = before.values_.segmentBegin(s); p < before.values_.segmentEnd(s); ++p) {
          const uint32_t q = to[p];
          if (q == none || !before.hasAt(p) || values_.shares(q >> SharedSegments<Paise>::kShift, before.values_))
            continue;
          set_.mut(q) = 1;
          values_.mut(q) = before.at(p);
        }
      }
    });
    recount();
  }

 private:
  void makeIds() const {
    auto m = std::make_shared<IdSlots>();
    m->reserve(count_);
    uint32_t place = 0;
    for (const R& r : rows_) {
      if (set_[place]) m->put(std::string_view(r.id), place);  // a later row of the same id wins
      ++place;
    }
    byId_ = std::move(m);
  }

  RowList<R> rows_;  // keeps the ids the map points into
  SharedSegments<Paise> values_;
  SharedSegments<uint8_t> set_;
  size_t count_ = 0;
  mutable std::shared_ptr<const IdSlots> byId_;
};

struct CostBook {
  IdIndex<StockPosition> positions;    // item id -> position, for every item given
  PlacedAmounts<Trade> saleMargins;    // sale line id -> value less the cost of the weight sold
  PlacedAmounts<Trade> lineValues;     // line id -> line value (lineValues of the bills)
  PlacedAmounts<StockLoss> lossCosts;  // loss id -> cost of the lost weight

  // The lines whose bill is given in book order, and each bill's run of them, by bill date:
  // what a period summary walks.
  struct Entry {
    const Trade* line = nullptr;
    uint32_t place = 0;  // in the lines given
    int32_t item = -1;   // in positions; -1 for an item not given
  };
  struct Run {
    int64_t date = 0;  // the bill's, in microseconds
    uint32_t begin = 0;
    uint32_t end = 0;
    const Bill* bill = nullptr;
  };
  SharedSegments<Entry> order;
  SharedSegments<Run> runs;
  // The walk's state before a run, every kCheckpointRuns runs, so that a later book whose
  // changes all lie after a checkpoint walks on from there (carryCostBook).
  struct Owed {
    uint32_t place;  // of the sale line or the loss
    double kg;
    double unitCost;
    bool sale;
    Paise sofar;  // the line's margin or the loss's cost at the checkpoint
  };
  struct ItemCheck {
    double kg = 0;
    Paise value = 0;
    double lastCost = 0;
    std::vector<Owed> owed;
  };
  struct Checkpoint {
    uint32_t run = 0;
    uint32_t nextLoss = 0;         // losses applied so far, in date and id order
    std::vector<ItemCheck> items;  // by slot in positions
  };
  static constexpr uint32_t kCheckpointRuns = 512;
  uint32_t checkpointRuns = kCheckpointRuns;
  std::vector<Checkpoint> checkpoints;
  bool carriable = false;  // bill ids are unique and checkpoints were kept
  // Per-chunk look-ups of bills by id and of lines by bill, made on the first carry and shared on.
  mutable std::shared_ptr<const BillChunkIndexes<Bill>> billIndex;
  mutable std::shared_ptr<const BillChunkIndexes<Trade>> lineIndex;

  // The lists the book was made from (shared, not copied).
  RowList<Item> items;
  RowList<Bill> bills;
  RowList<Trade> lines;
  RowList<StockLoss> losses;

  // Whether the book was made from exactly these lists.
  bool madeFrom(const RowList<Item>& i, const RowList<Bill>& b, const RowList<Trade>& t,
                const RowList<StockLoss>& l) const {
    return i.chunks() == items.chunks() && b.chunks() == bills.chunks() && t.chunks() == lines.chunks() &&
           l.chunks() == losses.chunks();
  }
};

// Nearest paisa, halves away from zero; 0 for a value that is not finite, and saturated at
// the int64 limits.
Paise roundToPaise(double x);

CostBook buildCostBook(const RowList<Item>& items, const RowList<Bill>& bills, const RowList<Trade>& lines,
                       const RowList<StockLoss>& losses, uint32_t checkpointRuns = CostBook::kCheckpointRuns);
// The same from the sums of these bills and lines, made already (for the balances too); reads
// neither their id table nor their totals.
CostBook buildCostBook(const BillSums& sums, const RowList<Item>& items, const RowList<Bill>& bills,
                       const RowList<Trade>& lines, const RowList<StockLoss>& losses,
                       uint32_t checkpointRuns = CostBook::kCheckpointRuns);

// The book of these lists, made from `before` (a book of earlier lists) by walking on from the
// last checkpoint ahead of the first change in book order; the same as buildCostBook would make.
// Falls back to buildCostBook when the changes are too wide to be worth carrying.
// `billHint` and `lineHint` are indexes of lists sharing chunks with these, whose chunk indexes
// are taken rather than made again.
CostBook carryCostBook(const CostBook& before, const RowList<Item>& items, const RowList<Bill>& bills,
                       const RowList<Trade>& lines, const RowList<StockLoss>& losses,
                       const BillChunkIndexes<Bill>* billHint = nullptr,
                       const BillChunkIndexes<Trade>* lineHint = nullptr);

// The losses that are not deleted, by date then id (pointers into `losses`).
std::vector<const StockLoss*> sortedLosses(const RowList<StockLoss>& losses);
template <typename L>
requires TemporaryRows<L, StockLoss> std::vector<const StockLoss*> sortedLosses(L&&)
= delete;

// Kilograms of the item in stock at the end of the local calendar day of `day`: opening stock,
// plus purchases, less sales and losses dated before the day ends; `except` leaves one line out.
double stockOn(const std::string& itemId, const DateTime& day, const RowList<Item>& items, const RowList<Bill>& bills,
               const RowList<Trade>& lines, const std::optional<std::string>& except, const RowList<StockLoss>& losses);

}  // namespace kestrava
