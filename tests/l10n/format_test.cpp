// Money, quantity, weight and date texts.
#include <gtest/gtest.h>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <limits>
#include <memory>

#include "l10n/format.h"
#include "support/qstring_printer.h"

namespace kestrava::format {
namespace {

// U+2212, the true minus sign. signedMoney and stockKg write it, while money, moneyField and qty
// write the ASCII hyphen, so the expected texts below differ on purpose.
const QString kMinus = QString(QChar(0x2212));
const FormatContext en = FormatContext::of(Lang::en);
const FormatContext ml = FormatContext::of(Lang::ml);

TEST(Money, RupeeSignIndianGroupingAndZeroOrTwoDecimals) {
  // Either no decimals or exactly two: 200 paise is ₹2 but 150 is ₹1.50. The sign goes before the
  // rupee sign. The smallest int64_t has no positive counterpart, so its magnitude must be formed
  // without a plain negation.
  const struct {
    int64_t paise;
    const char* text;
  } cases[] = {
      {0, "₹0"},
      {5, "₹0.05"},
      {150, "₹1.50"},
      {200, "₹2"},
      {-150, "-₹1.50"},
      {-200, "-₹2"},
      {-5, "-₹0.05"},
      {12345678901, "₹12,34,56,789.01"},
      {100000, "₹1,000"},
      {10000000, "₹1,00,000"},
      {99, "₹0.99"},
      {std::numeric_limits<int64_t>::max(), "₹92,23,37,20,36,85,47,758.07"},
      {std::numeric_limits<int64_t>::min(), "-₹92,23,37,20,36,85,47,758.08"},
  };
  for (const auto& c : cases) EXPECT_EQ(money(c.paise), QString::fromUtf8(c.text)) << c.paise;
}

TEST(MoneyField, PlainTextWithoutGroupingOrTrailingZero) {
  // Unlike money, a trailing zero is dropped here: 340 paise gives 3.4, where money would write
  // 3.40. There is no rupee sign and no comma either, so 12345600 is 123456.
  const struct {
    int64_t paise;
    const char* text;
  } cases[] = {{200, "2"},     {345, "3.45"}, {340, "3.4"}, {5, "0.05"},
               {-150, "-1.5"}, {0, "0"},      {110, "1.1"}, {12345600, "123456"}};
  for (const auto& c : cases) EXPECT_EQ(moneyField(c.paise), QString::fromUtf8(c.text)) << c.paise;
}

TEST(SignedMoney, PlusOrTrueMinusSign) {
  EXPECT_EQ(signedMoney(-250), kMinus + QString::fromUtf8("₹2.50"));
  // Zero takes the plus sign.
  EXPECT_EQ(signedMoney(0), QString::fromUtf8("+₹0"));
  EXPECT_EQ(signedMoney(123456), QString::fromUtf8("+₹1,234.56"));
  EXPECT_EQ(signedMoney(std::numeric_limits<int64_t>::min()),
            kMinus + QString::fromUtf8("₹92,23,37,20,36,85,47,758.08"));
}

TEST(Qty, UpToThreeDecimalsHalvesAwayFromZero) {
  // 2.0625 is exact in binary, so it is a true tie at the third decimal and shows that halves go
  // away from zero on both sides. Values that round to zero lose their minus, as does -0.0.
  const struct {
    double x;
    const char* text;
  } cases[] = {{12.5, "12.5"}, {0.12345, "0.123"}, {2.0, "2"},          {0.0004, "0"},
               {-0.0004, "0"}, {2.0625, "2.063"},  {-2.0625, "-2.063"}, {1234567.891, "12,34,567.891"},
               {-2.5, "-2.5"}, {0, "0"},           {-0.0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(qty(c.x), QString::fromUtf8(c.text)) << c.x;
}

TEST(Kg, UnitFollowsTheLanguage) {
  EXPECT_EQ(kg(en, 12.5), QStringLiteral("12.5 kg"));
  EXPECT_EQ(kg(ml, 12.5), QStringLiteral("12.5 കിലോ"));
  EXPECT_EQ(stockKg(en, -2.5), kMinus + QStringLiteral("2.5 kg"));
  // Rounding comes before the choice of sign: -0.0001 rounds to zero and so shows no minus.
  EXPECT_EQ(stockKg(en, -0.0001), QStringLiteral("0 kg"));
  EXPECT_EQ(stockKg(en, 3), QStringLiteral("3 kg"));
}

TEST(ParseNum, DropsCommasAndRefusesNonNumbers) {
  // A comma is dropped as a grouping mark and not read as a decimal point, so "1,5" is fifteen.
  EXPECT_EQ(parseNum(QStringLiteral("1,5")), 15.0);
  EXPECT_EQ(parseNum(QStringLiteral(" 12 ")), 12.0);
  EXPECT_EQ(parseNum(QString()), std::nullopt);
  EXPECT_EQ(parseNum(QStringLiteral("abc")), std::nullopt);
  EXPECT_EQ(parseNum(QStringLiteral("inf")), std::nullopt);
  // Too large for a double. It is refused just like the word "inf", so a parsed number is finite.
  EXPECT_EQ(parseNum(QStringLiteral("1e999")), std::nullopt);
  EXPECT_EQ(parseNum(QString::fromUtf8("\u00A012.5\u202F")), 12.5);
}

TEST(WeightText, BreaksTheLineWeightDown) {
  // 52.5 less the 0.5 bag is 52, and 2% of 52 is 1.04, which leaves 50.96.
  EXPECT_EQ(weightText(en, 52.5, 0.5, 2, 50.96), QString::fromUtf8("52.5 kg − 0.5 kg bag − 2% = 50.96 kg"));
  // With neither bag nor deduction there is nothing to break down, so the net weight of 40 is
  // ignored and only the gross is shown.
  EXPECT_EQ(weightText(en, 52.5, 0, 0, 40), QStringLiteral("52.5 kg"));
  EXPECT_EQ(weightText(en, 10, 0, 5, 9.5), QString::fromUtf8("10 kg − 5% = 9.5 kg"));
  EXPECT_EQ(weightText(ml, 25, 0.1, 0, 24.9), QString::fromUtf8("25 കിലോ − 0.1 കിലോ ചാക്ക് = 24.9 കിലോ"));
  // The first number is already net and is printed as given; the bag in brackets only explains it
  // and is not taken off again.
  EXPECT_EQ(netWeightText(en, 49.5, 0.5), QString::fromUtf8("Net weight: 49.5 kg (− 0.5 kg bag)"));
  EXPECT_EQ(netWeightText(en, 49.5, 0), QStringLiteral("Net weight: 49.5 kg"));
}

TEST(LineWeight, AddsTheBagCount) {
  // No net weight is passed in: lineWeight works out 50.96 from the three fields. The bag count is
  // left unset, so none is added to the text.
  Trade t;
  t.quantity = 52.5;
  t.bagKg = 0.5;
  t.deductionPct = 2;
  EXPECT_EQ(lineWeight(en, t), QString::fromUtf8("52.5 kg − 0.5 kg bag − 2% = 50.96 kg"));
  const struct {
    int64_t bags;
    const char* en;
    const char* ml;
  } cases[] = {{1, "1 bag", "1 ചാക്ക്"}, {0, "0 bags", "0 ചാക്ക്"}, {3, "3 bags", "3 ചാക്ക്"}};
  // With the bag weight and deduction cleared, the count is the only thing that can follow the
  // gross weight.
  t.bagKg = 0;
  t.deductionPct = 0;
  // A count of zero is printed as "0 bags", unlike a count that was not set. English tells one bag
  // from several, while the Malayalam word stays the same.
  for (const auto& c : cases) {
    t.bags = c.bags;
    EXPECT_EQ(lineWeight(en, t), QString::fromUtf8("52.5 kg · ") + QString::fromUtf8(c.en));
    EXPECT_EQ(lineWeight(ml, t), QString::fromUtf8("52.5 കിലോ · ") + QString::fromUtf8(c.ml));
  }
}

TEST(ItemName, PicksTheLanguage) {
  Item i;
  i.nameEn = "Coconut";
  i.nameMl = "തേങ്ങ";
  EXPECT_EQ(itemName(en, i), QStringLiteral("Coconut"));
  EXPECT_EQ(itemName(ml, i), QStringLiteral("തേങ്ങ"));
}

// The Malayalam form comes from ICU's locale data; compare with the same skeleton call.
QString icuLocal(const char* lang, const char16_t* skeleton, int y, int m, int d, int h, int min) {
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale loc(lang);
  std::unique_ptr<icu::DateTimePatternGenerator> g(icu::DateTimePatternGenerator::createInstance(loc, st));
  icu::SimpleDateFormat f(g->getBestPattern(skeleton, st), loc, st);
  // The instant below is built as if the wall-clock time were GMT, so formatting in GMT gives back
  // the same hour and minute whatever zone the machine uses.
  f.setTimeZone(*icu::TimeZone::getGMT());
  icu::UnicodeString out;
  auto days = std::chrono::sys_days(std::chrono::year(y) / m / d).time_since_epoch().count();
  // ICU counts milliseconds since 1970. For 5 March 2026 at 14:05 that is 20517 days plus 50700
  // seconds, times 1000.
  UDate utc = (static_cast<double>(days) * 86400.0 + h * 3600 + min * 60) * 1000.0;
  f.format(utc, out);
  QString s(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
  // ICU may put a narrow no-break space before the day period, while the expected texts use a
  // plain space.
  return s.replace(QChar(0x202F), QLatin1Char(' '));
}

TEST(Dates, FollowTheInterfaceLanguage) {
  DateTime t = DateTime::local(2026, 3, 5, 14, 5);
  EXPECT_EQ(fmtDate(en, t), QStringLiteral("Mar 5, 2026"));
  EXPECT_EQ(fmtTime(en, t), QStringLiteral("2:05 PM"));
  EXPECT_EQ(fmtTime(en, DateTime::local(2026, 3, 5, 0, 30)), QStringLiteral("12:30 AM"));
  EXPECT_EQ(fmtDate(ml, t), icuLocal("ml", u"yMMMd", 2026, 3, 5, 14, 5));
  EXPECT_EQ(fmtTime(ml, t), icuLocal("ml", u"jm", 2026, 3, 5, 14, 5));
  EXPECT_NE(fmtDate(ml, t), fmtDate(en, t));
  // A UTC value shows its local calendar date (Kolkata is 5:30 ahead).
  EXPECT_EQ(fmtDate(en, DateTime::utc(2026, 3, 5, 20, 0)), QStringLiteral("Mar 6, 2026"));
}

TEST(DayLabel, TodayYesterdayOrTheDate) {
  // The first of March makes yesterday fall in another month.
  DateTime now = DateTime::local(2026, 3, 1, 9, 0);
  // Whole calendar days are compared, not hours: 23:59 is almost 15 hours after now and still
  // today, and midnight on 28 February is 33 hours before it and still yesterday.
  EXPECT_EQ(dayLabel(en, DateTime::local(2026, 3, 1, 23, 59), now), QStringLiteral("Today"));
  EXPECT_EQ(dayLabel(en, DateTime::local(2026, 2, 28, 0, 0), now), QStringLiteral("Yesterday"));
  EXPECT_EQ(dayLabel(ml, DateTime::local(2026, 2, 28, 18, 0), now), QStringLiteral("ഇന്നലെ"));
  EXPECT_EQ(dayLabel(ml, now, now), QStringLiteral("ഇന്ന്"));
  EXPECT_EQ(dayLabel(en, DateTime::local(2026, 2, 27, 12, 0), now), QStringLiteral("Feb 27, 2026"));
  // Across New Year, with only about twelve hours between the two instants.
  EXPECT_EQ(dayLabel(en, DateTime::local(2025, 12, 31, 12, 0), DateTime::local(2026, 1, 1, 0, 5)),
            QStringLiteral("Yesterday"));
}

}  // namespace
}  // namespace kestrava::format
