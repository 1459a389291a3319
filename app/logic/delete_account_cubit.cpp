/*
 * Takes an account through deletion with two server requests, both guarded by the busy flag in the
 * published state. A request returns at once while busy is set; otherwise it publishes busy with
 * the old error cleared, awaits callServer, and settles the outcome into the state. An ok outcome
 * moves the step on, to code after sending and to done after deleting.
 */
#include "logic/delete_account_cubit.h"

#include <QRegularExpression>

#include "data/remote/api_exception.h"
#include "data/repositories/auth_repository.h"
#include "logic/server_call.h"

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
  // Named first: GCC 12 mishandles a capturing lambda written inside co_await.
  auto call = [this, number]() -> QCoro::Task<> { co_await repository_.requestCode(*number); };
  const ServerCallOutcome outcome = co_await callServer(std::move(call));
  // The dialog that owned the holder may have gone meanwhile.
  outcome.settle(*this, [&] {
    // Read afresh, since the state may have changed during the await and writing back next would
    // undo that.
    DeleteAccountState shown = state();
    shown.busy = false;
    shown.error = outcome.error;
    if (outcome.ok()) shown.step = DeleteStep::code;
    publish(shown);
  });
}

QCoro::Task<> DeleteAccountCubit::deleteAccount(QString code) {
  if (state().busy) co_return;
  const QString typed = code.trimmed();
  // Anchored at both ends: after trimming, " 123456 " passes while "12345" and "1234567" fail.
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
  auto call = [this, typed]() -> QCoro::Task<> { co_await repository_.deleteAccount(typed); };
  const ServerCallOutcome outcome = co_await callServer(std::move(call));
  outcome.settle(*this, [&] {
    DeleteAccountState shown = state();
    shown.busy = false;
    shown.error = outcome.error;
    // A null refusal casts to null, so shops from an earlier refusal stay listed.
    if (const auto* lastOwner = dynamic_cast<const LastOwnerException*>(outcome.refusal.get())) {
      shown.lastOwnerShops = lastOwner->shops();
    }
    if (outcome.ok()) shown.step = DeleteStep::done;
    publish(shown);
  });
}

}  // namespace kestrava
