/*
 * Publishes the chosen report period; select keeps a custom range picked earlier.
 */
#include "logic/period_cubit.h"

namespace kestrava {

void PeriodCubit::select(PeriodType type) {
  PeriodState s = state();
  s.type = type;
  publish(s);
}

void PeriodCubit::setCustom(const DateTime& firstDay, const DateTime& lastDay) {
  // Both ends are read as local days: a last day of 31 January ends at 1 February 00:00.
  const CivilTime a = firstDay.toLocal().civil();
  const CivilTime b = lastDay.toLocal().civil();
  // Day + 1 carries over month and year ends.
  const DateRange r{DateTime::local(a.year, a.month, a.day), DateTime::local(b.year, b.month, b.day + 1)};
  publish(PeriodState{PeriodType::custom, r});
}

}  // namespace kestrava
