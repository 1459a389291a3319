/*
 * Checks how pixels become one-bit rows: which colours count as black, how RGBA pixels are packed
 * 384 to a row of 48 bytes, and how the blank rows around the ink are trimmed down to a margin.
 */
#include <gtest/gtest.h>

#include "printing/raster.h"

namespace kestrava {
namespace {

TEST(Raster, Threshold) {
  // Pure red, green and blue have the same plain average, 85, yet only green stays white, so the
  // channels must be weighted.
  struct {
    uint8_t r, g, b;
    bool black;
  } cases[] = {{255, 255, 255, false}, {127, 127, 127, true}, {128, 128, 128, false}, {0, 0, 0, true},
               {255, 0, 0, true},      {0, 255, 0, false},    {0, 0, 255, true},      {0x1A, 0x1A, 0x1A, true}};
  for (const auto& c : cases)
    EXPECT_EQ(isBlack(c.r, c.g, c.b), c.black) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(Raster, FromRgbaBitOrderAndAlpha) {
  std::vector<uint8_t> px(size_t(384) * 2 * 4, 255);
  auto ink = [&](int x, int y, uint8_t alpha) {
    uint8_t* p = &px[(size_t(y) * 384 + x) * 4];
    p[0] = p[1] = p[2] = 0;
    p[3] = alpha;
  };
  ink(0, 0, 255);
  ink(9, 0, 0);  // alpha does not matter
  ink(383, 1, 255);
  const Raster r = rasterFromRgba(px.data(), 2);
  ASSERT_EQ(r.height, 2);
  ASSERT_EQ(r.bytes.size(), 96u);
  // The leftmost pixel is the high bit: x = 9 falls in byte 1 as 0x80 >> 1 = 0x40.
  EXPECT_EQ(r.bytes[0], 0x80);
  EXPECT_EQ(r.bytes[1], 0x40);
  EXPECT_EQ(r.bytes[48 + 47], 0x01);
  int set = 0;
  for (uint8_t b : r.bytes) set += __builtin_popcount(b);
  EXPECT_EQ(set, 3);
}

TEST(Raster, TrimKeepsMargins) {
  Raster r;
  r.height = 30;
  r.bytes.assign(30 * 48, 0);
  r.bytes[10 * 48 + 3] = 0x10;  // a one-row stripe at row 10
  for (bool large : {false, true}) {
    const Raster t = trimRaster(r, lineMargin(large));
    EXPECT_EQ(t.height, large ? 11 : 9);
    EXPECT_EQ(t.bytes[size_t(lineMargin(large)) * 48 + 3], 0x10);
    for (int y = 0; y < t.height; ++y) EXPECT_EQ(t.rowInked(y), y == lineMargin(large));
  }
  r.bytes[20 * 48 + 47] = 0x01;
  // Rows 10 to 20 span 11, the blank ones between included, plus a margin of 4 at both ends: 19.
  EXPECT_EQ(trimRaster(r, 4).height, 11 + 8);
  Raster blank;
  blank.height = 25;
  blank.bytes.assign(25 * 48, 0);
  EXPECT_EQ(trimRaster(blank, 4), blank);  // no ink: full height, no margin
}

}  // namespace
}  // namespace kestrava
