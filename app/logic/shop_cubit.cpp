#include "logic/shop_cubit.h"

#include "data/repositories/shop_repository.h"

#include <exception>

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
  std::exception_ptr other;
  try {
    co_await op();
  } catch (const ApiException& e) {
    failed = e.code();
  } catch (const std::exception&) {
    // Not the server's: the panel stays usable and says so, and the caller still hears of it.
    failed = QStringLiteral("device_error");
    other = std::current_exception();
  }
  if (!isClosed()) publish(ShopState{false, failed});
  if (other) std::rethrow_exception(other);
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
