/*
 * Takes a sign-in from phone number to code to done, publishing a new state at each step. sendCode
 * and resend both go through send, which records the number that verify later passes on with the
 * typed code. The repository calls run inside failureOf, which turns a failure into a code for the
 * state's error. After each such wait the holder is checked again, since it may have been
 * destroyed or closed meanwhile.
 */
#include "logic/login_cubit.h"

#include <QPointer>
#include <QRegularExpression>

#include "data/remote/api_exception.h"
#include "data/repositories/auth_repository.h"
#include "data/repositories/secret_store.h"
#include "domain/phone.h"
#include "logic/logging.h"
#include "logic/server_call.h"

namespace kestrava {

namespace {

// The session is kept nowhere but the secret store: without one nobody stays signed in, and
// the sheet says so rather than a general failure.
QString secretStoreFailed(const SecretStoreError& e) {
  qCWarning(lcLogic) << "sign-in: the session cannot be kept:" << e.what();
  return QStringLiteral("secret_store_unavailable");
}

// The code a sign-in step failed with, or none. Every failure stays on the sheet as its code
// (a device id that could not be renewed, a secret store that refused the session, ...).
template <class Call>
QCoro::Task<std::optional<QString>> failureOf(Call call) {
  const ServerCallOutcome out = co_await callServer(std::move(call));
  std::optional<QString> error = out.error;
  // Rethrown only to learn the type: a SecretStoreError gets its own code, while for others the
  // code from callServer stands.
  if (out.deviceFailure) {
    try {
      std::rethrow_exception(out.deviceFailure);
    } catch (const SecretStoreError& e) {
      error = secretStoreFailed(e);
    } catch (...) {
    }
  }
  co_return error;
}

}  // namespace

LoginCubit::LoginCubit(AuthRepository& repository, Clock now)
    : StateHolder(LoginState{}), repository_(repository), now_(std::move(now)) {
  if (!now_) now_ = [] { return QDateTime::currentDateTime(); };
}

void LoginCubit::update(LoginStep step, bool busy, std::optional<QString> error) {
  LoginState s = state();
  s.step = step;
  s.busy = busy;
  s.error = std::move(error);
  publish(std::move(s));
}

QCoro::Task<> LoginCubit::sendCode(QString typed) {
  if (isClosed()) co_return;
  const auto number = toE164(typed.toStdString());
  if (!number) {
    update(state().step, state().busy, QStringLiteral("invalid_phone"));
    co_return;
  }
  co_await send(QString::fromStdString(*number));
}

QCoro::Task<> LoginCubit::send(QString number) {
  QPointer<LoginCubit> self(this);
  update(state().step, true);
  const auto error = co_await failureOf([&]() -> QCoro::Task<> { co_await repository_.requestCode(number); });
  if (!self || isClosed()) co_return;
  if (error) {
    update(state().step, false, error);
    co_return;
  }
  // Replaces the whole state, so an older error goes too. The 30 s count from the answer, not from
  // the moment of asking.
  publish(LoginState{LoginStep::code, number, false, std::nullopt, now_().addSecs(30)});
}

QCoro::Task<> LoginCubit::verify(QString typed) {
  if (isClosed()) co_return;
  const QString code = typed.trimmed();
  static const QRegularExpression sixDigits(QStringLiteral("\\A[0-9]{6}\\z"));
  if (!sixDigits.match(code).hasMatch()) {
    update(state().step, state().busy, QStringLiteral("invalid_code"));
    co_return;
  }
  QPointer<LoginCubit> self(this);
  update(state().step, true);
  // Copied before the wait, so a changePhone during the call cannot alter the number the code is
  // checked against.
  const QString phone = state().phone;
  const auto error = co_await failureOf([&]() -> QCoro::Task<> { co_await repository_.verify(code, phone); });
  if (!self || isClosed()) co_return;
  if (error) {
    update(LoginStep::code, false, error);
  } else {
    update(LoginStep::done, false);
  }
}

QCoro::Task<> LoginCubit::resend() {
  if (isClosed() || state().busy || secondsToResend() >= 1) co_return;
  co_await send(state().phone);
}

void LoginCubit::changePhone() {
  if (isClosed()) return;
  publish(LoginState{});
}

int LoginCubit::secondsToResend() const {
  if (!state().resendAt) return 0;
  const qint64 ms = now_().msecsTo(*state().resendAt);
  if (ms < 0) return 0;
  // Rounds up: 1 ms left gives (1 + 999) / 1000 = 1 and 29001 ms give 30, so resend stays refused
  // until the time is reached.
  return static_cast<int>((ms + 999) / 1000);
}

}  // namespace kestrava
