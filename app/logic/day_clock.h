#pragma once
// The shop's local day, moving on by itself at local midnight. Whatever shows or uses "today" (the
// report periods, the day book's day, the daily rates prompt, a new bill's date) follows this one
// holder, so a program left open overnight does not go on showing yesterday. The day is read from
// the program's clock (DateTime::now()); the midnight timer comes from the holders' timer source,
// which tests move on themselves.
#include <QDate>
#include <QDateTime>

#include <chrono>
#include <memory>

#include "logic/holder_timers.h"
#include "logic/state_holder.h"

namespace kestrava {

class DayClock : public StateHolder<QDate> {
  Q_OBJECT
 public:
  // `timers` null: the event loop's.
  explicit DayClock(std::shared_ptr<HolderTimers> timers = nullptr, QObject* parent = nullptr);

  // The program's clock, as local time.
  static QDateTime now();
  // Reads the clock again and publishes its day when that moved (a clock set back too), then
  // waits for the next midnight. Idempotent.
  void check();
  void close() override;

  // The longest wait: a timer counts on the steady clock, which stands still through a suspend
  // and ignores a change of the system's clock, so the day is read again at least this often.
  static constexpr std::chrono::minutes kLongestWait{15};

 private:
  void arm(const QDateTime& now);
  std::shared_ptr<HolderTimers> timers_;
  std::unique_ptr<HolderTimer> timer_;
};

}  // namespace kestrava
