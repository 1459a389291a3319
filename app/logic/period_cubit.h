#pragma once
// The report period shared by the summary, trades and party screens.
#include <optional>

#include "domain/report_period.h"
#include "logic/state_holder.h"

namespace kestrava {

struct PeriodState {
  PeriodType type = PeriodType::today;
  std::optional<DateRange> customRange;
  bool operator==(const PeriodState&) const = default;

  // The range at `now`: recomputed for today, week and month, the picked range for custom,
  // none (no limit) for all.
  std::optional<DateRange> range(const DateTime& now = DateTime::now()) const {
    return rangeFor(type, now, customRange);
  }
};

class PeriodCubit : public StateHolder<PeriodState> {
  Q_OBJECT
 public:
  explicit PeriodCubit(QObject* parent = nullptr) : StateHolder(PeriodState{}, parent) {}

  void select(PeriodType type);
  // From local midnight of the first day to local midnight after the last day.
  void setCustom(const DateTime& firstDay, const DateTime& lastDay);
};

}  // namespace kestrava
