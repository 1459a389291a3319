#include "logic/auth_cubit.h"

namespace kestrava {

AuthCubit::AuthCubit(AuthRepository* repository) : StateHolder(AuthState{}), repository_(repository) {
  if (!repository_) publish(AuthState{false, std::nullopt});
}

QCoro::Task<> AuthCubit::signOut() {
  if (isClosed()) co_return;
  if (!repository_) publish(AuthState{false, std::nullopt});
  co_return;
}

}  // namespace kestrava
