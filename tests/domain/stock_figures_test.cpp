// An item's average cost and its losses of all time, as the stock tab shows them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "book_rows.h"
#include "domain/cost_book.h"
#include "domain/stock_figures.h"

namespace kestrava {
namespace {

using namespace testrows;

TEST(StockFigures, AverageCostIsPaisePerKgRoundedHalfAwayFromZero) {
  const struct {
    double kg;
    Paise value;
    Paise expected;
  } cases[] = {
      {4, 1000, 250}, {3, 1000, 333}, {3, 1001, 334},
      {2, 5, 3},      {2, 3, 2},      {0.5, 101, 202},
      {0, 1000, 0},   {-2, 0, 0},     {std::numeric_limits<double>::quiet_NaN(), 100, 0},
  };
  for (const auto& c : cases) {
    StockPosition p;
    p.kg = c.kg;
    p.value = c.value;
    EXPECT_EQ(averageCost(p), c.expected) << c.kg << " kg worth " << c.value;
  }
}

TEST(StockFigures, LossesByItemSumEachItemsWeightAndCost) {
  // a: 10 kg at 100 opening, then 20 kg bought at 130; b: 6 kg at 50.
  const std::vector<Item> items = {item("a", std::nullopt, 10, 100), item("b", std::nullopt, 6, 50)};
  const std::vector<Bill> bills = {bill("p", TradeKind::purchase, at(2026, 3, 2))};
  const std::vector<Trade> lines = {line("pa", "p", "a", 20, 130)};
  const std::vector<StockLoss> losses = {
      loss("a1", "a", at(2026, 3, 1), 4),    // 4 kg at 100 = 400
      loss("b1", "b", at(2026, 3, 1), 1.5),  // 1.5 kg at 50 = 75
      loss("a2", "a", at(2026, 3, 3), 2),    // (600 + 2600) / 26 kg: 2 kg = 246
      loss("gone", "x", at(2026, 3, 1), 7),  // an item the book does not hold: no cost
  };
  const RowList<StockLoss> list(losses);
  const CostBook book = buildCostBook(RowList<Item>(items), RowList<Bill>(bills), RowList<Trade>(lines), list);
  const auto lost = lossesByItem(list, book.lossCosts);
  ASSERT_EQ(lost.size(), 3u);
  EXPECT_DOUBLE_EQ(lost.at("a").kg, 6);
  EXPECT_EQ(lost.at("a").cost, 400 + 246);
  EXPECT_DOUBLE_EQ(lost.at("b").kg, 1.5);
  EXPECT_EQ(lost.at("b").cost, 75);
  EXPECT_DOUBLE_EQ(lost.at("x").kg, 7);
  EXPECT_EQ(lost.at("x").cost, 0);
  EXPECT_TRUE(lossesByItem(RowList<StockLoss>(), book.lossCosts).empty());
}

}  // namespace
}  // namespace kestrava
