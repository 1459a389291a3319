#pragma once
// The saved session: one entry "sync_session" in the secret store holding the Session's stored
// JSON form. An unreadable entry reads as nobody signed in; a failing store reaches the caller.
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"
#include "data/repositories/secret_store.h"

namespace kestrava {

inline constexpr const char* kSessionKey = "sync_session";

class SecureTokenStorage {
 public:
  explicit SecureTokenStorage(SecretStore& store) : store_(store) {}

  QCoro::Task<std::optional<Session>> read();
  QCoro::Task<> write(Session session);
  QCoro::Task<> clear();

  // The session of a stored text, or nothing when it is not the stored form.
  static std::optional<Session> decode(const QString& text);

 private:
  SecretStore& store_;
};

}  // namespace kestrava
