// The purchase draft's derived figures and its validity.
#include <gtest/gtest.h>

#include <limits>

#include "domain/entry_limits.h"
#include "domain/purchase_draft.h"

namespace kestrava {
namespace {

// Weights, rate and counts are texts, as they would be typed; only ruleBag is a number, the tare
// used when the bag text is empty. The item is filled in so that a case turns on the fields it
// passes.
DraftLine lineOf(std::string kg, std::string rate, std::string bag = "", std::string deduction = "",
                 std::string bags = "", double ruleBag = 0) {
  DraftLine l;
  l.itemId = "i1";
  l.kg = std::move(kg);
  l.rate = std::move(rate);
  l.bag = std::move(bag);
  l.deduction = std::move(deduction);
  l.bags = std::move(bags);
  l.ruleBag = ruleBag;
  return l;
}

// Only the lines are set. A test that needs a party or a part payment has to set partyId, paidFull
// and paid itself.
PurchaseDraft draftWith(std::vector<DraftLine> lines) {
  PurchaseDraft d;
  d.lines = std::move(lines);
  return d;
}

// Weight and rate are required and must be above zero, while tare, deduction and bag count may
// stay empty. A deduction must be at least 0 and below 100, bags must be a whole number, and the
// tare must stay below the gross weight: 9.999 of 10 passes, 10 of 10 does not.
TEST(DraftLine, ValidityOfEachField) {
  const struct {
    DraftLine line;
    bool valid;
    const char* why;
  } cases[] = {
      {lineOf("10", "40"), true, "plain"},
      {lineOf("10", "0"), false, "rate 0"},
      {lineOf("10", "0.01"), true, "rate of one paisa"},
      {lineOf("10", "abc"), false, "rate letters"},
      {lineOf("0", "40"), false, "no weight"},
      {lineOf("", "40"), false, "empty weight"},
      {lineOf("1e400", "40"), false, "infinite weight"},
      {lineOf("10", "40", "", "100"), false, "deduction 100"},
      {lineOf("10", "40", "", "99.99"), true, "deduction 99.99"},
      {lineOf("10", "40", "", "-1"), false, "negative deduction"},
      {lineOf("10", "40", "", "nan"), false, "deduction not a number"},
      {lineOf("10", "40", "", "", "3.5"), false, "half a bag"},
      {lineOf("10", "40", "", "", "-1"), false, "negative bags"},
      {lineOf("10", "40", "", "", " 3 "), true, "bags with blanks"},
      {lineOf("10", "40", "10"), false, "tare equal to gross"},
      {lineOf("10", "40", "12"), false, "tare above gross"},
      {lineOf("10", "40", "9.999"), true, "tare below gross"},
      {lineOf("10", "40", "x"), false, "tare not a weight"},
      {lineOf("100000000000", "9999999"), false, "amount beyond range"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line.isValid(), c.valid) << c.why;
}

TEST(DraftLine, TypedBagTareWinsOverTheRule) {
  // A typed "0" is a real tare of zero. Only an empty text falls back to the rule's 0.2, so the
  // two must not be treated alike.
  EXPECT_DOUBLE_EQ(lineOf("50", "40", "0", "", "", 0.2).bagKg(), 0.0);
  EXPECT_DOUBLE_EQ(lineOf("50", "40", "", "", "", 0.2).bagKg(), 0.2);
  // The tare comes off before the percentage: 52.5 - 0.5 = 52, less 2% gives 50.96 kg. The other
  // order would give 50.95.
  EXPECT_DOUBLE_EQ(lineOf("52.5", "100", "0.5", "2").netKg(), 50.96);
  EXPECT_EQ(lineOf("52.5", "1", "0.5", "2").amount(LineRounding::none), 5096);
  // Floor rounding drops the paise and leaves whole rupees, so 5096 becomes 5000.
  EXPECT_EQ(lineOf("52.5", "1", "0.5", "2").amount(LineRounding::floor), 5000);
}

// What asks before an edit of a stored bill is dropped: every field typed or picked, and none of
// what the draft keeps for itself.
TEST(DraftLine, SameEntryWeighsWhatTheLineWrites) {
  // The text fields all hold something, so clearing one counts as a change, and id and more are
  // set so that the cases below can alter them too.
  DraftLine stored = lineOf("45", "20", "1.5", "2", "3", 0.9);
  stored.id = 4;
  stored.more = true;
  const struct {
    const char* change;
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer;
    // one with a capture would not compile here.
    void (*apply)(DraftLine&);
    bool same;
  } cases[] = {
      {"nothing", [](DraftLine&) {}, true},
      {"the item", [](DraftLine& l) { l.itemId = "i2"; }, false},
      {"the weight", [](DraftLine& l) { l.kg = "45.5"; }, false},
      {"the weight's text only", [](DraftLine& l) { l.kg = "45.0"; }, false},
      {"the rate", [](DraftLine& l) { l.rate = "21"; }, false},
      {"the bag count", [](DraftLine& l) { l.bags = ""; }, false},
      {"the deduction", [](DraftLine& l) { l.deduction = "2.5"; }, false},
      {"the bag tare", [](DraftLine& l) { l.bag = ""; }, false},
      {"its id in the draft", [](DraftLine& l) { l.id = 9; }, true},
      {"the rule's tare", [](DraftLine& l) { l.ruleBag = 1.2; }, true},
      {"its extra fields closed", [](DraftLine& l) { l.more = false; }, true},
  };
  for (const auto& c : cases) {
    // Every case starts from a new copy, so a change made by one case cannot carry over into the
    // next.
    DraftLine edited = stored;
    c.apply(edited);
    EXPECT_EQ(edited.sameEntry(stored), c.same) << c.change;
    EXPECT_EQ(stored.sameEntry(edited), c.same) << c.change << ", the other way round";
  }
}

// Without a party nobody can owe the rest, so the typed amount is ignored, even unreadable text,
// and the whole total of 40000 goes to the cash account.
TEST(PurchaseDraft, WithoutPartyThePaidAmountIsTheTotal) {
  PurchaseDraft d = draftWith({lineOf("10", "40")});
  d.paid = "junk";
  d.paidFull = false;
  EXPECT_EQ(d.total(), 40000);
  EXPECT_EQ(d.paidAmount(), 40000);
  EXPECT_TRUE(d.validPaid());
  EXPECT_FALSE(d.fromPaid().has_value());
  ASSERT_TRUE(d.payments().has_value());
  EXPECT_EQ(*d.payments(), (std::vector<AccountAmount>{{kCashAccount, 40000}}));
  EXPECT_TRUE(d.isValid());
}

// A blank amount means nothing was paid, and the shortfall is then not rounded away but stays
// pending in full. payments() holds a value that is an empty list, which is different from holding
// no value.
TEST(PurchaseDraft, PartyBillWithEmptyPaidLeavesAllPending) {
  PurchaseDraft d = draftWith({lineOf("10", "40")});
  d.partyId = "p1";
  d.paidFull = false;
  d.paid = "  ";
  EXPECT_EQ(d.roundOff(), 0);
  EXPECT_EQ(d.pending(), 40000);
  ASSERT_TRUE(d.payments().has_value());
  EXPECT_TRUE(d.payments()->empty());
  EXPECT_TRUE(d.isValid());
}

// Both an unreadable text and a negative amount are refused once the draft has a party.
TEST(PurchaseDraft, BadPaidTextMakesTheDraftInvalid) {
  for (const char* paid : {"abc", "-5"}) {
    PurchaseDraft d = draftWith({lineOf("10", "40")});
    d.partyId = "p1";
    d.paidFull = false;
    d.paid = paid;
    EXPECT_FALSE(d.validPaid()) << paid;
    EXPECT_FALSE(d.isValid()) << paid;
  }
  PurchaseDraft d = draftWith({lineOf("10", "40")});
  d.partyId = "p1";
  d.paidFull = false;
  d.paid = "abc";
  // Unreadable text counts as 0 here, the same as a real zero, so validPaid() has to be asked to
  // tell them apart.
  EXPECT_EQ(d.paidAmount(), 0);
}

// Paying 380 of 400 rupees leaves 2000 paise. By default these become a round-off of -2000 and the
// total drops to 38000 with nothing pending, while rest() still reports the 2000.
TEST(PurchaseDraft, SmallShortfallIsRoundedOffUnlessKeptPending) {
  PurchaseDraft d = draftWith({lineOf("10", "40")});  // 400 rupees
  d.partyId = "p1";
  d.paidFull = false;
  d.paid = "380";
  EXPECT_TRUE(d.restChoice());
  EXPECT_EQ(d.roundOff(), -2000);
  EXPECT_EQ(d.total(), 38000);
  EXPECT_EQ(d.pending(), 0);
  EXPECT_EQ(d.rest(), 2000);
  // The same 2000 paise move from the round-off to the pending amount, and the total goes back to
  // the full bill.
  d.keepPending = true;
  EXPECT_EQ(d.roundOff(), 0);
  EXPECT_EQ(d.pending(), 2000);
  // A picked round-off wins over the typed payment.
  d.pickedRoundOff = -500;
  // With a round-off picked there is no longer a choice about the rest. The total is 40000 - 500 =
  // 39500, so 1500 stays pending after the 38000 paid.
  EXPECT_FALSE(d.restChoice());
  EXPECT_EQ(d.roundOff(), -500);
  EXPECT_EQ(d.pending(), 39500 - 38000);
  d.paid = "500";
  // Paying more than the total shows up as extra: 50000 - 39500 = 10500.
  EXPECT_EQ(d.extra(), 50000 - 39500);
}

// The picked round-off is cut to the size of the line total, so -999999 on a bill of 50000 becomes
// -50000.
TEST(PurchaseDraft, RoundOffNeverTakesTheTotalBelowZero) {
  PurchaseDraft d = draftWith({lineOf("10", "50")});  // 50000 paise
  d.pickedRoundOff = -999999;
  EXPECT_EQ(d.roundOff(), -50000);
  EXPECT_EQ(d.total(), 0);
  // With no lines there is nothing to round, so the pick is cut to 0. The draft still counts as
  // empty, because a picked round-off alone is no entry.
  PurchaseDraft none;
  none.pickedRoundOff = -300;
  EXPECT_EQ(none.roundOff(), 0);
  EXPECT_FALSE(none.isValid());
  EXPECT_TRUE(none.isEmpty());
}

TEST(PurchaseDraft, SplitRowsDecideTheSplit) {
  PurchaseDraft d = draftWith({lineOf("10", "40")});
  // The second row has no amount and the split is refused; in the splits that work below, the
  // blank text is in the first row.
  d.paidWith = {{kCashAccount, "9"}, {"bank", ""}};
  EXPECT_FALSE(d.validSplit());
  EXPECT_FALSE(d.isValid());
  // The blank first row takes what the others leave. The two bank rows are merged into 15000, and
  // cash gets 40000 - 15000 = 25000.
  d.paidWith = {{kCashAccount, ""}, {"bank", "100"}, {"bank", "50"}};
  EXPECT_EQ(*d.payments(), (std::vector<AccountAmount>{{kCashAccount, 25000}, {"bank", 15000}}));
  // The bank row alone covers the 40000, which leaves nothing for the first row, and that makes
  // the split invalid.
  d.paidWith = {{kCashAccount, ""}, {"bank", "400"}};
  EXPECT_FALSE(d.validSplit());
  // Nothing paid: no payment at all, whatever the rows hold.
  d.partyId = "p1";
  d.paidFull = false;
  // The rows still hold the split refused just above, yet a paid amount of zero gives an empty
  // list of payments and not a missing one.
  d.paid = "0";
  ASSERT_TRUE(d.payments().has_value());
  EXPECT_TRUE(d.payments()->empty());
}

// The first stored amount becomes a blank row because it can be worked out again: 40000 - 14950 =
// 25050. That only holds if splitRows gets the same total the payments add up to.
TEST(PurchaseDraft, PayRowsRoundTripThroughSplitRows) {
  std::vector<AccountAmount> stored = {{kCashAccount, 25050}, {"bank", 14950}};
  auto rows = payRows(stored);
  EXPECT_EQ(rows, (std::vector<PaidWithRow>{{kCashAccount, ""}, {"bank", "149.5"}}));
  EXPECT_EQ(splitRows(40000, rows), stored);
  // With no stored payments there is still one blank cash row to start from.
  EXPECT_EQ(payRows({}), (std::vector<PaidWithRow>{{kCashAccount, ""}}));
}

// A field left alone in the changes keeps the draft's value. Assigning an empty optional on
// purpose clears it, so party and round-off can be removed as well as replaced.
TEST(PurchaseDraft, CopyWithTellsAbsentFromNone) {
  PurchaseDraft d;
  d.partyId = "p1";
  d.pickedRoundOff = 5;
  PurchaseDraftChanges keep;
  keep.paid = "12";
  PurchaseDraft kept = d.copyWith(keep);
  EXPECT_EQ(kept.partyId, "p1");
  EXPECT_EQ(kept.pickedRoundOff, 5);
  EXPECT_EQ(kept.paid, "12");
  PurchaseDraftChanges clear;
  clear.partyId = std::optional<std::string>();
  clear.pickedRoundOff = std::optional<Paise>();
  PurchaseDraft cleared = d.copyWith(clear);
  EXPECT_FALSE(cleared.partyId.has_value());
  EXPECT_FALSE(cleared.pickedRoundOff.has_value());
}

// Each line is rounded before the sum. Here 2.5 x 1.99 is 497.5 paise, giving 400 with floor and
// 498 without; flooring the sum of 12897 instead would give 12800 and not 12700.
TEST(PurchaseDraft, LinesAddUpKilogramsAndAmounts) {
  PurchaseDraft d = draftWith({lineOf("2.5", "1.99"), lineOf("1", "123.99")});
  d.lineRounding = LineRounding::floor;
  EXPECT_EQ(d.lineTotal(), 400 + 12300);
  EXPECT_DOUBLE_EQ(d.totalKg(), 3.5);
  d.lineRounding = LineRounding::none;
  EXPECT_EQ(d.lineTotal(), 498 + 12399);
}

// A line takes the weights and rate the keypad takes, and nothing beyond: the bill that holds one
// is refused, whichever screen typed it.
TEST(DraftLine, WeightsAndRateStopAtTheEntryLimits) {
  // Two hundred nines still fit in a double, so these cases are stopped by the entry limit and not
  // by a check for infinity.
  const std::string digits200(200, '9');
  const struct {
    DraftLine line;
    bool valid;
    const char* why;
  } cases[] = {
      {lineOf("99999.999", "9999999.99"), true, "both at the limit"},
      {lineOf("99,999.999", "40"), true, "grouped weight at the limit"},
      {lineOf("100000", "40"), false, "weight a gram over"},
      {lineOf("99999999", "99999"), false, "the eight nines of the report"},
      {lineOf("1e5", "40"), false, "weight over in exponent form"},
      {lineOf(digits200, "40"), false, "two hundred digits of weight"},
      {lineOf("10", "10000000"), false, "rate a paisa over"},
      {lineOf("10", digits200), false, "two hundred digits of rate"},
      {lineOf("200000", "40", "100000"), false, "tare over"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line.isValid(), c.valid) << c.why;

  PurchaseDraft d = draftWith({lineOf("99999999", "99999")});
  EXPECT_FALSE(d.isValid());
  // Correcting the weight is enough, since the rate of 99999 was within its limit all along.
  d.lines[0].kg = "99999.999";
  EXPECT_TRUE(d.isValid());
  // A paid part over the limit is refused as well.
  d.partyId = "p1";
  d.paidFull = false;
  // The bill comes to far more than this payment, so it is refused for the entry limit alone and
  // not for overpaying.
  d.paid = "10000000";
  EXPECT_FALSE(d.isValid());
  d.paid = "9999999.99";
  EXPECT_TRUE(d.isValid());
}

// Lines at both limits add up in checked arithmetic: a bill past the book's largest amount is
// refused, and even past the int64 range its total saturates, never wrapping small or negative.
TEST(PurchaseDraft, ManyLinesAtTheLimitsNeverWrapTheTotal) {
  // One such line is just under 10^14 paise, so a bill can pass the largest amount although every
  // single line is valid.
  const DraftLine top = lineOf("99999.999", "9999999.99");
  const Paise each = draftWith({top}).lineTotal();
  ASSERT_GT(each, 0);
  // The division rounds down, so this many lines stay within kMaxPaise and one more goes over it.
  const size_t fit = static_cast<size_t>(kMaxPaise / each);
  PurchaseDraft d = draftWith(std::vector<DraftLine>(fit, top));
  EXPECT_TRUE(d.isValid());
  EXPECT_EQ(d.lineTotal(), each * static_cast<Paise>(fit));
  d.lines.push_back(top);
  EXPECT_FALSE(d.isValid());
  // Enough lines to pass int64's largest value.
  const size_t n = static_cast<size_t>(std::numeric_limits<int64_t>::max() / each) + 1;
  // This takes a little over 92,000 lines, because the largest int64 value is about 9.2 x 10^18.
  PurchaseDraft huge = draftWith(std::vector<DraftLine>(n, top));
  EXPECT_FALSE(huge.isValid());
  // The sum stops exactly at the largest value. A plain addition would overflow, which is
  // undefined for signed integers.
  EXPECT_EQ(huge.lineTotal(), std::numeric_limits<int64_t>::max());
  EXPECT_GT(huge.total(), 0) << "the total wrapped";
}

// The check answers only whether a readable number is too big. Empty or unreadable text gives
// false, so a false result does not mean the text is valid. The sign is ignored: -100000 is over
// just like 100000.
TEST(EntryLimits, WeightAndMoneyTextsAgainstTheLimits) {
  const struct {
    const char* text;
    bool money, over;
  } cases[] = {
      {"", false, false},
      {"abc", false, false},
      {"99999.999", false, false},
      {"99,999.999", false, false},
      {"99999.9991", false, true},
      {"100000", false, true},
      {"9.9999999e4", false, false},
      {"-100000", false, true},
      {"9999999.99", true, false},
      {"10000000", true, true},
      {"1.2.3", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(textOverEntryLimit(c.text, c.money), c.over) << c.text;
  // Four hundred digits are beyond what a double can hold, and the text must still count as over
  // the limit, not as unreadable.
  EXPECT_TRUE(textOverEntryLimit(std::string(400, '9'), false));
  EXPECT_TRUE(textOverEntryLimit(std::string(400, '9'), true));
  // Both limits belong to the allowed range; one paisa more is refused.
  EXPECT_TRUE(kgWithinEntryLimit(kMaxEntryKg));
  EXPECT_FALSE(kgWithinEntryLimit(100000));
  EXPECT_TRUE(paiseWithinEntryLimit(kMaxEntryPaise));
  EXPECT_FALSE(paiseWithinEntryLimit(kMaxEntryPaise + 1));
}

}  // namespace
}  // namespace kestrava
