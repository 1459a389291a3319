/*
 * Checks how a receipt is turned into lines for a printer that is 32 columns wide. The smaller
 * steps are tested alone: wrapping text, padding a left and a right text onto one row, and telling
 * whether a text is plain. The full path takes the shared example sale through buildReceipt and
 * then printLines, whose two flags stand for large print and Malayalam. Small English print gives
 * text lines, and the other settings give pictures; rules pass through unchanged in both. A print
 * line is a variant, so the tests ask for its kind before reading it.
 */
#include <gtest/gtest.h>

#include "domain/receipt_print_lines.h"
#include "receipt_example.h"

namespace kestrava {
namespace {

// Words are joined by a single blank, so runs of blanks and blanks at the ends disappear, and a
// blank text gives no rows at all. A word longer than the width is cut into pieces. "a bb" is
// exactly four wide and still fits.
TEST(WrapText, Cases) {
  struct {
    const char* text;
    size_t width;
    std::vector<std::string> rows;
  } cases[] = {
      {"a bb ccc", 4, {"a bb", "ccc"}},
      {"   ", 32, {}},
      {"", 5, {}},
      {"  two   spaces  ", 32, {"two spaces"}},
      {"abcdefgh ij", 3, {"abc", "def", "gh", "ij"}},
      {"ab abcdefgh", 3, {"ab", "abc", "def", "gh"}},
      // Counted in characters: a cut never splits one.
      {"\xE0\xB4\x85\xE0\xB4\x86\xE0\xB4\x87", 2, {"\xE0\xB4\x85\xE0\xB4\x86", "\xE0\xB4\x87"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapText(c.text, c.width), c.rows) << c.text;
  const auto long70 = wrapText(std::string(70, 'x'), 32);
  ASSERT_EQ(long70.size(), 3u);
  EXPECT_EQ(long70[0].size(), 32u);
  EXPECT_EQ(long70[1].size(), 32u);
  EXPECT_EQ(long70[2].size(), 6u);
}

TEST(PadRow, FitsOrWraps) {
  // The left text has 17 characters and the right one 11, so four blanks fill the row to 32 and
  // the amounts line up at the right edge.
  const auto one = padRow(" 48.02 kg x Rs.25", "Rs.1,200.50");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], " 48.02 kg x Rs.25    Rs.1,200.50");
  EXPECT_EQ(one[0].size(), 32u);
  // 17 + 15 = 32 does not fit on one row: the left text wraps (losing its leading space).
  EXPECT_EQ(padRow(" 48.02 kg x Rs.25", "Rs.1,23,4567.50"),
            (std::vector<std::string>{"48.02 kg x Rs.25", std::string(17, ' ') + "Rs.1,23,4567.50"}));
  // A right text of 32 or more stays whole.
  const std::string wide(40, 'r');
  EXPECT_EQ(padRow("a", wide), (std::vector<std::string>{"a", wide}));
}

// The figures follow from the example: 50 less 1.5 is 48.5, less 2% is 47.53 kg, at Rs.25 gives
// 1,188.25. With the onions' 1,200.50 that is 2,388.75, and the round-off of 0.75 leaves 2,388, of
// which 2,000 is received and 388 pending.
TEST(PrintLines, EnglishSmallPrintIsThirtyTwoColumnText) {
  const auto lines = printLines(buildReceipt(testreceipt::exampleSale()), false, false);
  std::vector<std::string> rows;
  for (const auto& l : lines) {
    if (auto t = std::get_if<TextLine>(&l)) {
      // size() counts bytes, which equals columns only because every text line here is ASCII; the
      // amounts are written with "Rs." for that reason.
      EXPECT_LE(t->text.size(), 32u) << t->text;
      rows.push_back(t->text);
    } else {
      ASSERT_TRUE(std::holds_alternative<RuleLine>(l)) << debugText(l);
      rows.push_back("----");
    }
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"Sree Traders",
                                            "Kottayam",
                                            "Ph: 9876543210",
                                            "----",
                                            "SALE          05-03-2025 9:07 AM",
                                            "Ravi",
                                            "----",
                                            "Tomato",
                                            " 50 - 1.5 bag - 2% = 47.53 kg",
                                            " 47.53 kg x Rs.25    Rs.1,188.25",
                                            "Onion",
                                            " 48.02 kg x Rs.25    Rs.1,200.50",
                                            "----",
                                            "Round off               -Rs.0.75",
                                            "TOTAL                   Rs.2,388",
                                            "Received Cash           Rs.2,000",
                                            "Pending                   Rs.388",
                                            "----",
                                            "Ravi owes Sree Traders  Rs.1,200",
                                            "----",
                                            "Thank you"}));
  // The rows above compare only the words, so two lines are also compared whole to cover their
  // style flags and alignment.
  EXPECT_EQ(lines[0], PrintLine(TextLine{"Sree Traders", true, true, ReceiptAlign::center}));
  EXPECT_EQ(lines[4], PrintLine(TextLine{"SALE          05-03-2025 9:07 AM", true, false, ReceiptAlign::left}));
}

// The text is 42 characters long and breaks between the two words. Both rows start with the blank,
// unlike in padRow, where a wrapped left text loses it.
TEST(PrintLines, IndentSurvivesWrapping) {
  const std::string weight = " " + std::string(20, 'a') + " " + std::string(20, 'b');
  const auto lines = asText({ReceiptText{weight}});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::get<TextLine>(lines[0]).text, " " + std::string(20, 'a'));
  EXPECT_EQ(std::get<TextLine>(lines[1]).text, " " + std::string(20, 'b'));
  EXPECT_TRUE(asText({ReceiptText{"     "}}).empty());
}

TEST(PrintLines, WhatBecomesAPicture) {
  const std::string ml = "\xE0\xB4\xB6\xE0\xB5\x8D\xE0\xB4\xB0\xE0\xB5\x80 Traders";  // one Malayalam word
  // The choice is made line by line: one character outside plain ASCII turns that line into a
  // picture, as the rupee sign does for the pair, while "Kottayam" next to it stays text.
  const std::vector<ReceiptLine> receipt = {ReceiptText{ml, true, true, ReceiptAlign::center}, ReceiptText{"Kottayam"},
                                            ReceiptPair{"TOTAL",
                                                        "\xE2\x82\xB9"
                                                        "25",
                                                        true},
                                            kRule};
  EXPECT_EQ(asText(receipt),
            (std::vector<PrintLine>{ImageLine{ml, "", true, true, ReceiptAlign::center, false}, TextLine{"Kottayam"},
                                    ImageLine{"TOTAL",
                                              "\xE2\x82\xB9"
                                              "25",
                                              true, false, ReceiptAlign::left, false},
                                    kRule}));
  // Malayalam or large print: every text a picture, rules stay rules, no wrapping.
  for (bool large : {false, true}) {
    for (bool malayalam : {false, true}) {
      // Small English print is the one setting that gives text lines, and it has its own test
      // above.
      if (!large && !malayalam) continue;
      const auto lines = printLines(buildReceipt(testreceipt::exampleSale()), large, malayalam);
      for (const auto& l : lines) {
        if (auto i = std::get_if<ImageLine>(&l)) {
          // The large flag has to reach every picture, because Malayalam in small print is drawn
          // as pictures as well.
          EXPECT_EQ(i->large, large);
        } else {
          EXPECT_TRUE(std::holds_alternative<RuleLine>(l)) << debugText(l);
        }
      }
    }
  }
  // asImages does not look at the characters: even this plain ASCII pair becomes a picture.
  const auto big = asImages({ReceiptPair{"TOTAL", "Rs.5", true}}, true);
  EXPECT_EQ(big[0], PrintLine(ImageLine{"TOTAL", "Rs.5", true, false, ReceiptAlign::left, true}));
  EXPECT_EQ(debugText(big[0]), "ImageLine(TOTAL | Rs.5)");
  // With no right text the separator is left out as well.
  EXPECT_EQ(debugText(PrintLine(ImageLine{"Ravi"})), "ImageLine(Ravi)");
}

// Plain means from the blank to the tilde, both included. A tab, the delete character and the
// bytes of an accented letter all fall outside, so such a text cannot go out as a text line.
TEST(PrintLines, PlainText) {
  EXPECT_TRUE(isPlainText(" ~Az09"));
  EXPECT_FALSE(isPlainText("a\tb"));
  EXPECT_FALSE(isPlainText("\x7F"));
  EXPECT_FALSE(isPlainText("caf\xC3\xA9"));
}

}  // namespace
}  // namespace kestrava
