/*
 * Gives server errors their code, status and readable text.
 */
#include "data/remote/api_exception.h"

namespace kestrava {

// what_ comes last, since toString reads code_ and status_; the members' declaration order ensures
// this.
ApiException::ApiException(QString code, std::optional<int> status)
    : code_(std::move(code)), status_(status), what_(toString().toStdString()) {}

QString ApiException::toString() const {
  QString s = QStringLiteral("ApiException(") + code_;
  if (status_) s += QStringLiteral(", ") + QString::number(*status_);
  return s + QLatin1Char(')');
}

LastOwnerException::LastOwnerException(QStringList shops)
    : ApiException(QStringLiteral("last_owner"), 409), shops_(std::move(shops)) {}

}  // namespace kestrava
