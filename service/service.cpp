/*
 * Wires the routes at construction and holds the steps the handlers share. A bearer token is
 * hashed, looked up as a device and resolved to its user; shopCaller() builds on that with the
 * device's shop and the user's membership in it. Both return either the result or a finished
 * Reply, so a handler tests for the Reply first and returns it as it stands.
 */
#include "service.h"

#include <QCryptographicHash>

namespace kestrava::service {

Service::Service(const Options& options, Store& store, FaultTable& faults, Clock clock)
    : options_(options), store_(store), faults_(faults), clock_(std::move(clock)) {
  addAuthRoutes();
  addAccountRoutes();
  addShopRoutes();
  addSyncRoutes();
}

Reply badRequest(const BodyError& e) {
  QJsonObject extra{{"message", e.message}};
  if (!e.field.isEmpty()) extra.insert("field", e.field);
  return Reply::error(400, e.code, extra);
}

std::string tokenHash(const QString& token) {
  return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string codeHash(const QString& phone, const QString& code) { return tokenHash(phone + QLatin1Char(':') + code); }

std::variant<Service::Caller, Reply> Service::authenticate(const Request& r) {
  const auto header = r.header("Authorization");
  // "Bearer " is 7 characters long, so a header of 7 or fewer carries no token.
  if (!header.startsWith("Bearer ") || header.size() <= 7) return Reply::error(401, "invalid_token");
  const auto token = QString::fromLatin1(header.mid(7));
  auto device = store_.deviceByAccessHash(tokenHash(token));
  // The expiry is exclusive: a token whose accessExpiresAt equals the clock is already refused.
  if (!device || device->accessExpiresAt <= clock_()) return Reply::error(401, "invalid_token");
  auto user = store_.userById(device->userId);
  if (!user) return Reply::error(401, "invalid_token");
  return Caller{*device, *user};
}

std::variant<Service::ShopCaller, Reply> Service::shopCaller(const Request& r) {
  auto who = authenticate(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  auto& caller = std::get<Caller>(who);
  if (!caller.device.shopId) return Reply::error(403, "no_shop");
  auto shop = store_.shop(*caller.device.shopId);
  // The device still works for a shop the user was removed from (or that is gone).
  if (!shop || !store_.role(shop->id, caller.user.id)) return Reply::error(403, "device_revoked");
  return ShopCaller{caller, *shop};
}

}  // namespace kestrava::service
