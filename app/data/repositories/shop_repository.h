#pragma once
#include <memory>
// What the shop holders call: shop creation with an id kept across retries that may have reached
// the server, the member calls for the selected shop, and the session kept current afterwards.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/remote/shop_api.h"

namespace kestrava {

class AuthRepository;

class ShopRepository {
 public:
  ShopRepository(ShopApi& api, AuthRepository& auth) : api_(api), auth_(auth) {}

  // The server's list, which also replaces the session's.
  QCoro::Task<std::vector<ShopChoice>> load();
  // Name and place are trimmed. A failure that may have reached the server ("offline", a status
  // of 500 or more, any other error) keeps the shop id for the next attempt; a refusal drops it.
  QCoro::Task<ShopChoice> create(QString name, QString place);
  QCoro::Task<> select(QString shopId);
  // These three act on the session's selected shop; none: ApiException "no_shop" (403), unsent.
  QCoro::Task<std::vector<Member>> members();
  QCoro::Task<> invite(QString phone, QString role);
  QCoro::Task<> remove(Member member);

  const std::optional<QString>& pendingShopId() const { return pending_; }

 private:
  // The answered shop replaces its namesake in the session's list, at the end.
  QCoro::Task<> keep(ShopChoice shop);
  // Runs `call`, which moves this device to another shop on the server, as a shop change of the
  // session; `answered` runs once it succeeded.
  QCoro::Task<ShopChoice> changeShop(std::function<QCoro::Task<ShopChoice>()> call, std::function<void()> answered);
  QString shopId() const;

  ShopApi& api_;
  AuthRepository& auth_;
  std::optional<QString> pending_;
  // Lets a shop change still awaiting an answer see that the repository has gone meanwhile.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kestrava
