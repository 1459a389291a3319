/*
 * One pass, arrange(), both measures and places: heightForWidth() runs it without moving anything,
 * setGeometry() runs it to apply the positions, so both follow the same wrapping rules.
 */
#include "ui/flow_layout.h"
#include "ui/layout_tools.h"

#include <QWidget>

namespace kestrava {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items but not the widgets they hold, unlike clear().
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int i) {
  if (i < 0 || i >= items_.size()) return nullptr;
  return items_.takeAt(i);
}

void FlowLayout::clear() {
  emptyLayout(this);
  invalidate();
}

QSize FlowLayout::minimumSize() const {
  QSize s;
  for (const QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect r = rect.marginsRemoved(contentsMargins());
  int x = r.x(), y = r.y(), rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // A row's first item never wraps, even when too wide. QRect::right() is x + width - 1, hence
    // the + 1: at width 100 and gap 8, two 46-wide items end exactly at 100 and share a row.
    if (x > r.x() && x + hint.width() > r.right() + 1) {
      x = r.x();
      y += rowHeight + gap_;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + gap_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  // y already includes the top margin; subtracting rect.y() turns the position into a height.
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace kestrava
