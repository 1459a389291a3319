#include "logic/shop_cubit.h"

#include "data/repositories/shop_repository.h"
#include "logic/server_call.h"

namespace kestrava {

QCoro::Task<> ShopCubit::load() {
  try {
    co_await repository_.load();
  } catch (const ApiException&) {
  }
}

template <class Op>
QCoro::Task<bool> ShopCubit::run(Op op) {
  publish(ShopState{true, std::nullopt});
  const ServerCallOutcome outcome = co_await callServer(std::move(op));
  // The panel that owned the holder may have gone meanwhile.
  outcome.settle(*this, [&] { publish(ShopState{false, outcome.error}); });
  co_return outcome.ok();
}

QCoro::Task<bool> ShopCubit::select(QString shopId) {
  // Named first: GCC 12 mishandles a capturing lambda written inside co_await.
  auto op = [this, shopId]() -> QCoro::Task<> { co_await repository_.select(shopId); };
  auto task = run(std::move(op));
  co_return co_await std::move(task);
}

QCoro::Task<bool> ShopCubit::create(QString name, QString place) {
  auto op = [this, name, place]() -> QCoro::Task<> { co_await repository_.create(name, place); };
  auto task = run(std::move(op));
  co_return co_await std::move(task);
}

}  // namespace kestrava
