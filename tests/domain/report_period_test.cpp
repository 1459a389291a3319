// Report periods (calendar days, also across daylight-saving changes) and the period summary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "book_rows.h"
#include "domain/report_period.h"

namespace kestrava {
namespace {

using namespace testrows;

// Runs a test body in another time zone and puts the previous one back.
class ZoneGuard {
 public:
  // Copies the old value before setenv, because the pointer from getenv may no longer be valid
  // once the variable is changed. tzset makes the C library take up the new zone.
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // An unset TZ is not the same as an empty one, so a variable that did not exist before is
  // removed again and not set to "". Without the second tzset, later tests could go on in the
  // guard's zone.
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(RangeFor, TodayWeekMonthAllAndCustom) {
  const DateTime now = at(2026, 3, 4, 15, 30);  // a Wednesday
  // Ranges run from a local midnight up to the midnight after the last day, so today on 4 March
  // ends at 00:00 on 5 March.
  auto today = rangeFor(PeriodType::today, now, std::nullopt);
  ASSERT_TRUE(today);
  EXPECT_EQ(*today, (DateRange{DateTime::local(2026, 3, 4), DateTime::local(2026, 3, 5)}));
  // Wednesday 4 March falls in the week from Monday 2 March to Monday 9 March.
  EXPECT_EQ(*rangeFor(PeriodType::week, now, std::nullopt),
            (DateRange{DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 9)}));
  EXPECT_EQ(*rangeFor(PeriodType::month, now, std::nullopt),
            (DateRange{DateTime::local(2026, 3, 1), DateTime::local(2026, 4, 1)}));
  // No range means no limit in time. A custom period whose dates have not been chosen gives the
  // same answer.
  EXPECT_EQ(rangeFor(PeriodType::all, now, std::nullopt), std::nullopt);
  EXPECT_EQ(rangeFor(PeriodType::custom, now, std::nullopt), std::nullopt);
  DateRange custom{at(2026, 1, 1, 0, 0), at(2026, 2, 1, 0, 0)};
  EXPECT_EQ(rangeFor(PeriodType::custom, now, custom), custom);
}

TEST(RangeFor, WeekStartsOnMondayAndDecemberRollsOver) {
  // Both edges of one week: Monday at 00:00 already belongs to it, and Sunday 8 March at 23:59
  // still does.
  EXPECT_EQ(rangeFor(PeriodType::week, at(2026, 3, 2, 0, 0), std::nullopt)->start, DateTime::local(2026, 3, 2));
  EXPECT_EQ(rangeFor(PeriodType::week, at(2026, 3, 8, 23, 59), std::nullopt)->start, DateTime::local(2026, 3, 2));
  EXPECT_EQ(rangeFor(PeriodType::month, at(2026, 12, 31, 23, 0), std::nullopt)->end, DateTime::local(2027, 1, 1));
}

TEST(RangeFor, DaylightSavingDaysStayWholeDays) {
  // Has to be made before the first DateTime::local of the test, so that every instant here is
  // worked out in Berlin time.
  ZoneGuard zone("Europe/Berlin");
  // 2024-03-31 lasts 23 hours in Berlin, 2024-10-27 lasts 25.
  auto spring = *rangeFor(PeriodType::today, DateTime::local(2024, 3, 31, 12), std::nullopt);
  EXPECT_EQ(spring.end, DateTime::local(2024, 4, 1));
  // Adding a fixed 24 hours to the start would end this day at 01:00 on 1 April, so the end must
  // come from the calendar.
  EXPECT_EQ(spring.end.secondsSinceEpoch() - spring.start.secondsSinceEpoch(), 23 * 3600);
  auto autumn = *rangeFor(PeriodType::today, DateTime::local(2024, 10, 27, 12), std::nullopt);
  // Here a fixed 24 hours would end the day too early, at 23:00 on 27 October itself.
  EXPECT_EQ(autumn.end.secondsSinceEpoch() - autumn.start.secondsSinceEpoch(), 25 * 3600);
  EXPECT_EQ(autumn.end.civil().hour, 0);
  // The week across the spring change ends at Monday midnight, not at 01:00.
  auto week = *rangeFor(PeriodType::week, DateTime::local(2024, 3, 28, 9), std::nullopt);
  EXPECT_EQ(week.start, DateTime::local(2024, 3, 25));
  EXPECT_EQ(week.end, DateTime::local(2024, 4, 1));
  EXPECT_EQ(week.end.civil().hour, 0);
  // A bill late on the short day belongs to it, one just after midnight to the next.
  EXPECT_TRUE(spring.contains(DateTime::local(2024, 3, 31, 23, 59)));
  EXPECT_FALSE(spring.contains(DateTime::local(2024, 4, 1, 0, 30)));
}

TEST(DateRange, StartInsideEndOutside) {
  DateRange r{at(2026, 3, 1, 0, 0), at(2026, 3, 2, 0, 0)};
  EXPECT_TRUE(r.contains(r.start));
  EXPECT_FALSE(r.contains(r.end));
  // One microsecond before the start is the closest instant outside.
  EXPECT_FALSE(r.contains(r.start.addMicroseconds(-1)));
}

TEST(Summarize, CountsLinesAndLossesOfThePeriodAtCostBookFigures) {
  // Item i opens with 10 kg at 100 and buys 10 kg at 120. That is 20 kg worth 2,200, so each
  // kilogram sold or lost costs 110. The bill b3 has a round-off of -10, which turns its 150 into
  // 140.
  std::vector<Item> items = {item("i", std::nullopt, 10, 100), item("quiet")};
  std::vector<Bill> bills = {bill("b1", TradeKind::purchase, at(2026, 3, 1)),
                             bill("b2", TradeKind::sale, at(2026, 3, 2)),
                             bill("b3", TradeKind::sale, at(2026, 3, 3, 0, 0), std::nullopt, -10)};
  // The line g names an item missing from the item list: it adds its 70 to the sales but nothing
  // to the profit.
  std::vector<Trade> lines = {line("p", "b1", "i", 10, 120), line("s", "b2", "i", 5, 150),
                              line("s3", "b3", "i", 1, 150), line("g", "b2", "ghost", 1, 70)};
  std::vector<StockLoss> losses = {loss("l", "i", at(2026, 3, 2, 9), 1)};
  CostBook book = buildCostBook(items, bills, lines, losses);

  PeriodSummary all = summarize(items, bills, lines, book, std::nullopt, losses);
  EXPECT_EQ(all.purchases, 1200);
  EXPECT_EQ(all.sales, 750 + 140 + 70);  // the ghost line counts in sales
  EXPECT_EQ(all.losses, 110);            // stock 20 kg worth 2200
  // The first sale earns 750 - 5 x 110 = 200, the second 140 - 110 = 30, and the lost kilogram
  // takes away 110, which leaves 120.
  EXPECT_EQ(all.profit, (750 - 550) + (140 - 110) - 110);
  ASSERT_EQ(all.items.size(), 2u);
  // An item without a single trade is still listed, in the order of the item list.
  EXPECT_EQ(all.items.entries()[1].first, "quiet");
  const ItemSummary& is = *all.items.find("i");
  EXPECT_DOUBLE_EQ(is.boughtKg, 10);
  EXPECT_DOUBLE_EQ(is.soldKg, 6);
  EXPECT_DOUBLE_EQ(is.lostKg, 1);
  EXPECT_EQ(is.profit, all.profit);

  // The period of 2 March: the sale and the loss, costed from the whole book.
  DateRange day2{DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 3)};
  // The bill b3 is dated exactly at the end of this range and so stays out. The purchase of 1
  // March is outside as well, but its price still counts in the cost of 110.
  PeriodSummary two = summarize(items, bills, lines, book, day2, losses);
  EXPECT_EQ(two.purchases, 0);
  EXPECT_EQ(two.sales, 750 + 70);
  EXPECT_EQ(two.profit, 200 - 110);

  DateRange empty{DateTime::local(2025, 1, 1), DateTime::local(2025, 1, 2)};
  PeriodSummary none = summarize(items, bills, lines, book, empty, losses);
  EXPECT_EQ(none.purchases + none.sales + none.profit + none.losses, 0);
  // An empty period still lists both items.
  EXPECT_EQ(none.items.size(), 2u);
}

}  // namespace
}  // namespace kestrava
