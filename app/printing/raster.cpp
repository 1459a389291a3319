/*
 * Turns RGBA pixels into one-bit printer rows and cuts the blank rows from around the ink. A row
 * counts as inked as soon as one of its bytes is not zero, which is what trimRaster goes by.
 */
#include "printing/raster.h"

#include <algorithm>

namespace kestrava {

bool Raster::rowInked(int y) const {
  const auto row = bytes.begin() + std::ptrdiff_t(y) * widthBytes;
  return std::any_of(row, row + widthBytes, [](uint8_t b) { return b != 0; });
}

int lineMargin(bool large) { return large ? 5 : 4; }

// The weights add up to 1000, so grey 127 scores 127000 and prints, while grey 128 scores exactly
// 128000 and stays white.
bool isBlack(uint8_t r, uint8_t g, uint8_t b) { return 299 * int(r) + 587 * int(g) + 114 * int(b) < 128000; }

Raster rasterFromRgba(const uint8_t* rgba, int rows) {
  Raster out;
  out.height = rows;
  out.bytes.assign(size_t(rows) * kRasterWidthBytes, 0);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* px = rgba + size_t(y) * kPrintDots * 4;
    uint8_t* row = out.bytes.data() + size_t(y) * kRasterWidthBytes;
    for (int x = 0; x < kPrintDots; ++x, px += 4) {
      // Dot 10 is bit 0x20 of byte 1; the buffer starts all white, so only black dots are written.
      if (isBlack(px[0], px[1], px[2])) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return out;
}

Raster trimRaster(const Raster& raster, int margin) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < raster.height; ++y) {
    if (raster.rowInked(y)) {
      if (first < 0) first = y;
      last = y;
    }
  }
  if (first < 0) return raster;
  Raster out;
  out.widthBytes = raster.widthBytes;
  // Ink from row 10 to row 29 with a margin of 4 gives 20 + 8 = 28 rows.
  out.height = (last - first + 1) + 2 * margin;
  out.bytes.assign(size_t(out.height) * out.widthBytes, 0);
  std::copy(raster.bytes.begin() + std::ptrdiff_t(first) * raster.widthBytes,
            raster.bytes.begin() + std::ptrdiff_t(last + 1) * raster.widthBytes,
            out.bytes.begin() + std::ptrdiff_t(margin) * out.widthBytes);
  return out;
}

}  // namespace kestrava
