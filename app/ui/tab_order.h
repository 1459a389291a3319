#pragma once
// Tab order by sections: a page lists its parts in reading order and Tab walks the controls of
// each part in turn, wrapping at the ends.
#include <QList>

class QWidget;

namespace kestrava {

// The widgets under `root` that Tab can reach now (shown, enabled, taking Tab focus), in the
// order of the window's focus chain.
QList<QWidget*> tabStops(const QWidget* root);
// Moves the focus one step along `order` from the focused widget, wrapping; false when `order` is
// empty. From outside `order` it goes to the first (or, backwards, the last) widget.
bool stepFocus(const QList<QWidget*>& order, bool next);

}  // namespace kestrava
