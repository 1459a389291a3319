#pragma once
// Point in time as the book holds it: microseconds since the epoch plus whether it is read as
// UTC or as local time. Two values are equal only when both parts agree (QDateTime compares
// instants and holds milliseconds only, so it cannot stand in for this).
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "base/slim_optional.h"

namespace kestrava {

// Calendar fields of a DateTime in its own zone.
struct CivilTime {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;  // 0..999999
  int weekday = 4;      // 1 = Monday .. 7 = Sunday
};

// Days since 1970-01-01 of a proleptic Gregorian date (months may be out of 1..12).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d);

// Packed to 9 bytes (and to 10 as an optional): every book row holds three or four, so on a
// large book the 7 bytes of padding after the flag came to tens of megabytes. x86-64 and ARM64
// read the unaligned count at full speed.
#pragma pack(push, 1)
class DateTime {
 public:
  // Instants beyond 100,000,000 days either side of the epoch are refused.
  static constexpr int64_t kMaxMicros = 8'640'000'000'000'000'000;

  // The epoch, in UTC.
  constexpr DateTime() = default;

  // Throws std::range_error when `micros` lies beyond kMaxMicros.
  static DateTime fromMicros(int64_t micros, bool isUtc);
  static DateTime utcFromMillis(int64_t ms);
  static DateTime localFromMillis(int64_t ms);
  static DateTime localFromSeconds(int64_t seconds);

  // From calendar fields; out-of-range fields carry over (month 13 is January of the next year,
  // day 0 the last day of the month before). Local fields go through the C library's zone rules.
  static DateTime utc(int64_t year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0, int microsecond = 0);
  static DateTime local(int64_t year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);

  // The current time, as local time.
  static DateTime now();

  int64_t microsecondsSinceEpoch() const { return micros_; }
  // Whole units, rounded towards negative infinity.
  int64_t millisecondsSinceEpoch() const;
  int64_t secondsSinceEpoch() const;
  bool isUtc() const { return utc_; }

  DateTime toUtc() const { return DateTime(micros_, true); }
  DateTime toLocal() const { return DateTime(micros_, false); }

  CivilTime civil() const;
  int64_t year() const { return civil().year; }
  int month() const { return civil().month; }
  int day() const { return civil().day; }

  // Midnight at the start of this value's calendar day, in its own zone.
  DateTime startOfDay() const;
  // The same wall-clock time `days` calendar days later (earlier when negative), in its own zone;
  // not a fixed 86400 s, so days across a DST change stay whole.
  DateTime addDays(int days) const;
  // Throws std::range_error when the result lies beyond kMaxMicros.
  DateTime addMicroseconds(int64_t micros) const;

  bool isBefore(const DateTime& o) const { return micros_ < o.micros_; }
  bool isAfter(const DateTime& o) const { return micros_ > o.micros_; }
  bool isAtSameMomentAs(const DateTime& o) const { return micros_ == o.micros_; }
  // Orders by instant only: -1, 0 or 1.
  int compareTo(const DateTime& o) const { return micros_ < o.micros_ ? -1 : micros_ > o.micros_ ? 1 : 0; }

  friend bool operator==(const DateTime&, const DateTime&) = default;

 private:
  friend struct SlimNone<DateTime>;
  constexpr DateTime(int64_t micros, bool utc) : micros_(micros), utc_(utc) {}
  int64_t micros_ = 0;
  bool utc_ = true;
};
#pragma pack(pop)
static_assert(sizeof(DateTime) == 9);

// No instant lies this far from the epoch, so it stands for "none" in an optional one.
template <>
struct SlimNone<DateTime> {
  static constexpr DateTime make() noexcept { return DateTime(INT64_MIN, true); }
  static bool is(const DateTime& v) noexcept { return v.micros_ == INT64_MIN; }
};
using OptionalDateTime = SlimOptional<DateTime>;
static_assert(sizeof(OptionalDateTime) == 9);

// "2026-03-05 10:15:30.750" (local) or "...Z" (UTC), with three more digits when there are
// microseconds.
std::string toText(const DateTime& t);

inline std::ostream& operator<<(std::ostream& os, const DateTime& t) { return os << toText(t); }

// "2026-03-05": the value's calendar date in its own zone.
std::string dayKey(const DateTime& t);

// The current time in whole milliseconds since the epoch.
int64_t nowMs();

// Stamp columns: milliseconds since the epoch <-> UTC point in time.
namespace UtcMillis {
int64_t toSql(const DateTime& t);
// Throws std::range_error for a value too far from the epoch.
DateTime fromSql(int64_t ms);
}  // namespace UtcMillis

}  // namespace kestrava

template <>
struct std::hash<kestrava::DateTime> {
  size_t operator()(const kestrava::DateTime& t) const noexcept {
    return std::hash<int64_t>()(t.microsecondsSinceEpoch()) * 31u + (t.isUtc() ? 1u : 0u);
  }
};
