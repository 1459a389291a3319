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
  std::optional<ApiException> refused;
  ShopChoice shop;
  try {
    shop = co_await api_.create(name.trimmed(), place.trimmed(), id);
  } catch (const ApiException& e) {
    // Below 500 the server refused the request and made nothing; anything else may have landed.
    if (!e.isOffline() && e.status().value_or(0) < 500) pending_.reset();
    throw;
  }
  pending_.reset();
  co_await keep(shop);
  co_await auth_.refreshNow();
  co_return shop;
}

QCoro::Task<> ShopRepository::select(QString shopId) {
  ShopChoice shop = co_await api_.select(shopId);
  co_await keep(shop);
  co_await auth_.refreshNow();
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
