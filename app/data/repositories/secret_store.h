#pragma once
// One secret value per key, protected by the user's operating-system account: the platform's
// secret store through qtkeychain (Credential Manager on Windows, the Secret Service on Linux),
// with no plain-text fallback.
#include <QString>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace kestrava {

class SecretStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The value, or nothing when there is no entry. A failing store throws SecretStoreError.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  // Removing a missing entry succeeds.
  virtual QCoro::Task<> remove(QString key) = 0;
};

class KeychainSecretStore : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service = QStringLiteral("Kestrava")) : service_(std::move(service)) {}
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;

 private:
  QString service_;
};

}  // namespace kestrava
