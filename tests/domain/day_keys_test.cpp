// The calendar day of many moments, each day's window made once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "domain/day_keys.h"
#include "domain/local_days.h"

namespace kestrava {
namespace {

// Sets the process time zone for one test.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};

DateTime local(int y, int m, int d, int h, int min) { return DateTime::local(y, m, d, h, min); }

// The moments jump between days, come back to days seen before and fall at both ends of a day,
// so the last day's window, the look-up by a day's start and a new window are each taken; in
// Berlin two of the days last 23 and 25 hours.
TEST(DayKeys, EveryMomentGetsTheDateOfItsOwnCalendarDay) {
  for (const char* zone : {"Asia/Kolkata", "Europe/Berlin"}) {
    ScopedZone z(zone);
    const std::vector<DateTime> moments = {
        local(2024, 3, 31, 12, 0),          local(2024, 3, 31, 0, 0),           local(2024, 3, 31, 23, 30),
        local(2024, 4, 1, 0, 30),           local(2024, 3, 30, 23, 59),         local(2024, 3, 31, 23, 59),
        local(2024, 3, 30, 0, 1),           local(2024, 4, 1, 23, 0),           local(2024, 10, 27, 0, 30),
        local(2024, 10, 27, 23, 59),        local(2024, 10, 28, 0, 0),          local(2024, 10, 26, 23, 30),
        local(2024, 10, 27, 12, 0),         DateTime::utc(2024, 3, 31, 23, 30), local(2024, 4, 1, 0, 0),
        DateTime::utc(2024, 10, 27, 0, 30), local(2024, 3, 31, 1, 0),
    };
    DayKeys keys;
    for (const DateTime& t : moments)
      EXPECT_EQ(keys.keyOf(t), dateKey(t)) << zone << " " << t.microsecondsSinceEpoch() << (t.isUtc() ? " UTC" : "");
    // Each day asked again, in the other order, answers the same.
    for (auto it = moments.rbegin(); it != moments.rend(); ++it) EXPECT_EQ(keys.keyOf(*it), dateKey(*it)) << zone;
  }
}

}  // namespace
}  // namespace kestrava
