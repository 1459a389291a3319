/*
 * Builds the byte string of a whole print job in one pass, appending commands and data in the
 * order the printer is to receive them. Each kind of line sends its own style ahead of its
 * content, so no line depends on what the one before it left set. Pictures are found by using the
 * line itself as the key into the raster map. Nothing is sent from here: the caller gets the
 * finished bytes or an exception.
 */
#include "printing/escpos_encoder.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace kestrava {

namespace {

void put(QByteArray& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.append(char(b));
}

// Left-justified, not bold, normal size: a picture or rule after a centred or big text line would
// otherwise inherit that style.
void resetStyle(QByteArray& out) { put(out, {0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00}); }

// One byte per UTF-16 code unit: printable ASCII as it is, anything else as "?".
void putText(QByteArray& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.append(c >= 0x20 && c <= 0x7E ? char(c) : '?');
      ++i;
      continue;
    }
    // A four-byte sequence is a code point beyond the BMP: two code units, two marks.
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    out.append(len == 4 ? "??" : "?");
    ++i;
    // Skips real continuation bytes only, so a broken sequence does not swallow the character
    // after it: C3 41 gives "?A".
    for (size_t k = 1; k < len && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++k) ++i;
  }
}

void putBlock(QByteArray& out, const Raster& r, int top, int rows) {
  resetStyle(out);
  // Width in bytes and height in rows go low byte first: 48 by 300 is sent as 30 00 2C 01.
  put(out, {0x1D, 0x76, 0x30, 0x00, r.widthBytes & 0xFF, (r.widthBytes >> 8) & 0xFF, rows & 0xFF, (rows >> 8) & 0xFF});
  out.append(reinterpret_cast<const char*>(r.bytes.data()) + qsizetype(top) * r.widthBytes,
             qsizetype(rows) * r.widthBytes);
}

void putRaster(QByteArray& out, const Raster& r) {
  if (r.height == 0) return putBlock(out, r, 0, 0);
  // 70000 rows go out as blocks of 65535 and 4465.
  for (int top = 0; top < r.height; top += kMaxRasterBlockRows) {
    putBlock(out, r, top, std::min(kMaxRasterBlockRows, r.height - top));
  }
}

}  // namespace

QByteArray encodeReceipt(const std::vector<PrintLine>& lines, const RasterMap& rasters) {
  QByteArray out;
  put(out, {0x1B, 0x40});
  for (const PrintLine& line : lines) {
    if (auto t = std::get_if<TextLine>(&line)) {
      // The enum's number is sent as the justification, so the order of its values matters to the
      // printer.
      put(out, {0x1B, 0x61, static_cast<int>(t->align), 0x1B, 0x45, t->bold ? 1 : 0, 0x1D, 0x21, t->big ? 1 : 0});
      putText(out, t->text);
      out.append('\n');
    } else if (auto i = std::get_if<ImageLine>(&line)) {
      const auto found = rasters.find(*i);
      if (found == rasters.end()) throw std::logic_error("picture line without a raster: " + debugText(line));
      putRaster(out, found->second);
    } else {
      resetStyle(out);
      out.append(QByteArray(int(kPrintColumns), '-'));
      out.append('\n');
    }
  }
  put(out, {0x1B, 0x64, 0x04, 0x1D, 0x56, 0x42, 0x00});
  return out;
}

}  // namespace kestrava
