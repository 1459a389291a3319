#pragma once
// The book database's log category ("kestrava.data"): failures that are handled and
// passed over still leave a warning here. Never log a secret.
#include <QLoggingCategory>

namespace kestrava {
Q_DECLARE_LOGGING_CATEGORY(lcData)
}  // namespace kestrava
