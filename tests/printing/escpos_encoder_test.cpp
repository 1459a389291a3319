/*
 * Pins the exact bytes that encodeReceipt makes from print lines: short hand-written cases, then
 * pictures, then a whole sale receipt. A receipt is a start command, one styled block per line or
 * picture, and a fixed end. Rasters are looked up by their ImageLine in the map passed beside the
 * lines. The tall picture and the whole receipt are also read back through decodeReceipt, which
 * reports anything it does not expect.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "../domain/receipt_example.h"
#include "domain/receipt_print_lines.h"
#include "escpos_decoder.h"
#include "printing/escpos_encoder.h"

namespace kestrava {
namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// Rows are 48 bytes wide. Each row starts 81 higher than the one before (48 * 7 + 1 = 337, less
// 256), so neighbouring rows that are swapped, dropped or shifted make the comparison fail.
Raster stripes(int rows) {
  Raster r;
  r.height = rows;
  r.bytes.resize(size_t(rows) * 48);
  for (size_t k = 0; k < r.bytes.size(); ++k) r.bytes[k] = uint8_t(k * 7 + k / 48);
  return r;
}

TEST(EscPos, ByteExamples) {
  const RasterMap none;
  struct {
    const char* name;
    std::vector<PrintLine> lines;
    QByteArray body;
  } cases[] = {
      {"empty", {}, {}},
      {"bold total", {TextLine{"TOTAL", true, false, ReceiptAlign::left}}, hex("1B61001B45011D2100544F54414C0A")},
      {"centred big bold header", {TextLine{"A", true, true, ReceiptAlign::center}}, hex("1B61011B45011D2101410A")},
      {"right, plain", {TextLine{"x", false, false, ReceiptAlign::right}}, hex("1B61021B45001D2100780A")},
      {"rule", {kRule}, hex("1B61001B45001D2100") + QByteArray(32, '-') + hex("0A")},
      {"e acute", {TextLine{"caf\xC3\xA9"}}, hex("1B61001B45001D2100636166") + hex("3F0A")},
      {"outside the BMP: two code units",
       {TextLine{"\xF0\x9F\x98\x80"
                 "a"}},
       hex("1B61001B45001D2100") + "??a\n"},
      {"control character", {TextLine{"a\tb"}}, hex("1B61001B45001D2100613F620A")},
  };
  // A body holds nine style bytes, the text and 0A for each line. A character outside printable
  // ASCII becomes one 3F per UTF-16 code unit, so e acute, two bytes in UTF-8, still gives one.
  // The empty case expects just the start and the end.
  for (const auto& c : cases) {
    EXPECT_EQ(encodeReceipt(c.lines, none).toHex(), (hex("1B40") + c.body + hex("1B64041D564200")).toHex()) << c.name;
  }
  // Start 2; then 9 style bytes, 32 dashes and a line feed; then end 7.
  EXPECT_EQ(encodeReceipt({kRule}, none).size(), 2 + 42 + 7);
}

TEST(EscPos, PictureLines) {
  const ImageLine line{"x"};
  const Raster r = stripes(300);
  const QByteArray out = encodeReceipt({line}, RasterMap{{line, r}});
  // Picture width and height go low byte first: 30 00 is 48 bytes a row and 2C 01 is 300 rows, so
  // 300 * 48 = 14400 data bytes follow.
  const QByteArray head = hex("1B40") + hex("1B61001B45001D2100") + hex("1D76300030002C01");
  ASSERT_EQ(out.size(), head.size() + 14400 + 7);
  EXPECT_EQ(out.left(head.size()).toHex(), head.toHex());
  EXPECT_EQ(out.mid(head.size(), 14400), QByteArray(reinterpret_cast<const char*>(r.bytes.data()), 14400));
  EXPECT_EQ(out.right(7).toHex(), hex("1B64041D564200").toHex());  // no line feed after a picture

  // A picture with no raster in the map throws; it is not silently left out.
  EXPECT_THROW(encodeReceipt({ImageLine{"missing"}}, RasterMap{{line, r}}), std::logic_error);
}

TEST(EscPos, TallPictureIsSplitIntoBlocks) {
  const ImageLine line{"tall"};
  const Raster r = stripes(kMaxRasterBlockRows + 100);
  const auto decoded = test::decodeReceipt(encodeReceipt({line, TextLine{"after"}}, RasterMap{{line, r}}));
  ASSERT_FALSE(decoded.error) << *decoded.error;
  ASSERT_EQ(decoded.lines.size(), 3u);
  // The height field has two bytes, so one block holds at most 65535 rows and the last 100 go into
  // a second. The decoder demands style commands before each block.
  EXPECT_EQ(decoded.lines[0].height, 65535);
  EXPECT_EQ(decoded.lines[1].height, 100);
  std::vector<uint8_t> joined = decoded.lines[0].bytes;
  joined.insert(joined.end(), decoded.lines[1].bytes.begin(), decoded.lines[1].bytes.end());
  EXPECT_EQ(joined, r.bytes);
  EXPECT_EQ(decoded.lines[2].text, "after");
}

TEST(EscPos, WholeExampleReceipt) {
  const auto lines = printLines(buildReceipt(testreceipt::exampleSale()), false, false);
  const QByteArray out = encodeReceipt(lines, {});
  // The receipt as the printer gets it: start, then per line (justification, emphasis, size, text).
  struct Row {
    int align;
    bool bold;
    bool big;
    const char* text;
  };
  // The amounts follow from each other: 50 less 1.5 less 2% is 47.53 kg, at Rs.25 Rs.1,188.25;
  // with Rs.1,200.50 that is Rs.2,388.75, rounded off by 0.75 to 2,388, and 2,000 received leaves
  // 388.
  const Row rows[] = {
      {1, true, true, "Sree Traders"},
      {1, false, false, "Kottayam"},
      {1, false, false, "Ph: 9876543210"},
      {0, false, false, "--------------------------------"},
      {0, true, false, "SALE          05-03-2025 9:07 AM"},
      {0, false, false, "Ravi"},
      {0, false, false, "--------------------------------"},
      {0, true, false, "Tomato"},
      {0, false, false, " 50 - 1.5 bag - 2% = 47.53 kg"},
      {0, false, false, " 47.53 kg x Rs.25    Rs.1,188.25"},
      {0, true, false, "Onion"},
      {0, false, false, " 48.02 kg x Rs.25    Rs.1,200.50"},
      {0, false, false, "--------------------------------"},
      {0, false, false, "Round off               -Rs.0.75"},
      {0, true, false, "TOTAL                   Rs.2,388"},
      {0, false, false, "Received Cash           Rs.2,000"},
      {0, false, false, "Pending                   Rs.388"},
      {0, false, false, "--------------------------------"},
      {0, false, false, "Ravi owes Sree Traders  Rs.1,200"},
      {0, false, false, "--------------------------------"},
      {1, false, false, "Thank you"},
  };
  QByteArray expected = hex("1B40");
  for (const Row& r : rows) {
    expected += hex("1B61") + char(r.align) + hex("1B45") + char(r.bold) + hex("1D21") + char(r.big) + r.text + '\n';
  }
  expected += hex("1B64041D564200");
  EXPECT_EQ(out.toHex(' '), expected.toHex(' '));

  const auto decoded = test::decodeReceipt(out);
  ASSERT_FALSE(decoded.error) << *decoded.error;
  ASSERT_EQ(decoded.lines.size(), std::size(rows));
  int rules = 0;
  for (const auto& l : decoded.lines) rules += l.kind == test::DecodedLine::rule;
  EXPECT_EQ(rules, 5);
}

}  // namespace
}  // namespace kestrava
