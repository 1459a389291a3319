#pragma once
// The texts' and formats' log category ("kestrava.l10n"): failures that are handled
// and passed over still leave a warning here. Never log a secret.
#include <QLoggingCategory>

namespace kestrava {
Q_DECLARE_LOGGING_CATEGORY(lcL10n)
}  // namespace kestrava
