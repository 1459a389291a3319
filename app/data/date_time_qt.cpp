/*
 * Converts through counts since the epoch: milliseconds on Qt's side, microseconds on DateTime's.
 */
#include "data/date_time_qt.h"

#include <QTimeZone>
#include <stdexcept>

namespace kestrava {

QDateTime toQDateTime(const DateTime& t) {
  return QDateTime::fromMSecsSinceEpoch(t.millisecondsSinceEpoch(), t.isUtc() ? Qt::UTC : Qt::LocalTime);
}

DateTime fromQDateTime(const QDateTime& t) {
  if (!t.isValid()) throw std::invalid_argument("invalid date-time");
  int64_t micros;
  // Microseconds in int64 reach about 292,000 years either side of 1970; a valid QDateTime beyond
  // that throws.
  if (__builtin_mul_overflow(int64_t{t.toMSecsSinceEpoch()}, int64_t{1000}, &micros))
    throw std::range_error("date-time out of range");
  return DateTime::fromMicros(micros, t.timeSpec() != Qt::LocalTime);
}

}  // namespace kestrava
