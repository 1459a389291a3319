#include "logic/day_clock.h"

#include <QMetaObject>

#include <algorithm>

#include "domain/date_time.h"

namespace kestrava {

DayClock::DayClock(std::shared_ptr<HolderTimers> timers, QObject* parent)
    : StateHolder(now().date(), parent), timers_(timers ? std::move(timers) : eventLoopTimers()) {
  // Published once with nobody listening: a later read of the same day tells nobody.
  publish(state());
  arm(now());
}

QDateTime DayClock::now() { return QDateTime::fromMSecsSinceEpoch(DateTime::now().millisecondsSinceEpoch()); }

void DayClock::check() {
  if (isClosed()) return;
  const QDateTime at = now();
  publish(at.date());
  arm(at);
}

void DayClock::close() {
  timer_.reset();
  StateHolderBase::close();
}

void DayClock::arm(const QDateTime& at) {
  // The next day's start, not 24 hours on: a day that changes to or from summer time is shorter
  // or longer, and where summer time starts at midnight the day starts later.
  const qint64 left = at.msecsTo(at.date().addDays(1).startOfDay());
  const auto wait = std::chrono::milliseconds(
      std::clamp<qint64>(left, 1, std::chrono::duration_cast<std::chrono::milliseconds>(kLongestWait).count()));
  // Read on the next turn of the event loop: the timer that fires is replaced by then.
  timer_ = timers_->make(wait, HolderTimers::Repeat::once,
                         [this] { QMetaObject::invokeMethod(this, &DayClock::check, Qt::QueuedConnection); });
  timer_->start();
}

}  // namespace kestrava
