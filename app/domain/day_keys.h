#pragma once
// The calendar days of many moments, each day's window made once (a zone look-up or three):
// moments of one day mostly come together, and the others find their day's window by its start.
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

#include "domain/date_time.h"
#include "domain/local_days.h"

namespace kestrava {

class DayKeys {
 public:
  // dateKey(t), the same for every moment of one local calendar day.
  int64_t keyOf(const DateTime& t) {
    if (t.isUtc()) return dateKey(t);
    if (last_ && last_->window.contains(t)) return last_->key;
    const auto after = byStart_.upper_bound(t.microsecondsSinceEpoch());
    if (after != byStart_.begin() && std::prev(after)->second.window.contains(t)) {
      last_ = &std::prev(after)->second;
    } else {
      DayWindow w(t);
      const int64_t start = w.start().microsecondsSinceEpoch();
      last_ = &byStart_.insert_or_assign(start, Day{std::move(w), dateKey(t)}).first->second;
    }
    return last_->key;
  }

 private:
  struct Day {
    DayWindow window;
    int64_t key;
  };
  std::map<int64_t, Day> byStart_;
  const Day* last_ = nullptr;
};

}  // namespace kestrava
