#pragma once
// The sign-in sheet's holder: ask for a code for a number, verify it, resend after 30 s.
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "logic/state_holder.h"

namespace kestrava {

class AuthRepository;

enum class LoginStep { phone, code, done };

struct LoginState {
  LoginStep step = LoginStep::phone;
  QString phone;  // "+91" form, where the last code went
  bool busy = false;
  std::optional<QString> error;  // code of the last failure
  std::optional<QDateTime> resendAt;
  bool operator==(const LoginState&) const = default;
};

class LoginCubit : public StateHolder<LoginState> {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;
  explicit LoginCubit(AuthRepository& repository, Clock now = {});

  // None of these throws: failures land in the state's error.
  QCoro::Task<> sendCode(QString typed);
  QCoro::Task<> verify(QString typed);
  QCoro::Task<> resend();
  void changePhone();

  // Whole seconds until a new code may be asked for, rounded up; 0 when it may be now.
  int secondsToResend() const;

 private:
  QCoro::Task<> send(QString number);
  // Step, busy and error change; phone and resendAt stay.
  void update(LoginStep step, bool busy, std::optional<QString> error = std::nullopt);

  AuthRepository& repository_;
  Clock now_;
};

}  // namespace kestrava
