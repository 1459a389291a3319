// The state's reports (party balances, bill totals, the cost book and period summaries) against a
// plain full recomputation kept here, over random books changed by random edits. The cost book
// and the period figures come from a model of the rules laid out differently from the program's
// walk, so a slip in the program's formulas does not reappear in the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../domain/book_rows.h"
#include "base/parallel_parts.h"
#include "domain/cost_book.h"
#include "domain/local_days.h"
#include "domain/party_ledger.h"
#include "domain/report_period.h"
#include "logic/ledger_state.h"
#include "logic/report_carry.h"
#include "support/row_list_edit.h"

namespace kestrava {
namespace {

using namespace testrows;
using test::withChunk;

// ---- the plain path: every figure recomputed from the rows, keyed by id text ----
namespace plain {

IdIndex<Paise> billTotals(const RowList<Bill>& bills, const RowList<Trade>& lines) {
  IdIndex<LineRounding> rounding = roundingOf(bills);
  IdIndex<Paise> totals;
  for (const Trade& line : lines) {
    Paise& total = totals[line.billId];
    total = addPaise(total, lineAmount(line, rounding.valueOr(line.billId, LineRounding::none)));
  }
  for (const Bill& b : bills) {
    if (b.roundOff == 0) continue;
    Paise& total = totals[b.id];
    total = addPaise(total, b.roundOff);
  }
  return totals;
}

IdIndex<Paise> partyBalances(const RowList<Party>& parties, const RowList<Bill>& bills, const RowList<Trade>& lines,
                             const RowList<Payment>& payments) {
  IdIndex<Paise> balances;
  for (const Party& p : parties)
    if (!balances.contains(p.id)) balances[p.id] = p.openingBalance;
  const IdIndex<Paise> totals = plain::billTotals(bills, lines);
  const IdIndex<Paise> paid = paidByBill(payments);
  for (const Bill& b : bills) {
    if (!b.partyId) continue;
    Paise* balance = balances.find(*b.partyId);
    if (!balance) continue;
    const Paise total = totals.valueOr(b.id, 0), paidSum = paid.valueOr(b.id, 0);
    *balance = addPaise(*balance, b.kind == TradeKind::sale ? subPaise(total, paidSum) : subPaise(paidSum, total));
  }
  for (const Payment& p : payments) {
    if (p.billId || !p.partyId) continue;
    Paise* balance = balances.find(*p.partyId);
    if (!balance) continue;
    *balance = p.direction == PaymentDirection::received ? subPaise(*balance, p.amount) : addPaise(*balance, p.amount);
  }
  return balances;
}

// ---- the cost book and the period figures as the shop's rules state them ----
//
// Not the program's walk: one time line of the book's lines and losses, then each item's stock
// followed on its own along it. A sale or loss that takes more than is in stock keeps a shortfall
// at the cost it assumed; each later purchase that brings the weight in corrects that sale's or
// loss's cost by what the weight really cost. A margin is the line's value less that cost.

struct Book {
  IdIndex<StockPosition> positions;
  IdIndex<Paise> saleMargins, lineValues, lossCosts;
};

constexpr double kTinyKg = 1e-9;

// To the nearest paisa, halves away from zero.
Paise paise(double x) { return static_cast<Paise>(std::llround(x)); }

// A bill line or a weight loss, at its place on the book's time line.
struct Happening {
  const Bill* bill = nullptr;
  const Trade* line = nullptr;
  const StockLoss* loss = nullptr;
  // Lines sort by the bill's date, bill id, line id. A loss counts after every line of its own day
  // and before any line of a later one: it stands at the midnight that ends its day, ahead of a
  // line at that very moment, and losses among themselves by date, then id.
  std::tuple<int64_t, int, int64_t, std::string, std::string> key;
};

std::vector<Happening> timeLine(const RowList<Bill>& bills, const RowList<Trade>& lines,
                                const RowList<StockLoss>& losses) {
  std::map<std::string, const Bill*> billById;
  for (const Bill& b : bills) billById.emplace(std::string(b.id), &b);
  std::vector<Happening> out;
  for (const Trade& t : lines) {
    const auto b = billById.find(std::string(t.billId));
    if (b == billById.end()) continue;  // a line without its bill is not in the book
    out.push_back({b->second,
                   &t,
                   nullptr,
                   {b->second->date.microsecondsSinceEpoch(), 1, 0, std::string(b->second->id), std::string(t.id)}});
  }
  for (const StockLoss& l : losses) {
    if (l.deletedAt) continue;
    const CivilTime c = l.date.civil();
    const DateTime nextMidnight = DateTime::local(c.year, c.month, c.day + 1);
    out.push_back({nullptr,
                   nullptr,
                   &l,
                   {nextMidnight.microsecondsSinceEpoch(), 0, l.date.microsecondsSinceEpoch(), std::string(l.id), ""}});
  }
  std::sort(out.begin(), out.end(), [](const Happening& a, const Happening& b) { return a.key < b.key; });
  return out;
}

// Every line's value: its amount plus its share of the bill's round-off.
IdIndex<Paise> lineValues(const RowList<Bill>& bills, const RowList<Trade>& lines) {
  IdIndex<const Bill*> info;
  for (const Bill& b : bills)
    if (!info.contains(b.id)) info[b.id] = &b;
  IdIndex<Paise> values;
  std::vector<Paise> amounts;
  for (const auto& [billId, group] : linesByBill(lines)) {
    const Bill* const* bill = info.find(billId);
    const LineRounding rounding = bill ? (*bill)->lineRounding : LineRounding::none;
    amounts.clear();
    for (const Trade* t : group) amounts.push_back(lineAmount(*t, rounding));
    std::vector<Paise> shares = splitRoundOff(bill ? (*bill)->roundOff : 0, amounts);
    for (size_t i = 0; i < group.size(); ++i) values[group[i]->id] = addPaise(amounts[i], shares[i]);
  }
  return values;
}

Book costBook(const RowList<Item>& items, const RowList<Bill>& bills, const RowList<Trade>& lines,
              const RowList<StockLoss>& losses) {
  Book book;
  book.lineValues = plain::lineValues(bills, lines);
  const std::vector<Happening> events = timeLine(bills, lines, losses);
  // What each sale or loss on the time line took out has cost, corrected as shortfalls are bought in.
  std::vector<Paise> cost(events.size(), 0);
  std::set<std::string> seen;
  for (const Item& item : items) {
    if (!seen.insert(std::string(item.id)).second) continue;  // the first row of an id counts
    double kg = item.openingStock;
    Paise value = paise(item.openingStock * static_cast<double>(item.openingRate));
    double lastCost = static_cast<double>(item.openingRate);
    struct Shortfall {
      size_t at;  // on the time line
      double kg;
      double unitCost;
    };
    std::vector<Shortfall> waiting;
    size_t oldest = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      const Happening& h = events[i];
      const bool sale = h.line && h.bill->kind == TradeKind::sale;
      if (h.line && h.line->itemId.view() != item.id.view()) continue;
      if (h.loss && h.loss->itemId.view() != item.id.view()) continue;
      const double weight = h.line ? netKg(*h.line) : h.loss->kg;
      if (h.line && !sale) {
        // A purchase: first the shortfalls, oldest first, at this purchase's cost per kg.
        const Paise bought = book.lineValues.valueOr(h.line->id, 0);
        const double unit = weight > 0 ? static_cast<double>(bought) / weight : 0;
        double left = weight;
        Paise spent = 0;
        while (left > kTinyKg && oldest < waiting.size()) {
          Shortfall& s = waiting[oldest];
          const double part = s.kg < left ? s.kg : left;
          const Paise real = paise(unit * part);
          cost[s.at] += real - paise(s.unitCost * part);
          spent += real;
          s.kg -= part;
          left -= part;
          if (s.kg <= kTinyKg) ++oldest;
        }
        kg += weight;
        if (left > kTinyKg) value += bought - spent;
        if (kg > 0) lastCost = static_cast<double>(value) / kg;
        continue;
      }
      // A sale or a loss takes weight out at the average cost of the stock, or at the last cost
      // when there is none.
      const double inStock = kg > 0 ? kg : 0;
      const double unit = inStock > 0 ? static_cast<double>(value) / inStock : lastCost;
      const double beyond = weight - inStock;
      if (beyond >= kTinyKg) {
        cost[i] = (sale ? paise(inStock * unit) : value) + paise(unit * beyond);
        waiting.push_back({i, beyond, unit});
        kg -= weight;
        value = 0;
      } else {
        cost[i] = !sale && weight >= inStock ? value : paise(unit * weight);
        kg -= weight;
        value = kg > 0 ? value - cost[i] : 0;
      }
    }
    book.positions[item.id] = {item, kg, value};
    for (size_t i = 0; i < events.size(); ++i) {
      const Happening& h = events[i];
      if (h.line && h.bill->kind == TradeKind::sale && h.line->itemId.view() == item.id.view())
        book.saleMargins[h.line->id] = book.lineValues.valueOr(h.line->id, 0) - cost[i];
      if (h.loss && h.loss->itemId.view() == item.id.view()) book.lossCosts[h.loss->id] = cost[i];
    }
  }
  return book;
}

// A period's figures: every line of a bill dated in the period at its value, every loss dated in
// it at its cost; profit is the margins less the losses, in total and per item.
PeriodSummary summarize(const RowList<Item>& items, const RowList<Bill>& bills, const RowList<Trade>& lines,
                        const Book& book, const std::optional<DateRange>& range, const RowList<StockLoss>& losses) {
  auto inPeriod = [&](const DateTime& t) {
    if (!range) return true;
    return t.microsecondsSinceEpoch() >= range->start.microsecondsSinceEpoch() &&
           t.microsecondsSinceEpoch() < range->end.microsecondsSinceEpoch();
  };
  PeriodSummary s;
  for (const Item& item : items)
    if (!s.items.contains(item.id)) s.items[item.id].item = item;
  for (const Happening& h : timeLine(bills, lines, losses)) {
    if (h.line) {
      if (!inPeriod(h.bill->date)) continue;
      const Paise value = book.lineValues.valueOr(h.line->id, lineAmount(*h.line, h.bill->lineRounding));
      const double kg = netKg(*h.line);
      ItemSummary* of = s.items.find(h.line->itemId);
      if (h.bill->kind == TradeKind::purchase) {
        s.purchases += value;
        if (of) of->boughtKg += kg, of->bought += value;
      } else {
        const Paise margin = book.saleMargins.valueOr(h.line->id, 0);
        s.sales += value;
        s.profit += margin;
        if (of) of->soldKg += kg, of->sold += value, of->profit += margin;
      }
    } else {
      if (!inPeriod(h.loss->date)) continue;
      const Paise cost = book.lossCosts.valueOr(h.loss->id, 0);
      s.losses += cost;
      s.profit -= cost;
      if (ItemSummary* of = s.items.find(h.loss->itemId))
        of->lostKg += h.loss->kg, of->lost += cost, of->profit -= cost;
    }
  }
  return s;
}

}  // namespace plain

// ---- random books ----

// Rows of one table, handed to the state in chunks of a few rows the way the worker's copy is.
template <typename R>
RowList<R> chunked(const std::vector<R>& rows, size_t size) {
  std::vector<typename RowList<R>::Chunk> chunks;
  for (size_t a = 0; a < rows.size(); a += size)
    chunks.push_back(std::make_shared<const std::vector<R>>(
        rows.begin() + static_cast<std::ptrdiff_t>(a),
        rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), a + size))));
  return RowList<R>::fromChunks(std::move(chunks));
}

// The same, sharing each chunk whose rows equal those of the chunk at its place in `before`, the
// way the worker's copy hands on the chunks a change did not touch.
template <typename R>
RowList<R> chunkedLike(const RowList<R>& before, const std::vector<R>& rows, size_t size) {
  std::vector<typename RowList<R>::Chunk> chunks;
  const auto& old = before.chunks();
  for (size_t a = 0, j = 0; a < rows.size(); a += size, ++j) {
    std::vector<R> part(rows.begin() + static_cast<std::ptrdiff_t>(a),
                        rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), a + size)));
    if (j < old.size() && *old[j] == part) {
      chunks.push_back(old[j]);
    } else {
      chunks.push_back(std::make_shared<const std::vector<R>>(std::move(part)));
    }
  }
  return RowList<R>::fromChunks(std::move(chunks));
}

class RandomBook {
 public:
  explicit RandomBook(uint32_t seed) : rng_(seed) {
    for (int i = 0; i < 4; ++i)
      items_.push_back(item("item" + std::to_string(i), std::nullopt, pick(0, 3) * 2.5, pick(0, 2) * 4000));
    for (int i = 0; i < 4; ++i) parties_.push_back(party("party" + std::to_string(i), pick(-2, 2) * 10000));
    const int bills = pick(3, 25);
    for (int i = 0; i < bills; ++i) addBill();
    for (int i = pick(0, 5); i > 0; --i) addLoss();
    for (int i = pick(0, 4); i > 0; --i)
      payments_.push_back(payment(nextId("pay"), std::nullopt, "party" + std::to_string(pick(0, 4)), pick(1, 5000),
                                  pick(0, 1) ? PaymentDirection::received : PaymentDirection::paid, date()));
  }

  // One random change: a bill added, replaced or deleted, a loss added or deleted, an item's
  // opening changed.
  void edit() {
    const int what = pick(0, 9);
    if (what <= 2 || bills_.empty()) return addBill();
    if (what <= 5) return replaceBill(static_cast<size_t>(pick(0, static_cast<int>(bills_.size()) - 1)));
    if (what == 6) return deleteBill(static_cast<size_t>(pick(0, static_cast<int>(bills_.size()) - 1)));
    if (what == 7) return addLoss();
    if (what == 8 && !losses_.empty()) {
      losses_.erase(losses_.begin() + pick(0, static_cast<int>(losses_.size()) - 1));
      return;
    }
    Item& it = items_[static_cast<size_t>(pick(0, 3))];
    it.openingStock = pick(0, 4) * 1.25;
    it.openingRate = pick(0, 3) * 3000;
  }

  LedgerState state(size_t chunkRows) const {
    LedgerLists l;
    l.items = chunked(items_, chunkRows);
    l.parties = chunked(parties_, chunkRows);
    l.bills = chunked(bills_, chunkRows);
    l.trades = chunked(lines_, chunkRows);
    l.payments = chunked(payments_, chunkRows);
    l.losses = chunked(losses_, chunkRows);
    l.loaded = true;
    return LedgerState(std::move(l));
  }

  // The lists after a change, sharing the unchanged chunks of `before`'s.
  LedgerLists listsLike(const LedgerLists& before, size_t chunkRows) const {
    LedgerLists l;
    l.items = chunkedLike(before.items, items_, chunkRows);
    l.parties = chunkedLike(before.parties, parties_, chunkRows);
    l.bills = chunkedLike(before.bills, bills_, chunkRows);
    l.trades = chunkedLike(before.trades, lines_, chunkRows);
    l.payments = chunkedLike(before.payments, payments_, chunkRows);
    l.losses = chunkedLike(before.losses, losses_, chunkRows);
    l.loaded = true;
    return l;
  }

  // edit(), or one of the changes it does not make: a payment without a bill added, edited or
  // deleted, a party's opening balance changed, a line of a bill changed in place.
  void anyEdit() {
    const int what = pick(0, 11);
    if (what == 0) {
      payments_.push_back(payment(nextId("pay"), std::nullopt, "party" + std::to_string(pick(0, 4)), pick(1, 5000),
                                  pick(0, 1) ? PaymentDirection::received : PaymentDirection::paid, date()));
    } else if (what == 1 || what == 2) {
      std::vector<size_t> loose;
      for (size_t i = 0; i < payments_.size(); ++i)
        if (!payments_[i].billId) loose.push_back(i);
      if (loose.empty()) return edit();
      const size_t i = loose[static_cast<size_t>(pick(0, static_cast<int>(loose.size()) - 1))];
      if (what == 1) {
        payments_[i].amount = pick(1, 9000);
        payments_[i].partyId = "party" + std::to_string(pick(0, 4));
      } else {
        payments_.erase(payments_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    } else if (what == 3) {
      parties_[static_cast<size_t>(pick(0, 3))].openingBalance = pick(-3, 3) * 7000;
    } else if (what == 4 && !lines_.empty()) {
      Trade& t = lines_[static_cast<size_t>(pick(0, static_cast<int>(lines_.size()) - 1))];
      t.quantity = pick(1, 400) * 0.25;
      t.rate = pick(1, 9) * 1000;
    } else {
      edit();
    }
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::string nextId(const char* prefix) {
    // Random-width numbers, so id order is not creation order.
    return std::string(prefix) + std::to_string(pick(0, 99)) + "-" + std::to_string(serial_++);
  }
  // A few days with few distinct times, so bills tie on date and fall back to their ids.
  DateTime date() { return at(2026, 3, pick(1, 6), pick(0, 1) ? 12 : pick(0, 23), pick(0, 1) * 30); }

  std::vector<Trade> linesFor(const Bill& b) {
    std::vector<Trade> out;
    for (int i = pick(0, 4); i > 0; --i) {
      const int it = pick(0, 4);  // 4: an item the book does not have
      Trade t = line(nextId("line"), b.id, it == 4 ? "ghost" : "item" + std::to_string(it), pick(1, 400) * 0.25,
                     pick(0, 3) == 0 ? pick(1, 9) * 1000 + pick(0, 99) : pick(1, 9) * 1000,
                     pick(0, 2) == 0 ? pick(0, 8) * 0.1 : 0, pick(0, 3) == 0 ? pick(0, 10) * 0.5 : 0);
      out.push_back(t);
    }
    return out;
  }

  Bill randomBill(std::string id) {
    Bill b = bill(std::move(id), pick(0, 1) ? TradeKind::sale : TradeKind::purchase, date(),
                  pick(0, 4) == 0 ? std::nullopt : std::optional<std::string>("party" + std::to_string(pick(0, 4))),
                  pick(0, 2) == 0 ? pick(-4999, 4999) : 0, pick(0, 1) ? LineRounding::floor : LineRounding::none);
    return b;
  }

  void addBill() {
    Bill b = randomBill(nextId("bill"));
    for (Trade& t : linesFor(b)) lines_.push_back(std::move(t));
    if (pick(0, 1))
      payments_.push_back(payment(nextId("pay"), b.id, b.partyId, pick(1, 90000), PaymentDirection::received, b.date));
    bills_.push_back(std::move(b));
  }

  void replaceBill(size_t i) {
    Bill b = randomBill(bills_[i].id);
    std::erase_if(lines_, [&](const Trade& t) { return t.billId == b.id; });
    std::erase_if(payments_, [&](const Payment& p) { return p.billId == b.id; });
    for (Trade& t : linesFor(b)) lines_.push_back(std::move(t));
    if (pick(0, 1))
      payments_.push_back(payment(nextId("pay"), b.id, b.partyId, pick(1, 90000), PaymentDirection::paid, b.date));
    bills_[i] = std::move(b);
  }

  void deleteBill(size_t i) {
    const std::string id = bills_[i].id;
    std::erase_if(lines_, [&](const Trade& t) { return t.billId == id; });
    std::erase_if(payments_, [&](const Payment& p) { return p.billId == id; });
    bills_.erase(bills_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  void addLoss() {
    StockLoss l = loss(nextId("loss"), pick(0, 4) == 4 ? "ghost" : "item" + std::to_string(pick(0, 3)), date(),
                       pick(1, 40) * 0.5);
    if (pick(0, 5) == 0) l.deletedAt = l.date;
    losses_.push_back(std::move(l));
  }

  std::mt19937 rng_;
  int serial_ = 0;
  std::vector<Item> items_;
  std::vector<Party> parties_;
  std::vector<Bill> bills_;
  std::vector<Trade> lines_;
  std::vector<Payment> payments_;
  std::vector<StockLoss> losses_;
};

template <typename V>
void expectSameIndex(const IdIndex<V>& want, const IdIndex<V>& got, const char* what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want.entries()[i].first, got.entries()[i].first) << what;
    EXPECT_EQ(want.entries()[i].second, got.entries()[i].second) << what << " " << want.entries()[i].first;
  }
}

void expectSameSummary(const PeriodSummary& want, const PeriodSummary& got, const std::string& what) {
  EXPECT_EQ(want.purchases, got.purchases) << what;
  EXPECT_EQ(want.sales, got.sales) << what;
  EXPECT_EQ(want.profit, got.profit) << what;
  EXPECT_EQ(want.losses, got.losses) << what;
  ASSERT_EQ(want.items.size(), got.items.size()) << what;
  for (size_t i = 0; i < want.items.size(); ++i) {
    const auto& [wid, w] = want.items.entries()[i];
    const auto& [gid, g] = got.items.entries()[i];
    EXPECT_EQ(wid, gid) << what;
    EXPECT_EQ(w.item, g.item) << what;
    // Exact: the same sums in the same order.
    EXPECT_EQ(w.boughtKg, g.boughtKg) << what << " " << wid;
    EXPECT_EQ(w.soldKg, g.soldKg) << what << " " << wid;
    EXPECT_EQ(w.lostKg, g.lostKg) << what << " " << wid;
    EXPECT_EQ(w.bought, g.bought) << what << " " << wid;
    EXPECT_EQ(w.sold, g.sold) << what << " " << wid;
    EXPECT_EQ(w.profit, g.profit) << what << " " << wid;
    EXPECT_EQ(w.lost, g.lost) << what << " " << wid;
  }
}

void expectSameReports(const LedgerState& s, RandomBook& rnd) {
  expectSameIndex(plain::partyBalances(s.parties(), s.bills(), s.trades(), s.payments()), s.balances(), "balances");
  expectSameIndex(plain::partyBalances(s.parties(), s.bills(), s.trades(), s.payments()),
                  partyBalances(s.parties(), s.bills(), s.trades(), s.payments()), "partyBalances");
  const IdIndex<Paise> totals = plain::billTotals(s.bills(), s.trades());
  expectSameIndex(totals, billTotals(s.bills(), s.trades()), "billTotals");
  for (const Bill& b : s.bills()) EXPECT_EQ(totals.valueOr(b.id, 0), s.billTotal(b.id)) << "billTotal " << b.id;

  const plain::Book want = plain::costBook(s.items(), s.bills(), s.trades(), s.losses());
  const CostBook& got = s.costBook();
  ASSERT_EQ(want.positions.size(), got.positions.size());
  for (size_t i = 0; i < want.positions.size(); ++i) {
    const auto& [wid, w] = want.positions.entries()[i];
    const auto& [gid, g] = got.positions.entries()[i];
    EXPECT_EQ(wid, gid);
    EXPECT_EQ(w.kg, g.kg) << "stock of " << wid;
    EXPECT_EQ(w.value, g.value) << "stock value of " << wid;
  }
  EXPECT_EQ(want.saleMargins.size(), got.saleMargins.size());
  EXPECT_EQ(want.lineValues.size(), got.lineValues.size());
  EXPECT_EQ(want.lossCosts.size(), got.lossCosts.size());
  for (const Trade& t : s.trades()) {
    EXPECT_EQ(want.saleMargins.contains(t.id), got.saleMargins.contains(t.id)) << "margin of " << t.id;
    EXPECT_EQ(want.saleMargins.valueOr(t.id, -1), got.saleMargins.valueOr(t.id, -1)) << "margin of " << t.id;
    EXPECT_EQ(want.lineValues.valueOr(t.id, -1), got.lineValues.valueOr(t.id, -1)) << "value of " << t.id;
  }
  for (const StockLoss& l : s.losses())
    EXPECT_EQ(want.lossCosts.valueOr(l.id, -1), got.lossCosts.valueOr(l.id, -1)) << "loss cost of " << l.id;

  struct {
    RowList<Item> items;
    RowList<Bill> bills;
    RowList<Trade> trades;
    RowList<StockLoss> losses;
  } copies{chunked(s.items().toVector(), 3), chunked(s.bills().toVector(), 3), chunked(s.trades().toVector(), 3),
           chunked(s.losses().toVector(), 3)};
  std::vector<std::optional<DateRange>> ranges = {std::nullopt};
  for (int d = 1; d <= 7; ++d)
    ranges.push_back(DateRange{DateTime::local(2026, 3, d), DateTime::local(2026, 3, d + 1)});
  ranges.push_back(rangeFor(PeriodType::month, at(2026, 3, 4), std::nullopt));
  ranges.push_back(DateRange{at(2026, 3, 2, 12, 0), at(2026, 3, 4, 12, 30)});  // ends on a bill's time
  ranges.push_back(DateRange{at(2026, 3, 4), at(2026, 3, 2)});                 // backwards: empty
  const int a = rnd.pick(0, 6 * 48), b = rnd.pick(0, 6 * 48);
  ranges.push_back(DateRange{DateTime::local(2026, 3, 1).addMicroseconds(int64_t{a} * 1'800'000'000),
                             DateTime::local(2026, 3, 1).addMicroseconds(int64_t{b} * 1'800'000'000)});
  for (const auto& r : ranges) {
    const PeriodSummary plainSummary = plain::summarize(s.items(), s.bills(), s.trades(), want, r, s.losses());
    const std::string what = r ? "summary " + std::to_string(r->start.microsecondsSinceEpoch()) : "summary all";
    expectSameSummary(plainSummary, s.periodSummary(r), what);
    expectSameSummary(plainSummary, summarize(s.items(), s.bills(), s.trades(), got, r, s.losses()), what + " (lists)");
    // Equal lists in other chunks than the book's: the summary looks each line up by its id.
    expectSameSummary(plainSummary, summarize(copies.items, copies.bills, copies.trades, got, r, copies.losses),
                      what + " (lists of other chunks)");
  }
}

TEST(RandomReports, MatchAPlainRecomputationOverRandomEdits) {
  // KESTRAVA_REPORT_SEED repeats one failing book.
  uint32_t first = 1, count = 60;
  if (const char* one = std::getenv("KESTRAVA_REPORT_SEED")) first = static_cast<uint32_t>(std::atoi(one)), count = 1;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KESTRAVA_REPORT_SEED=" + std::to_string(seed) + " repeats it)");
    RandomBook book(seed);
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE("after " + std::to_string(step) + " edits");
      const LedgerState s = book.state(static_cast<size_t>(book.pick(1, 6)));
      expectSameReports(s, book);
      if (::testing::Test::HasFailure()) return;
      book.edit();
    }
  }
}

TEST(RandomReports, CarriedAcrossStatesMatchAPlainRecomputation) {
  // Each state's reports are carried from the state before's, as the holder makes them, over
  // many successive states; checkpoints every few bills so that walks resume mid-book.
  uint32_t first = 1, count = 40;
  if (const char* one = std::getenv("KESTRAVA_REPORT_SEED")) first = static_cast<uint32_t>(std::atoi(one)), count = 1;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KESTRAVA_REPORT_SEED=" + std::to_string(seed) + " repeats it)");
    RandomBook book(seed);
    ReportCarry carry(static_cast<uint32_t>(book.pick(1, 4)));
    const size_t chunkRows = static_cast<size_t>(book.pick(1, 8));
    LedgerLists lists = book.state(chunkRows).lists();
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE("after " + std::to_string(step) + " edits");
      const LedgerState s(lists);
      const ReportCarry::Reports made = carry.update(s.lists());
      ASSERT_TRUE(s.adoptReports(s.lists(), made.balances, made.book));
      expectSameReports(s, book);
      if (::testing::Test::HasFailure()) return;
      for (int k = book.pick(1, 3); k > 0; --k) book.anyEdit();
      // Now and then every chunk is new, as after a full re-read.
      lists = book.pick(0, 9) == 0 ? book.state(chunkRows).lists() : book.listsLike(lists, chunkRows);
    }
  }
}

TEST(RandomReports, SplitIntoPartsMatchAPlainRecomputation) {
  // The walks split into parts on several threads, as on a large book, with parts of a few rows
  // each: full computations and carried ones, from state to state.
  struct Restore {
    size_t rows = minRowsPerPart();
    ~Restore() { setMinRowsPerPart(rows); }
  } restore;
  uint32_t first = 1, count = 24;
  if (const char* one = std::getenv("KESTRAVA_REPORT_SEED")) first = static_cast<uint32_t>(std::atoi(one)), count = 1;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KESTRAVA_REPORT_SEED=" + std::to_string(seed) + " repeats it)");
    RandomBook book(seed);
    setMinRowsPerPart(static_cast<size_t>(book.pick(1, 4)));
    ReportCarry carry(static_cast<uint32_t>(book.pick(1, 4)));
    for (int step = 0; step < 10; ++step) {
      SCOPED_TRACE("after " + std::to_string(step) + " edits");
      const LedgerState s = book.state(static_cast<size_t>(book.pick(1, 6)));
      if (step % 2 == 1) {
        const ReportCarry::Reports made = carry.update(s.lists());
        ASSERT_TRUE(s.adoptReports(s.lists(), made.balances, made.book));
      }
      expectSameReports(s, book);
      if (::testing::Test::HasFailure()) return;
      for (int k = book.pick(1, 3); k > 0; --k) book.anyEdit();
    }
  }
}

// ---- a book of many segments, changed as the worker's copy changes it ----

// Rows per chunk and bills of the generated book: the cost book's arrays then span several
// segments, so a carried book shares some with the book before and makes others anew.
constexpr size_t kWorkerChunk = 1024;
constexpr int kLargeBills = 9000;

// The chunk and place in it of the first row that passes `test`.
template <typename R, typename P>
std::pair<size_t, size_t> findRow(const RowList<R>& rows, P test) {
  const auto& chunks = rows.chunks();
  for (size_t j = 0; j < chunks.size(); ++j)
    for (size_t i = 0; i < chunks[j]->size(); ++i)
      if (test((*chunks[j])[i])) return {j, i};
  ADD_FAILURE() << "no such row";
  return {0, 0};
}

// Bills dated in list order over six days, a few of them back-dated, with sales that often take
// more than is in stock, lines of an item the book does not have, and losses between them.
LedgerLists largeBook() {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Item> items;
  for (int i = 0; i < 5; ++i)
    items.push_back(item("item" + std::to_string(i), std::nullopt, pick(0, 8) * 2.5, pick(1, 4) * 2500));
  std::vector<Party> parties;
  for (int i = 0; i < 8; ++i) parties.push_back(party("party" + std::to_string(i), pick(-3, 3) * 10000));
  std::vector<Bill> bills;
  std::vector<Trade> lines;
  std::vector<Payment> payments;
  std::vector<StockLoss> losses;
  const int64_t minutes = 6 * 24 * 60;
  for (int i = 0; i < kLargeBills; ++i) {
    int64_t minute = int64_t{i} * minutes / kLargeBills;
    if (pick(0, 30) == 0) minute = std::max<int64_t>(0, minute - pick(60, 3000));
    const DateTime date = DateTime::local(2026, 3, 1).addMicroseconds(minute * 60'000'000);
    const std::string id = "bill" + std::to_string(pick(0, 9)) + "-" + std::to_string(i);
    const bool sale = pick(0, 1) == 1;
    bills.push_back(
        bill(id, sale ? TradeKind::sale : TradeKind::purchase, date,
             pick(0, 5) == 0 ? std::nullopt : std::optional<std::string>("party" + std::to_string(pick(0, 8))),
             pick(0, 3) == 0 ? pick(-4999, 4999) : 0, pick(0, 1) ? LineRounding::floor : LineRounding::none));
    for (int k = pick(1, 4); k > 0; --k) {
      const int it = pick(0, 20);
      lines.push_back(line("line" + std::to_string(pick(0, 9)) + "-" + std::to_string(lines.size()), id,
                           it == 20 ? "ghost" : "item" + std::to_string(it % 5), pick(4, 400) * 0.25,
                           pick(8, 14) * 1000 + pick(0, 3) * 7, pick(0, 3) == 0 ? pick(0, 8) * 0.1 : 0, 0));
    }
    if (pick(0, 1))
      payments.push_back(payment("pay" + std::to_string(i), id, bills.back().partyId, pick(1, 90000),
                                 sale ? PaymentDirection::received : PaymentDirection::paid, date));
    if (pick(0, 60) == 0)
      losses.push_back(loss("loss" + std::to_string(i), "item" + std::to_string(pick(0, 4)), date, pick(1, 40) * 0.5));
  }
  LedgerLists l;
  l.items = chunked(items, kWorkerChunk);
  l.parties = chunked(parties, kWorkerChunk);
  l.bills = chunked(bills, kWorkerChunk);
  l.trades = chunked(lines, kWorkerChunk);
  l.payments = chunked(payments, kWorkerChunk);
  l.losses = chunked(losses, kWorkerChunk);
  l.loaded = true;
  return l;
}

TEST(CarriedReports, ChangesInAMiddleChunkMatchAPlainRecomputation) {
  const LedgerLists base = largeBook();
  const size_t midChunk = base.trades.chunks().size() / 2;
  const Trade& midLine = base.trades.chunks()[midChunk]->front();
  const std::string midBill(midLine.billId);
  // The mid-book bill's own chunk of bills, remade with `change` applied to it.
  auto billChanged = [&](const LedgerLists& l, const std::function<void(Bill&)>& change) {
    LedgerLists out = l;
    const auto [j, i] = findRow(l.bills, [&](const Bill& b) { return b.id == midBill; });
    std::vector<Bill> chunk = *l.bills.chunks()[j];
    change(chunk[i]);
    out.bills = withChunk(l.bills, j, chunk);
    return out;
  };
  // Its lines left out of their chunks (the places after them move up), and `add` as new rows
  // in the last chunk, the way a rewrite under a new revision reaches the worker's copy.
  auto linesReplaced = [&](const LedgerLists& l, std::vector<Trade> add) {
    LedgerLists out = l;
    auto chunks = l.trades.chunks();
    for (auto& c : chunks) {
      if (std::none_of(c->begin(), c->end(), [&](const Trade& t) { return t.billId == midBill; })) continue;
      std::vector<Trade> kept;
      for (const Trade& t : *c)
        if (t.billId != midBill) kept.push_back(t);
      c = std::make_shared<const std::vector<Trade>>(std::move(kept));
    }
    std::vector<Trade> last = *chunks.back();
    last.insert(last.end(), add.begin(), add.end());
    chunks.back() = std::make_shared<const std::vector<Trade>>(std::move(last));
    out.trades = RowList<Trade>::fromChunks(std::move(chunks));
    return out;
  };
  struct Case {
    const char* what;
    std::function<LedgerLists(const LedgerLists&)> change;
    bool fromStart = false;  // the change reaches the book's first day: nothing is carried before it
  };
  const std::vector<Case> cases = {
      {"a new bill after the last one",
       [&](const LedgerLists& l) {
         LedgerLists out = l;
         Bill b = bill("zz-new", TradeKind::sale, DateTime::local(2026, 3, 7), "party1", -30, LineRounding::none);
         out.bills = withChunk(l.bills, l.bills.chunks().size(), {b});
         out.trades =
             withChunk(l.trades, l.trades.chunks().size(),
                       {line("zz-new-1", b.id, "item0", 900, 12000), line("zz-new-2", b.id, "item3", 2.5, 9000)});
         return out;
       }},
      {"a line's weight changed in place",
       [&](const LedgerLists& l) {
         LedgerLists out = l;
         std::vector<Trade> chunk = *l.trades.chunks()[midChunk];
         chunk.front().quantity += 37.25;
         out.trades = withChunk(l.trades, midChunk, chunk);
         return out;
       }},
      {"the bill's round-off changed, its lines not",
       [&](const LedgerLists& l) { return billChanged(l, [](Bill& b) { b.roundOff = b.roundOff == 0 ? 4321 : 0; }); }},
      {"the bill turned from sale to purchase or back, its lines not",
       [&](const LedgerLists& l) {
         return billChanged(
             l, [](Bill& b) { b.kind = b.kind == TradeKind::sale ? TradeKind::purchase : TradeKind::sale; });
       }},
      {"the bill moved to the first day",
       [&](const LedgerLists& l) {
         return billChanged(l, [](Bill& b) { b.date = DateTime::local(2026, 3, 1, 0, 5); });
       },
       true},
      {"the bill rewritten: its lines gone from the middle, new ones at the end",
       [&](const LedgerLists& l) {
         return linesReplaced(
             l, {line("zz-rev-1", midBill, "item2", 640, 11000), line("zz-rev-2", midBill, "ghost", 3, 9000)});
       }},
      {"the bill deleted with its lines",
       [&](const LedgerLists& l) {
         LedgerLists out = linesReplaced(l, {});
         const auto [j, i] = findRow(l.bills, [&](const Bill& b) { return b.id == midBill; });
         std::vector<Bill> chunk = *l.bills.chunks()[j];
         chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(i));
         out.bills = withChunk(l.bills, j, chunk);
         return out;
       }},
      {"a loss added mid-book",
       [&](const LedgerLists& l) {
         LedgerLists out = l;
         std::vector<StockLoss> all = l.losses.toVector();
         all.push_back(loss("zz-loss", std::string(midLine.itemId), DateTime::local(2026, 3, 4), 250));
         out.losses = chunked(all, kWorkerChunk);
         return out;
       }},
  };
  RandomBook ranges(1);  // only picks a random period for the summaries
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportCarry carry(64);
    const ReportCarry::Reports first = carry.update(base);
    const LedgerLists next = c.change(base);
    const LedgerState s(next);
    const ReportCarry::Reports made = carry.update(next);
    ASSERT_TRUE(s.adoptReports(next, made.balances, made.book));
    expectSameReports(s, ranges);
    // The carried book shares the book before's first entries instead of making them again.
    if (!c.fromStart) {
      EXPECT_TRUE(made.book->order.shares(0, first.book->order));
    }
    // And back: the change undone is carried too.
    const LedgerState back(base);
    const ReportCarry::Reports again = carry.update(base);
    ASSERT_TRUE(back.adoptReports(base, again.balances, again.book));
    expectSameReports(back, ranges);
    if (::testing::Test::HasFailure()) return;
  }
}

// The holder's worker hands over the bill indexes it made as it read the rows: the reports use
// those instead of a copy of their own, on the first update and on carried ones, and indexes of
// other lists are not taken.
TEST(CarriedReports, TakeTheWorkersBillIndexesWhenTheyAreOfTheseLists) {
  const LedgerLists base = largeBook();
  LedgerLists next = base;
  {
    const size_t mid = base.trades.chunks().size() / 2;
    std::vector<Trade> chunk = *base.trades.chunks()[mid];
    chunk.front().quantity += 2.5;
    next.trades = withChunk(base.trades, mid, chunk);
  }
  RandomBook ranges(1);
  ReportCarry carry(64);
  for (const LedgerLists* lists : std::vector<const LedgerLists*>{&base, &next}) {
    const auto lines = billChunkIndexes<Trade>(lists->trades, nullptr);
    const auto payments = billChunkIndexes<Payment>(lists->payments, nullptr);
    const ReportCarry::Reports made = carry.update(*lists, lines, payments);
    EXPECT_EQ(carry.lineIndexes(), lines.get());
    const LedgerState s(*lists);
    ASSERT_TRUE(s.adoptReports(*lists, made.balances, made.book));
    expectSameReports(s, ranges);
  }
  // The indexes of the lists before, offered with the changed ones, are left.
  const auto stale = billChunkIndexes<Trade>(base.trades, nullptr);
  carry.update(base);
  const ReportCarry::Reports made = carry.update(next, stale, nullptr);
  EXPECT_NE(carry.lineIndexes(), stale.get());
  ASSERT_TRUE(carry.lineIndexes() && indexesMatch(*carry.lineIndexes(), next.trades));
  const LedgerState s(next);
  ASSERT_TRUE(s.adoptReports(next, made.balances, made.book));
  expectSameReports(s, ranges);
}

}  // namespace
}  // namespace kestrava
