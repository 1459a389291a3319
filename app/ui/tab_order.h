#pragma once
// Tab order by sections: a page lists its parts in reading order and Tab walks the controls of
// each part in turn, wrapping at the ends.
#include <QList>

class QWidget;

namespace kestrava {

// The widgets under `root` that Tab can reach now (shown, enabled, taking Tab focus), in the
// order of the window's focus chain.
QList<QWidget*> tabStops(const QWidget* root);
// The same widgets in the order the layouts place them: each layout's items in turn (a grid's
// row by row), a scroll area's content where the area stands, children placed by hand after the
// laid-out ones. A part that makes its rows after its buttons (a list rebuilt from the book)
// still reads top to bottom, which the focus chain, in order of making, does not.
QList<QWidget*> layoutStops(QWidget* root);
// Moves the focus one step along `order` from the focused widget, wrapping; false when `order` is
// empty. From outside `order` it goes to the first (or, backwards, the last) widget.
bool stepFocus(const QList<QWidget*>& order, bool next);
// Scrolls every scroll area around `w` so that it is in view.
void revealInScrollAreas(QWidget* w);

}  // namespace kestrava
