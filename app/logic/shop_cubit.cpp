#include "logic/shop_cubit.h"

#include "data/repositories/shop_repository.h"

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
  std::optional<QString> failed;
  try {
    co_await op();
  } catch (const ApiException& e) {
    failed = e.code();
  }
  if (isClosed()) co_return !failed;
  publish(ShopState{false, failed});
  co_return !failed;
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
