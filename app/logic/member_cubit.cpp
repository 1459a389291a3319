#include "logic/member_cubit.h"

#include "data/repositories/shop_repository.h"

#include <exception>

namespace kestrava {

QCoro::Task<> MembersCubit::load() {
  publish(state().copyWith(true));
  std::optional<std::vector<Member>> list;
  std::optional<QString> failed;
  std::exception_ptr other;
  try {
    list = co_await repository_.members();
  } catch (const ApiException& e) {
    failed = e.code();
  } catch (const std::exception&) {
    // Not the server's: the sheet stays usable and says so, and the caller still hears of it.
    failed = QStringLiteral("device_error");
    other = std::current_exception();
  }
  // The sheet that owned the holder may have gone meanwhile.
  if (isClosed()) co_return;
  if (failed) {
    publish(state().copyWith(false, failed));
  } else {
    publish(MembersState{std::move(list), false, std::nullopt});
  }
  if (other) std::rethrow_exception(other);
}

template <class Op>
QCoro::Task<bool> MembersCubit::change(Op op) {
  publish(state().copyWith(true));
  std::optional<QString> failed;
  std::exception_ptr other;
  try {
    co_await op();
  } catch (const ApiException& e) {
    failed = e.code();
  } catch (const std::exception&) {
    failed = QStringLiteral("device_error");
    other = std::current_exception();
  }
  if (isClosed()) {
    if (other) std::rethrow_exception(other);
    co_return !failed;
  }
  if (failed) {
    publish(state().copyWith(false, failed));
    if (other) std::rethrow_exception(other);
    co_return false;
  }
  co_await load();
  co_return true;
}

QCoro::Task<bool> MembersCubit::invite(QString phone, QString role) {
  // Named first: GCC 12 mishandles a capturing lambda written inside co_await.
  auto op = [this, phone, role]() -> QCoro::Task<> { co_await repository_.invite(phone, role); };
  auto task = change(std::move(op));
  co_return co_await std::move(task);
}

QCoro::Task<bool> MembersCubit::remove(Member member) {
  auto op = [this, member]() -> QCoro::Task<> { co_await repository_.remove(member); };
  auto task = change(std::move(op));
  co_return co_await std::move(task);
}

}  // namespace kestrava
