#include "ui/tab_order.h"

#include <QApplication>
#include <QWidget>

namespace kestrava {

QList<QWidget*> tabStops(const QWidget* root) {
  QList<QWidget*> out;
  if (!root) return out;
  const QWidget* window = root->window();
  for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
    if (!root->isAncestorOf(w)) continue;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) && !w->focusProxy())
      out.append(w);
  }
  return out;
}

bool stepFocus(const QList<QWidget*>& order, bool next) {
  if (order.isEmpty()) return false;
  QWidget* focus = QApplication::focusWidget();
  if (!focus && !order.isEmpty()) focus = order.front()->window()->focusWidget();
  const int n = order.size();
  const int i = order.indexOf(focus);
  const int j = i < 0 ? (next ? 0 : n - 1) : (next ? (i + 1) % n : (i - 1 + n) % n);
  order[j]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace kestrava
