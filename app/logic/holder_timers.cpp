/*
 * Implements the holder timers with QTimer, so they need a running event loop in the thread that
 * made them. The factory returns a timer that is configured but not started; its owner starts it
 * and ends it by stopping or destroying it.
 */
#include "logic/holder_timers.h"

#include <QTimer>

namespace kestrava {

namespace {

class EventLoopTimer : public HolderTimer {
 public:
  EventLoopTimer(std::chrono::milliseconds interval, HolderTimers::Repeat repeat, std::function<void()> fire) {
    timer_.setSingleShot(repeat == HolderTimers::Repeat::once);
    // Qt's default coarse timers may be off by about 5% of the interval.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval);
    // The timer is the context: nothing fires once this object is gone.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(fire));
  }
  void start() override { timer_.start(); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

class EventLoopTimers : public HolderTimers {
 public:
  std::unique_ptr<HolderTimer> make(std::chrono::milliseconds interval, Repeat repeat,
                                    std::function<void()> fire) override {
    return std::make_unique<EventLoopTimer>(interval, repeat, std::move(fire));
  }
};

}  // namespace

std::shared_ptr<HolderTimers> eventLoopTimers() { return std::make_shared<EventLoopTimers>(); }

}  // namespace kestrava
