/*
 * Watches one widget's mouse events and times each press. A release within 500 ms stops the timer
 * and passes through as a normal click; a later one is swallowed.
 */
#include "ui/controls/long_press.h"

#include <QAbstractButton>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kestrava {

LongPress::LongPress(QWidget* target) : QObject(target), target_(target), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  timer_->setInterval(500);
  connect(timer_, &QTimer::timeout, this, [this] {
    fired_ = true;
    emit longPressed();
  });
  target->installEventFilter(this);
}

bool LongPress::eventFilter(QObject* o, QEvent* e) {
  if (o != target_) return false;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      fired_ = false;
      timer_->start();
      break;
    case QEvent::MouseButtonRelease:
      timer_->stop();
      if (fired_) {
        fired_ = false;
        // The hold was a long press; swallow the click.
        if (auto* b = qobject_cast<QAbstractButton*>(target_)) b->setDown(false);
        return true;
      }
      break;
    case QEvent::Leave:
      // Ends a hold still being timed; one that has already fired keeps its flag, so its release
      // is still swallowed.
      timer_->stop();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace kestrava
