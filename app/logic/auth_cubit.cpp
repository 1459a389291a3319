/*
 * Publishes the sign-in state from two sources: one restore at construction and the repository's
 * later change signals. The subscription is made before the restore starts, so a change during it
 * is not missed.
 */
#include "logic/auth_cubit.h"

#include <QPointer>

#include "data/repositories/auth_repository.h"

namespace kestrava {

AuthCubit::AuthCubit(AuthRepository* repository) : StateHolder(AuthState{}), repository_(repository) {
  if (!repository_) {
    publish(AuthState{false, std::nullopt});
    return;
  }
  subscription_ = connect(repository_, &AuthRepository::changed, this, [this](const MaybeSession& s) {
    if (!isClosed()) publish(AuthState{false, s});
  });
  restore();
}

QCoro::Task<> AuthCubit::restore() {
  QPointer<AuthCubit> self(this);
  MaybeSession restored;
  try {
    restored = co_await repository_->restore();
  } catch (...) {
    // An unreadable secret store shows nobody signed in.
    restored.reset();
  }
  // The object may be deleted during the await, so `self` must be tested before isClosed touches
  // it.
  if (!self || isClosed()) co_return;
  publish(AuthState{false, restored});
}

QCoro::Task<> AuthCubit::signOut() {
  if (isClosed()) co_return;
  if (!repository_) {
    publish(AuthState{false, std::nullopt});
    co_return;
  }
  QPointer<AuthCubit> self(this);
  bool failed = false;
  try {
    co_await repository_->signOut();
  } catch (...) {
    failed = true;
  }
  if (!self || isClosed()) co_return;
  // Success publishes nothing here; the new state has to arrive through the changed signal.
  if (failed) publish(AuthState{false, repository_->session(), QStringLiteral("device_error")});
}

void AuthCubit::close() {
  QObject::disconnect(subscription_);
  StateHolder::close();
}

}  // namespace kestrava
