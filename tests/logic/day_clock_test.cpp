// The shop's day on a virtual clock: it moves on at the next local midnight by itself, on days
// that summer time makes shorter or longer too, reads the clock again at least every quarter of an
// hour (a suspend or a changed system clock), and follows a clock set back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "domain/program_clock.h"
#include "logic/day_clock.h"
#include "support/virtual_timers.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace std::chrono_literals;

namespace {

class DayClockZone {
 public:
  explicit DayClockZone(const char* zone) : old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~DayClockZone() {
    qputenv("TZ", old_);
    tzset();
  }

 private:
  QByteArray old_;
};

// The program's clock at `now`, moved by the test; the system's again afterwards.
struct MovedClock {
  QDateTime now;
  std::function<int64_t()> before;
  explicit MovedClock(QDateTime at) : now(std::move(at)) {
    before = setProgramClock([this] { return now.toMSecsSinceEpoch() * 1000; });
  }
  ~MovedClock() { setProgramClock(before); }
};

// Moves the clock and the timers on together, then lets the clock's read on the next turn run.
void pass(MovedClock& clock, test::VirtualTimers& timers, std::chrono::milliseconds by) {
  clock.now = clock.now.addMSecs(by.count());
  timers.advance(by);
  QCoreApplication::processEvents();
}

}  // namespace

TEST(DayClock, MovesOnAtTheNextLocalMidnight) {
  struct Case {
    const char* zone;
    QDateTime start;
    std::chrono::milliseconds toMidnight;
  };
  // Berlin's 29 March 2026 lasts 23 hours and 25 October 2026 lasts 25; Kolkata has no summer time.
  const Case cases[] = {
      {"Asia/Kolkata", QDateTime(QDate(2026, 3, 5), QTime(23, 50)), 10min},
      {"Europe/Berlin", QDateTime(QDate(2026, 3, 29), QTime(23, 50)), 10min},
      {"Europe/Berlin", QDateTime(QDate(2026, 10, 25), QTime(23, 59, 59, 500)), 500ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    DayClockZone zone(c.zone);
    MovedClock clock(QDateTime(c.start.date(), c.start.time()));
    auto timers = std::make_shared<test::VirtualTimers>();
    DayClock day(timers);
    QSignalSpy changed(&day, &StateHolderBase::changed);
    EXPECT_EQ(day.state(), c.start.date());
    ASSERT_TRUE(timers->running(c.toMidnight)) << timers->running().size() << " timers";
    pass(clock, *timers, c.toMidnight - 1ms);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(day.state(), c.start.date());
    pass(clock, *timers, 1ms);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(day.state(), c.start.date().addDays(1));
  }
}

TEST(DayClock, ADayOfSummerTimeIsWaitedOutWhole) {
  // From the start of 29 March in Berlin to the next midnight: 23 hours, read at least every
  // quarter of an hour, and the day moves on once, at its end, not 24 hours on.
  DayClockZone zone("Europe/Berlin");
  MovedClock clock(QDate(2026, 3, 29).startOfDay());
  auto timers = std::make_shared<test::VirtualTimers>();
  DayClock day(timers);
  QSignalSpy changed(&day, &StateHolderBase::changed);
  EXPECT_TRUE(timers->running(DayClock::kLongestWait));
  for (int i = 0; i < 23 * 4 - 1; ++i) pass(clock, *timers, DayClock::kLongestWait);
  EXPECT_EQ(day.state(), QDate(2026, 3, 29));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(clock.now, QDateTime(QDate(2026, 3, 29), QTime(23, 45)));
  pass(clock, *timers, DayClock::kLongestWait);
  EXPECT_EQ(day.state(), QDate(2026, 3, 30));
  EXPECT_EQ(changed.count(), 1);
}

TEST(DayClock, ReadsTheClockAgainAfterASuspendOrAClockSetBack) {
  DayClockZone zone("Asia/Kolkata");
  MovedClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
  auto timers = std::make_shared<test::VirtualTimers>();
  DayClock day(timers);
  QSignalSpy changed(&day, &StateHolderBase::changed);
  // Asleep over two nights: the steady clock stood, the wall clock did not.
  clock.now = QDateTime(QDate(2026, 3, 7), QTime(8, 0));
  pass(clock, *timers, DayClock::kLongestWait);
  EXPECT_EQ(day.state(), QDate(2026, 3, 7));
  EXPECT_EQ(changed.count(), 1);
  // A resume reads it at once; reading it again on the same day tells nobody.
  day.check();
  EXPECT_EQ(changed.count(), 1);
  // The system clock put back a day.
  clock.now = QDateTime(QDate(2026, 3, 6), QTime(8, 0));
  day.check();
  EXPECT_EQ(day.state(), QDate(2026, 3, 6));
  EXPECT_EQ(changed.count(), 2);
  // A timer that fired before the clock reached midnight waits for the rest.
  clock.now = QDateTime(QDate(2026, 3, 6), QTime(23, 59, 59));
  day.check();
  EXPECT_TRUE(timers->running(1s));
  day.close();
  EXPECT_TRUE(timers->running().empty());
  pass(clock, *timers, 1h);
  EXPECT_EQ(changed.count(), 2);
}
