#pragma once
// The shop service's routes and their handlers, by area: auth, account, shops, sync. Handlers read
// and write the store and answer a Reply; the HTTP layer around them applies gateway checks, the
// fault switches and the request log.
#include <QMap>

#include <functional>
#include <variant>

#include "faults.h"
#include "options.h"
#include "router.h"
#include "store.h"

namespace kestrava::service {

class Service {
 public:
  using Clock = std::function<qint64()>;  // ms since the epoch
  Service(const Options& options, Store& store, FaultTable& faults, Clock clock);

  const Router& router() const { return router_; }
  const Options& options() const { return options_; }
  // The last code sent to each phone (for the test control; the console shows them too).
  const QMap<QString, QString>& lastCodes() const { return lastCodes_; }

 private:
  struct Caller {
    Device device;
    User user;
  };
  // The signed-in caller of a request, or the 401 answer.
  std::variant<Caller, Reply> authenticate(const Request& r);
  // The caller and the shop its device works for, or the refusal.
  struct ShopCaller {
    Caller caller;
    Shop shop;
  };
  std::variant<ShopCaller, Reply> shopCaller(const Request& r);

  QJsonObject authResult(const User& user, const Device& device);
  void issueTokens(Device& device, QString& access, QString& refresh);

  void addAuthRoutes();
  void addAccountRoutes();
  void addShopRoutes();
  void addSyncRoutes();

  Reply requestCode(const Request& r);
  Reply verify(const Request& r);
  Reply refresh(const Request& r);
  Reply logout(const Request& r);
  Reply deleteAccount(const Request& r);
  Reply listShops(const Request& r);
  Reply createShop(const Request& r);
  Reply selectShop(const Request& r);
  Reply members(const Request& r, const QString& shopId);
  Reply invite(const Request& r, const QString& shopId);
  Reply removeMember(const Request& r, const QString& shopId, const QString& userId);
  Reply pull(const Request& r);
  Reply push(const Request& r);

  Options options_;
  Store& store_;
  FaultTable& faults_;
  Clock clock_;
  Router router_;
  QMap<QString, QString> lastCodes_;
};

// A 400 answer for a body or query that could not be read.
Reply badRequest(const BodyError& e);
// SHA-256 of a token, hex.
std::string tokenHash(const QString& token);
// The stored form of a one-time code: hashed with its phone, so the file never holds a usable code.
std::string codeHash(const QString& phone, const QString& code);

}  // namespace kestrava::service
