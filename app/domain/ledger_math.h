#pragma once
// The book's arithmetic: money and weights from typed text, line amounts, the bag rule,
// stock-count losses, round-off, the paid split and the per-bill indexes the reports share.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/big_vector.h"
#include "base/id_index.h"
#include "base/id_slots.h"
#include "base/row_list.h"
#include "domain/rows.h"

namespace kestrava {

using Paise = int64_t;

// The seeded cash account: the default account of a payment; every cash addition moves it.
inline constexpr const char* kCashAccount = "00000000-0000-7000-8000-000000000100";

// Largest magnitude of paise any text or computed amount may carry (10^15 paise, ten
// thousand crore rupees many times over). Texts beyond it read as no amount, and line
// amounts beyond it are not representable; this keeps every sum of amounts far from
// the int64 limits.
inline constexpr Paise kMaxPaise = 1'000'000'000'000'000;

// Adds or subtracts with saturation at the int64 limits: report sums never wrap around.
Paise addPaise(Paise a, Paise b);
Paise subPaise(Paise a, Paise b);
// Checked forms: no value when the exact result leaves the int64 range.
std::optional<Paise> checkedAdd(Paise a, Paise b);
std::optional<Paise> checkedSub(Paise a, Paise b);

// Nearest whole number, halves away from zero; no value for non-finite input or a result
// beyond `limit` in magnitude.
std::optional<int64_t> roundAway(double x, double limit);

struct BagRule {
  double small = 0.1;
  double perUnit = 0.2;
  double threshold = 40;
  double unit = 50;

  static BagRule standard() { return {}; }
  bool isValid() const;
  bool operator==(const BagRule& o) const {
    return small == o.small && perUnit == o.perUnit && threshold == o.threshold && unit == o.unit;
  }
  size_t hash() const;
};

// "2.5" -> 250, " 7 " -> 700, "-.75" -> -75, "0,5" -> 500; no value for "12.345", "₹10", "",
// "-", ".", and for amounts beyond kMaxPaise.
std::optional<Paise> parseMoney(std::string_view text);
// Digits with at most three decimals, or a point and one to three digits; no sign, comma or
// exponent. No value for anything else.
std::optional<double> parseWeight(std::string_view text);

// kg x 1000, halves away from zero; no value when not finite or beyond 9e15 grams.
std::optional<int64_t> grams(double kg);

// (gross - bag) x (1 - pct/100), unclamped.
double netKg(double quantity, double bagKg, double deductionPct);

// kg x rate rounded to paise (halves away from zero), then with `floor` taken down to whole
// rupees. No value when the product is not finite or beyond kMaxPaise.
std::optional<Paise> tryAmountOf(int64_t ratePerKg, LineRounding rounding, double kg);
// As tryAmountOf; an amount that cannot be represented counts as 0.
Paise amountOf(int64_t ratePerKg, LineRounding rounding, double kg);

// Bag deduction of a line of `kg` gross by the rule; 0 when the rule gives nothing or would
// reach the gross weight.
double defaultBagKg(double kg, const BagRule& rule);

// Weight lost when a count finds less than the book holds; no value for a count above the
// book stock or a negative count.
std::optional<double> lossFromCount(double bookKg, double countedKg);

// Round-off of a payment that falls short of the bill.
struct RoundOffDecision {
  bool choice = false;
  Paise pending = 0;
  Paise roundOff = 0;
  bool operator==(const RoundOffDecision&) const = default;
};

// True above 50 rupees in magnitude.
bool bigRoundOff(Paise amount);
RoundOffDecision paidRoundOff(Paise total, Paise paid, bool keepPending);

struct PaidWithAmount {
  std::string accountId;
  std::optional<Paise> amount;
};
struct AccountAmount {
  std::string accountId;
  Paise amount = 0;
  bool operator==(const AccountAmount&) const = default;
};

// Splits `paid` over the rows; the first row takes what the others leave. Empty for paid 0 or
// no rows; no value when a later row lacks an amount of at least 1 paisa or the first row would
// get nothing. Every part of a split is at least 1 paisa.
std::optional<std::vector<AccountAmount>> splitPaid(Paise paid, const std::vector<PaidWithAmount>& rows);

// Spreads a round-off over line amounts by largest remainder; shares carry the sign of r.
std::vector<Paise> splitRoundOff(Paise r, const std::vector<Paise>& amounts);
// The same into `shares` (as long as `amounts`), without a vector made per bill.
void splitRoundOff(Paise r, std::span<const Paise> amounts, std::span<Paise> shares);

// ---- over rows ----

double netKg(const Trade& line);
Paise lineAmount(const Trade& line, LineRounding rounding);

// A line paired with its bill; both point into the lists given to billLines.
struct BillLine {
  const Bill* bill = nullptr;
  const Trade* line = nullptr;
};

// Bill id -> sum of line amounts (each with its bill's rounding, `none` for a bill not given)
// plus the bill's round-off. A bill with neither has no entry; read a missing entry as 0.
IdIndex<Paise> billTotals(const RowList<Bill>& bills, const RowList<Trade>& lines);
// What billTotals answers: a slot per bill id (the bills' in list order, then ids only lines
// name), the totals, and on asking the slots in billTotals' order. Made once, it serves the
// balances and the cost book alike: each line's slot and amount are kept too.
struct BillSums {
  // `later`: the totals are left to sumTotals, which adds the slots of ids only lines name and
  // touches nothing the bills' and lines' parts (firstBills, billSlots, lineSlots, lineAmounts)
  // hold, so the cost book may read those meanwhile.
  enum class Totals { plain, withOrder, later };
  BillSums(const RowList<Bill>& bills, const RowList<Trade>& lines, Totals made = Totals::plain);
  void sumTotals(const RowList<Bill>& bills, const RowList<Trade>& lines, bool withOrder = false);
  IdRefSlots slotOf;
  BigVector<Id> ids;
  BigVector<LineRounding> rounding;
  BigVector<Paise> totals;
  BigVector<uint32_t> order;           // empty without `withOrder`
  UnsetBigVector<uint32_t> billSlots;  // the slot of each bill given, in list order
  // The first bills of their ids, one per slot below billIds; the later slots are ids of lines only.
  BigVector<const Bill*> firstBills;
  size_t billIds = 0;
  // Each line's slot, kNone for a line whose bill is not given, and its amount with that bill's
  // rounding (`none` without a bill).
  UnsetBigVector<uint32_t> lineSlots;
  UnsetBigVector<Paise> lineAmounts;
};
IdIndex<LineRounding> roundingOf(const RowList<Bill>& bills);
// Line id -> amount plus its share of the bill's round-off.
IdIndex<Paise> lineValues(const RowList<Bill>& bills, const RowList<Trade>& lines);
// The lines whose bill is given, sorted by bill date, bill id, line id: the book order.
std::vector<BillLine> billLines(const RowList<Bill>& bills, const RowList<Trade>& lines);
template <typename B, typename T>
requires(TemporaryRows<B, Bill> || TemporaryRows<T, Trade>) std::vector<BillLine> billLines(B&&, T&&)
= delete;
// Bill id -> the bill's lines sorted by line id (pointers into `lines`).
IdIndex<std::vector<const Trade*>> linesByBill(const RowList<Trade>& lines);
template <typename L>
requires TemporaryRows<L, Trade> IdIndex<std::vector<const Trade*>> linesByBill(L&&)
= delete;
// Bill id -> the bill's payments in list order (pointers into `payments`).
IdIndex<std::vector<const Payment*>> paymentsByBill(const RowList<Payment>& payments);
template <typename L>
requires TemporaryRows<L, Payment> IdIndex<std::vector<const Payment*>> paymentsByBill(L&&)
= delete;
IdIndex<Paise> paidByBill(const RowList<Payment>& payments);

// Book order of two lines: bill date, bill id, line id.
bool bookOrderLess(const BillLine& a, const BillLine& b);

}  // namespace kestrava
