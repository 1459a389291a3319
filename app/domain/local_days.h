#pragma once
// Calendar days in local time: a day runs from local midnight to the next local midnight, so a
// day across a daylight-saving change is still one day (23 or 25 hours long).
#include <cstdint>

#include "domain/date_time.h"

namespace kestrava {

// Local midnight that begins the calendar date of `t` (read in its own zone).
DateTime dayStart(const DateTime& t);
// Local midnight that ends that date: the start of the next calendar date.
DateTime dayEnd(const DateTime& t);
// year x 10000 + month x 100 + day of `t` in its own zone.
int64_t dateKey(const DateTime& t);
// Same year, month and day, each read in its own zone.
bool sameDay(const DateTime& a, const DateTime& b);

// The local calendar day of a given moment, for testing many moments against it quickly.
class DayWindow {
 public:
  explicit DayWindow(const DateTime& day);
  const DateTime& start() const { return start_; }
  const DateTime& end() const { return end_; }
  // Whether `t` falls on this calendar date (same rule as sameDay).
  bool contains(const DateTime& t) const;

 private:
  DateTime day_;
  DateTime start_;
  DateTime end_;
  int64_t key_ = 0;
  bool local_ = true;
};

}  // namespace kestrava
