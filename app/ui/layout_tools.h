#pragma once
// Taking widgets out of a window while their own signals may still be running.
class QLayout;
class QWidget;

namespace kestrava {

// Takes a widget out of its window at once and deletes it on the next turn, so that look-ups by
// name find only its successor while a signal of one of its children may still be running.
void discardWidget(QWidget* w);

// Takes every item out of `layout` and deletes it, its widgets as discardWidget does. A widget
// holding the keyboard passes it on along the window's chain as it hides: a caller that wants the
// focus elsewhere moves or clears it first.
void emptyLayout(QLayout* layout);

}  // namespace kestrava
