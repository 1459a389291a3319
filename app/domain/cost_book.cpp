#include "domain/cost_book.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <string_view>
#include <unordered_map>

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
      slotOf_.emplace(std::string_view(id), static_cast<int32_t>(i));
      ++i;
    }
  }

  int32_t slotOf(std::string_view itemId) const {
    auto it = slotOf_.find(itemId);
    return it == slotOf_.end() ? -1 : it->second;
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
        if (Paise* m = book_.saleMargins.slot(entry.place)) *m = addPaise(*m, subPaise(assumed, actual));
      } else {
        if (Paise* c = book_.lossCosts.slot(entry.place)) *c = addPaise(*c, subPaise(actual, assumed));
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
  std::unordered_map<std::string_view, int32_t> slotOf_;
};

// Line values as lineValues makes them, by place: the amount with the bill's rounding, plus the
// line's share of the bill's round-off spread over the bill's lines in line id order.
void placeLineValues(const std::vector<const Bill*>& slotBill, const std::vector<uint32_t>& lineBill,
                     const std::vector<const Trade*>& linePtr, PlacedAmounts<Trade>& values) {
  std::vector<Paise> amounts(linePtr.size());
  std::vector<uint32_t> rounded;  // places of lines whose bill has a round-off
  for (size_t p = 0; p < linePtr.size(); ++p) {
    const Bill* b = lineBill[p] == kNoSlot ? nullptr : slotBill[lineBill[p]];
    amounts[p] = lineAmount(*linePtr[p], b ? b->lineRounding : LineRounding::none);
    if (b && b->roundOff != 0) rounded.push_back(static_cast<uint32_t>(p));
  }
  std::stable_sort(rounded.begin(), rounded.end(), [&](uint32_t a, uint32_t b) {
    if (lineBill[a] != lineBill[b]) return lineBill[a] < lineBill[b];
    return linePtr[a]->id < linePtr[b]->id;
  });
  std::vector<Paise> group;
  for (size_t i = 0; i < rounded.size();) {
    size_t j = i;
    group.clear();
    while (j < rounded.size() && lineBill[rounded[j]] == lineBill[rounded[i]]) group.push_back(amounts[rounded[j++]]);
    const std::vector<Paise> shares = splitRoundOff(slotBill[lineBill[rounded[i]]]->roundOff, group);
    for (size_t k = i; k < j; ++k) amounts[rounded[k]] = addPaise(amounts[rounded[k]], shares[k - i]);
    i = j;
  }
  for (size_t p = 0; p < amounts.size(); ++p) values.put(p, amounts[p]);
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
                       const RowList<Trade>& lines, const RowList<StockLoss>& losses) {
  CostBook book;
  book.items = items;
  book.bills = bills;
  book.lines = lines;
  book.losses = losses;
  Builder builder(items, book);

  // Bill slots: the first bill of each id, as every by-id map of the bills takes it.
  std::unordered_map<std::string_view, uint32_t> billSlot;
  billSlot.reserve(bills.size());
  std::vector<const Bill*> slotBill;
  slotBill.reserve(bills.size());
  for (const Bill& b : bills)
    if (billSlot.try_emplace(std::string_view(b.id), static_cast<uint32_t>(slotBill.size())).second)
      slotBill.push_back(&b);

  const size_t n = lines.size();
  std::vector<const Trade*> linePtr;
  std::vector<uint32_t> lineBill;
  linePtr.reserve(n);
  lineBill.reserve(n);
  std::vector<uint32_t> perSlot(slotBill.size() + 1, 0);
  // A bill's lines are written together, so most lines name the bill of the line before.
  std::string_view lastBill;
  uint32_t lastSlot = kNoSlot;
  bool haveLast = false;
  for (const Trade& t : lines) {
    if (!haveLast || t.billId != lastBill) {
      auto it = billSlot.find(std::string_view(t.billId));
      lastSlot = it == billSlot.end() ? kNoSlot : it->second;
      lastBill = t.billId;
      haveLast = true;
    }
    const uint32_t slot = lastSlot;
    linePtr.push_back(&t);
    lineBill.push_back(slot);
    if (slot != kNoSlot) ++perSlot[slot + 1];
  }
  book.lineValues.start(lines);
  book.saleMargins.start(lines);
  book.lossCosts.start(losses);
  placeLineValues(slotBill, lineBill, linePtr, book.lineValues);

  // Book order: bills by date then id, each bill's lines by line id (ties in list order).
  std::vector<uint32_t> rank(slotBill.size());
  for (uint32_t i = 0; i < rank.size(); ++i) rank[i] = i;
  std::stable_sort(rank.begin(), rank.end(), [&](uint32_t a, uint32_t b) {
    const int64_t da = slotBill[a]->date.microsecondsSinceEpoch(), db = slotBill[b]->date.microsecondsSinceEpoch();
    if (da != db) return da < db;
    return slotBill[a]->id < slotBill[b]->id;
  });
  std::vector<uint32_t> startOf(slotBill.size());
  uint32_t at = 0;
  for (uint32_t slot : rank) {
    startOf[slot] = at;
    at += perSlot[slot + 1];
  }
  book.order.resize(at);
  {
    std::vector<uint32_t> fill = startOf;
    for (size_t p = 0; p < n; ++p) {
      if (lineBill[p] == kNoSlot) continue;
      book.order[fill[lineBill[p]]++] = {linePtr[p], static_cast<uint32_t>(p), builder.slotOf(linePtr[p]->itemId)};
    }
  }
  book.runs.reserve(slotBill.size());
  for (uint32_t slot : rank) {
    const uint32_t begin = startOf[slot], end = begin + perSlot[slot + 1];
    if (begin == end) continue;
    if (end - begin > 1)
      std::stable_sort(book.order.begin() + begin, book.order.begin() + end,
                       [](const CostBook::Entry& a, const CostBook::Entry& b) { return a.line->id < b.line->id; });
    book.runs.push_back({slotBill[slot]->date.microsecondsSinceEpoch(), begin, end, slotBill[slot]});
  }

  // Losses by date then id, each applied before the first line of a later day.
  struct PlacedLoss {
    const StockLoss* loss;
    uint32_t place;
  };
  std::vector<PlacedLoss> sorted;
  {
    uint32_t place = 0;
    for (const StockLoss& l : losses) {
      if (!l.deletedAt) sorted.push_back({&l, place});
      ++place;
    }
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const PlacedLoss& a, const PlacedLoss& b) {
    if (a.loss->date.microsecondsSinceEpoch() != b.loss->date.microsecondsSinceEpoch())
      return a.loss->date.isBefore(b.loss->date);
    return a.loss->id < b.loss->id;
  });
  std::vector<DateTime> lossDayEnds;
  lossDayEnds.reserve(sorted.size());
  for (const PlacedLoss& l : sorted) lossDayEnds.push_back(dayEnd(l.loss->date));
  size_t nextLoss = 0;
  auto lossesBefore = [&](const DateTime* date) {
    while (nextLoss < sorted.size() && (!date || !date->isBefore(lossDayEnds[nextLoss]))) {
      const PlacedLoss& l = sorted[nextLoss++];
      const int32_t slot = builder.slotOf(l.loss->itemId);
      if (slot >= 0) book.lossCosts.put(l.place, builder.takeOut(builder.work(slot), l.loss->kg, l.place, false));
    }
  };

  for (const CostBook::Run& run : book.runs) {
    const Bill& bill = *run.bill;
    lossesBefore(&bill.date);
    for (uint32_t k = run.begin; k < run.end; ++k) {
      const CostBook::Entry& e = book.order[k];
      if (e.item < 0) continue;
      ItemWork& w = builder.work(e.item);
      const double kg = netKg(*e.line);
      const Paise value = book.lineValues.at(e.place);
      if (bill.kind == TradeKind::sale) {
        Paise cost = builder.takeOut(w, kg, e.place, true);
        book.saleMargins.put(e.place, subPaise(value, cost));
      } else {
        builder.purchase(w, kg, value);
      }
    }
  }
  lossesBefore(nullptr);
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
