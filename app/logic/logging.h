#pragma once
// The state holders' log category ("kestrava.logic"): failures that are handled and
// passed over still leave a warning here. Never log a secret.
#include <QLoggingCategory>

namespace kestrava {
Q_DECLARE_LOGGING_CATEGORY(lcLogic)
}  // namespace kestrava
