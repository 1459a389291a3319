#pragma once
// The signed-in state and the shops the user belongs to.
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kestrava {

struct ShopChoice {
  QString shopId;
  QString name;
  QString role;  // "owner", or any other text for staff
  bool operator==(const ShopChoice&) const = default;
};

struct Session {
  QString userId;
  QString phone;  // "+91" form
  QString deviceId;
  QString accessToken;
  QDateTime accessExpiresAt;
  QString refreshToken;
  std::optional<QString> shopId;
  std::optional<QString> role;
  std::vector<ShopChoice> shops;
  bool operator==(const Session&) const = default;
};

}  // namespace kestrava
