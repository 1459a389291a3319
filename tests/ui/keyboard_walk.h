#pragma once
// Walks a screen by keyboard alone: each Tab must land on a control inside the part being walked
// and shown whole on screen, judged by geometry (every parent up to the window holds the whole
// control, so a control scrolled away or cut by a sheet's edge counts as not shown).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <string>

#include "support/wait_for.h"

namespace kestrava::walk {

inline QWidget* focused() { return QApplication::focusWidget(); }

// The focused control's name, "<none>" when nothing has the focus.
inline QString focusName() {
  QWidget* w = focused();
  return w ? w->objectName() : QStringLiteral("<none>");
}

inline std::string nameOf(const QWidget* w) {
  if (!w) return "<none>";
  return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
      .toStdString();
}

// Empty when `w` is shown and every parent up to its window holds all of it; else what cuts it.
inline std::string notWhole(const QWidget* w) {
  if (!w) return "no widget";
  if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) return nameOf(w) + " is not shown";
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
    if (!p->rect().contains(r))
      return nameOf(w) + " at y " + std::to_string(r.y()) + ".." + std::to_string(r.bottom()) + ", x " +
             std::to_string(r.x()) + ".." + std::to_string(r.right()) + " is cut by " + nameOf(p) + " (" +
             std::to_string(p->width()) + "x" + std::to_string(p->height()) + ")";
    if (p->isWindow()) break;
  }
  return {};
}

// Empty when the keyboard focus is on a control inside `scope` that is shown whole.
inline std::string strayFocus(const QWidget* scope) {
  QWidget* f = focused();
  if (!f) return "nothing has the keyboard focus";
  if (!scope) return "no part to walk";
  if (f != scope && !scope->isAncestorOf(f)) return "the focus is on " + nameOf(f) + ", outside " + nameOf(scope);
  return notWhole(f);
}

inline void press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QWidget* f = focused();
  ASSERT_NE(f, nullptr) << "nothing has the keyboard focus";
  QTest::keyClick(f, k, m);
}

// Types into whatever has the keyboard focus, as a trader would.
inline void type(const QString& text) { QTest::keyClicks(focused(), text); }

// The offscreen platform leaves no window active once a widget made as a window of its own is
// put into this one (the settings sheet takes in a shop's sync lines that way); the window then
// keeps its focus widget but takes no keys. A window manager keeps it active: so does the walk.
inline void keepActive(const QWidget* scope) {
  QWidget* window = scope ? scope->window() : nullptr;
  if (!window || QApplication::activeWindow() == window || !window->focusWidget()) return;
  window->activateWindow();
  EXPECT_TRUE(test::waitFor([window] { return QApplication::activeWindow() == window; }));
}

// One Tab (or Shift+Tab); the control it lands on must be inside `scope` and shown whole.
inline QWidget* tab(const QWidget* scope, bool back = false) {
  keepActive(scope);
  QWidget* from = focused();
  EXPECT_NE(from, nullptr) << "nothing has the keyboard focus";
  if (!from) return nullptr;
  QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
  QCoreApplication::processEvents();
  keepActive(scope);
  EXPECT_TRUE(test::waitFor([&] { return strayFocus(scope).empty(); }))
      << strayFocus(scope) << " after Tab from " << nameOf(from);
  return focused();
}

// Tabs through `scope` until `name` has the focus, checking every stop on the way; false when
// it is not met within `limit` presses.
inline bool tabTo(const QWidget* scope, const QString& name, int limit = 60) {
  for (int i = 0; i < limit; ++i) {
    if (focused() && focused()->objectName() == name) return true;
    if (!tab(scope) || !strayFocus(scope).empty()) return false;
  }
  return focused() && focused()->objectName() == name;
}

// Where `w` stands in `scope`, for reading-order checks.
inline QRect placeIn(const QWidget* w, const QWidget* scope) { return QRect(w->mapTo(scope, QPoint(0, 0)), w->size()); }

// Whether `b` comes after `a` when `scope` is read line by line: lower down, or on the same line
// (their heights overlap) further to the right.
inline bool readsAfter(const QWidget* a, const QWidget* b, const QWidget* scope) {
  const QRect ra = placeIn(a, scope), rb = placeIn(b, scope);
  const bool sameLine = rb.top() <= ra.bottom() && ra.top() <= rb.bottom();
  if (sameLine) return rb.left() > ra.left();
  return rb.top() > ra.top();
}

// The focus lies on the side navigation (the rail, or the bottom bar of a narrow window).
inline bool onNavigation() {
  const QWidget* f = focused();
  return f && (f->objectName().startsWith(QStringLiteral("railTab")) ||
               f->objectName().startsWith(QStringLiteral("navTab")));
}

// Lets deferred deletions and the content's rebuilds run, `turns` turns of the event loop: a
// count of turns, not a time, so a slow machine settles as far as a fast one.
inline void settle(int turns = 5) {
  for (int i = 0; i < turns; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

}  // namespace kestrava::walk
