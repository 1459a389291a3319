/*
 * Works out grids and panel rectangles from counts and sizes alone, holding no state. The column
 * functions say how wide a grid of n items is and the index functions say which item fills a cell,
 * so a caller skips cells whose index is n or more.
 */
#include "ui/keypad/keypad_geometry.h"

#include <algorithm>

namespace kestrava {

std::vector<Item> keypadItems(const RowList<Item>& items, const IdIndex<int64_t>& counts) {
  std::vector<Item> out;
  for (const Item& i : items)
    if (i.code) out.push_back(i);
  std::stable_sort(out.begin(), out.end(), [&](const Item& a, const Item& b) {
    const int64_t ca = counts.valueOr(a.id, 0), cb = counts.valueOr(b.id, 0);
    if (ca != cb) return ca > cb;
    return a.id < b.id;
  });
  return out;
}

int keypadGridColumns(int n) { return 2 * std::max(1, (n + 5) / 6); }
// Column 3, row 1 lies on the second page: (3 / 2) * 6 + 1 * 2 + 3 % 2 = 9.
int keypadGridIndex(int c, int r) { return (c / 2) * 6 + r * 2 + (c % 2); }
int tabletGridColumns(int n) { return 3 * std::max(1, (n + 5) / 6); }
int tabletGridIndex(int c, int r) { return (c / 3) * 6 + r * 3 + (c % 3); }

TabletMetrics tabletMetrics(QSize area) {
  TabletMetrics m;
  const int W = area.width(), H = area.height();
  m.landscape = W > H;
  const double base = m.landscape ? H - 8.0 : 0.45 * H;
  m.k = std::clamp((base - 94) / 6, 48.0, m.landscape ? 60.0 : 54.0);
  const int k = static_cast<int>(m.k);
  const int inner = std::max(0, W - 40);
  if (m.landscape) {
    const int full = std::max(0, H - 8);
    const int billW = (inner - 16) * 46 / 100;
    const int rightX = 20 + billW + 16;
    const int rightW = inner - billW - 16;
    m.bill = QRect(20, 0, billW, full);
    m.side = QRect(rightX, 0, 185, full);
    m.keys = QRect(rightX + 185 + 12, 0, std::max(0, rightW - 185 - 12), full);
    m.band = full;
  } else {
    // In an 800 by 1280 area k clamps to 54, so the band is 54 * 6 + 94 = 418 high and starts at
    // 1280 - 8 - 418 = 854.
    m.band = k * 6 + 94;
    const int bandY = std::max(0, H - 8 - m.band);
    m.bill = QRect(20, 0, inner, std::max(0, bandY - 8));
    m.side = QRect(20, bandY, 210, m.band);
    m.keys = QRect(20 + 210 + 12, bandY, std::max(0, inner - 210 - 12), m.band);
  }
  return m;
}

}  // namespace kestrava
