// Moving-average stock, sale margins, loss costs and stock on a day.
#include <gtest/gtest.h>

#include <limits>

#include "book_rows.h"
#include "domain/cost_book.h"
#include "domain/stock_figures.h"

namespace kestrava {
namespace {

using namespace testrows;

// Runs buildCostBook on small hand-made sets of items, bills, trade lines and losses, then reads
// back margins, loss costs and each item's closing kg and value. Goods taken from stock that is
// not there are costed at the last known rate, and a later purchase corrects that cost, so several
// expected figures are a first guess plus a correction. The remaining tests call sortedLosses,
// stockOn and roundToPaise directly, for the order of losses, the day limit and rounding at the
// edges.
TEST(CostBook, ShortSaleIsSettledByTheNextPurchase) {
  // 4 kg worth 400 in stock; sell 10 kg, then buy 10 kg at 120 per kg.
  std::vector<Item> items = {item("i", "TM", 4, 100)};
  std::vector<Bill> bills = {bill("b1", TradeKind::sale, at(2026, 3, 1)),
                             bill("b2", TradeKind::purchase, at(2026, 3, 2))};
  std::vector<Trade> lines = {line("s", "b1", "i", 10, 150), line("p", "b2", "i", 10, 120)};
  CostBook book = buildCostBook(items, bills, lines, {});
  // Sale value 1500, cost 400 + 6 x 100 = 1000, corrected by the purchase: 6 kg at 120 -> -120.
  EXPECT_EQ(book.saleMargins.valueOr("s", 0), 1500 - 1000 - 120);
  const StockPosition& pos = *book.positions.find("i");
  EXPECT_DOUBLE_EQ(pos.kg, 4);
  // The purchase costs 1200 for 10 kg; 6 kg of it (720) fill the gap left by the sale, so 4 kg
  // worth 480 remain.
  EXPECT_EQ(pos.value, 1200 - 720);
}

TEST(CostBook, BookWithoutBillsKeepsOpeningAndAppliesLossesOldestFirst) {
  std::vector<Item> items = {item("i", std::nullopt, 5, 101)};
  // Opening 5 kg x 101 = 505; the losses come at the end, oldest first.
  std::vector<StockLoss> losses = {loss("l2", "i", at(2026, 3, 2), 2), loss("l1", "i", at(2026, 3, 1), 3)};
  // The losses are handed over newest first. Once l1 has taken 303 of the 505, 2 kg worth 202 are
  // left, and l2 empties the stock to zero kg and zero value.
  CostBook book = buildCostBook(items, {}, {}, losses);
  EXPECT_EQ(book.lossCosts.valueOr("l1", -1), 303);  // 3 x 101
  EXPECT_EQ(book.lossCosts.valueOr("l2", -1), 202);  // the whole remaining value
  EXPECT_DOUBLE_EQ(book.positions.find("i")->kg, 0);
  EXPECT_EQ(book.positions.find("i")->value, 0);
}

TEST(CostBook, LossOfTheWholeStockTakesTheWholeValue) {
  std::vector<Item> items = {item("i")};
  std::vector<Bill> bills = {bill("b", TradeKind::purchase, at(2026, 3, 1))};
  // A value of 503 for 5 kg, all of it from the bill's round-off.
  std::vector<Trade> lines = {line("t", "b", "i", 5, 0)};
  // The line's rate is 0, so the bill's round-off is the sole source of value: 503 over 5 kg is
  // 100.6 per kg, not a whole number of paise.
  bills[0].roundOff = 503;
  CostBook book = buildCostBook(items, bills, lines, {loss("l", "i", at(2026, 3, 1, 8), 5)});
  EXPECT_EQ(book.lossCosts.valueOr("l", -1), 503);
  EXPECT_DOUBLE_EQ(book.positions.find("i")->kg, 0);
  EXPECT_EQ(book.positions.find("i")->value, 0);
}

TEST(CostBook, LossesFallBetweenDaysWhateverTheirTime) {
  std::vector<Item> items = {item("i", std::nullopt, 0, 100)};
  std::vector<Bill> bills = {bill("b1", TradeKind::purchase, at(2026, 3, 1, 18)),
                             bill("b2", TradeKind::purchase, at(2026, 3, 2, 18))};
  std::vector<Trade> lines = {line("p1", "b1", "i", 10, 100), line("p2", "b2", "i", 10, 200)};
  // Dated before the purchase of its own day, yet applied after it and before the next day's.
  std::vector<StockLoss> losses = {loss("l", "i", at(2026, 3, 1, 6), 5)};
  CostBook book = buildCostBook(items, bills, lines, losses);
  EXPECT_EQ(book.lossCosts.valueOr("l", -1), 500);  // at 100, not at the later 200
  EXPECT_DOUBLE_EQ(book.positions.find("i")->kg, 15);
  // The 5 kg left from the first day keep their 500 and the second purchase adds 2000. Had the
  // loss been taken after both purchases, the average of 150 would have made it cost 750.
  EXPECT_EQ(book.positions.find("i")->value, 500 + 2000);
}

TEST(CostBook, ShortLossIsCorrectedByTheNextPurchase) {
  std::vector<Item> items = {item("i", std::nullopt, 0, 100)};
  std::vector<Bill> bills = {bill("b", TradeKind::purchase, at(2026, 3, 5))};
  std::vector<Trade> lines = {line("p", "b", "i", 10, 130)};
  std::vector<StockLoss> losses = {loss("l", "i", at(2026, 3, 1), 2)};
  CostBook book = buildCostBook(items, bills, lines, losses);
  EXPECT_EQ(book.lossCosts.valueOr("l", -1), 260);  // assumed 200 at the opening rate, then 2 x 130
  EXPECT_DOUBLE_EQ(book.positions.find("i")->kg, 8);
  // Of the 1300 paid for 10 kg, 260 goes to the 2 kg already lost, leaving 8 kg at 130, which is
  // 1040.
  EXPECT_EQ(book.positions.find("i")->value, 1300 - 260);
}

TEST(CostBook, SaleFromNegativeStockIsOwedAtTheLastCost) {
  std::vector<Item> items = {item("i", std::nullopt, 0, 80)};
  std::vector<Bill> bills = {bill("b1", TradeKind::sale, at(2026, 3, 1)), bill("b2", TradeKind::sale, at(2026, 3, 2))};
  std::vector<Trade> lines = {line("s1", "b1", "i", 1, 100), line("s2", "b2", "i", 2, 100)};
  CostBook book = buildCostBook(items, bills, lines, {});
  EXPECT_EQ(book.saleMargins.valueOr("s1", 0), 100 - 80);
  EXPECT_EQ(book.saleMargins.valueOr("s2", 0), 200 - 160);
  EXPECT_DOUBLE_EQ(book.positions.find("i")->kg, -3);
  // Goods owed carry no negative value: the position shows -3 kg at 0, not at -240.
  EXPECT_EQ(book.positions.find("i")->value, 0);
}

TEST(CostBook, ZeroKgPurchaseAndUnknownItems) {
  std::vector<Item> items = {item("i", std::nullopt, 2, 50)};
  std::vector<Bill> bills = {bill("b", TradeKind::purchase, at(2026, 3, 1)),
                             bill("s", TradeKind::sale, at(2026, 3, 1))};
  // The zero-kg line must leave the average alone in spite of its rate of 999, and the sale names
  // an item that is not in the list.
  std::vector<Trade> lines = {line("p0", "b", "i", 0, 999), line("x", "s", "ghost", 1, 100)};
  CostBook book = buildCostBook(items, bills, lines, {loss("lx", "ghost", at(2026, 3, 1), 1)});
  EXPECT_DOUBLE_EQ(book.positions.find("i")->kg, 2);
  EXPECT_EQ(book.positions.find("i")->value, 100);
  EXPECT_FALSE(book.saleMargins.contains("x"));
  EXPECT_FALSE(book.lossCosts.contains("lx"));
  // The value of a line does not depend on its item being known, so it is still recorded when
  // there is no cost to work out a margin from.
  EXPECT_EQ(book.lineValues.valueOr("x", 0), 100);
}

TEST(CostBook, DeletedLossesAreLeftOut) {
  std::vector<StockLoss> losses = {loss("b", "i", at(2026, 3, 1), 1), loss("a", "i", at(2026, 3, 1), 1),
                                   loss("c", "i", at(2026, 2, 1), 1)};
  losses[0].deletedAt = at(2026, 3, 2);
  // A named row list, so it is still alive while the entries of sorted are read through their
  // pointers.
  const RowList<StockLoss> rows(losses);
  auto sorted = sortedLosses(rows);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0]->id, "c");
  EXPECT_EQ(sorted[1]->id, "a");
}

TEST(StockOn, CountsToTheEndOfTheDay) {
  std::vector<Item> items = {item("i", std::nullopt, 3, 0)};
  std::vector<Bill> bills = {bill("b1", TradeKind::purchase, at(2026, 3, 5, 8)),
                             bill("b2", TradeKind::sale, at(2026, 3, 5, 20)),
                             bill("b3", TradeKind::purchase, at(2026, 3, 6, 0, 0))};
  std::vector<Trade> lines = {line("p", "b1", "i", 20, 1), line("s", "b2", "i", 5, 1),
                              line("later", "b3", "i", 100, 1)};
  std::vector<StockLoss> losses = {loss("l", "i", at(2026, 3, 5, 23, 59), 1)};
  // Asked one minute after midnight, the answer still covers the whole day: 3 + 20 - 5 = 18. The
  // purchase at 00:00 on the next day stays out.
  EXPECT_DOUBLE_EQ(stockOn("i", at(2026, 3, 5, 0, 1), items, bills, lines, std::nullopt, {}), 18);
  // Naming line "s" leaves its 5 kg sale out of the count, giving 23.
  EXPECT_DOUBLE_EQ(stockOn("i", at(2026, 3, 5), items, bills, lines, std::string("s"), {}), 23);
  // A loss at 23:59 still belongs to the day, so 18 becomes 17.
  EXPECT_DOUBLE_EQ(stockOn("i", at(2026, 3, 5), items, bills, lines, std::nullopt, losses), 17);
  EXPECT_DOUBLE_EQ(stockOn("i", at(2026, 3, 4), items, bills, lines, std::nullopt, losses), 3);
  // The deletion is dated after the day asked about, yet the bill's line drops out for that day
  // too.
  bills[1].deletedAt = at(2026, 3, 7);
  EXPECT_DOUBLE_EQ(stockOn("i", at(2026, 3, 5), items, bills, lines, std::nullopt, {}), 23);
  EXPECT_DOUBLE_EQ(stockOn("none", at(2026, 3, 5), items, bills, lines, std::nullopt, {}), 0);
}

TEST(RoundToPaise, HalvesAwayAndNoUndefinedConversions) {
  EXPECT_EQ(roundToPaise(2.5), 3);
  EXPECT_EQ(roundToPaise(-2.5), -3);
  // The largest double below one half: adding 0.5 to it gives exactly 1.0, so rounding by floor(x
  // + 0.5) would answer 1.
  EXPECT_EQ(roundToPaise(0.49999999999999994), 0);
  // Converting NaN or an out-of-range double to an integer is undefined in C++, so NaN must become
  // 0 and the two huge values must stop at the ends of the Paise range.
  EXPECT_EQ(roundToPaise(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(roundToPaise(1e300), std::numeric_limits<Paise>::max());
  EXPECT_EQ(roundToPaise(-1e300), std::numeric_limits<Paise>::min());
}

}  // namespace
}  // namespace kestrava
