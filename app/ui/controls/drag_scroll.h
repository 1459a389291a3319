#pragma once
// Lets a sideways strip be dragged by any pointer, over its chips too: a press that moves past the
// drag distance scrolls the strip and is no longer a click. Touch and pen reach it as the mouse
// events the toolkit makes of them.
#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

namespace kestrava {

class DragScroll : public QObject {
  Q_OBJECT
 public:
  // Made once per strip; it lives as long as the strip.
  static DragScroll* install(QAbstractScrollArea* area);
  bool dragging() const { return dragging_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  explicit DragScroll(QAbstractScrollArea* area);
  void watch(QWidget* w);
  QAbstractScrollArea* area_;
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint start_;
  int startValue_ = 0;
  QPointer<QWidget> pressedOn_;
};

}  // namespace kestrava
