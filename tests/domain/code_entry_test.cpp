// The typed weight-and-code grammar: lines, errors and their UTF-16 spans.
#include <gtest/gtest.h>

#include "book_rows.h"
#include "domain/code_entry.h"

namespace kestrava {
namespace {

using namespace testrows;
using R = CodeErrorReason;

struct Want {
  std::vector<std::string> lines;   // toText of each line
  std::vector<std::string> errors;  // toText of each error
};

class CodeEntry : public ::testing::Test {
 protected:
  IdIndex<Item> codes = itemCodes({item("tm", "TM"), item("bx", "BX"), item("plain")});

  void expect(std::u16string_view text, const Want& want) {
    CodeEntryResult r = parseCodeEntry(text, codes);
    std::vector<std::string> lines, errors;
    for (const auto& l : r.lines) lines.push_back(toText(l));
    for (const auto& e : r.errors) {
      errors.push_back(toText(e));
      // Every span is exactly the text it covers.
      EXPECT_EQ(std::u16string(text.substr(e.start, e.end - e.start)), e.text);
    }
    EXPECT_EQ(lines, want.lines);
    EXPECT_EQ(errors, want.errors);
  }
};

TEST_F(CodeEntry, ReadsPairsInEitherOrder) {
  expect(u"", {});
  expect(u"  ,;+ ", {});
  expect(u"12.5 TM @ 40", {{"CodeLine(TM, 12.5, 4000)"}, {}});
  expect(u"TM 12.5", {{"CodeLine(TM, 12.5, null)"}, {}});
  expect(u"12tm", {{"CodeLine(TM, 12.0, null)"}, {}});
  expect(u"TM12@40.5", {{"CodeLine(TM, 12.0, 4050)"}, {}});
  expect(u".5 BX", {{"CodeLine(BX, 0.5, null)"}, {}});
  expect(u"12 TM, 8 BX; 5+TM 3", {{"CodeLine(TM, 12.0, null)", "CodeLine(BX, 8.0, null)", "CodeLine(TM, 5.0, null)"},
                                  {"CodeError(\"3\", 18, 19, noCode)"}});
}

TEST_F(CodeEntry, TiesEachErrorToItsSpan) {
  expect(u"12 XY", {{}, {"CodeError(\"XY\", 3, 5, unknownCode)"}});
  expect(u"0 TM", {{}, {"CodeError(\"0\", 0, 1, zeroWeight)"}});
  expect(u"0 XY", {{}, {"CodeError(\"0\", 0, 1, zeroWeight)", "CodeError(\"XY\", 2, 4, unknownCode)"}});
  expect(u"12 TM @", {{}, {"CodeError(\"@\", 6, 7, noRate)"}});
  expect(u"12 TM @ 40.555", {{}, {"CodeError(\"@ 40.555\", 6, 14, noRate)"}});
  expect(u"12 TM @ 0.00", {{}, {"CodeError(\"@ 0.00\", 6, 12, noRate)"}});
  expect(u"@ 40 12 TM", {{"CodeLine(TM, 12.0, null)"}, {"CodeError(\"@ 40\", 0, 4, noRate)"}});
  expect(u"@ TM 3", {{"CodeLine(TM, 3.0, null)"}, {"CodeError(\"@\", 0, 1, noRate)"}});
  expect(u"12 13 TM", {{"CodeLine(TM, 13.0, null)"}, {"CodeError(\"12\", 0, 2, noCode)"}});
  expect(u"TM BX 12", {{"CodeLine(BX, 12.0, null)"}, {"CodeError(\"TM\", 0, 2, noWeight)"}});
  // A word left without a weight is a code missing its weight only when it is a code.
  expect(u"abc TM", {{}, {"CodeError(\"abc\", 0, 3, unknownCode)", "CodeError(\"TM\", 4, 6, noWeight)"}});
  expect(u"XY", {{}, {"CodeError(\"XY\", 0, 2, unknownCode)"}});
  expect(u"12 TM xy", {{"CodeLine(TM, 12.0, null)"}, {"CodeError(\"xy\", 6, 8, unknownCode)"}});
  expect(u"12 TM #$ 8 BX",
         {{"CodeLine(TM, 12.0, null)", "CodeLine(BX, 8.0, null)"}, {"CodeError(\"#$\", 6, 8, badText)"}});
  expect(u"12.", {{}, {"CodeError(\"12\", 0, 2, noCode)", "CodeError(\".\", 2, 3, badText)"}});
  // The unknown code, the zero weight and the bad rate of one pair are all reported.
  expect(u"0 XY @ 0", {{},
                       {"CodeError(\"0\", 0, 1, zeroWeight)", "CodeError(\"XY\", 2, 4, unknownCode)",
                        "CodeError(\"@ 0\", 5, 8, noRate)"}});
}

TEST_F(CodeEntry, CountsUtf16UnitsForNonAsciiText) {
  // "തക്കാളി" is 7 UTF-16 units; the emoji is a surrogate pair.
  expect(u"12 TM തക്കാളി 8 BX",
         {{"CodeLine(TM, 12.0, null)", "CodeLine(BX, 8.0, null)"}, {"CodeError(\"തക്കാളി\", 6, 13, badText)"}});
  expect(u"\U0001F345 5 TM", {{"CodeLine(TM, 5.0, null)"}, {"CodeError(\"\U0001F345\", 0, 2, badText)"}});
  // A Malayalam run between separators is one error per run.
  expect(u"ക ഖ", {{}, {"CodeError(\"ക\", 0, 1, badText)", "CodeError(\"ഖ\", 2, 3, badText)"}});
  // Non-ASCII digits are not digits, and non-breaking spaces separate.
  expect(u"\u0967\u0968 TM", {{}, {"CodeError(\"\u0967\u0968\", 0, 2, badText)", "CodeError(\"TM\", 3, 5, noWeight)"}});
  expect(u"12\u00A0TM\u202F3\u3000BX", {{"CodeLine(TM, 12.0, null)", "CodeLine(BX, 3.0, null)"}, {}});
}

TEST_F(CodeEntry, UnusableHugeWeightIsAnError) {
  std::u16string digits(400, u'9');
  CodeEntryResult r = parseCodeEntry(digits + u" TM", codes);
  EXPECT_TRUE(r.lines.empty());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].reason, R::tooLarge);
  EXPECT_EQ(r.errors[0].end, 400u);
}

// The keypad's limits hold in the code box too: a weight or rate beyond them is an error over its
// own span, whatever else the text holds.
TEST_F(CodeEntry, WeightsAndRatesBeyondTheEntryLimitsAreErrors) {
  expect(u"99999999 tm @99999", {{}, {"CodeError(\"99999999\", 0, 8, tooLarge)"}});
  expect(u"100000 TM", {{}, {"CodeError(\"100000\", 0, 6, tooLarge)"}});
  expect(u"99999.999 TM @9999999.99", {{"CodeLine(TM, 99999.999, 999999999)"}, {}});
  expect(u"12 TM @10000000", {{}, {"CodeError(\"@10000000\", 6, 15, tooLarge)"}});
  expect(u"12 TM @38.555", {{}, {"CodeError(\"@38.555\", 6, 13, noRate)"}});
  expect(u"100000 XY, 5 BX", {{"CodeLine(BX, 5.0, null)"},
                              {"CodeError(\"100000\", 0, 6, tooLarge)", "CodeError(\"XY\", 7, 9, unknownCode)"}});
  const std::u16string digits(200, u'9');
  CodeEntryResult r = parseCodeEntry(u"12 TM @" + digits, codes);
  EXPECT_TRUE(r.lines.empty());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].reason, R::tooLarge);
  r = parseCodeEntry(digits + u" TM", codes);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].reason, R::tooLarge);
}

TEST_F(CodeEntry, LinesCompareByItemWeightAndRate) {
  CodeLine a{item("tm", "TM"), 12, 4000};
  CodeLine b{item("tm", "XX"), 12, 4000};  // same item id
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, (CodeLine{item("tm", "TM"), 12, std::nullopt}));
}

TEST(ItemCode, AcceptsOneToFourCapitals) {
  for (const char* ok : {"A", "TM", "ABCD"}) EXPECT_TRUE(isItemCode(ok)) << ok;
  for (const char* bad : {"", "ABCDE", "tm", "T1", "T M", "\xC3\x89"}) EXPECT_FALSE(isItemCode(bad)) << bad;
}

TEST(ItemCode, CodesIndexSkipsItemsWithoutCode) {
  auto codes = itemCodes({item("a", "TM"), item("b"), item("c", "BX")});
  EXPECT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes.find("BX")->id, "c");
}

}  // namespace
}  // namespace kestrava
