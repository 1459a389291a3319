// Shops of the signed-in user, the device's selected shop, members and invites.
#include "service.h"

namespace kestrava::service {

namespace {

// The role is the caller's own, so two members can get different objects for the same shop.
QJsonObject shopJson(const std::string& id, const std::string& name, const std::string& role) {
  return {{"shop_id", QString::fromStdString(id)},
          {"name", QString::fromStdString(name)},
          {"role", QString::fromStdString(role)}};
}

}  // namespace

// The handlers index p in the order of the placeholders: in the DELETE route p[0] is the shop and
// p[1] the user. Reordering placeholders in a pattern means changing the indexes too.
// "/v1/shops/select" splits into four segments and the routes with a shop id into five or six, so
// "select" is not taken for an id.
void Service::addShopRoutes() {
  router_.add("GET", "/v1/shops", [this](const Request& r, const QStringList&) { return listShops(r); });
  router_.add("POST", "/v1/shops", [this](const Request& r, const QStringList&) { return createShop(r); });
  router_.add("POST", "/v1/shops/select", [this](const Request& r, const QStringList&) { return selectShop(r); });
  router_.add("GET", "/v1/shops/{shop_id}/members",
              [this](const Request& r, const QStringList& p) { return members(r, p[0]); });
  router_.add("POST", "/v1/shops/{shop_id}/invites",
              [this](const Request& r, const QStringList& p) { return invite(r, p[0]); });
  router_.add("DELETE", "/v1/shops/{shop_id}/members/{user_id}",
              [this](const Request& r, const QStringList& p) { return removeMember(r, p[0], p[1]); });
}

Reply Service::listShops(const Request& r) {
  auto who = authenticate(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  QJsonArray shops;
  for (const auto& m : store_.shopsOf(std::get<Caller>(who).user.id)) shops.append(shopJson(m.shopId, m.name, m.role));
  return Reply::json(200, {{"shops", shops}});
}

// The client chooses the shop id, which is what makes a repeated request recognisable. For an id
// that exists, a member gets 200 with the stored name, and the name and place in the request are
// not written; a user who is not a member gets 403.
Reply Service::createShop(const Request& r) {
  auto who = authenticate(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  const auto& caller = std::get<Caller>(who);
  auto req = parseCreateShopRequest(r.body);
  if (!req.ok()) return badRequest(req.error);
  const auto shopId = req.value->shopId.toStdString();
  if (auto existing = store_.shop(shopId)) {
    // The same id again is a retry of a create whose answer was lost.
    auto role = store_.role(shopId, caller.user.id);
    if (!role) return Reply::error(403, "forbidden");
    // Selects the shop as the first create does, so a retry leaves the device in the same state.
    store_.selectShop(caller.device.id, shopId);
    return Reply::json(200, shopJson(existing->id, existing->name, *role));
  }
  // Three writes follow: the shop, its owner's membership and the device's selection. The
  // transaction keeps a shop from being stored without an owner.
  kestrava::Transaction tx(store_.db());
  store_.createShop({shopId, req.value->name.toStdString(), req.value->place.toStdString(), 0}, caller.user.id);
  store_.selectShop(caller.device.id, shopId);
  tx.commit();
  return Reply::json(200, shopJson(shopId, req.value->name.toStdString(), "owner"));
}

Reply Service::selectShop(const Request& r) {
  auto who = authenticate(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  const auto& caller = std::get<Caller>(who);
  auto req = parseSelectShopRequest(r.body);
  if (!req.ok()) return badRequest(req.error);
  const auto shopId = req.value->shopId.toStdString();
  auto shop = store_.shop(shopId);
  // A missing shop skips the role look-up and leaves role empty, so a role past the next check
  // also proves that shop is set. Unknown shops and shops of others get the same 403.
  auto role = shop ? store_.role(shopId, caller.user.id) : std::nullopt;
  if (!role) return Reply::error(403, "forbidden");
  store_.selectShop(caller.device.id, shopId);
  return Reply::json(200, shopJson(shop->id, shop->name, *role));
}

Reply Service::members(const Request& r, const QString& shopId) {
  auto who = authenticate(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  // Membership with any role is enough to read the list. An unknown shop has no members, so it
  // ends here too.
  if (!store_.role(shopId.toStdString(), std::get<Caller>(who).user.id)) return Reply::error(403, "forbidden");
  QJsonArray list;
  for (const auto& m : store_.members(shopId.toStdString()))
    list.append(QJsonObject{{"user_id", QString::fromStdString(m.userId)},
                            {"phone", QString::fromStdString(m.phone)},
                            {"role", QString::fromStdString(m.role)},
                            {"name", QJsonValue()}});
  return Reply::json(200, {{"members", list}});
}

Reply Service::invite(const Request& r, const QString& shopId) {
  auto who = authenticate(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  const auto shop = shopId.toStdString();
  // Comparing optionals refuses a caller with no membership and a member with another role in one
  // test. It comes before the body is parsed, so such a caller gets 403 even for a malformed body.
  if (store_.role(shop, std::get<Caller>(who).user.id) != std::optional<std::string>("owner"))
    return Reply::error(403, "forbidden");
  auto req = parseInviteRequest(r.body);
  if (!req.ok()) return badRequest(req.error);
  // The invited number becomes a member at once; signing in with it later finds the shop.
  kestrava::Transaction tx(store_.db());
  // This may insert a user, so it runs inside the transaction: the new user and the membership are
  // committed together.
  const auto invited = store_.userForPhone(req.value->phone.toStdString());
  // The members table allows one row per shop and user, so a repeated invite is answered here
  // before the insert would break that constraint.
  if (store_.role(shop, invited.id)) return Reply::error(409, "already_member");
  store_.addMember(shop, invited.id, req.value->role.toStdString());
  tx.commit();
  return Reply::json(
      201, {{"user_id", QString::fromStdString(invited.id)}, {"phone", req.value->phone}, {"role", req.value->role}});
}

// Deletes the membership but leaves the member's devices pointing at the shop; shopCaller() turns
// those away on their next request.
Reply Service::removeMember(const Request& r, const QString& shopId, const QString& userId) {
  auto who = authenticate(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  const auto shop = shopId.toStdString();
  if (store_.role(shop, std::get<Caller>(who).user.id) != std::optional<std::string>("owner"))
    return Reply::error(403, "forbidden");
  const auto role = store_.role(shop, userId.toStdString());
  if (!role) return Reply::error(404, "not_member");
  // A shop must keep an owner. With two owners either can be removed, even by their own request;
  // with one, that owner gets 409. Members with other roles skip the count.
  if (*role == "owner" && store_.ownerCount(shop) == 1) return Reply::error(409, "last_owner");
  store_.removeMember(shop, userId.toStdString());
  return Reply::empty(204);
}

}  // namespace kestrava::service
