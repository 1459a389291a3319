#include "logic/delete_account_cubit.h"

#include <QRegularExpression>

#include <exception>

#include "data/remote/api_exception.h"
#include "data/repositories/auth_repository.h"

namespace kestrava {

std::optional<QString> DeleteAccountCubit::phone() const {
  const auto& s = repository_.session();
  if (!s) return std::nullopt;
  return s->phone;
}

QCoro::Task<> DeleteAccountCubit::sendCode() {
  const auto number = phone();
  if (!number || state().busy) co_return;
  DeleteAccountState next = state();
  next.busy = true;
  next.error.reset();
  publish(next);
  std::optional<QString> failed;
  std::exception_ptr other;
  try {
    co_await repository_.requestCode(*number);
  } catch (const ApiException& e) {
    failed = e.code();
  } catch (const std::exception&) {
    // Not the server's: the dialog stays usable and says so, and the caller still hears of it.
    failed = QStringLiteral("device_error");
    other = std::current_exception();
  }
  // The dialog that owned the holder may have gone meanwhile.
  if (isClosed()) {
    if (other) std::rethrow_exception(other);
    co_return;
  }
  next = state();
  next.busy = false;
  next.error = failed;
  if (!failed) next.step = DeleteStep::code;
  publish(next);
  if (other) std::rethrow_exception(other);
}

QCoro::Task<> DeleteAccountCubit::deleteAccount(QString code) {
  if (state().busy) co_return;
  const QString typed = code.trimmed();
  static const QRegularExpression sixDigits(QStringLiteral("\\A[0-9]{6}\\z"));
  DeleteAccountState next = state();
  if (!sixDigits.match(typed).hasMatch()) {
    next.error = QStringLiteral("invalid_code");
    publish(next);
    co_return;
  }
  next.busy = true;
  next.error.reset();
  publish(next);
  std::optional<QString> failed;
  std::optional<QStringList> shops;
  std::exception_ptr other;
  try {
    co_await repository_.deleteAccount(typed);
  } catch (const LastOwnerException& e) {
    failed = e.code();
    shops = e.shops();
  } catch (const ApiException& e) {
    failed = e.code();
  } catch (const std::exception&) {
    failed = QStringLiteral("device_error");
    other = std::current_exception();
  }
  if (isClosed()) {
    if (other) std::rethrow_exception(other);
    co_return;
  }
  next = state();
  next.busy = false;
  next.error = failed;
  if (shops) next.lastOwnerShops = *shops;
  if (!failed) next.step = DeleteStep::done;
  publish(next);
  if (other) std::rethrow_exception(other);
}

}  // namespace kestrava
