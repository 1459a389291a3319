// The shared rules of the forms: number texts and their limits, the field checks, the date kept
// across an edit, the bag weight against the gross weight and the cash word of account names.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <cmath>

#include "../test_basics.h"
#include "l10n/app_localizations.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/forms/form_field.h"
#include "ui/forms/form_rules.h"

using namespace kestrava;
using namespace kestrava::forms;

using kestrava::testing::en;

namespace {
const AppLocalizations& ml() { return appLocalizations(true); }
}  // namespace

// Money is read into whole paise, so 2.5 gives 250. Outer spaces and commas are dropped wherever
// the commas stand, so 99,99,999.99 and 9999999.99 both give 999999999, the greatest amount taken;
// 10000000 is past it on either side of zero.
TEST(FormRules, MoneyTextsAndTheirLimit) {
  struct Case {
    const char* text;
    // Empty means the text is refused, which keeps a refusal apart from a real zero.
    std::optional<int64_t> paise;
  };
  const Case cases[] = {
      {"2.5", 250},
      {" 1,500.50 ", 150050},
      {"-150.5", -15050},
      {"0.01", 1},
      {"9999999.99", 999999999},
      {"99,99,999.99", 999999999},
      {"10000000", std::nullopt},
      {"-10000000", std::nullopt},
      {"1e3", std::nullopt},
      {"1E3", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1.234", std::nullopt},
      {"-", std::nullopt},
      {"₹10", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readMoney(QString::fromUtf8(c.text)), c.paise) << c.text;
}

// Weights take up to three decimals and no minus sign. The limit is 99999.999, so 99999.9991 fails
// on both counts, and .125 may leave out its leading zero.
TEST(FormRules, WeightTextsAndTheirLimit) {
  struct Case {
    const char* text;
    std::optional<double> kg;
  };
  const Case cases[] = {
      {"98.5", 98.5},
      {"1,234.5", 1234.5},
      {".125", 0.125},
      {"0", 0.0},
      {"99999.999", 99999.999},
      {"100000", std::nullopt},
      {"99999.9991", std::nullopt},
      {"1e2", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"-1", std::nullopt},
      {"1.2345", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = readWeight(QString::fromUtf8(c.text));
    // This must stop the test on a mismatch, because the block below reads both optionals.
    ASSERT_EQ(got.has_value(), c.kg.has_value()) << c.text;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.kg) << c.text;
      EXPECT_TRUE(std::isfinite(*got));
    }
  }
}

// A check returns nothing when the text passes, or else the message to show. Each is built once
// for its language and rule and then called with many texts.
TEST(FormRules, FieldChecksGiveTheFormsMessages) {
  const QString req = en().required(), bad = en().enterValidNumber();
  // What is wrong, where it can be named: zero, beyond the entry limits, letters.
  const QString zero = en().mustBeMoreThanZero(), zeroKg = en().zeroWeightError(), letters = en().digitsOnly();
  const QString bigMoney = en().amountTooLarge(), bigKg = en().weightTooLarge();
  // The two flags ask for a filled field and for more than zero. With both set an empty text is
  // refused as required and 0 as zero weight; the plain weight check below lets both pass.
  const Check positiveWeight = weightCheck(en(), true, true);
  const Check amount = moneyCheck(en(), MoneyRule{.required = true, .allowNegative = false, .positive = true});
  const Check optional = moneyCheck(en(), MoneyRule{.required = false, .allowNegative = false, .positive = false});
  const Check signedMoney = moneyCheck(en(), MoneyRule{.required = false, .allowNegative = true, .positive = false});
  const Check weight = weightCheck(en(), false);
  struct Case {
    const Check* check;
    const char* text;
    std::optional<QString> message;
  };
  // The same fault can get different messages by rule. Under amount, -5 is refused as not above
  // zero; under optional, which takes zero, -1 is just an invalid number. Where a minus is
  // allowed, -10000000 is refused for its size alone.
  const Case cases[] = {
      {&amount, "", req},
      {&amount, "   ", req},
      {&amount, "0", zero},
      {&amount, "0.00", zero},
      {&amount, "0.01", {}},
      {&amount, "-5", zero},
      {&amount, "1e5", letters},
      {&amount, "10000000", bigMoney},
      {&amount, "1.234", bad},
      {&amount, "9,999,999.99", {}},
      {&optional, "", {}},
      {&optional, "0", {}},
      {&optional, "-1", bad},
      {&optional, "abc", letters},
      {&signedMoney, "-150.5", {}},
      {&signedMoney, "-", bad},
      {&signedMoney, "1.234", bad},
      {&signedMoney, "-10000000", bigMoney},
      {&weight, "", {}},
      {&weight, "2.5", {}},
      {&weight, "-2", bad},
      {&weight, "100000", bigKg},
      {&weight, "inf", letters},
      {&weight, "0", {}},
      {&weight, "99,999.999", {}},
      {&positiveWeight, "", req},
      {&positiveWeight, "0", zeroKg},
      {&positiveWeight, "0.000", zeroKg},
      {&positiveWeight, "0.001", {}},
  };
  for (const Case& c : cases) EXPECT_EQ((*c.check)(QString::fromUtf8(c.text)), c.message) << c.text;
  // The messages follow the language they were made in.
  EXPECT_EQ(moneyCheck(ml(), MoneyRule{})(QString()), ml().required());
  // The Malayalam text is spelled out here, so this line also fails if the translation itself
  // changes.
  EXPECT_EQ(moneyCheck(ml(), MoneyRule{})(QStringLiteral("1.234")), QString::fromUtf8("ശരിയായ സംഖ്യ നൽകുക"));
  EXPECT_EQ(moneyCheck(ml(), MoneyRule{})(QStringLiteral("x")), ml().digitsOnly());
  EXPECT_EQ(weightCheck(ml(), false)(QStringLiteral("100000")), ml().weightTooLarge());
}

// The picker carries a day and a time of its own. On the stored day the stored time wins, so
// 14:07:33 goes back to 9:15; on another day, or with nothing stored, the picked value is kept
// whole.
TEST(FormRules, APickedDayKeepsTheStoredTimeOnlyOnTheStoredDay) {
  const DateTime stored = DateTime::local(2026, 3, 3, 9, 15);
  const QDateTime sameDay(QDate(2026, 3, 3), QTime(14, 7, 33));
  const QDateTime nextDay(QDate(2026, 3, 4), QTime(14, 7, 33));
  EXPECT_EQ(editedDate(sameDay, stored), QDateTime(QDate(2026, 3, 3), QTime(9, 15)));
  EXPECT_EQ(editedDate(nextDay, stored), nextDay);
  EXPECT_EQ(editedDate(sameDay, std::nullopt), sameDay);
  // Late at night in the shop's zone is still that day, not the next UTC one.
  const DateTime late = DateTime::local(2026, 3, 3, 23, 50);
  EXPECT_EQ(editedDate(sameDay, late), QDateTime(QDate(2026, 3, 3), QTime(23, 50)));
}

TEST(FormRules, NewEntriesTakeTheDayAtTheTimeOfNow) {
  // The fixed clock has 345 milliseconds so that the expected 18:40:12 shows they are cut off.
  // With no day given, the clock's own day is used.
  setClock([] { return QDateTime(QDate(2026, 3, 5), QTime(18, 40, 12, 345)); });
  EXPECT_EQ(newEntryDate(QDate(2026, 3, 1)), QDateTime(QDate(2026, 3, 1), QTime(18, 40, 12)));
  EXPECT_EQ(newEntryDate(std::nullopt), QDateTime(QDate(2026, 3, 5), QTime(18, 40, 12)));
  // The clock outlives this test, so the fixed one is taken away for those that run after it.
  setClock({});
}

TEST(FormRules, FieldNumbersHaveNoGrouping) {
  EXPECT_EQ(fieldNum(1234567.5), QStringLiteral("1234567.5"));
  EXPECT_EQ(fieldNum(12), QStringLiteral("12"));
  EXPECT_EQ(fieldNum(0.125), QStringLiteral("0.125"));
}

// Equal weights are refused, as 50 with 50 shows. An empty gross weight counts as zero, so a bag
// of 5 is too heavy for it. An empty bag passes, and so does a zero bag on a zero gross weight.
// The bag text must be a plain number: 1e1 is invalid and not read as 10.
TEST(FormRules, ABagWeightMustStayBelowTheGrossWeight) {
  const QString less = en().mustBeLessThanWeight(), bad = en().enterValidNumber();
  struct Case {
    const char* qty;
    const char* bag;
    std::optional<QString> message;
  };
  const Case cases[] = {
      {"50", "", {}},  {"50", "0.5", {}}, {"50", "50", less}, {"50", "60", less}, {"0", "5", less},
      {"", "5", less}, {"0", "0", {}},    {"50", "x", bad},   {"50", "1e1", bad}, {"0.001", "0.001", less},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bagKgError(en(), QString::fromUtf8(c.qty), QString::fromUtf8(c.bag)), c.message) << c.qty << " " << c.bag;
}

TEST(FormRules, TheCashWordOfBothLanguagesIsTaken) {
  Account cash;
  cash.id = "cash";
  cash.name = "Cash";
  cash.kind = AccountKind::cash;
  Account bank;
  bank.id = "b1";
  bank.name = "SBI";
  bank.kind = AccountKind::bank;
  const std::vector<Account> accounts{cash, bank};
  // The id "new" belongs to neither account, so both names count. Case and outer spaces are
  // ignored, and the Malayalam cash word is taken although the account is stored as Cash. The
  // whole name is compared, which leaves Cash box free.
  for (const char* n : {"cash", "CASH", " Cash ", "ക്യാഷ്", "sbi"})
    EXPECT_TRUE(accountNameTaken(QString::fromUtf8(n), accounts, "new")) << n;
  for (const char* n : {"Canara", "Cash box"})
    EXPECT_FALSE(accountNameTaken(QString::fromUtf8(n), accounts, "new")) << n;
  // Its own name again is no clash.
  EXPECT_FALSE(accountNameTaken(QStringLiteral("sbi"), accounts, "b1"));
  EXPECT_TRUE(isCashWord(QString::fromUtf8("ക്യാഷ്")));
  // The cash account is shown by the word of the language, not by its stored name; a bank keeps
  // the name it was given.
  EXPECT_EQ(accountLabel(ml(), cash), QString::fromUtf8("ക്യാഷ്"));
  EXPECT_EQ(accountLabel(en(), bank), QStringLiteral("SBI"));
}

TEST(FormRules, FlowLayoutWrapsToTheWidth) {
  QWidget w;
  auto* flow = new FlowLayout(&w, 8);
  std::vector<QLabel*> labels;
  for (int i = 0; i < 5; ++i) {
    // The label starts without a parent; adding it to the layout gives it to w, which deletes it
    // at the end of the test.
    auto* l = new QLabel;
    l->setFixedSize(100, 30);
    flow->addWidget(l);
    labels.push_back(l);
  }
  EXPECT_EQ(flow->heightForWidth(1000), 30);
  EXPECT_EQ(flow->heightForWidth(330), 30 + 8 + 30);  // three fit on a row: 3*100 + 2*8
  w.resize(330, flow->heightForWidth(330));
  // The widget is never shown, so no layout pass would run by itself; the geometry is set by hand
  // before positions are read.
  flow->setGeometry(QRect(0, 0, 330, flow->heightForWidth(330)));
  EXPECT_EQ(labels[2]->y(), 0);
  // The fourth label opens the second row, below a height of 30 and a gap of 8.
  EXPECT_EQ(labels[3]->pos(), QPoint(0, 38));
  EXPECT_EQ(flow->heightForWidth(50), 5 * 30 + 4 * 8);  // one per row, never lost
}

// Unlike the field checks above, this one has a single message for every refusal, and it does not
// count decimals: 0.12345 passes as a quantity. The first flag allows a minus sign and the second
// sets the money limit, so 9,999,999.999 is refused for being above 9,999,999.99.
TEST(FormRules, TheSharedNumberCheckRefusesExponentsAndValuesPastTheLimits) {
  const Validator quantity = numberValidator(nullptr);
  const Validator money = numberValidator(nullptr, false, true);
  const Validator signedNumber = numberValidator(nullptr, true);
  const QString bad = en().enterValidNumber();
  for (const char* t : {"1e3", "1E-2", "inf", "-inf", "nan", "100000", "99999.9991"})
    EXPECT_EQ(quantity(QString::fromLatin1(t)), bad) << t;
  for (const char* t : {"1e3", "inf", "10000000", "9,999,999.999"}) EXPECT_EQ(money(QString::fromLatin1(t)), bad) << t;
  EXPECT_EQ(quantity(QStringLiteral("99,999.999")), std::nullopt);
  EXPECT_EQ(quantity(QStringLiteral("0.12345")), std::nullopt);
  EXPECT_EQ(money(QStringLiteral("99,99,999.99")), std::nullopt);
  EXPECT_EQ(signedNumber(QStringLiteral("-12.5")), std::nullopt);
  EXPECT_EQ(readNumber(QStringLiteral(" -1,234.5 ")), -1234.5);
}
