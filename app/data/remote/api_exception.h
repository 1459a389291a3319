#pragma once
// The one error of every server call: a short lower-case code and, when an answer caused it, the
// answer's HTTP status.
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace kestrava {

class ApiException : public std::exception {
 public:
  explicit ApiException(QString code, std::optional<int> status = std::nullopt);

  const QString& code() const { return code_; }
  const std::optional<int>& status() const { return status_; }
  bool isOffline() const { return code_ == QLatin1String("offline"); }

  // "ApiException(code)" or "ApiException(code, status)".
  QString toString() const;
  const char* what() const noexcept override { return what_.c_str(); }

  // Keeps the dynamic type when the error travels inside a client failure.
  virtual std::shared_ptr<const ApiException> clone() const { return std::make_shared<ApiException>(*this); }
  [[noreturn]] virtual void raise() const { throw *this; }

 private:
  QString code_;
  std::optional<int> status_;
  std::string what_;
};

// Account deletion refused: the user is the only owner of these shops.
class LastOwnerException : public ApiException {
 public:
  explicit LastOwnerException(QStringList shops);
  const QStringList& shops() const { return shops_; }
  std::shared_ptr<const ApiException> clone() const override { return std::make_shared<LastOwnerException>(*this); }
  [[noreturn]] void raise() const override { throw *this; }

 private:
  QStringList shops_;
};

}  // namespace kestrava
