/*
 * Maps a moment to its calendar date, both as a pair of local midnights and as one comparable
 * integer. DayWindow computes these once in its constructor, so contains can test many moments
 * cheaply.
 */
#include "domain/local_days.h"

#include <stdexcept>

namespace kestrava {

namespace {

DateTime farEnd(bool future) {
  return DateTime::fromMicros(future ? DateTime::kMaxMicros : -DateTime::kMaxMicros, false);
}

DateTime localMidnight(const DateTime& t, int addDays) {
  CivilTime c = t.civil();
  try {
    // 31 January plus one goes in as day 32; the carry into February is left to DateTime::local.
    return DateTime::local(c.year, c.month, c.day + addDays);
  } catch (const std::range_error&) {
    // No midnight could be built, so the year picks the nearer extreme.
    return farEnd(c.year > 1970);
  }
}

}  // namespace

DateTime dayStart(const DateTime& t) { return localMidnight(t, 0); }
DateTime dayEnd(const DateTime& t) { return localMidnight(t, 1); }

int64_t dateKey(const DateTime& t) {
  CivilTime c = t.civil();
  return c.year * 10000 + c.month * 100 + c.day;
}

bool sameDay(const DateTime& a, const DateTime& b) { return dateKey(a) == dateKey(b); }

DayWindow::DayWindow(const DateTime& day)
    : day_(day), start_(dayStart(day)), end_(dayEnd(day)), key_(dateKey(day)), local_(!day.isUtc()) {}

bool DayWindow::contains(const DateTime& t) const {
  // Local moments against a local day: the instant test is the calendar test, without a
  // zone look-up per moment.
  if (local_ && !t.isUtc()) return !t.isBefore(start_) && t.isBefore(end_);
  return dateKey(t) == key_;
}

}  // namespace kestrava
