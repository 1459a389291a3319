// Round-off decisions, the paid split, and the per-bill totals and line values.
#include <gtest/gtest.h>

#include <limits>

#include "book_rows.h"
#include "domain/ledger_math.h"

namespace kestrava {
namespace {

using namespace testrows;

TEST(PaidRoundOff, OffersTheChoiceOnlyForSmallShortfalls) {
  const struct {
    Paise total, paid;
    bool keep;
    // In order: whether there is a choice, what stays pending, and the round-off. For 900 with 650
    // paid, keep false writes the missing 250 off as -250 with nothing pending, while keep true
    // leaves 250 pending and no round-off. An exact payment or an overpayment gives no choice and
    // zeros.
    RoundOffDecision want;
  } cases[] = {
      {900, 650, false, {true, 0, -250}},      {900, 650, true, {true, 250, 0}},
      {10000, 0, false, {false, 10000, 0}},    {10000, 10000, true, {false, 0, 0}},
      {10000, 12000, false, {false, 0, 0}},    {10000, 5000, false, {true, 0, -5000}},  // exactly 50 rupees short
      {10000, 4999, false, {false, 5001, 0}},                                           // above 50 rupees stays pending
      {10000, -100, false, {false, 10100, 0}},                                          // nothing paid
  };
  for (const auto& c : cases) EXPECT_EQ(paidRoundOff(c.total, c.paid, c.keep), c.want) << c.total << " / " << c.paid;
  // The limit goes by size, whatever the sign, and exactly 5000 paise is still not big.
  EXPECT_TRUE(bigRoundOff(5001));
  EXPECT_TRUE(bigRoundOff(-5001));
  EXPECT_FALSE(bigRoundOff(-5000));
}

TEST(PaidRoundOff, ExtremeAmountsDoNotOverflow) {
  const Paise max = std::numeric_limits<Paise>::max();
  const Paise min = std::numeric_limits<Paise>::min();
  // The shortfall would be max - (min + 1), twice max and beyond the type, so pending stops at
  // max.
  EXPECT_EQ(paidRoundOff(max, min + 1, false).pending, max);
  EXPECT_FALSE(paidRoundOff(max, min + 1, false).choice);
}

// The first row's own amount is ignored: it gets what the later rows leave. With 1000 paid and
// later rows of 300 and 200 it takes 500, and the last cash row is merged into it, giving cash 700
// and bank 300. Accounts keep the order in which they first appear.
TEST(SplitPaid, FirstRowTakesTheRest) {
  using Rows = std::vector<PaidWithAmount>;
  using Split = std::vector<AccountAmount>;
  const struct {
    Paise paid;
    Rows rows;
    // No value means refused: a later row that is blank, zero or negative, or nothing left for the
    // first row. An empty split is a valid answer, given when nothing was paid or there are no
    // rows, and zero paid gives it before the rows are judged.
    std::optional<Split> want;
  } cases[] = {
      {1000, {{"cash", 999999}, {"bank", 300}, {"cash", 200}}, Split{{"cash", 700}, {"bank", 300}}},
      {500, {{"cash", std::nullopt}}, Split{{"cash", 500}}},
      {500, {{"cash", {}}, {"bank", 0}}, std::nullopt},
      {500, {{"cash", {}}, {"bank", std::nullopt}}, std::nullopt},
      {500, {{"cash", {}}, {"bank", -5}}, std::nullopt},
      {500, {{"cash", {}}, {"bank", 500}}, std::nullopt},  // nothing left for the first row
      {500, {{"cash", {}}, {"bank", 600}}, std::nullopt},
      {0, {{"cash", {}}, {"bank", 600}}, Split{}},
      {500, {}, Split{}},
      {-500, {{"cash", {}}}, std::nullopt},  // never a payment of negative paise
      {500, {{"a", {}}, {"b", 100}, {"c", 100}, {"b", 50}}, Split{{"a", 250}, {"b", 150}, {"c", 100}}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitPaid(c.paid, c.rows), c.want) << c.paid;
}

TEST(SplitPaid, OverflowingRowsAreRefused) {
  const Paise max = std::numeric_limits<Paise>::max();
  // The later rows alone add up to twice max, so their sum must be caught before it is taken from
  // the paid amount.
  EXPECT_EQ(splitPaid(max, {{"a", {}}, {"b", max}, {"c", max}}), std::nullopt);
  EXPECT_EQ(splitPaid(std::numeric_limits<Paise>::min(), {{"a", {}}, {"b", 1}}), std::nullopt);
}

// Shares are in proportion to the amounts, and paise lost in rounding go to the largest
// remainders. For 10 over {1, 1, 1} each share is 3.33, so 3 each leaves 1, which the first line
// gets. When the amounts add up to zero there is no proportion, and the first line takes it all.
TEST(SplitRoundOff, SpreadsByLargestRemainder) {
  const struct {
    Paise r;
    std::vector<Paise> amounts;
    // Must add up to r exactly, unless there are no lines. In the last case the shares are just
    // under 2147483648.5 and just over 0.5, so the spare paisa goes to the second line.
    std::vector<Paise> want;
  } cases[] = {
      {-100, {500, 300, 200}, {-50, -30, -20}},
      {10, {1, 1, 1}, {4, 3, 3}},
      {7, {0, 0}, {7, 0}},
      {-9, {1000}, {-9}},
      {0, {5, 5}, {0, 0}},
      {5, {}, {}},
      {-1, {1, 1}, {-1, 0}},  // equal remainders: the earlier line first
      {3, {1, 2}, {1, 2}},
      {-7, {3, -1}, {-10, 3}},  // a negative line gets a share of the opposite sign
      {std::numeric_limits<Paise>::max(),
       {kMaxPaise, kMaxPaise},
       {std::numeric_limits<Paise>::max() / 2 + 1, std::numeric_limits<Paise>::max() / 2}},
      // Products on both sides of 64 bits in one bill: the quick division and the wide one agree.
      {Paise{1} << 31, {Paise{1} << 32, (Paise{1} << 32) - 1}, {1073741824, 1073741824}},
      {-(Paise{1} << 31),
       {Paise{1} << 32, -(Paise{1} << 32) + 5, Paise{1} << 32},
       {-2147483645, 2147483642, -2147483645}},
      {(Paise{1} << 31) + 1, {(Paise{1} << 32) - 1, 1}, {2147483648, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitRoundOff(c.r, c.amounts), c.want) << c.r;
  }
}

// Each line is valued, rounded by its bill's rule and added up, then the bill's round-off is added
// once: for b1, 400 + 12300 - 40 = 12660. A round-off alone is enough for an entry.
TEST(BillTotals, AddsLinesWithTheirBillsRoundingAndTheRoundOff) {
  const auto day = at(2026, 3, 5);
  std::vector<Bill> bills = {
      bill("b1", TradeKind::purchase, day, "p1", -40, LineRounding::floor),
      bill("b2", TradeKind::sale, day, std::nullopt, -40),  // no lines
      bill("b3", TradeKind::sale, day),                     // neither lines nor round-off
  };
  std::vector<Trade> lines = {
      line("t1", "b1", "i1", 2.5, 199),  // 498 -> floor 400
      line("t2", "b1", "i1", 1, 12399),  // 12300
      line("t3", "bx", "i1", 2.5, 199),  // bill not given: no rounding, 498
  };
  auto totals = billTotals(bills, lines);
  EXPECT_EQ(totals.valueOr("b1", 0), 400 + 12300 - 40);
  EXPECT_EQ(totals.valueOr("b2", 0), -40);
  // Checked with contains, since valueOr with 0 could not tell a missing entry from a total of
  // zero.
  EXPECT_FALSE(totals.contains("b3"));
  EXPECT_EQ(totals.valueOr("bx", 0), 498);
}

TEST(LineValues, SpreadTheRoundOffInLineIdOrderAndAddUpToTheTotal) {
  const auto day = at(2026, 3, 5);
  std::vector<Bill> bills = {bill("b1", TradeKind::purchase, day, "p1", -100)};
  // Listed out of id order: shares follow line ids.
  std::vector<Trade> lines = {line("t3", "b1", "i1", 2, 100), line("t1", "b1", "i1", 5, 100),
                              line("t2", "b1", "i1", 3, 100), line("u1", "other", "i1", 1, 100)};
  auto values = lineValues(bills, lines);
  // The lines are worth 500, 300 and 200, so the -100 splits into -50, -30 and -20. Line u1 has no
  // bill in the list and keeps its plain 100.
  EXPECT_EQ(values.valueOr("t1", 0), 450);
  EXPECT_EQ(values.valueOr("t2", 0), 270);
  EXPECT_EQ(values.valueOr("t3", 0), 180);
  EXPECT_EQ(values.valueOr("u1", 0), 100);
  EXPECT_EQ(values.valueOr("t1", 0) + values.valueOr("t2", 0) + values.valueOr("t3", 0),
            billTotals(bills, lines).valueOr("b1", 0));
}

TEST(BillLines, WalkInBookOrderAndDropLinesWithoutBills) {
  RowList<Bill> bills = {bill("b2", TradeKind::sale, at(2026, 3, 5, 9)), bill("b1", TradeKind::sale, at(2026, 3, 5, 9)),
                         bill("b0", TradeKind::sale, at(2026, 3, 6, 8))};
  RowList<Trade> lines = {line("z", "b0", "i", 1, 1), line("b", "b2", "i", 1, 1), line("a", "b2", "i", 1, 1),
                          line("c", "b1", "i", 1, 1), line("q", "gone", "i", 1, 1)};
  std::vector<std::string> order;
  for (const auto& bl : billLines(bills, lines)) order.push_back(bl.line->id);
  // Bills go by date and then id: b1 and b2 share 9:00, so b1's line c comes first, then b2's
  // lines by id, then b0 a day later. Line q names a bill that is not in the list.
  EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b", "z"}));
}

TEST(ByBillIndexes, GroupLinesAndPayments) {
  const auto day = at(2026, 3, 5);
  RowList<Trade> lines = {line("t2", "b1", "i", 1, 1), line("t1", "b1", "i", 1, 1), line("t0", "b2", "i", 1, 1)};
  auto grouped = linesByBill(lines);
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_EQ(grouped.entries()[0].first, "b2");  // first key in line-id order
  EXPECT_EQ((*grouped.find("b1"))[0]->id, "t1");

  RowList<Payment> pays = {payment("p1", "b1", "x", 300, PaymentDirection::paid, day),
                           payment("p2", std::nullopt, "x", 999, PaymentDirection::paid, day),
                           payment("p3", "b1", "x", 200, PaymentDirection::paid, day)};
  // 300 + 200; the payment of 999 names no bill and makes no entry.
  EXPECT_EQ(paidByBill(pays).valueOr("b1", 0), 500);
  EXPECT_EQ(paidByBill(pays).size(), 1u);
  auto byBill = paymentsByBill(pays);
  ASSERT_EQ(byBill.find("b1")->size(), 2u);
  EXPECT_EQ((*byBill.find("b1"))[1]->id, "p3");
}

}  // namespace
}  // namespace kestrava
