#pragma once
// The application-wide sign-in state that the gate and the account panel read.
#include <QMetaObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"
#include "logic/state_holder.h"

namespace kestrava {

class AuthRepository;

struct AuthState {
  bool loading = true;  // until the saved session has been read
  std::optional<Session> session;
  // "device_error" when signing out could not clear the saved session (still signed in).
  std::optional<QString> error{};
  bool operator==(const AuthState&) const = default;
};

class AuthCubit : public StateHolder<AuthState> {
  Q_OBJECT
 public:
  // Without a repository there is no saved session to restore: the state is at once signed out.
  explicit AuthCubit(AuthRepository* repository = nullptr);

  // Signs out; never throws. A failure of the secret store shows as the state's error.
  QCoro::Task<> signOut();
  void close() override;

 private:
  QCoro::Task<> restore();

  AuthRepository* repository_;
  QMetaObject::Connection subscription_;
};

}  // namespace kestrava
