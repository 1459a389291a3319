/*
 * Lays items in one line while they fit and stacks them when they do not, and gives a button that
 * shortens its text when it is too narrow. sideBySide makes that choice for both heightForWidth
 * and setGeometry, so the height asked for and the placement agree on the arrangement. The mode
 * decides how widths are shared: lead keeps the trailing items at their own width at the right
 * edge, the others get equal shares where possible. FitButton keeps the whole text in full_ and
 * measures with it, whatever it shows at the moment.
 */
#include "ui/settings/button_row.h"

#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

namespace kestrava::settings {

ButtonRowLayout::ButtonRowLayout(QWidget* parent, Mode mode) : QLayout(parent), mode_(mode) {
  setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items; the widgets they stand for belong to their parent widget.
ButtonRowLayout::~ButtonRowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void ButtonRowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

// The caller owns the returned item. Null past the end is what stops loops such as the one in the
// destructor.
QLayoutItem* ButtonRowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

// Hidden widgets report themselves empty, so they cost neither width nor a gap.
QList<QLayoutItem*> ButtonRowLayout::shown() const {
  QList<QLayoutItem*> out;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) out.append(item);
  }
  return out;
}

// spacing() can be negative when none is set, which would make items overlap.
int ButtonRowLayout::gap() const { return std::max(0, spacing()); }

// Fields may shrink to their minimum before the row breaks; buttons and headings count with their
// full preferred width.
int ButtonRowLayout::need(QLayoutItem* item) const {
  return mode_ == Mode::fields ? item->minimumSize().width() : item->sizeHint().width();
}

int ButtonRowLayout::heightAt(QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

// Needs of 120 and 90 with a gap of 8 and no margins fit in 218 and stack at 217. A single item
// never stacks.
bool ButtonRowLayout::sideBySide(int width) const {
  const QList<QLayoutItem*> items = shown();
  if (items.size() < 2) return true;
  const QMargins m = contentsMargins();
  const int room = width - m.left() - m.right() - gap() * int(items.size() - 1);
  int sum = 0;
  for (QLayoutItem* item : items) sum += need(item);
  return sum <= room;
}

int ButtonRowLayout::heightForWidth(int width) const {
  const QList<QLayoutItem*> items = shown();
  const QMargins m = contentsMargins();
  const int inner = width - m.left() - m.right();
  int h = 0;
  if (sideBySide(width)) {
    // What the trailing items leave for the first: 300 wide, gap 8 and a button of 80 give it 212,
    // the same width setGeometry hands out in lead mode.
    int rest = inner - gap() * int(items.size() - 1);
    for (int i = 1; i < items.size(); ++i) rest -= items[i]->sizeHint().width();
    for (int i = 0; i < items.size(); ++i) {
      const int w = mode_ == Mode::lead && i == 0 ? rest : items[i]->sizeHint().width();
      h = std::max(h, heightAt(items[i], w));
    }
  } else {
    for (QLayoutItem* item : items) h += heightAt(item, inner);
    h += gap() * int(items.size() - 1);
  }
  return h + m.top() + m.bottom();
}

QSize ButtonRowLayout::minimumSize() const {
  // Stacked, the row needs only its widest button.
  const QMargins m = contentsMargins();
  int w = 0, h = 0;
  for (QLayoutItem* item : shown()) {
    w = std::max(w, item->minimumSize().width());
    h = std::max(h, item->minimumSize().height());
  }
  return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize ButtonRowLayout::sizeHint() const {
  const QList<QLayoutItem*> items = shown();
  const QMargins m = contentsMargins();
  int widest = 0, h = 0;
  for (QLayoutItem* item : items) {
    widest = std::max(widest, item->sizeHint().width());
    h = std::max(h, item->sizeHint().height());
  }
  const int n = int(items.size());
  // Equal shares need the widest item times the count: 100 and 60 with a gap of 12 ask for 212.
  // Lead mode asks for the plain sum, 172.
  int w = n == 0 ? 0 : widest * n + gap() * (n - 1);
  if (mode_ == Mode::lead) {
    w = n == 0 ? 0 : gap() * (n - 1);
    for (QLayoutItem* item : items) w += item->sizeHint().width();
  }
  return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void ButtonRowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QList<QLayoutItem*> items = shown();
  if (items.isEmpty()) return;
  const QRect r = rect.marginsRemoved(contentsMargins());
  const int n = int(items.size());
  if (sideBySide(rect.width()) && mode_ == Mode::lead) {
    // QRect::right() is the last pixel inside, so the edge is one further. Items are placed from
    // the right, and the first takes what remains.
    int x = r.right() + 1;
    for (int i = n - 1; i >= 1; --i) {
      const int w = items[i]->sizeHint().width();
      x -= w;
      items[i]->setGeometry(QRect(x, r.y(), w, r.height()));
      x -= gap();
    }
    items[0]->setGeometry(QRect(r.x(), r.y(), x - r.x(), r.height()));
    return;
  }
  if (sideBySide(rect.width())) {
    // Equal shares, except that a button whose text needs more keeps its own width.
    QList<int> widths(n, -1);
    int room = r.width() - gap() * (n - 1), left = n;
    // Fixing one wide item shrinks the share of the rest, so the passes repeat until none changes.
    // With 288 to share and needs of 180 and 90, the share of 144 fixes the first at 180 and the
    // second gets 108.
    for (bool changed = true; changed && left > 0;) {
      changed = false;
      const int share = room / left;
      for (int i = 0; i < n; ++i) {
        if (widths[i] < 0 && need(items[i]) > share) {
          widths[i] = need(items[i]);
          room -= widths[i];
          --left;
          changed = true;
        }
      }
    }
    int x = r.x();
    for (int i = 0, open = left; i < n; ++i) {
      int w = widths[i];
      // room now holds only the open items' part: 101 for two gives 50 and then 51.
      if (w < 0) {
        // The last open one takes what rounding left over.
        w = --open == 0 ? room - (room / left) * (left - 1) : room / left;
      }
      items[i]->setGeometry(QRect(x, r.y(), w, r.height()));
      x += w + gap();
    }
    return;
  }
  int y = r.y();
  for (QLayoutItem* item : items) {
    const int h = heightAt(item, r.width());
    // Stacked in lead mode, the trailing items keep their own width and the first spans the row.
    const int w = mode_ == Mode::lead ? std::min(r.width(), item->sizeHint().width()) : r.width();
    item->setGeometry(QRect(r.x(), y, item == items.first() && mode_ == Mode::lead ? r.width() : w, h));
    y += h + gap();
  }
}

FitButton::FitButton(QWidget* parent) : QPushButton(parent) {
  // May be given less than its text needs; it shortens the text then.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FitButton::setFullText(const QString& text) {
  if (text == full_ && !text.isEmpty()) return;
  full_ = text;
  setToolTip(QString());
  QPushButton::setText(text);
  fit();
}

// Because the shortened text does not change this hint, fit() can replace the text without
// starting a new round of layout.
QSize FitButton::sizeHint() const {
  QSize s = QPushButton::sizeHint();
  // Measured with the whole text, so the layouts offer room for it again once there is some.
  if (text() != full_) s.rwidth() += fontMetrics().horizontalAdvance(full_) - fontMetrics().horizontalAdvance(text());
  return s;
}

QSize FitButton::minimumSizeHint() const {
  QSize s = sizeHint();
  // A button narrower than 96 keeps its own width as the minimum.
  s.setWidth(std::min(s.width(), 96));
  return s;
}

void FitButton::resizeEvent(QResizeEvent* e) {
  QPushButton::resizeEvent(e);
  fit();
}

void FitButton::fit() {
  const int spare = width() - sizeHint().width();
  if (spare >= 0 || full_.isEmpty()) {
    if (text() != full_) QPushButton::setText(full_);
    setToolTip(QString());
    return;
  }
  // spare is negative here: a whole text of 90 in a button 30 too narrow leaves 60 for the
  // shortened one. The tooltip then carries the full text.
  const int room = std::max(0, fontMetrics().horizontalAdvance(full_) + spare);
  QPushButton::setText(fontMetrics().elidedText(full_, Qt::ElideRight, room));
  setToolTip(full_);
}

}  // namespace kestrava::settings
