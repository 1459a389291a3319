#pragma once

class QLayout;

namespace kestrava {

// Takes every item out of `layout` and deletes it. Its widgets leave the window at once (hidden and
// without a parent, so a look-up by name finds only what replaces them) and are deleted on the next
// turn of the event loop, as a signal of one of them may still be running. A widget holding the
// keyboard passes it on along the window's chain as it hides: a caller that wants the focus
// elsewhere moves or clears it first.
void emptyLayout(QLayout* layout);

}  // namespace kestrava
