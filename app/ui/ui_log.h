#pragma once
// The logging category of the screens and the root. Messages name what failed, never a secret
// (tokens, codes, phone numbers).
#include <QLoggingCategory>

namespace kestrava {

Q_DECLARE_LOGGING_CATEGORY(lcUi)

// A short text of the exception being handled, for a catch (...) block.
QString currentExceptionText();

}  // namespace kestrava
