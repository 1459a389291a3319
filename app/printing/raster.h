#pragma once
// One-bit pictures exactly as wide as the 384-dot print head, as the printer's raster command
// takes them: 48 bytes a row, leftmost dot in the top bit, a set bit is a black dot.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrava {

inline constexpr int kPrintDots = 384;
inline constexpr int kRasterWidthBytes = kPrintDots / 8;

struct Raster {
  int widthBytes = kRasterWidthBytes;
  int height = 0;
  std::vector<uint8_t> bytes;  // height x widthBytes

  bool dot(int x, int y) const { return bytes[size_t(y) * widthBytes + x / 8] & (0x80 >> (x % 8)); }
  bool rowInked(int y) const;
  bool operator==(const Raster&) const = default;
};

// Blank rows kept above and below the ink of a picture line.
int lineMargin(bool large);

// Luminance threshold: black when 299 R + 587 G + 114 B is below 128000 (alpha ignored).
bool isBlack(uint8_t r, uint8_t g, uint8_t b);

// `rows` rows of 384 RGBA pixels (4 bytes each, rows top to bottom) as a raster.
Raster rasterFromRgba(const uint8_t* rgba, int rows);

// Only the inked rows with `margin` blank rows above and below; a picture without ink is
// returned whole.
Raster trimRaster(const Raster& raster, int margin);

}  // namespace kestrava
