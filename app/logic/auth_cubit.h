#pragma once
// The application-wide sign-in state that the gate and the account panel read.
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"
#include "logic/state_holder.h"

namespace kestrava {

class AuthRepository;

struct AuthState {
  bool loading = true;  // until the saved session has been read
  std::optional<Session> session;
  bool operator==(const AuthState&) const = default;
};

class AuthCubit : public StateHolder<AuthState> {
  Q_OBJECT
 public:
  // Without a repository there is no saved session to restore: the state is at once signed out.
  explicit AuthCubit(AuthRepository* repository = nullptr);

  QCoro::Task<> signOut();

 private:
  AuthRepository* repository_;
};

}  // namespace kestrava
