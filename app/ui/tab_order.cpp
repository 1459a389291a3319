/*
 * Collects the widgets that Tab can reach, either along Qt's focus chain or by walking the layouts
 * depth first, and moves the focus through such a list. Both collectors share one test for what
 * counts as a stop. Stepping does not scroll; bringing a widget into view is a separate call.
 */
#include "ui/tab_order.h"

#include <QApplication>
#include <QGridLayout>
#include <QLayout>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace kestrava {

namespace {

// A widget with a focus proxy is left out: focus set on it would land on the proxy, which
// stepFocus could then fail to find in its list.
bool isStop(const QWidget* w, const QWidget* window) {
  return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) && !w->focusProxy();
}

struct LayoutWalk {
  const QWidget* window;
  QList<QWidget*> out;
  // A laid-out widget is also a child of its parent and so is met twice; the first meeting,
  // through the layout, fixes its place.
  QSet<const QWidget*> seen;

  void widget(QWidget* w) {
    if (seen.contains(w)) return;
    seen.insert(w);
    // Leaves out the whole branch below a hidden widget or a separate window.
    if (w->isWindow() || !w->isVisibleTo(window)) return;
    if (isStop(w, window)) out.append(w);
    if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) widget(area->widget());
    if (QLayout* l = w->layout()) layout(l);
    for (QObject* o : w->children()) {
      if (auto* c = qobject_cast<QWidget*>(o)) widget(c);
    }
  }

  void layout(QLayout* l) {
    QList<int> order;
    for (int i = 0; i < l->count(); ++i) order.append(i);
    if (auto* grid = qobject_cast<QGridLayout*>(l)) {
      // Cells added as (1,0), (0,1), (0,0) are visited as items 2, 1, 0.
      auto at = [grid](int i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        return std::pair(row, column);
      };
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return at(a) < at(b); });
    }
    for (int i : order) {
      QLayoutItem* item = l->itemAt(i);
      if (!item) continue;
      if (QWidget* w = item->widget())
        widget(w);
      else if (QLayout* sub = item->layout())
        layout(sub);
    }
  }
};

}  // namespace

QList<QWidget*> tabStops(const QWidget* root) {
  QList<QWidget*> out;
  if (!root) return out;
  const QWidget* window = root->window();
  // The chain is a ring through the whole window, so the walk ends back at `root` and skips
  // widgets outside it.
  for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
    if (!root->isAncestorOf(w)) continue;
    if (isStop(w, window)) out.append(w);
  }
  return out;
}

QList<QWidget*> layoutStops(QWidget* root) {
  if (!root) return {};
  LayoutWalk walk{root->window(), {}, {root}};
  if (QLayout* l = root->layout()) walk.layout(l);
  for (QObject* o : root->children()) {
    if (auto* c = qobject_cast<QWidget*>(o)) walk.widget(c);
  }
  return walk.out;
}

bool stepFocus(const QList<QWidget*>& order, bool next) {
  if (order.isEmpty()) return false;
  QWidget* focus = QApplication::focusWidget();
  // With no focus in the application, the window's own remembered focus widget is the starting
  // point.
  if (!focus && !order.isEmpty()) focus = order.front()->window()->focusWidget();
  const int n = order.size();
  const int i = order.indexOf(focus);
  // With three widgets, next from 2 gives 0 and back from 0 gives (0 - 1 + 3) % 3 = 2; adding n
  // keeps the remainder from going negative.
  const int j = i < 0 ? (next ? 0 : n - 1) : (next ? (i + 1) % n : (i - 1 + n) % n);
  order[j]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void revealInScrollAreas(QWidget* w) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w))
      area->ensureWidgetVisible(w);
  }
}

}  // namespace kestrava
