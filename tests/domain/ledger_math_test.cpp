// Money and weight texts, line amounts, the bag rule and stock-count losses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "domain/keypad_input.h"
#include "domain/ledger_math.h"
#include "domain/number_text.h"

namespace kestrava {
namespace {

// Checks the conversions between typed text and numbers, and the arithmetic on amounts and
// weights, mainly through tables of input and expected result. An empty optional means the input
// was refused, which is kept apart from a valid zero. The three parsers differ on purpose in what
// they accept, so a case that passes in one table may be refused in another. Later tests cover
// keypad entry, line amounts, bag deductions, stock counts and sums at the limits of the integer
// range.
struct MoneyCase {
  std::string text;
  std::optional<Paise> paise;
};

TEST(ParseMoney, ReadsRupeeTexts) {
  // Commas are dropped wherever they stand, so "0,5" is 5 rupees, not half a rupee. Literals with
  // raw bytes are split in two because a hex escape swallows the hex digits after it: \xA0
  // followed by 12 would be read as one escape.
  const MoneyCase cases[] = {
      {"2.5", 250},
      {"  7  ", 700},
      {"3.", 300},
      {"-.75", -75},
      {"0,5", 500},
      {"1,00,000.05", 10000005},
      {"0", 0},
      {"-0", 0},
      {" -2.05 ", -205},
      {"\xC2\xA0"
       "12\xE2\x80\xAF",
       1200},  // NBSP and narrow NBSP count as blanks
      {"12.345", std::nullopt},
      {"\xE2\x82\xB9"
       "10",
       std::nullopt},  // rupee sign
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"5.5.5", std::nullopt},
      {"+5", std::nullopt},
      {"1e3", std::nullopt},
      {"--5", std::nullopt},
      {"5-", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // Arabic-Indic three is not a digit here
  };
  for (const auto& c : cases) EXPECT_EQ(parseMoney(c.text), c.paise) << "text: [" << c.text << "]";
}

TEST(ParseMoney, RefusesAmountsBeyondTheSafeRange) {
  // The limit itself is accepted: 10000000000000 rupees are 10^15 paise, small enough for a double
  // to hold exactly. One paisa more is refused.
  EXPECT_EQ(parseMoney("10000000000000"), kMaxPaise);
  EXPECT_EQ(parseMoney("-10000000000000"), -kMaxPaise);
  EXPECT_EQ(parseMoney("10000000000000.01"), std::nullopt);
  // This amount would still fit a 64-bit integer, so the refusal comes from kMaxPaise and not from
  // overflow.
  EXPECT_EQ(parseMoney("92233720368547758.07"), std::nullopt);
  EXPECT_EQ(parseMoney(std::string(400, '9')), std::nullopt);
}

TEST(ParseWeight, ReadsKilogramTexts) {
  const struct {
    std::string text;
    // Weights take no sign, comma or exponent and at most three decimals, which is whole grams:
    // "1.234" passes, while "0.0005" is refused rather than rounded.
    std::optional<double> kg;
  } cases[] = {
      {"5.", 5.0},
      {".25", 0.25},
      {"0", 0.0},
      {" 12.5 ", 12.5},
      {".5", 0.5},
      {"1.234", 1.234},
      {"-1", std::nullopt},
      {"1,5", std::nullopt},
      {"1e3", std::nullopt},
      {"0.0005", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {".1234", std::nullopt},
      {"+1", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {std::string(400, '9'), std::nullopt},  // not finite as a double
  };
  for (const auto& c : cases) EXPECT_EQ(parseWeight(c.text), c.kg) << "text: [" << c.text << "]";
}

TEST(ParseNum, ReadsDecimalNotationOnly) {
  const struct {
    std::string text;
    // Looser than the money and weight parsers: a plus sign and exponents are fine, and the comma
    // in "1,5" is dropped to give 15. A value too small for a double becomes 0, but one too large
    // is refused.
    std::optional<double> value;
  } cases[] = {
      {"1,5", 15.0},
      {" 12 ", 12.0},
      {"-2.5", -2.5},
      {"+3", 3.0},
      {"1e3", 1000.0},
      {"2.5E-1", 0.25},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e-400", 0.0},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"inf", std::nullopt},
      {"Infinity", std::nullopt},
      {"NaN", std::nullopt},
      {"1e400", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"1 2", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"1.2.3", std::nullopt},
      {std::string(400, '9'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNum(c.text), c.value) << "text: [" << c.text << "]";
}

TEST(MoneyFieldText, WritesPlainAmounts) {
  // Trailing zeros go, so 340 is "3.4". The smallest Paise is included because its positive
  // counterpart does not fit the type, so simply negating it would overflow.
  const struct {
    Paise paise;
    const char* text;
  } cases[] = {
      {200, "2"},
      {345, "3.45"},
      {340, "3.4"},
      {5, "0.05"},
      {-150, "-1.5"},
      {0, "0"},
      {110, "1.1"},
      {12345678901, "123456789.01"},
      {std::numeric_limits<Paise>::min(), "-92233720368547758.08"},
  };
  for (const auto& c : cases) EXPECT_EQ(moneyFieldText(c.paise), c.text) << c.paise;
}

TEST(KeypadAppend, FollowsTheKeypadRule) {
  const struct {
    const char* text;
    const char* key;
    // The whole new text, or empty when the key press is refused. A lone "0" is replaced by the
    // next digit, "00" on an empty field gives a single "0", and by default a fourth decimal is
    // refused.
    std::optional<std::string> result;
  } cases[] = {
      {"", "0", "0"},
      {"0", "0", std::nullopt},
      {"0", "7", "7"},
      {"", ".", "0."},
      {"12.5", ".", std::nullopt},
      {"1.234", "5", std::nullopt},
      {"99999", "9", std::nullopt},
      {"99999.99", "9", "99999.999"},
      {"0.", "5", "0.5"},
      {"", "00", "0"},
      {"0", "00", std::nullopt},
      {"5", "00", "500"},
      {"12", "3", "123"},
      {"", "x", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keypadAppend(c.text, c.key), c.result) << "[" << c.text << "] + [" << c.key << "]";
}

TEST(KeypadAppend, HonoursDecimalsAndMaximum) {
  // With zero decimals allowed, the point itself is refused.
  EXPECT_EQ(keypadAppend("", ".", 0), std::nullopt);
  EXPECT_EQ(keypadAppend("12", ".", 0), std::nullopt);
  EXPECT_EQ(keypadAppend("1.23", "4", 2, 9999999.99), std::nullopt);
  // The maximum is inclusive: the new text equals it and passes, while the next case would reach
  // 99999999 and is refused.
  EXPECT_EQ(keypadAppend("9999999.9", "9", 2, 9999999.99), "9999999.99");
  EXPECT_EQ(keypadAppend("9999999", "9", 2, 9999999.99), std::nullopt);
}

TEST(KeypadBackspace, DropsTheLastCharacter) {
  // A trailing point may remain after a deletion; parseWeight and parseMoney both accept such a
  // text.
  EXPECT_EQ(keypadBackspace("12.5"), "12.");
  EXPECT_EQ(keypadBackspace("1"), "");
  EXPECT_EQ(keypadBackspace(""), "");
}

TEST(AmountOf, RoundsHalvesAwayFromZeroThenFloorsToRupees) {
  // Rounding to paise comes first: 199 x 2.5 = 497.5 becomes 498, and the floor to whole rupees
  // then makes it 400. For negative amounts the floor goes down, so -150 becomes -200, not -100.
  const struct {
    int64_t rate;
    LineRounding rounding;
    double kg;
    Paise paise;
  } cases[] = {
      {199, LineRounding::none, 2.5, 498},     {199, LineRounding::floor, 2.5, 400},
      {199, LineRounding::none, 0, 0},         {199, LineRounding::floor, 0, 0},
      {1, LineRounding::none, 2.5, 3},         {1, LineRounding::none, -2.5, -3},
      {12399, LineRounding::floor, 1, 12300},  {12300, LineRounding::floor, 1, 12300},
      {99, LineRounding::floor, 1, 0},         {-150, LineRounding::floor, 1, -200},
      {4000, LineRounding::none, 12.5, 50000},
  };
  for (const auto& c : cases) EXPECT_EQ(amountOf(c.rate, c.rounding, c.kg), c.paise) << c.rate << " x " << c.kg;
}

TEST(AmountOf, GivesNoValueForUnrepresentableProducts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(tryAmountOf(100, LineRounding::none, inf), std::nullopt);
  EXPECT_EQ(tryAmountOf(100, LineRounding::none, nan), std::nullopt);
  EXPECT_EQ(tryAmountOf(std::numeric_limits<int64_t>::max(), LineRounding::floor, 2), std::nullopt);
  // The product is 10^16 paise, finite but above kMaxPaise. With 10^13 kg it equals the limit and
  // is accepted.
  EXPECT_EQ(tryAmountOf(100, LineRounding::none, 1e14), std::nullopt);
  // amountOf answers 0 where tryAmountOf gives no value, so a caller that must tell the two apart
  // needs tryAmountOf.
  EXPECT_EQ(amountOf(100, LineRounding::floor, inf), 0);
  EXPECT_EQ(tryAmountOf(100, LineRounding::none, 1e13), kMaxPaise);
}

TEST(NetKg, TakesBagThenPercent) {
  // 52.5 - 0.5 = 52, less 2 percent (1.04), is 50.96. Taking the percentage first would give
  // 50.95.
  EXPECT_DOUBLE_EQ(netKg(52.5, 0.5, 2), 50.96);
  EXPECT_DOUBLE_EQ(netKg(10, 0, 0), 10);
  EXPECT_DOUBLE_EQ(netKg(1, 2, 0), -1);  // not clamped
}

TEST(DefaultBagKg, AppliesTheStandardRule) {
  const BagRule rule = BagRule::standard();
  const struct {
    double kg;
    // The pair 39.999 and 40 pins the step from 0.1 to 0.2 kg. At 0.1 kg the deduction would use
    // up the whole weight, so nothing is taken.
    double bag;
  } cases[] = {{25, 0.1}, {45, 0.2}, {100, 0.4}, {130, 0.5},    {0.1, 0},
               {50, 0.2}, {0, 0},    {-5, 0},    {39.999, 0.1}, {40, 0.2}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(defaultBagKg(c.kg, rule), c.bag) << c.kg;
}

TEST(DefaultBagKg, GivesNothingForUnusableRulesOrWeights) {
  BagRule zeroUnit = BagRule::standard();
  zeroUnit.unit = 0;
  EXPECT_EQ(defaultBagKg(50, zeroUnit), 0);
  // At 3 kg either deduction of 5 exceeds the weight, so the result is 0 rather than a negative
  // net weight.
  BagRule heavy{5, 5, 1, 2};  // deduction would reach the gross weight
  EXPECT_EQ(defaultBagKg(3, heavy), 0);
  EXPECT_EQ(defaultBagKg(std::numeric_limits<double>::infinity(), BagRule::standard()), 0);
  EXPECT_EQ(defaultBagKg(std::numeric_limits<double>::quiet_NaN(), BagRule::standard()), 0);
  // Finite, but far too large for a usable deduction, so it is treated like infinity.
  EXPECT_EQ(defaultBagKg(1e300, BagRule::standard()), 0);
}

TEST(BagRule, ValidityAndEquality) {
  EXPECT_TRUE(BagRule::standard().isValid());
  EXPECT_FALSE((BagRule{-0.1, 0.2, 40, 50}.isValid()));
  // Equal values in the last two fields make the rule invalid, though each would be acceptable
  // alone.
  EXPECT_FALSE((BagRule{0.1, 0.2, 50, 50}.isValid()));
  EXPECT_FALSE((BagRule{0.1, 0.2, 0, 0}.isValid()));
  EXPECT_FALSE((BagRule{std::nan(""), 0.2, 40, 50}.isValid()));
  EXPECT_EQ(BagRule::standard(), (BagRule{0.1, 0.2, 40, 50}));
  // 0.0 and -0.0 compare equal but differ in their bits, so hashing the raw bits would break the
  // rule that equal objects have equal hashes.
  EXPECT_EQ((BagRule{0.0, 0.2, 40, 50}.hash()), (BagRule{-0.0, 0.2, 40, 50}.hash()));
  EXPECT_NE(BagRule::standard(), (BagRule{0.1, 0.2, 40, 60}));
}

TEST(LossFromCount, ComparesWholeGrams) {
  // 10.0004 kg is 10000 whole grams, the same as the stock, so the loss is 0 and not a refused
  // surplus.
  EXPECT_EQ(lossFromCount(10, 10.0004), 0.0);
  EXPECT_EQ(lossFromCount(10, 12), std::nullopt);
  EXPECT_DOUBLE_EQ(*lossFromCount(10, 9.25), 0.75);
  EXPECT_EQ(lossFromCount(10, -1), std::nullopt);
  // With negative stock on the books there is nothing to lose, even though the count is lower
  // still.
  EXPECT_EQ(lossFromCount(-2, -3), std::nullopt);
  EXPECT_EQ(lossFromCount(std::numeric_limits<double>::infinity(), 1), std::nullopt);
  EXPECT_EQ(lossFromCount(5, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(CheckedSums, SaturateOrRefuseInsteadOfWrapping) {
  const Paise max = std::numeric_limits<Paise>::max();
  const Paise min = std::numeric_limits<Paise>::min();
  EXPECT_EQ(addPaise(max, 1), max);
  EXPECT_EQ(addPaise(min, -1), min);
  EXPECT_EQ(subPaise(min, 1), min);
  // The true result is one more than the largest Paise, so it stops at the maximum. checkedAdd and
  // checkedSub return empty instead when a sum does not fit.
  EXPECT_EQ(subPaise(0, min), max);
  EXPECT_EQ(checkedAdd(max, 1), std::nullopt);
  EXPECT_EQ(checkedSub(min, 1), std::nullopt);
  EXPECT_EQ(checkedAdd(2, 3), 5);
}

}  // namespace
}  // namespace kestrava
