// The summary tab's figures: made once per period of a snapshot, made again for another snapshot
// or for reports the snapshot took since, the old snapshot handed over to be freed elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../domain/book_rows.h"
#include "logic/dashboard_figures.h"
#include "logic/ledger_state.h"

namespace kestrava {
namespace {

using namespace testrows;

DateRange dayRange(int day) { return {at(2026, 3, day, 0, 0), at(2026, 3, day + 1, 0, 0)}; }

// Parties owing 500 and 200 and owed 300; 10 kg bought on the 2nd at 100, 4 kg sold on the 3rd
// at 150, 1 kg lost on the 4th, and 2 kg of an item the book no longer holds lost on the 4th.
LedgerLists bookLists() {
  LedgerLists l;
  l.items = RowList<Item>({item("i")});
  l.parties = RowList<Party>({party("owesUs", 500), party("weOwe", -300), party("owesMore", 200)});
  l.bills = RowList<Bill>({bill("p", TradeKind::purchase, at(2026, 3, 2)), bill("s", TradeKind::sale, at(2026, 3, 3))});
  l.trades = RowList<Trade>({line("pl", "p", "i", 10, 100), line("sl", "s", "i", 4, 150)});
  l.losses = RowList<StockLoss>({loss("l1", "i", at(2026, 3, 4), 1), loss("gone", "x", at(2026, 3, 4, 13), 2)});
  l.loaded = true;
  return l;
}

class Figures : public ::testing::Test {
 protected:
  FiguresCache cache_{[this](LedgerState old) { letGo_.push_back(std::move(old)); }};
  std::vector<LedgerState> letGo_;
};

TEST_F(Figures, APeriodOfASnapshotIsSummedOnce) {
  const LedgerState s(bookLists());
  const PeriodFigures& all = cache_.figuresFor(s, std::nullopt);
  EXPECT_EQ(all.summary.purchases, 1000);
  EXPECT_EQ(all.summary.sales, 600);
  EXPECT_EQ(all.summary.profit, 600 - 400 - 100);  // the sale's margin less the loss
  EXPECT_EQ(all.receivable, 700);
  EXPECT_EQ(all.payable, 300);
  EXPECT_EQ(all.losses.size(), 2u);
  EXPECT_EQ(all.book, &s.costBook());

  const PeriodFigures& sold = cache_.figuresFor(s, dayRange(3));
  EXPECT_NE(&sold, &all);
  EXPECT_EQ(sold.summary.purchases, 0);
  EXPECT_EQ(sold.summary.sales, 600);
  EXPECT_TRUE(sold.losses.empty());
  // What parties owe is of all time, whatever the period.
  EXPECT_EQ(sold.receivable, 700);
  EXPECT_EQ(sold.payable, 300);

  // Both periods asked again, of another handle on the same snapshot: the same figures.
  const LedgerState sameSnapshot = s;
  EXPECT_EQ(&cache_.figuresFor(sameSnapshot, std::nullopt), &all);
  EXPECT_EQ(&cache_.figuresFor(s, dayRange(3)), &sold);
  EXPECT_EQ(cache_.kept(), 2u);
  EXPECT_TRUE(letGo_.empty());
}

TEST_F(Figures, TheLastEightPeriodsAreKept) {
  const LedgerState s(bookLists());
  std::vector<const PeriodFigures*> made;
  for (int day = 1; day <= 9; ++day) made.push_back(&cache_.figuresFor(s, dayRange(day)));
  EXPECT_EQ(cache_.kept(), FiguresCache::kKept);
  // The eight asked for last are the ones kept.
  for (int day = 9; day >= 2; --day) EXPECT_EQ(&cache_.figuresFor(s, dayRange(day)), made[size_t(day - 1)]) << day;
  EXPECT_EQ(cache_.kept(), FiguresCache::kKept);
  EXPECT_TRUE(letGo_.empty());
}

TEST_F(Figures, AnotherSnapshotDropsEveryPeriodAndHandsTheOldOneOver) {
  const LedgerState before(bookLists());
  cache_.figuresFor(before, std::nullopt);
  cache_.figuresFor(before, dayRange(2));
  LedgerChanges more;
  more.trades = RowList<Trade>({line("pl", "p", "i", 20, 100), line("sl", "s", "i", 4, 150)});
  const LedgerState after = before.copyWith(more);
  const PeriodFigures& now = cache_.figuresFor(after, dayRange(2));
  EXPECT_EQ(now.summary.purchases, 2000);
  EXPECT_EQ(cache_.kept(), 1u);
  ASSERT_EQ(letGo_.size(), 1u);
  EXPECT_TRUE(letGo_[0].sameAs(before));
  // All time is summed again on the new snapshot.
  EXPECT_EQ(cache_.figuresFor(after, std::nullopt).summary.purchases, 2000);
  EXPECT_EQ(letGo_.size(), 1u);
}

TEST_F(Figures, ASnapshotStillAnsweringTheReportsBeforeIsAnotherSnapshot) {
  // A sync's new snapshot shows the earlier cost book until its own is made: same reports, but
  // its own lists, so the losses card must come from it.
  const LedgerState before(bookLists());
  before.costBook();
  before.balances();
  cache_.figuresFor(before, std::nullopt);
  LedgerChanges more;
  more.losses = RowList<StockLoss>({loss("l1", "i", at(2026, 3, 4), 1), loss("gone", "x", at(2026, 3, 4, 13), 2),
                                    loss("l2", "i", at(2026, 3, 5), 1)});
  const LedgerState after = before.copyWith(more);
  after.awaitReports(before);
  ASSERT_EQ(&after.costBook(), &before.costBook());
  const PeriodFigures& now = cache_.figuresFor(after, std::nullopt);
  EXPECT_TRUE(now.state.sameAs(after));
  EXPECT_EQ(now.losses.size(), 3u);
  ASSERT_EQ(letGo_.size(), 1u);
  EXPECT_TRUE(letGo_[0].sameAs(before));
}

TEST_F(Figures, ReportsTheSnapshotTookSinceMakeItsFiguresAgain) {
  const LedgerState before(bookLists());
  before.costBook();
  before.balances();
  LedgerChanges more;
  more.trades = RowList<Trade>({line("pl", "p", "i", 20, 100), line("sl", "s", "i", 4, 150)});
  const LedgerState after = before.copyWith(more);
  // While its own are made elsewhere, the snapshot answers the reports of the one before.
  after.awaitReports(before);
  const PeriodFigures& early = cache_.figuresFor(after, std::nullopt);
  EXPECT_EQ(early.summary.purchases, 1000);
  EXPECT_EQ(early.book, &before.costBook());
  after.makeReportsHere();
  const PeriodFigures& own = cache_.figuresFor(after, std::nullopt);
  EXPECT_EQ(own.summary.purchases, 2000);
  EXPECT_EQ(own.book, &after.costBook());
  ASSERT_EQ(letGo_.size(), 1u);
  EXPECT_TRUE(letGo_[0].sameAs(after));
}

TEST_F(Figures, DropHandsTheSnapshotOverOnce) {
  cache_.drop();
  EXPECT_TRUE(letGo_.empty());
  const LedgerState s(bookLists());
  cache_.figuresFor(s, std::nullopt);
  cache_.figuresFor(s, dayRange(4));
  cache_.drop();
  EXPECT_EQ(cache_.kept(), 0u);
  ASSERT_EQ(letGo_.size(), 1u);
  EXPECT_TRUE(letGo_[0].sameAs(s));
  cache_.drop();
  EXPECT_EQ(letGo_.size(), 1u);
}

TEST(LossRows, OnlyLossesOfItemsTheBookHoldsHaveARowAndTheirCostsAreTheTotal) {
  const LedgerState s(bookLists());
  Paise total = -1;
  const std::vector<StockLoss> losses = s.lossesIn(std::nullopt);
  const std::vector<StockLoss> rows = lossRowsOf(s, losses, &total);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "l1");
  EXPECT_EQ(total, 100);  // 1 kg of the 6 left, at 100
  EXPECT_EQ(lossRowsOf(s, {}, &total).size(), 0u);
  EXPECT_EQ(total, 0);
}

}  // namespace
}  // namespace kestrava
