/*
 * Pins down the printed receipt: how amounts, weights and times are written, and which lines a
 * sale or purchase gives in which order. The tests take the shared sale from exampleSale, change
 * the fields a case is about, and pass it through buildReceipt. The result is a list of
 * ReceiptLine values, each a text, a left and right pair, or a rule. Most checks compare the lines
 * as plain strings, and a few compare whole values to cover styling as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "domain/receipt.h"
#include "receipt_example.h"

namespace kestrava {
namespace {

using testreceipt::exampleSale;

// Turns each line into its debug string, so a failed comparison prints readable receipts. The
// strings leave out styling such as alignment, so a test that cares about it has to compare
// ReceiptLine values instead.
std::vector<std::string> texts(const std::vector<ReceiptLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(debugText(l));
  return out;
}

// Paise are dropped when they are zero and otherwise take two digits, so 100000 gives Rs.1,000 and
// 5 gives Rs.0.05. After the last three digits the groups are of two, as in Rs.1,00,00,000.
// signedRs adds a plus to zero and above. INT64_MIN is in the table because its magnitude does not
// fit in int64_t, so plain negation would overflow.
TEST(ReceiptTexts, MoneyWeightAndTime) {
  struct {
    int64_t paise;
    const char* rs;
    const char* signedRs;
  } money[] = {
      {123456, "Rs.1,234.56", "+Rs.1,234.56"},
      {100000, "Rs.1,000", "+Rs.1,000"},
      {5, "Rs.0.05", "+Rs.0.05"},
      {0, "Rs.0", "+Rs.0"},
      {-50, "-Rs.0.50", "-Rs.0.50"},
      {-2500, "-Rs.25", "-Rs.25"},
      {1000000000, "Rs.1,00,00,000", "+Rs.1,00,00,000"},
      {10000000, "Rs.1,00,000", "+Rs.1,00,000"},
      {INT64_MIN, "-Rs.92,23,37,20,36,85,47,758.08", "-Rs.92,23,37,20,36,85,47,758.08"},
  };
  for (const auto& m : money) {
    EXPECT_EQ(rs(m.paise), m.rs) << m.paise;
    EXPECT_EQ(signedRs(m.paise), m.signedRs) << m.paise;
  }
  struct {
    uint64_t n;
    const char* text;
  } groups[] = {{0, "0"}, {999, "999"}, {1234, "1,234"}, {123456, "1,23,456"}, {1234567, "12,34,567"}};
  for (const auto& g : groups) EXPECT_EQ(groupIndian(g.n), g.text);

  // Weights keep at most three decimals and lose trailing zeros: 12.3456 becomes 12.346, 0.0005
  // rounds up to 0.001 and 0.0004 down to 0. NaN and a number as large as 1e300 print as a
  // question mark.
  struct {
    double kg;
    const char* text;
  } kgs[] = {{48.02, "48.02"}, {50, "50"},      {1234.5, "1,234.5"}, {12.3456, "12.346"}, {0.0004, "0"},
             {-1.25, "-1.25"}, {1000, "1,000"}, {0.0005, "0.001"},   {std::nan(""), "?"}, {1e300, "?"}};
  for (const auto& k : kgs) EXPECT_EQ(receiptKg(k.kg), k.text) << k.kg;

  // 50 kg less the 1.5 kg bag is 48.5, and 2% of that is 0.97, which leaves 47.53. The deduction
  // is taken after the bag, not from the gross weight.
  ReceiptItem both{"x", 50, 1.5, 2, 47.53, 0, 0};
  EXPECT_EQ(receiptWeight(both, ReceiptWords::english()), "50 - 1.5 bag - 2% = 47.53 kg");
  // A deduction of 0 leaves its whole step out of the text instead of printing "- 0%".
  ReceiptItem bagOnly{"x", 50, 1.5, 0, 48.5, 0, 0};
  EXPECT_EQ(receiptWeight(bagOnly, ReceiptWords::english()), "50 - 1.5 bag = 48.5 kg");

  EXPECT_EQ(receiptTime(DateTime::local(2025, 3, 5, 9, 7)), "05-03-2025 9:07 AM");
  // The 12-hour clock has no hour 0: five past midnight is 12:05 AM, and half past noon stays
  // 12:30 PM.
  EXPECT_EQ(receiptClock(DateTime::local(2025, 3, 5, 0, 5)), "12:05 AM");
  EXPECT_EQ(receiptClock(DateTime::local(2025, 3, 5, 12, 30)), "12:30 PM");
  EXPECT_EQ(receiptClock(DateTime::local(2025, 3, 5, 21, 7)), "9:07 PM");
}

TEST(BuildReceipt, WholeSale) {
  // The figures tie together: 47.53 x 25 = 1,188.25 and 48.02 x 25 = 1,200.50 add up to 2,388.75,
  // the round-off of -0.75 makes 2,388, and 2,000 received leaves 388 pending. Onion has no bag or
  // deduction, so it gets no breakdown line.
  EXPECT_EQ(texts(buildReceipt(exampleSale())),
            (std::vector<std::string>{"ReceiptText(Sree Traders)",
                                      "ReceiptText(Kottayam)",
                                      "ReceiptText(Ph: 9876543210)",
                                      "RuleLine",
                                      "ReceiptPair(SALE | 05-03-2025 9:07 AM)",
                                      "ReceiptText(Ravi)",
                                      "RuleLine",
                                      "ReceiptText(Tomato)",
                                      "ReceiptText( 50 - 1.5 bag - 2% = 47.53 kg)",
                                      "ReceiptPair( 47.53 kg x Rs.25 | Rs.1,188.25)",
                                      "ReceiptText(Onion)",
                                      "ReceiptPair( 48.02 kg x Rs.25 | Rs.1,200.50)",
                                      "RuleLine",
                                      "ReceiptPair(Round off | -Rs.0.75)",
                                      "ReceiptPair(TOTAL | Rs.2,388)",
                                      "ReceiptPair(Received Cash | Rs.2,000)",
                                      "ReceiptPair(Pending | Rs.388)",
                                      "RuleLine",
                                      "ReceiptPair(Ravi owes Sree Traders | Rs.1,200)",
                                      "RuleLine",
                                      "ReceiptText(Thank you)"}));
  const auto lines = buildReceipt(exampleSale());
  // Styling is missing from the strings above, so a line of each kind is compared whole. The
  // indexes follow the order of that list and shift when a line is added before them.
  EXPECT_EQ(lines[0], ReceiptLine(ReceiptText{"Sree Traders", true, true, ReceiptAlign::center}));
  EXPECT_EQ(lines[1], ReceiptLine(ReceiptText{"Kottayam", false, false, ReceiptAlign::center}));
  EXPECT_EQ(lines[4], ReceiptLine(ReceiptPair{"SALE", "05-03-2025 9:07 AM", true}));
  EXPECT_EQ(lines[7], ReceiptLine(ReceiptText{"Tomato", true}));
  EXPECT_EQ(lines[14], ReceiptLine(ReceiptPair{"TOTAL", "Rs.2,388", true}));
  EXPECT_EQ(lines.back(), ReceiptLine(ReceiptText{"Thank you", false, false, ReceiptAlign::center}));
}

TEST(BuildReceipt, HeaderPartyAndLargePrint) {
  ReceiptData d = exampleSale();
  // A name or phone made only of spaces counts as blank, just like the empty place. With all three
  // blank the header disappears.
  d.businessName = "   ";
  d.place = "";
  d.phone = " ";
  d.partyName.reset();
  // Without a balance, both the "owes" line and the rule that sets it apart are gone.
  d.balance.reset();
  // Zero hides the round-off line, yet TOTAL stays at Rs.2,388 although the lines add up to
  // 2,388.75. The total is taken from the receipt data and not added up again from the items.
  d.roundOff = 0;
  d.kind = TradeKind::purchase;
  const auto lines = buildReceipt(d, ReceiptWords::english(), true);
  // Starts straight with the bill's rule; walk-in, no weight breakdown in large print, no round-off.
  EXPECT_EQ(texts(lines),
            (std::vector<std::string>{"RuleLine", "ReceiptPair(PURCHASE | 05-03-2025 9:07 AM)", "ReceiptText(Walk-in)",
                                      "RuleLine", "ReceiptText(Tomato)", "ReceiptPair( 47.53 kg x Rs.25 | Rs.1,188.25)",
                                      "ReceiptText(Onion)", "ReceiptPair( 48.02 kg x Rs.25 | Rs.1,200.50)", "RuleLine",
                                      "ReceiptPair(TOTAL | Rs.2,388)", "ReceiptPair(Paid Cash | Rs.2,000)",
                                      "ReceiptPair(Pending | Rs.388)", "RuleLine", "ReceiptText(Thank you)"}));
}

// Covers what follows TOTAL. One payment of the whole total prints no payment line, while two
// payments are listed even when they settle the bill. A pending amount below zero is printed as
// Extra without its sign. A balance of zero still gets a line, unlike no balance at all, and a
// negative one means the business owes the party.
TEST(BuildReceipt, SettledPart) {
  struct Case {
    const char* name;
    std::vector<ReceiptPaid> paid;
    int64_t pending;
    std::optional<int64_t> balance;
    std::string business;
    std::vector<std::string> tail;  // the lines after TOTAL
  } cases[] = {
      {"one payment of the whole total",
       {{"Cash", 238800}},
       0,
       std::nullopt,
       "Sree Traders",
       {"RuleLine", "ReceiptText(Thank you)"}},
      {"two payments adding up",
       {{"Cash", 200000}, {"SBI", 38800}},
       0,
       std::nullopt,
       "Sree Traders",
       {"ReceiptPair(Received Cash | Rs.2,000)", "ReceiptPair(Received SBI | Rs.388)", "RuleLine",
        "ReceiptText(Thank you)"}},
      {"nothing paid, over-paid extra",
       {},
       -500,
       std::nullopt,
       "Sree Traders",
       {"ReceiptPair(Extra | Rs.5)", "RuleLine", "ReceiptText(Thank you)"}},
      {"zero balance",
       {{"Cash", 238800}},
       0,
       0,
       "Sree Traders",
       {"RuleLine", "ReceiptPair(Balance | Rs.0)", "RuleLine", "ReceiptText(Thank you)"}},
      {"we owe, named",
       {{"Cash", 238800}},
       0,
       -120000,
       "Sree Traders",
       {"RuleLine", "ReceiptPair(Sree Traders owes Ravi | Rs.1,200)", "RuleLine", "ReceiptText(Thank you)"}},
      {"we owe, no business name",
       {{"Cash", 238800}},
       0,
       -120000,
       "",
       {"RuleLine", "ReceiptPair(We owe Ravi | Rs.1,200)", "RuleLine", "ReceiptText(Thank you)"}},
      {"party owes us",
       {{"Cash", 238800}},
       0,
       5,
       " ",
       {"RuleLine", "ReceiptPair(Ravi owes us | Rs.0.05)", "RuleLine", "ReceiptText(Thank you)"}},
  };
  for (const Case& c : cases) {
    ReceiptData d = exampleSale();
    d.paid = c.paid;
    // Pending is set by hand, apart from the payments: the case with nothing paid and -500 pending
    // prints Extra Rs.5, so the builder goes by this field.
    d.pending = c.pending;
    d.balance = c.balance;
    d.businessName = c.business;
    const auto all = texts(buildReceipt(d));
    const auto total = std::find(all.begin(), all.end(), "ReceiptPair(TOTAL | Rs.2,388)");
    // Must stop the test here, since total + 1 below would step past the end if the line were not
    // found.
    ASSERT_NE(total, all.end()) << c.name;
    EXPECT_EQ(std::vector<std::string>(total + 1, all.end()), c.tail) << c.name;
  }
}

TEST(ReceiptLines, ValueSemantics) {
  EXPECT_EQ(ReceiptLine(RuleLine{}), ReceiptLine(kRule));
  EXPECT_NE(ReceiptLine(ReceiptText{"a"}), ReceiptLine(ReceiptText{"a", true}));
  // The kind of line counts too: a text and a pair holding the same "a" are different.
  EXPECT_NE(ReceiptLine(ReceiptText{"a"}), ReceiptLine(ReceiptPair{"a", ""}));
  EXPECT_EQ(hashOf(ReceiptLine(ReceiptPair{"a", "b", true})), hashOf(ReceiptLine(ReceiptPair{"a", "b", true})));
  // Equal hashes for different values would be legal in general. This check makes sure the last
  // field takes part in the hash.
  EXPECT_NE(hashOf(ReceiptLine(ReceiptPair{"a", "b"})), hashOf(ReceiptLine(ReceiptPair{"a", "b", true})));
}

}  // namespace
}  // namespace kestrava
