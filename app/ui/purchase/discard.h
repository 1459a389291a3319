#pragma once
#include <QWidget>

namespace kestrava {

// Takes a widget out of its window at once and deletes it on the next turn, so that look-ups by
// name find only its successor while a signal of one of its children may still be running.
inline void discardWidget(QWidget* w) {
  if (!w) return;
  w->hide();
  w->setParent(nullptr);
  w->deleteLater();
}

}  // namespace kestrava
