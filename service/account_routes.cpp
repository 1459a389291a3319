// Account deletion: confirmed with a one-time code sent to the account's phone.
#include "service.h"

namespace kestrava::service {

void Service::addAccountRoutes() {
  router_.add("POST", "/v1/account/delete", [this](const Request& r, const QStringList&) { return deleteAccount(r); });
}

Reply Service::deleteAccount(const Request& r) {
  auto who = authenticate(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  const auto& caller = std::get<Caller>(who);
  auto req = parseDeleteAccountRequest(r.body);
  if (!req.ok()) return badRequest(req.error);

  auto state = store_.code(caller.user.phone);
  // A code is already expired at the exact millisecond of expiresAt.
  if (!state || state->codeHash.empty() || state->expiresAt <= clock_()) return Reply::error(400, "invalid_code");
  // Tested before the comparison, so once the tries are used up even the right code is refused.
  if (state->tries >= options_.codeTries) return Reply::error(429, "too_many_requests");
  if (state->codeHash != codeHash(QString::fromStdString(caller.user.phone), req.value->code)) {
    state->tries += 1;
    store_.putCode(caller.user.phone, *state);
    return Reply::error(400, "invalid_code");
  }

  // A shop with others in it must keep an owner: the user is asked to hand it over first.
  const auto shops = store_.shopsOf(caller.user.id);
  QJsonArray blocking;
  // Collects the shops where the caller is the only owner among several members. One owner with
  // two other members blocks the deletion; an owner who is alone does not, and that shop is
  // deleted below.
  for (const auto& s : shops)
    if (s.role == "owner" && store_.ownerCount(s.shopId) == 1 && store_.memberCount(s.shopId) > 1)
      blocking.append(QString::fromStdString(s.name));
  if (!blocking.isEmpty()) return Reply::error(409, "last_owner", {{"shops", blocking}});

  QJsonArray left, deleted;
  kestrava::Transaction tx(store_.db());
  // The code is dropped only here, after the last check, so a 409 leaves it usable for another
  // attempt once the shop has been handed over.
  store_.dropCode(caller.user.phone);
  for (const auto& s : shops) {
    // The shop came from the caller's own list, so a count of 1 means nobody else is in it. This
    // must be read before deleteUser.
    if (store_.memberCount(s.shopId) == 1) {
      store_.deleteShop(s.shopId);
      deleted.append(QString::fromStdString(s.shopId));
    } else {
      left.append(QString::fromStdString(s.shopId));
    }
  }
  store_.deleteUser(caller.user.id);
  tx.commit();
  return Reply::json(200, {{"left_shops", left}, {"deleted_shops", deleted}});
}

}  // namespace kestrava::service
