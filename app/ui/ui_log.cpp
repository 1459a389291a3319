/*
 * Defines the UI logging category and reads the current exception by rethrowing it; with none
 * active, that terminates.
 */
#include "ui/ui_log.h"

#include <exception>

namespace kestrava {

Q_LOGGING_CATEGORY(lcUi, "kestrava.ui")

QString currentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

}  // namespace kestrava
