/*
 * Checks the Malayalam wording of a receipt: the fixed words, the money and balance texts, and
 * that a receipt built with them is printed as pictures and not as text. The example sale goes
 * through buildReceipt and printLines, and debugText shows what a line would draw.
 */
#include <gtest/gtest.h>

#include "../domain/receipt_example.h"
#include "domain/receipt_print_lines.h"
#include "printing/print_texts.h"

namespace kestrava {
namespace {

TEST(MalayalamWords, WordsAndBalanceLines) {
  const ReceiptWords& w = malayalamWords();
  const std::vector<std::pair<std::string, const char*>> words = {
      {w.purchase, "വാങ്ങൽ"}, {w.sale, "വിൽപ്പന"},      {w.walkIn, "നേരിട്ട് / പണം"},
      {w.phone, "ഫോൺ"},      {w.roundOff, "റൗണ്ട് ഓഫ്"}, {w.total, "ആകെ"},
      {w.paid, "കൊടുത്തത്"},    {w.received, "കിട്ടിയത്"}, {w.pending, "ബാക്കി"},
      {w.extra, "അധികം"},    {w.balance, "ബാക്കി"},    {w.thanks, "നന്ദി"},
      {w.kg, "kg"},          {w.bag, "ചാക്ക്"},         {w.minus, "\u2212"}};
  for (const auto& [got, want] : words) EXPECT_EQ(got, want);
  // Amounts are in hundredths of a rupee: 123456 gives 1,234.56, and a whole 100000 drops its
  // decimals.
  EXPECT_EQ(w.money(123456), "₹1,234.56");
  EXPECT_EQ(w.money(100000), "₹1,000");
  EXPECT_EQ(w.signedMoney(-40), "\u2212₹0.40");
  EXPECT_EQ(w.partyOwes("Ravi", "Sree"), "Sree-ന് Ravi തരാനുള്ളത്");
  EXPECT_EQ(w.partyOwes("Ravi", ""), "Ravi തരാനുള്ളത്");
  EXPECT_EQ(w.weOwe("Ravi", "Sree"), "Ravi-ന് Sree തരാനുള്ളത്");
  EXPECT_EQ(w.weOwe("Ravi", ""), "Ravi-ന് കൊടുക്കാനുള്ളത്");
}

TEST(MalayalamWords, MalayalamReceiptIsAllPictures) {
  const auto receipt = buildReceipt(testreceipt::exampleSale(), malayalamWords(), false);
  const auto lines = printLines(receipt, false, true);
  ASSERT_EQ(lines.size(), receipt.size());
  int pictures = 0;
  for (const auto& l : lines) {
    EXPECT_FALSE(std::holds_alternative<TextLine>(l)) << debugText(l);
    pictures += std::holds_alternative<ImageLine>(l);
  }
  // The English receipt of this sale has 21 lines, five of them rules, which leaves 16. Even the
  // name in Latin letters below is a picture.
  EXPECT_EQ(pictures, 16);
  EXPECT_EQ(debugText(lines[5]), "ImageLine(Ravi)");
  EXPECT_EQ(debugText(lines[8]), "ImageLine( 50 \u2212 1.5 ചാക്ക് \u2212 2% = 47.53 kg)");
}

}  // namespace
}  // namespace kestrava
