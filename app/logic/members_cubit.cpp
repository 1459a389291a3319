#include "logic/members_cubit.h"

#include "data/repositories/shop_repository.h"
#include "logic/server_call.h"

namespace kestrava {

QCoro::Task<> MembersCubit::load() {
  publish(state().copyWith(true));
  std::optional<std::vector<Member>> list;
  // Named first: GCC 12 mishandles a capturing lambda written inside co_await.
  auto call = [this, &list]() -> QCoro::Task<> { list = co_await repository_.members(); };
  const ServerCallOutcome outcome = co_await callServer(std::move(call));
  // The sheet that owned the holder may have gone meanwhile.
  outcome.settle(*this, [&] {
    if (outcome.ok()) {
      publish(MembersState{std::move(list), false, std::nullopt});
    } else {
      publish(state().copyWith(false, outcome.error));
    }
  });
}

template <class Op>
QCoro::Task<bool> MembersCubit::change(Op op) {
  publish(state().copyWith(true));
  const ServerCallOutcome outcome = co_await callServer(std::move(op));
  if (!outcome.ok() || isClosed()) {
    outcome.settle(*this, [&] { publish(state().copyWith(false, outcome.error)); });
    co_return outcome.ok();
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
