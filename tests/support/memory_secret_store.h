/*
 * Keeps the secrets in a public map that a test can fill beforehand and inspect afterwards. Each
 * operation checks its own switch first, so a failed write or remove leaves the map as it was.
 */
#pragma once
// A secret store in memory, behind the platform store's interface, with switches that make it fail.
#include <QMap>
#include <QString>

#include "data/repositories/secret_store.h"

namespace kestrava::test {

class MemorySecretStore : public SecretStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    // Counted before the switch is checked, so failed reads count too.
    ++reads;
    if (failReads) throw SecretStoreError("secret store: cannot read");
    // nullopt means the key is absent; a stored empty string still comes back as a value.
    if (!values.contains(key)) co_return std::nullopt;
    co_return values.value(key);
  }
  QCoro::Task<> write(QString key, QString value) override {
    if (failWrites) throw SecretStoreError("secret store: cannot write");
    values.insert(key, value);
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    if (failRemoves) throw SecretStoreError("secret store: cannot clear");
    values.remove(key);
    co_return;
  }

  QMap<QString, QString> values;
  int reads = 0;
  bool failReads = false;
  bool failWrites = false;
  bool failRemoves = false;
};

}  // namespace kestrava::test
