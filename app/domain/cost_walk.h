#pragma once
// The walk of a cost book: each item's stock at moving-average cost, taken out by sale lines and
// losses and brought in by purchases, run by run in book order, with checkpoints of the walk's
// state kept on the way. A fresh book is walked item by item on several threads; a carried one
// walks on from a checkpoint.
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "base/big_vector.h"
#include "domain/cost_book.h"

namespace kestrava::cost_walk {

constexpr double kEpsilonKg = 1e-9;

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

// Each item's stock as the walk goes, by its slot in the book's positions, with the weight taken
// beyond the stock that later purchases are still to settle.
class Walker {
 public:
  Walker(const RowList<Item>& items, CostBook& book) : book_(book) {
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

struct PlacedLoss {
  const StockLoss* loss;
  uint32_t place;
};

// The live losses by date then id (ties in list order), each with its place in the list.
std::vector<PlacedLoss> placedLosses(const RowList<StockLoss>& losses);

// Walks the runs from `startRun` on (the walker holding the state before it, `nextLoss` losses
// applied), each loss applied before the first line of a later day, keeping checkpoints.
void walk(CostBook& book, Walker& walker, const std::vector<PlacedLoss>& sorted, uint32_t startRun, size_t nextLoss);

// The whole walk of a fresh book on several threads, each taking whole items: an item's stock,
// lines and losses touch nothing of another item's, and every segment of a fresh book is its own,
// so the threads write distinct places only. Makes what walk(book, walker, sorted, 0, 0) makes.
// `order`, `runs` and `values` are what book.order, book.runs and book.lineValues were filled from;
// `kgs` the net weight of each line by its place.
void walkByItems(CostBook& book, Walker& walker, const std::vector<PlacedLoss>& sorted,
                 const UnsetBigVector<CostBook::Entry>& order, const BigVector<CostBook::Run>& runs,
                 const BigVector<Paise>& values, const UnsetBigVector<double>& kgs);

}  // namespace kestrava::cost_walk
