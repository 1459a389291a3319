// Market rates by day and the purchase entry hints.
#include <gtest/gtest.h>

#include "book_rows.h"
#include "domain/market_rates.h"

namespace kestrava {
namespace {

using namespace testrows;

// The amount is in whole paise, and the date keeps its time of day, which is what lets the tests
// tell two rates of one day apart.
MarketRate rate(std::string id, std::string itemId, DateTime date, int64_t paise) {
  MarketRate r;
  r.id = std::move(id);
  r.itemId = std::move(itemId);
  r.date = date;
  r.rate = paise;
  return r;
}

// The note goes in exactly as given, blanks included, so trimming is left to the code under test.
Expense expense(std::string id, DateTime date, std::string note) {
  Expense e;
  e.id = std::move(id);
  e.date = date;
  e.note = std::move(note);
  return e;
}

// The list is out of date order and mixes two items, so a lookup that relied on position or
// ignored the item id would return the wrong row.
TEST(Rates, LatestOfTheDayAndBeforeIt) {
  RowList<MarketRate> rates = {rate("r1", "i", at(2026, 3, 5, 9), 4000), rate("r2", "i", at(2026, 3, 5, 16), 4200),
                               rate("r3", "j", at(2026, 3, 5, 16), 100), rate("r0", "i", at(2026, 3, 4, 9), 3900),
                               rate("tie", "i", at(2026, 3, 5, 16), 9999)};
  // The question is put at midnight and the answer is the 16:00 rate, so a rate matches by
  // calendar day and not by being earlier than the moment asked.
  EXPECT_EQ(rateOn("i", rates, at(2026, 3, 5, 0, 0))->id, "r2");  // the first of equal dates
  EXPECT_EQ(rateBefore("i", rates, at(2026, 3, 6, 8))->id, "r2");
  // At 23:00 on 5 March the 16:00 rate already lies in the past, yet it is skipped because it
  // belongs to the same day; the answer falls back to 4 March.
  EXPECT_EQ(rateBefore("i", rates, at(2026, 3, 5, 23))->id, "r0");
  EXPECT_EQ(rateOn("i", rates, at(2026, 3, 6)), nullptr);
  // The oldest rate is of 4 March itself, so no earlier day is left and the result is null.
  EXPECT_EQ(rateBefore("i", rates, at(2026, 3, 4)), nullptr);
  // One rate is kept per item, and the tie rule is the same as in rateOn: r2 stays although "tie"
  // has the same date and comes later in the list.
  auto latest = latestRates(rates);
  EXPECT_EQ(latest.find("i")->id, "r2");
  EXPECT_EQ(latest.find("j")->id, "r3");
}

// Item b has no code and is left out although it has no rate; c has a rate that day. Item a is
// reported because its only rate is of the day before, which does not count.
TEST(Rates, MissingOnlyForCodedItems) {
  std::vector<Item> items = {item("a", "TM"), item("b"), item("c", "BX")};
  std::vector<MarketRate> rates = {rate("r", "c", at(2026, 3, 5, 9), 1), rate("old", "a", at(2026, 3, 4, 9), 1)};
  auto missing = ratesMissing(items, rates, at(2026, 3, 5));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].id, "a");
}

// Line x of the later bill b2 stands before line y of b1, so the 4100 comes from the bill's date
// and not from the last line in the list.
TEST(SuggestedRate, MarketRateThenLastPurchase) {
  std::vector<Bill> bills = {bill("b1", TradeKind::purchase, at(2026, 3, 1)),
                             bill("b2", TradeKind::purchase, at(2026, 3, 2)),
                             bill("s", TradeKind::sale, at(2026, 3, 3))};
  std::vector<Trade> lines = {line("x", "b2", "i", 1, 4100), line("y", "b1", "i", 1, 3900),
                              line("z", "s", "i", 1, 9000), line("w", "s", "sold", 1, 9000)};
  IdIndex<MarketRate> latest;
  EXPECT_EQ(suggestedRate("i", latest, bills, lines), 4100);
  // This item was only ever sold, and a sale's rate is no hint for buying, so there is no
  // suggestion.
  EXPECT_EQ(suggestedRate("sold", latest, bills, lines), std::nullopt);
  EXPECT_EQ(suggestedRate("never", latest, bills, lines), std::nullopt);
  // Once a market rate exists it wins over the last purchase, 4500 against 4100.
  latest["i"] = rate("r", "i", at(2026, 3, 3), 4500);
  EXPECT_EQ(suggestedRate("i", latest, bills, lines), 4500);
}

// The bill being edited is passed by id and left out, and the newer sale is skipped too, so "last"
// of 2 March is the bill compared. Without the exclusion, "edit" would be taken as the latest
// purchase.
TEST(FarmerRateHints, ItemsOfTheLastPurchasePaidOffTheMarket) {
  std::vector<Bill> bills = {
      bill("old", TradeKind::purchase, at(2026, 3, 1), "f"), bill("last", TradeKind::purchase, at(2026, 3, 2), "f"),
      bill("edit", TradeKind::purchase, at(2026, 3, 9), "f"), bill("sale", TradeKind::sale, at(2026, 3, 10), "f")};
  std::vector<Trade> lines = {line("1", "last", "a", 1, 4000), line("2", "last", "b", 1, 5000),
                              line("3", "last", "c", 1, 700),  line("4", "last", "a", 1, 4100),
                              line("5", "last", "b", 1, 5100), line("9", "edit", "a", 1, 1)};
  std::vector<MarketRate> rates = {rate("ra", "a", at(2026, 3, 2, 8), 4000), rate("rb", "b", at(2026, 3, 2, 8), 5100)};
  auto hints = farmerRateHints("f", bills, lines, rates, std::string("edit"));
  // a: 4100 against 4000; b: the later line is at the market rate; c: no market rate that day.
  EXPECT_EQ(hints, (std::vector<std::pair<std::string, int64_t>>{{"a", 4100}}));
  EXPECT_TRUE(farmerRateHints("nobody", bills, lines, rates, std::nullopt).empty());
}

// Bill 10 puts "even" first and bill 9 puts "odd" second; older bills add nothing new. The sale
// and the purchase without a party are newer than both, yet neither gives a name.
TEST(RecentFarmers, DistinctLatestFirst) {
  std::vector<Bill> bills;
  for (int d = 1; d <= 10; ++d)
    bills.push_back(bill("b" + std::to_string(d), TradeKind::purchase, at(2026, 3, d), d % 2 ? "odd" : "even"));
  bills.push_back(bill("s", TradeKind::sale, at(2026, 3, 20), "buyer"));
  bills.push_back(bill("w", TradeKind::purchase, at(2026, 3, 21)));
  EXPECT_EQ(recentFarmers(bills), (std::vector<std::string>{"even", "odd"}));
  std::vector<Bill> many;
  // Seven different parties go in and five come out, so the list is cut after the newest five.
  for (int d = 1; d <= 7; ++d)
    many.push_back(bill("m" + std::to_string(d), TradeKind::purchase, at(2026, 3, d), "p" + std::to_string(d)));
  EXPECT_EQ(recentFarmers(many), (std::vector<std::string>{"p7", "p6", "p5", "p4", "p3"}));
}

// "Tea" and " tea " count as one note, shown as the newer expense wrote it but trimmed. Blank
// notes are dropped. The two spellings with Ö are also one, so case is ignored beyond ASCII
// letters.
TEST(RecentExpenseNotes, TrimmedDistinctWithoutCase) {
  std::vector<Expense> expenses = {expense("1", at(2026, 3, 1), "Tea"),      expense("2", at(2026, 3, 2), " tea "),
                                   expense("3", at(2026, 3, 3), "   "),      expense("4", at(2026, 3, 4), ""),
                                   expense("5", at(2026, 3, 1), "Ölpapier"), expense("6", at(2026, 2, 1), "ölpapier")};
  EXPECT_EQ(recentExpenseNotes(expenses), (std::vector<std::string>{"tea", "Ölpapier"}));
  std::vector<Expense> lots;
  // Ids run from 100 to 111, all three digits long, so comparing them as text gives the same order
  // as comparing numbers. The list stops at eight notes.
  for (int i = 0; i < 12; ++i)
    lots.push_back(expense(std::to_string(100 + i), at(2026, 3, 1), "n" + std::to_string(i)));
  auto notes = recentExpenseNotes(lots);
  ASSERT_EQ(notes.size(), 8u);
  EXPECT_EQ(notes[0], "n11");  // equal dates: greatest id first
}

// Purchase lines are counted, not weights. Item a is on two sale lines and on a line whose bill is
// not in the list, so it gets no entry at all.
TEST(PurchaseCounts, OrderItemsByHowOftenBought) {
  std::vector<Bill> bills = {bill("p", TradeKind::purchase, at(2026, 3, 1)),
                             bill("s", TradeKind::sale, at(2026, 3, 1))};
  std::vector<Trade> lines = {line("1", "p", "b", 1, 1), line("2", "p", "b", 1, 1), line("3", "p", "c", 1, 1),
                              line("4", "s", "a", 1, 1), line("5", "s", "a", 1, 1), line("6", "gone", "a", 1, 1)};
  auto counts = countPurchaseLines(bills, lines);
  EXPECT_EQ(counts.valueOr("b", 0), 2);
  EXPECT_FALSE(counts.contains("a"));
  // Items a and d both count as zero and keep the order they were given in, behind b with two
  // lines and c with one.
  std::vector<Item> items = {item("a"), item("c"), item("b"), item("d")};
  std::vector<std::string> order;
  for (const Item& i : mostPurchasedFirst(items, counts)) order.push_back(i.id);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a", "d"}));
}

}  // namespace
}  // namespace kestrava
