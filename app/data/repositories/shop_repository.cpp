#include "data/repositories/shop_repository.h"

#include "data/record_ids.h"
#include "data/repositories/auth_repository.h"

namespace kestrava {

QCoro::Task<std::vector<ShopChoice>> ShopRepository::load() {
  std::vector<ShopChoice> shops = co_await api_.list();
  co_await auth_.setShops(shops);
  co_return shops;
}

QCoro::Task<ShopChoice> ShopRepository::create(QString name, QString place) {
  if (!pending_) pending_ = QString::fromStdString(newId());
  const QString id = *pending_;
  auto call = [this, name = name.trimmed(), place = place.trimmed(), id]() -> QCoro::Task<ShopChoice> {
    try {
      co_return co_await api_.create(name, place, id);
    } catch (const ApiException& e) {
      // Below 500 the server refused the request and made nothing; anything else may have landed.
      if (!e.isOffline() && e.status().value_or(0) < 500) pending_.reset();
      throw;
    }
  };
  std::function<void()> answered = [this] { pending_.reset(); };
  auto task = changeShop(std::move(call), std::move(answered));
  ShopChoice shop = co_await std::move(task);
  co_return shop;
}

QCoro::Task<> ShopRepository::select(QString shopId) {
  auto call = [this, shopId]() -> QCoro::Task<ShopChoice> { co_return co_await api_.select(shopId); };
  auto task = changeShop(std::move(call), std::function<void()>());
  co_await std::move(task);
}

QCoro::Task<ShopChoice> ShopRepository::changeShop(std::function<QCoro::Task<ShopChoice>()> call,
                                                   std::function<void()> answered) {
  // The server moves this device to the other shop when it handles the call, and takes the
  // shop of every sync call from the device: a push still on its way would land in the other
  // shop. So the calls meant for a shop's book end first, and none goes out until the session
  // has learnt the device's shop again.
  auth_.beginShopChange();
  const std::weak_ptr<int> alive = alive_;
  std::exception_ptr failure;
  ShopChoice shop;
  try {
    co_await api_.client().shopCallsEnded();
    if (alive.expired()) co_return shop;
    std::exception_ptr callFailure;
    try {
      auto task = call();
      shop = co_await std::move(task);
    } catch (...) {
      callFailure = std::current_exception();
    }
    if (alive.expired()) co_return shop;
    auth_.shopChangeAnswered();
    if (callFailure) std::rethrow_exception(callFailure);
    if (answered) answered();
    co_await keep(shop);
    if (alive.expired()) co_return shop;
    co_await auth_.refreshNow();
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return shop;
  auth_.endShopChange();
  if (failure) std::rethrow_exception(failure);
  co_return shop;
}

QCoro::Task<std::vector<Member>> ShopRepository::members() {
  const QString id = shopId();
  co_return co_await api_.members(id);
}

QCoro::Task<> ShopRepository::invite(QString phone, QString role) {
  const QString id = shopId();
  co_await api_.invite(id, phone, role);
}

QCoro::Task<> ShopRepository::remove(Member member) {
  const QString id = shopId();
  co_await api_.remove(id, member.userId);
}

QCoro::Task<> ShopRepository::keep(ShopChoice shop) {
  std::vector<ShopChoice> list;
  if (auth_.session()) {
    for (const ShopChoice& s : auth_.session()->shops) {
      if (s.shopId != shop.shopId) list.push_back(s);
    }
  }
  list.push_back(shop);
  co_await auth_.setShops(std::move(list));
}

QString ShopRepository::shopId() const {
  const MaybeSession& s = auth_.session();
  if (!s || !s->shopId) throw ApiException(QStringLiteral("no_shop"), 403);
  return *s->shopId;
}

}  // namespace kestrava
