#pragma once
// The signed-in state, the shops the user belongs to, and the server's answer to sign-in and
// token refresh, with their JSON forms.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrava {

struct ShopChoice {
  QString shopId;
  QString name;
  QString role;  // "owner", or any other text for staff
  bool operator==(const ShopChoice&) const = default;

  // The three keys are required strings; throws JsonShapeError otherwise.
  static ShopChoice fromJson(const QJsonObject& o);
  // {"shop_id", "name", "role"} in that order.
  QByteArray toJson() const;
};

struct AuthResult {
  QString userId;
  QString accessToken;
  QString refreshToken;
  int64_t expiresIn = 0;  // whole seconds from receipt
  std::optional<QString> shopId;
  std::optional<QString> role;
  std::vector<ShopChoice> shops;
  bool operator==(const AuthResult&) const = default;

  // Throws JsonShapeError for a missing required key or a value of the wrong type.
  static AuthResult fromJson(const QJsonObject& o);
};

struct Session {
  QString userId;
  QString phone;  // "+91" form
  QString deviceId;
  QString accessToken;
  QDateTime accessExpiresAt;  // local time, millisecond precision
  QString refreshToken;
  std::optional<QString> shopId;
  std::optional<QString> role;
  std::vector<ShopChoice> shops;
  bool operator==(const Session&) const = default;

  // From an answer: expiry now + expires_in; an answer without shops keeps `earlier`'s list.
  static Session from(const AuthResult& result, const QString& deviceId, const QDateTime& now, const QString& phone,
                      const std::optional<Session>& earlier = std::nullopt);
  // The stored form, keys in their fixed order.
  QByteArray toJson() const;
  // Throws JsonShapeError for anything but the stored form.
  static Session fromJson(const QJsonObject& o);

  Session withShops(std::vector<ShopChoice> list) const;
  // The name of the selected shop, or nothing when none is selected or it is not in the list.
  std::optional<QString> shopName() const;
};

}  // namespace kestrava
