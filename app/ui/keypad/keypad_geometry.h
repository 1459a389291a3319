#pragma once
// Where the keypad screen puts things, as plain arithmetic: which items get keys and where each
// sits on the item grid of either layout, and the tablet's three panels.
#include <QRect>
#include <QSize>

#include <vector>

#include "base/id_index.h"
#include "base/row_list.h"
#include "domain/rows.h"

namespace kestrava {

// Items with a code, most purchased first, ties by id.
std::vector<Item> keypadItems(const RowList<Item>& items, const IdIndex<int64_t>& counts);

// Where the item of index i of n coded items sits on the phone grid: 3 rows and
// 2·max(1, ⌈n/6⌉) columns, pages of six filled two columns wide, row by row.
int keypadGridColumns(int n);
int keypadGridIndex(int column, int row);

// The tablet grid: 2 rows and 3·max(1, ⌈n/6⌉) columns, pages of six filled three columns wide.
int tabletGridColumns(int n);
int tabletGridIndex(int column, int row);

// Where the tablet layout puts its three parts in an area of the given size, and its key height.
struct TabletMetrics {
  bool landscape = false;
  double k = 0;  // key height
  int band = 0;  // height of the side and keys panels
  QRect bill, side, keys;
};
TabletMetrics tabletMetrics(QSize area);

}  // namespace kestrava
