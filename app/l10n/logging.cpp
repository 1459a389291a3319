/*
 * Defines the log category that the number and date formatters warn through.
 */
#include "l10n/logging.h"

namespace kestrava {
Q_LOGGING_CATEGORY(lcL10n, "kestrava.l10n")
}  // namespace kestrava
