#include "ui/focus_return.h"

#include "ui/tab_order.h"

namespace kestrava {

namespace {

bool canTake(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

// Content made anew may stand elsewhere than the control it replaced: brought into view.
void give(QWidget* w) {
  w->setFocus(Qt::OtherFocusReason);
  revealInScrollAreas(w);
}

}  // namespace

FocusReturn::FocusReturn(QWidget* from, QObject* holder) : QObject(holder), from_(from) {
  setObjectName(QStringLiteral("focusReturn"));
  if (!from) return;
  name_ = from->objectName();
  for (QWidget* p = from->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) around_.emplace_back(p);
}

FocusReturn* FocusReturn::of(const QObject* holder) {
  return holder ? holder->findChild<FocusReturn*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool FocusReturn::restore() const {
  if (canTake(from_)) {
    give(from_);
    return true;
  }
  // The nearest part that is still shown holds what replaced the control. The window itself is
  // never searched: a namesake elsewhere in it would be another page's control.
  for (const QPointer<QWidget>& part : around_) {
    if (!part || !part->isVisible()) continue;
    if (!name_.isEmpty()) {
      for (QWidget* w : part->findChildren<QWidget*>(name_)) {
        if (w != from_ && canTake(w) && (w->focusPolicy() & Qt::TabFocus)) {
          give(w);
          return true;
        }
      }
    }
    // Gone for good (its entry was deleted): the part's first control keeps the keys in the part.
    if (QWidget* first = layoutStops(part).value(0)) {
      give(first);
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace kestrava
