/*
 * Turns typed text into paise and kilograms, prices lines, and gathers lines and payments by bill.
 * Products of weight and rate become integers through roundAway; sums then stay in integers,
 * saturating in totals but refused on overflow when a payment is split. A line's amount needs its
 * bill's rounding, so BillSums and lineValues first look up bills by id, the first bill of a
 * repeated id deciding. BillSums fixes slots and line amounts on several threads, then sumTotals
 * adds in list order. Several results point into the row lists, which must outlive them.
 */
#include "domain/ledger_math.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <numeric>

#include "base/parallel_parts.h"
#include "domain/number_text.h"

namespace kestrava {

namespace {

constexpr Paise kMin = std::numeric_limits<Paise>::min();
constexpr Paise kMax = std::numeric_limits<Paise>::max();
constexpr double kMaxGrams = 9e15;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Non-negative remainder of a by m (m > 0).
int64_t floorMod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

Paise addPaise(Paise a, Paise b) {
  Paise r;
  // Two numbers overflow only when their signs agree, so the sign of b tells which limit was
  // passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}

Paise subPaise(Paise a, Paise b) {
  Paise r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}

std::optional<Paise> checkedAdd(Paise a, Paise b) {
  Paise r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

std::optional<Paise> checkedSub(Paise a, Paise b) {
  Paise r;
  if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// The limit is tested after rounding. The cast is defined only while `limit` itself fits in int64;
// callers here pass at most 9e15.
std::optional<int64_t> roundAway(double x, double limit) {
  if (!std::isfinite(x)) return std::nullopt;
  double r = std::round(x);
  if (!(std::fabs(r) <= limit)) return std::nullopt;
  return static_cast<int64_t>(r);
}

// A NaN in any field fails its comparison. The rest of a weight is always below the unit, so a
// threshold at or above it would never let the rest take perUnit.
bool BagRule::isValid() const { return small >= 0 && perUnit >= 0 && unit > 0 && threshold >= 0 && threshold < unit; }

size_t BagRule::hash() const {
  size_t h = 0;
  for (double v : {small, perUnit, threshold, unit}) {
    double n = v == 0 ? 0.0 : v;  // both zeros hash alike, as they compare equal
    h = h * 1000003u ^ std::hash<double>{}(n);
  }
  return h;
}

std::optional<Paise> parseMoney(std::string_view text) {
  // The views s, whole and frac point into this string, so it has to live as long as they do.
  const std::string plain = withoutGrouping(text);
  std::string_view s = trimBlanks(plain);

  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  size_t intStart = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  std::string_view whole = s.substr(intStart, i - intStart);
  std::string_view frac;
  if (i < s.size() && s[i] == '.') {
    size_t fracStart = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    frac = s.substr(fracStart, i - fracStart);
    if (frac.size() > 2) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  if (whole.empty() && frac.empty()) return std::nullopt;

  int64_t rupees = 0;
  for (char c : whole) {
    if (__builtin_mul_overflow(rupees, 10, &rupees) || __builtin_add_overflow(rupees, c - '0', &rupees))
      return std::nullopt;
    // Testing after each digit keeps rupees at 10^13 or less, so the multiplication by 100 below
    // cannot overflow. The later test catches the paise: 10^13 rupees pass, one paisa more does
    // not.
    if (rupees > kMaxPaise / 100) return std::nullopt;
  }
  int64_t part = 0;
  if (!frac.empty()) part = (frac[0] - '0') * 10 + (frac.size() > 1 ? frac[1] - '0' : 0);
  int64_t value = rupees * 100 + part;
  if (value > kMaxPaise) return std::nullopt;
  return negative ? -value : value;
}

// The whole shape is checked before parseNum sees the text, so what parseNum accepts beyond it
// does not matter here. "7." and ".125" pass; "." does not.
std::optional<double> parseWeight(std::string_view text) {
  std::string_view s = trimBlanks(text);
  size_t i = 0;
  size_t intDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  size_t fracDigits = 0;
  bool point = false;
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  if (i != s.size()) return std::nullopt;
  if (fracDigits > 3) return std::nullopt;
  if (intDigits == 0 && (!point || fracDigits == 0)) return std::nullopt;
  return parseNum(s);
}

std::optional<int64_t> grams(double kg) { return roundAway(kg * 1000.0, kMaxGrams); }

double netKg(double quantity, double bagKg, double deductionPct) {
  return (quantity - bagKg) * (1 - deductionPct / 100);
}

std::optional<Paise> tryAmountOf(int64_t ratePerKg, LineRounding rounding, double kg) {
  auto raw = roundAway(kg * static_cast<double>(ratePerKg), static_cast<double>(kMaxPaise));
  if (!raw) return std::nullopt;
  // Rounding to paise comes first: a product of 9999.6 becomes 10000 and stays 100 rupees, where
  // flooring first would leave 99. A negative amount moves away from zero, -150 to -200, because
  // floorMod gives 50.
  if (rounding == LineRounding::floor) return *raw - floorMod(*raw, 100);
  return raw;
}

Paise amountOf(int64_t ratePerKg, LineRounding rounding, double kg) {
  return tryAmountOf(ratePerKg, rounding, kg).value_or(0);
}

// Whole grams make the split into full units exact. By the standard rule 120 kg is two units with
// 20 kg left, below the threshold, so 2 x 200 + 100 = 500 g, or 0.5; 95 kg leaves 45 and gives 200
// + 200 = 400 g.
double defaultBagKg(double kg, const BagRule& rule) {
  auto g = grams(kg);
  auto u = grams(rule.unit);
  if (!g || !u || *g < 1 || *u < 1) return 0;
  auto per = grams(rule.perUnit);
  auto small = grams(rule.small);
  auto threshold = grams(rule.threshold);
  if (!per || !small || !threshold) return 0;
  int64_t full = *g / *u;
  int64_t rest = *g - full * *u;
  int64_t deduction = 0;
  if (__builtin_mul_overflow(full, *per, &deduction)) return 0;
  if (rest != 0 && __builtin_add_overflow(deduction, rest < *threshold ? *small : *per, &deduction)) return 0;
  if (deduction < *g) return static_cast<double>(deduction) / 1000.0;
  return 0;
}

std::optional<double> lossFromCount(double bookKg, double countedKg) {
  auto b = grams(bookKg);
  auto c = grams(countedKg);
  if (!b || !c) return std::nullopt;
  if (*c >= 0 && *b >= *c) return static_cast<double>(*b - *c) / 1000.0;
  return std::nullopt;
}

bool bigRoundOff(Paise amount) { return amount > 5000 || amount < -5000; }

// For a total of 100000 and 97000 paid, the shortfall of 3000 is small enough to choose: it stays
// pending with keepPending, else the round-off is -3000. A shortfall over 5000, or nothing paid,
// stays pending without a choice; exactly 5000 still allows one.
RoundOffDecision paidRoundOff(Paise total, Paise paid, bool keepPending) {
  if (paid >= total) return {false, 0, 0};
  Paise shortfall = subPaise(total, paid);
  if (paid <= 0 || bigRoundOff(shortfall)) return {false, shortfall, 0};
  if (keepPending) return {true, shortfall, 0};
  return {true, 0, -shortfall};
}

// The first row's own amount is not read. For 1000 paid with rows A, B 300 and A 200, the others
// sum to 500, the first A takes the other 500, and the second A row is merged into it: A 700, B
// 300.
std::optional<std::vector<AccountAmount>> splitPaid(Paise paid, const std::vector<PaidWithAmount>& rows) {
  std::vector<AccountAmount> split;
  if (paid == 0 || rows.empty()) return split;
  Paise others = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    const auto& amount = rows[i].amount;
    if (!amount || *amount < 1) return std::nullopt;
    auto sum = checkedAdd(others, *amount);
    if (!sum) return std::nullopt;
    others = *sum;
  }
  auto rest = checkedSub(paid, others);
  // A rest of 0 or less means the later rows use up the payment; a negative `paid` ends here too.
  if (!rest || *rest <= 0) return std::nullopt;
  split.push_back({rows.front().accountId, *rest});
  for (size_t i = 1; i < rows.size(); ++i) {
    auto it = std::find_if(split.begin(), split.end(),
                           [&](const AccountAmount& p) { return p.accountId == rows[i].accountId; });
    if (it == split.end()) {
      split.push_back({rows[i].accountId, *rows[i].amount});
    } else {
      auto sum = checkedAdd(it->amount, *rows[i].amount);
      if (!sum) return std::nullopt;
      it->amount = *sum;
    }
  }
  return split;
}

std::vector<Paise> splitRoundOff(Paise r, const std::vector<Paise>& amounts) {
  std::vector<Paise> shares(amounts.size(), 0);
  splitRoundOff(r, amounts, shares);
  return shares;
}

// For r = -100 over three amounts of 1, each quotient is 33 with remainder 1, so one paisa is left
// and goes to the first line: -34, -33, -33. The magnitude is shared out and the sign put back
// last.
void splitRoundOff(Paise r, std::span<const Paise> amounts, std::span<Paise> shares) {
  const size_t n = amounts.size();
  std::fill(shares.begin(), shares.end(), Paise{0});
  if (n == 0 || r == 0) return;
  __int128 total = 0;
  for (Paise a : amounts) total += a;
  if (total <= 0) {
    shares[0] = r;
    return;
  }
  // Widened before the sign changes, as the smallest int64 has no positive counterpart.
  const __int128 m = r < 0 ? -static_cast<__int128>(r) : static_cast<__int128>(r);
  // A bill has few lines: its work fits on the stack.
  constexpr size_t kFew = 16;
  __int128 fewRemainders[kFew], fewRaw[kFew];
  size_t fewOrder[kFew];
  std::vector<__int128> manyRemainders, manyRaw;
  std::vector<size_t> manyOrder;
  if (n > kFew) {
    manyRemainders.resize(n);
    manyRaw.resize(n);
    manyOrder.resize(n);
  }
  __int128* remainders = n > kFew ? manyRemainders.data() : fewRemainders;
  __int128* raw = n > kFew ? manyRaw.data() : fewRaw;
  size_t* order = n > kFew ? manyOrder.data() : fewOrder;
  __int128 given = 0;
  // Most bills' products fit in 64 bits, whose division is many times quicker.
  constexpr __int128 kWord = std::numeric_limits<int64_t>::max();
  const bool narrow = total <= kWord && m <= (static_cast<__int128>(1) << 31);
  for (size_t i = 0; i < n; ++i) {
    const __int128 p = m * amounts[i];
    __int128 rem;
    if (narrow && p <= kWord && p >= -kWord) {
      const int64_t p64 = static_cast<int64_t>(p), t64 = static_cast<int64_t>(total);
      raw[i] = p64 / t64;  // truncates towards zero
      rem = p64 % t64;
    } else {
      raw[i] = p / total;
      rem = p % total;
    }
    // A negative amount leaves a negative remainder; adding the total brings it into 0 to total -
    // 1, so it can be ranked with the others.
    remainders[i] = rem < 0 ? rem + total : rem;
    given += raw[i];
  }
  __int128 left = m - given;
  std::iota(order, order + n, size_t{0});
  auto larger = [&](size_t a, size_t b) { return remainders[a] > remainders[b]; };
  if (n > kFew) {
    std::stable_sort(order, order + n, larger);
  } else {
    // A line moves only past a strictly smaller remainder, so ties keep line order as with
    // stable_sort, and short and long bills are shared out alike.
    for (size_t i = 1; i < n; ++i)
      for (size_t j = i; j > 0 && larger(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
  }
  for (size_t k = 0; k < n && left > 0; ++k, --left) raw[order[k]] += 1;
  // Negative amounts can push the quotients past the whole; what is left over stays unspread.
  for (size_t i = 0; i < n; ++i) {
    __int128 v = r < 0 ? -raw[i] : raw[i];
    if (v > std::numeric_limits<Paise>::max()) v = std::numeric_limits<Paise>::max();
    if (v < std::numeric_limits<Paise>::min()) v = std::numeric_limits<Paise>::min();
    shares[i] = static_cast<Paise>(v);
  }
}

double netKg(const Trade& line) { return netKg(line.quantity, line.bagKg, line.deductionPct); }

Paise lineAmount(const Trade& line, LineRounding rounding) { return amountOf(line.rate, rounding, netKg(line)); }

IdIndex<LineRounding> roundingOf(const RowList<Bill>& bills) {
  IdIndex<LineRounding> out;
  out.reserve(bills.size());
  for (const Bill& b : bills)
    if (!out.contains(b.id)) out[b.id] = b.lineRounding;
  return out;
}

IdIndex<Paise> billTotals(const RowList<Bill>& bills, const RowList<Trade>& lines) {
  // Keys are views into the rows until the answer is made: one copy of each id, not three; the
  // copies are made on several threads.
  BillSums sums(bills, lines, BillSums::Totals::withOrder);
  const size_t n = sums.order.size();
  std::deque<IdIndex<Paise>::Entry> entries(n);
  UnsetBigVector<uint64_t> hashes(n);
  forRowParts(n, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const uint32_t slot = sums.order[i];
      entries[i].first.assign(sums.ids[slot].view());
      entries[i].second = sums.totals[slot];
      hashes[i] = sums.ids[slot].hash();
    }
  });
  return IdIndex<Paise>::ofDistinct(std::move(entries), hashes);
}

// After `later`, totals stay empty until the caller runs sumTotals. firstBills holds addresses
// inside `bills`, so that list must outlive this object.
BillSums::BillSums(const RowList<Bill>& bills, const RowList<Trade>& lines, Totals made) {
  const size_t nb = bills.size(), nl = lines.size();
  // The bills' ids, read on several threads; then a slot per id, numbered in list order of the
  // first bill of each.
  BigVector<Id> billIdList(nb);
  forRowParts(nb, [&](size_t begin, size_t end) {
    auto it = bills.begin() + static_cast<std::ptrdiff_t>(begin);
    for (size_t i = begin; i < end; ++i, ++it) billIdList[i] = it->id;
  });
  const UnsetBigVector<uint32_t> first = slotOf.fillFirstWins(billIdList);
  billSlots.resize(nb);
  std::atomic<bool> repeats{false};
  forRowParts(nb, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
      if (first[i] != i) {
        repeats.store(true, std::memory_order_relaxed);
        return;
      }
  });
  if (!repeats.load()) {
    // Every bill its own slot, as a book's bills are: the slots are the list's places.
    ids = std::move(billIdList);
    rounding.resize(nb);
    firstBills.resize(nb);
    forRowParts(nb, [&](size_t begin, size_t end) {
      auto it = bills.begin() + static_cast<std::ptrdiff_t>(begin);
      for (size_t i = begin; i < end; ++i, ++it) {
        billSlots[i] = static_cast<uint32_t>(i);
        rounding[i] = it->lineRounding;
        firstBills[i] = &*it;
      }
    });
  } else {
    ids.reserve(nb);
    rounding.reserve(nb);
    firstBills.reserve(nb);
    auto it = bills.begin();
    // A slot number depends on how many ids came before, so this runs in order. Ids A, B, A, C
    // have first 0, 1, 0, 3 and get slots 0, 1, 0, 2; first[i] lies before i, so its slot is
    // already set.
    for (size_t i = 0; i < nb; ++i, ++it) {
      if (first[i] == i) {
        billSlots[i] = static_cast<uint32_t>(ids.size());
        ids.push_back(billIdList[i]);
        rounding.push_back(it->lineRounding);
        firstBills.push_back(&*it);
      } else {
        billSlots[i] = billSlots[first[i]];
      }
    }
  }
  billIds = ids.size();
  // slotOf was filled with list places, which differ from slots once an id repeats: C above sits
  // at place 3 but has slot 2.
  if (billIds != nb) slotOf.renumber(billSlots);
  lineSlots.resize(nl);
  lineAmounts.resize(nl);
  forRowParts(nl, [&](size_t begin, size_t end) {
    // A bill's lines are written together, so most lines name the bill of the line before, and
    // lines mostly follow their bills in list order: the slot after the last one is tried next.
    Id lastBill;
    uint32_t lastSlot = IdSlots::kNone;
    bool haveLast = false;
    uint32_t guess = 0;
    auto it = lines.begin() + static_cast<std::ptrdiff_t>(begin);
    for (size_t p = begin; p < end; ++p, ++it) {
      const Trade& line = *it;
      if (!haveLast || !(line.billId == lastBill)) {
        // For bills A, B and lines A, A, B the guess finds A at 0, the second line reuses it, and
        // B is found at 1, all without a look-up in slotOf.
        lastSlot = guess < billIds && ids[guess] == line.billId ? guess : slotOf.find(line.billId);
        if (lastSlot >= billIds) lastSlot = IdSlots::kNone;
        if (lastSlot != IdSlots::kNone) guess = lastSlot + 1;
        lastBill = line.billId;
        haveLast = true;
      }
      lineSlots[p] = lastSlot;
      lineAmounts[p] = lineAmount(line, lastSlot == IdSlots::kNone ? LineRounding::none : rounding[lastSlot]);
    }
  });
  if (made != Totals::later) sumTotals(bills, lines, made == Totals::withOrder);
}

// Ids that only lines name get slots after the bills' own, and ids, rounding, totals and seen grow
// together so one slot number fits them all. lineSlots keeps kNone for such lines.
void BillSums::sumTotals(const RowList<Bill>& bills, const RowList<Trade>& lines, bool withOrder) {
  const size_t nb = bills.size(), nl = lines.size();
  totals.assign(ids.size(), 0);
  BigVector<uint8_t> seen(withOrder ? ids.size() : 0, 0);
  if (withOrder) order.reserve(ids.size());
  auto see = [&](uint32_t slot) {
    if (withOrder && !seen[slot]) {
      seen[slot] = 1;
      order.push_back(slot);
    }
  };
  // In list order: slots first touched in that order, sums added in that order.
  Id lastLoose;
  uint32_t lastLooseSlot = IdSlots::kNone;
  for (size_t p = 0; p < nl; ++p) {
    uint32_t slot = lineSlots[p];
    if (slot == IdSlots::kNone) {
      const Id& id = lines[p].billId;
      if (lastLooseSlot == IdSlots::kNone || !(id == lastLoose)) {
        auto [found, added] = slotOf.tryEmplace(id, static_cast<uint32_t>(ids.size()));
        if (added) {
          ids.push_back(id);
          rounding.push_back(LineRounding::none);
          totals.push_back(0);
          if (withOrder) seen.push_back(0);
        }
        lastLoose = id;
        lastLooseSlot = found;
      }
      slot = lastLooseSlot;
    }
    see(slot);
    // The addition saturates, so near the limits the order of the terms can change a sum.
    totals[slot] = addPaise(totals[slot], lineAmounts[p]);
  }
  {
    auto it = bills.begin();
    for (size_t i = 0; i < nb; ++i, ++it) {
      const Paise roundOff = it->roundOff;
      // A zero round-off does not touch its slot, which keeps a bill with no lines out of `order`.
      if (roundOff == 0) continue;
      const uint32_t slot = billSlots[i];
      see(slot);
      totals[slot] = addPaise(totals[slot], roundOff);
    }
  }
}

IdIndex<std::vector<const Trade*>> linesByBill(const RowList<Trade>& lines) {
  std::vector<const Trade*> sorted;
  sorted.reserve(lines.size());
  for (const Trade& t : lines) sorted.push_back(&t);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Trade* a, const Trade* b) { return a->id < b->id; });
  IdIndex<std::vector<const Trade*>> out;
  for (const Trade* t : sorted) out[t->billId].push_back(t);
  return out;
}

// Three lines of 100 under a bill with round-off -100 get shares -34, -33, -33 and so values 66,
// 67, 67, which add up to the bill's 200. A line whose bill is not given keeps its bare amount.
IdIndex<Paise> lineValues(const RowList<Bill>& bills, const RowList<Trade>& lines) {
  struct BillInfo {
    Paise roundOff;
    LineRounding rounding;
  };
  IdIndex<BillInfo> info;
  info.reserve(bills.size());
  for (const Bill& b : bills)
    if (!info.contains(b.id)) info[b.id] = {b.roundOff, b.lineRounding};
  IdIndex<Paise> values;
  values.reserve(lines.size());
  std::vector<Paise> amounts;
  for (const auto& [billId, group] : linesByBill(lines)) {
    const BillInfo* bill = info.find(billId);
    LineRounding rounding = bill ? bill->rounding : LineRounding::none;
    amounts.clear();
    for (const Trade* t : group) amounts.push_back(lineAmount(*t, rounding));
    std::vector<Paise> shares = splitRoundOff(bill ? bill->roundOff : 0, amounts);
    for (size_t i = 0; i < group.size(); ++i) values[group[i]->id] = addPaise(amounts[i], shares[i]);
  }
  return values;
}

// Dates are compared to the microsecond, so bill ids decide only between bills of the very same
// moment.
bool bookOrderLess(const BillLine& a, const BillLine& b) {
  int64_t da = a.bill->date.microsecondsSinceEpoch(), db = b.bill->date.microsecondsSinceEpoch();
  if (da != db) return da < db;
  if (int c = a.bill->id.compare(b.bill->id); c != 0) return c < 0;
  return a.line->id < b.line->id;
}

std::vector<BillLine> billLines(const RowList<Bill>& bills, const RowList<Trade>& lines) {
  IdIndex<const Bill*> byId;
  byId.reserve(bills.size());
  for (const Bill& b : bills)
    if (!byId.contains(b.id)) byId[b.id] = &b;
  std::vector<BillLine> pairs;
  pairs.reserve(lines.size());
  for (const Trade& t : lines)
    if (const Bill* const* b = byId.find(t.billId)) pairs.push_back({*b, &t});
  std::stable_sort(pairs.begin(), pairs.end(), bookOrderLess);
  return pairs;
}

IdIndex<std::vector<const Payment*>> paymentsByBill(const RowList<Payment>& payments) {
  IdIndex<std::vector<const Payment*>> out;
  for (const Payment& p : payments)
    if (p.billId) out[*p.billId].push_back(&p);
  return out;
}

IdIndex<Paise> paidByBill(const RowList<Payment>& payments) {
  IdIndex<Paise> out;
  for (const Payment& p : payments) {
    if (!p.billId) continue;
    // The next new id may move the entries, so this reference is not kept past one turn of the
    // loop.
    Paise& sum = out[*p.billId];
    sum = addPaise(sum, p.amount);
  }
  return out;
}

}  // namespace kestrava
