#pragma once
// Whether the focus ring of the focused control is drawn whole: shown on that control, and its
// rectangle inside the window and inside the visible viewport of every scroll area around it.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QWidget>

#include <string>

#include "text_fit.h"
#include "ui/focus_ring.h"

namespace kestrava::testing {

// The rectangle the ring of `w` covers, in its window.
inline QRect ringOnWindow(const QWidget* w) {
  const int out = FocusRing::outset(w);
  return onWindow(w).adjusted(-out, -out, out, out);
}

inline std::string rectText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// Empty when the focused control shows its ring whole; else what is wrong.
inline std::string ringNotWhole() {
  QWidget* w = QApplication::focusWidget();
  if (!w) return "nothing has the keyboard focus";
  const std::string name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
  if (!FocusRing::wantsRing(w)) return name + " has the focus but draws no ring";
  FocusRing* ring = FocusRing::of(w);
  if (!ring || !ring->isShown() || ring->target() != w) return name + " has the focus, its ring is not shown";
  const QRect r = ringOnWindow(w);
  if (ring->geometry() != r) return name + "'s ring stands at " + rectText(ring->geometry()) + ", not " + rectText(r);
  if (!w->window()->rect().contains(r)) return name + "'s ring " + rectText(r) + " is cut by the window";
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    auto* area = qobject_cast<const QAbstractScrollArea*>(p);
    if (!area) continue;
    const QRect vp = onWindow(area->viewport());
    if (!vp.contains(r))
      return name + "'s ring " + rectText(r) + " is cut by the viewport " + rectText(vp) + " of " +
             (area->objectName().isEmpty() ? std::string(area->metaObject()->className())
                                           : area->objectName().toStdString());
  }
  return {};
}

}  // namespace kestrava::testing
