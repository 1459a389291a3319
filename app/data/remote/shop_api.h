#pragma once
// The server's shop calls: the user's shops, creating and selecting one, and its members.
#include <QString>

#include <vector>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"
#include "data/remote/http_client.h"

namespace kestrava {

struct Member {
  QString userId;
  QString phone;  // "+91" form
  QString role;   // "owner", or any other text for staff
  bool operator==(const Member&) const = default;

  // "user_id", "phone" and "role" are required strings, "name" a string or null when present;
  // throws JsonShapeError otherwise. The name is not kept.
  static Member fromJson(const QJsonObject& o);
};

class ShopApi {
 public:
  explicit ShopApi(HttpClient& client) : client_(client) {}

  QCoro::Task<std::vector<ShopChoice>> list();
  QCoro::Task<ShopChoice> create(QString name, QString place, QString shopId);
  QCoro::Task<ShopChoice> select(QString shopId);
  QCoro::Task<std::vector<Member>> members(QString shopId);
  QCoro::Task<> invite(QString shopId, QString phone, QString role);
  QCoro::Task<> remove(QString shopId, QString userId);

  HttpClient& client() const { return client_; }

 private:
  HttpClient& client_;
};

}  // namespace kestrava
