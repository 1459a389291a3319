#include "ui/printing/statement_pictures.h"

#include <array>
#include <cstring>
#include <new>

#ifdef KESTRAVA_ZLIB
#include <zlib.h>
#endif

#include "ui/printing/statement_layout.h"

namespace kestrava {

namespace {

// The greys of the ink, the muted texts, the row rules and the paper, darkest first.
constexpr std::array<int, 4> kPageGreys{qGray(kStatementInkRgb), qGray(kStatementMutedRgb), qGray(kStatementRuleRgb),
                                        255};

// Each grey to the index of the nearest page grey. Made by the compiler, not at run time: GCC 12 at
// -O3 vectorised the run-time loop wrongly and sent every grey from 80 to 183 to the row rules' grey,
// so a Release statement drew its muted texts nearly white.
constexpr std::array<uchar, 256> nearestGreys() {
  std::array<uchar, 256> map{};
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    int bestDistance = 256;
    for (int k = 0; k < int(kPageGreys.size()); ++k) {
      const int distance = kPageGreys[size_t(k)] > v ? kPageGreys[size_t(k)] - v : v - kPageGreys[size_t(k)];
      if (distance < bestDistance) {
        best = k;
        bestDistance = distance;
      }
    }
    map[size_t(v)] = uchar(best);
  }
  return map;
}
constexpr std::array<uchar, 256> kNearestGrey = nearestGreys();
static_assert(kNearestGrey[size_t(kPageGreys[0])] == 0 && kNearestGrey[size_t(kPageGreys[1])] == 1 &&
              kNearestGrey[size_t(kPageGreys[2])] == 2 && kNearestGrey[255] == 3);
static_assert(kNearestGrey[(kPageGreys[0] + kPageGreys[1]) / 2 + 1] == 1 &&
              kNearestGrey[(kPageGreys[1] + kPageGreys[2]) / 2] == 1);

// Flate with run-length matches only (zlib's Z_RLE). A page is mostly runs of paper; level 6's
// search for matches further back took over half of a statement's time, in either language, for
// pages only 1-2 % smaller.
QByteArray flate(const QByteArray& raw) {
#ifndef KESTRAVA_ZLIB
  // No zlib to call directly: Qt's default strategy, slower for the same pictures.
  QByteArray out = qCompress(raw, 6);
  out.remove(0, 4);  // qCompress puts a length before the zlib stream
  return out;
#else
  z_stream z{};
  // With valid arguments and an output of deflateBound's size, only a lack of memory can fail.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
  QByteArray out(qsizetype(deflateBound(&z, uLong(raw.size()))), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
  z.avail_in = uInt(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int done = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (done != Z_STREAM_END) throw std::bad_alloc();
  out.truncate(qsizetype(z.total_out));
  return out;
#endif
}

}  // namespace

QByteArray pageGreysHex() {
  QByteArray hex;
  for (int g : kPageGreys) hex.append(QByteArray::number(g, 16).rightJustified(2, '0').toUpper());
  return hex;
}

PagePicture encodePage(const QImage& image) {
  PagePicture out;
  out.width = image.width();
  out.height = image.height();
  constexpr int perByte = 8 / kPageGreyBits;
  static_assert(perByte == 4, "a byte is packed from four pixels below");
  const int width = out.width;
  const qsizetype rowBytes = (width + perByte - 1) / perByte;
  QByteArray raw(rowBytes * out.height, '\0');
  const int whole = width / perByte;
  const auto level = [&](QRgb px, int slot) {
    return uchar(kNearestGrey[size_t(qGray(px))] << (8 - kPageGreyBits * (slot + 1)));
  };
  for (int y = 0; y < out.height; ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    auto* to = reinterpret_cast<uchar*>(raw.data() + rowBytes * y);
    // Over half of a page's rows are blank paper: a whole row is checked at once.
    QRgb all = ~QRgb{0};
    for (int x = 0; x < whole * perByte; ++x) all &= from[x];
    if (all == ~QRgb{0}) {
      std::memset(to, 0xFF, size_t(whole));
    } else {
      for (int b = 0; b < whole; ++b) {
        const QRgb* px = from + b * perByte;
        // Most of a row is paper too: four white pixels at once.
        uint64_t pair[2];
        std::memcpy(pair, px, sizeof pair);
        if ((pair[0] & pair[1]) == ~uint64_t{0}) {
          to[b] = 0xFF;
          continue;
        }
        to[b] = level(px[0], 0) | level(px[1], 1) | level(px[2], 2) | level(px[3], 3);
      }
    }
    for (int x = whole * perByte; x < width; ++x) to[whole] |= level(from[x], x - whole * perByte);
  }
  out.data = flate(raw);
  return out;
}

}  // namespace kestrava
