/*
 * Defines the one category object that the header only declares.
 */
#include "data/logging.h"

namespace kestrava {
Q_LOGGING_CATEGORY(lcData, "kestrava.data")
}  // namespace kestrava
