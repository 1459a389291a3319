/*
 * Filters the mouse events of a scroll area's viewport and the widgets inside it. A left press
 * records the pointer and the scroll bar's value, moves past the start distance scroll from that
 * record, and the release ends the drag. The widget under the press is remembered too, so that a
 * button there can be let up without a click.
 */
#include "ui/controls/drag_scroll.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cstdlib>

namespace kestrava {

DragScroll* DragScroll::install(QAbstractScrollArea* area) {
  // A second call returns the filter already there, so a strip does not get two.
  if (auto* d = area->findChild<DragScroll*>(QString(), Qt::FindDirectChildrenOnly)) return d;
  return new DragScroll(area);
}

DragScroll::DragScroll(QAbstractScrollArea* area) : QObject(area), area_(area) { watch(area->viewport()); }

void DragScroll::watch(QWidget* w) {
  w->installEventFilter(this);
  // ChildAdded tells only of direct children, so widgets already nested deeper are picked up here.
  for (QWidget* c : w->findChildren<QWidget*>()) c->installEventFilter(this);
}

bool DragScroll::eventFilter(QObject* o, QEvent* e) {
  switch (e->type()) {
    case QEvent::ChildAdded:
      // Chips added later drag the strip too.
      if (auto* c = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) watch(c);
      break;
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() != Qt::LeftButton) break;
      pressed_ = true;
      dragging_ = false;
      start_ = m->globalPosition().toPoint();
      startValue_ = area_->horizontalScrollBar()->value();
      pressedOn_ = qobject_cast<QWidget*>(o);
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (!pressed_ || !(m->buttons() & Qt::LeftButton)) break;
      // Global positions, because the chips themselves move under the pointer as the strip
      // scrolls.
      const int dx = m->globalPosition().toPoint().x() - start_.x();
      if (!dragging_ && std::abs(dx) < QApplication::startDragDistance()) break;
      if (!dragging_) {
        dragging_ = true;
        // The chip under the press is let go without a click.
        if (auto* b = qobject_cast<QAbstractButton*>(pressedOn_.data())) b->setDown(false);
      }
      // Counted from the press, not from the last move: a start value of 100 and a pointer 30 px
      // to the left give 130.
      area_->horizontalScrollBar()->setValue(startValue_ - dx);
      // Swallowed, or the pressed button would go down again when the pointer is over it.
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) break;
      const bool dragged = dragging_;
      pressed_ = false;
      dragging_ = false;
      // A chip that was let go by the drag takes its release without a click.
      if (dragged)
        if (auto* b = qobject_cast<QAbstractButton*>(pressedOn_.data())) b->setDown(false);
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(o, e);
}

}  // namespace kestrava
