/*
 * Defines the log category that the header declares, under "kestrava.logic".
 */
#include "logic/logging.h"

namespace kestrava {
Q_LOGGING_CATEGORY(lcLogic, "kestrava.logic")
}  // namespace kestrava
