#pragma once
// DateTime at the Qt edges (pickers, formatting). QDateTime keeps milliseconds only.
#include <QDateTime>

#include "domain/date_time.h"

namespace kestrava {

// Same instant (sub-millisecond part dropped), as UTC or local time like `t`.
QDateTime toQDateTime(const DateTime& t);
// Same instant; UTC when `t` is UTC or carries a fixed offset or zone, local time when local.
// Throws std::invalid_argument for an invalid QDateTime.
DateTime fromQDateTime(const QDateTime& t);

}  // namespace kestrava
