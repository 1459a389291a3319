/*
 * Turns a server's sign-in answer into a session and moves that session to and from its stored
 * JSON. The answer is parsed first, then combined with the device, phone and current time, which
 * changes its relative lifetime into an absolute expiry. Storing writes that expiry as epoch
 * milliseconds, and loading reads the same keys and unit, so the two sides must change together. A
 * bad value throws while parsing, before any result is returned.
 */
#include "data/models/session.h"

#include <QJsonArray>

#include <cmath>

#include "data/models/json_read.h"
#include "data/remote/json_writer.h"

namespace kestrava {

namespace {

const QString kShopId = QStringLiteral("shop_id");
const QString kRole = QStringLiteral("role");
const QString kShops = QStringLiteral("shops");

// About 100 years: anything longer cannot be a token's life and would overflow the date.
constexpr double kMaxLifeSeconds = 100.0 * 366 * 24 * 3600;

// A missing or null list gives an empty vector, so callers cannot tell it from an empty array. One
// malformed element throws and rejects the whole list.
std::vector<ShopChoice> shopsOf(const QJsonObject& o) {
  std::vector<ShopChoice> out;
  const auto list = json::optionalArray(o, kShops);
  if (!list) return out;
  out.reserve(list->size());
  for (const QJsonValue& v : *list) out.push_back(ShopChoice::fromJson(json::objectElement(v, kShops)));
  return out;
}

}  // namespace

ShopChoice ShopChoice::fromJson(const QJsonObject& o) {
  return ShopChoice{json::requiredString(o, kShopId), json::requiredString(o, QStringLiteral("name")),
                    json::requiredString(o, kRole)};
}

QByteArray ShopChoice::toJson() const {
  return JsonObjectWriter().string(kShopId, shopId).string(QStringLiteral("name"), name).string(kRole, role).text();
}

AuthResult AuthResult::fromJson(const QJsonObject& o) {
  AuthResult r;
  r.userId = json::requiredString(o, QStringLiteral("user_id"));
  r.accessToken = json::requiredString(o, QStringLiteral("access_token"));
  r.refreshToken = json::requiredString(o, QStringLiteral("refresh_token"));
  const QString kExpires = QStringLiteral("expires_in");
  const double seconds = json::requiredNumber(o, kExpires);
  // This must come before the cast, since converting a non-finite or too large double to an
  // integer is undefined. The limit is 3,162,240,000 seconds either way, so negative lifetimes
  // within it pass.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxLifeSeconds) throw JsonShapeError(kExpires);
  // The fraction is dropped toward zero: 3599.9 becomes 3599.
  r.expiresIn = static_cast<int64_t>(std::trunc(seconds));
  r.shopId = json::optionalString(o, kShopId);
  r.role = json::optionalString(o, kRole);
  // The two flags are checked for type only; their values are not kept, yet text in either rejects
  // the answer.
  json::optionalBoolean(o, QStringLiteral("needs_shop"));
  json::optionalBoolean(o, QStringLiteral("needs_shop_choice"));
  r.shops = shopsOf(o);
  return r;
}

Session Session::from(const AuthResult& result, const QString& deviceId, const QDateTime& now, const QString& phone,
                      const std::optional<Session>& earlier) {
  Session s;
  s.userId = result.userId;
  s.phone = phone;
  s.deviceId = deviceId;
  s.accessToken = result.accessToken;
  // With 3600 the expiry is one hour after now; a negative lifetime puts it in the past.
  s.accessExpiresAt = now.addSecs(result.expiresIn);
  s.refreshToken = result.refreshToken;
  s.shopId = result.shopId;
  s.role = result.role;
  // Only the list falls back to the earlier session. The shop id and role come from the answer
  // even when it has none, and an explicitly empty array also keeps the earlier list.
  s.shops = result.shops.empty() && earlier ? earlier->shops : result.shops;
  return s;
}

QByteArray Session::toJson() const {
  JsonArrayWriter list;
  // Each shop is already JSON text, so it goes in raw rather than as a quoted string.
  for (const ShopChoice& c : shops) list.raw(c.toJson());
  return JsonObjectWriter()
      .string(QStringLiteral("user_id"), userId)
      .string(QStringLiteral("phone"), phone)
      .string(QStringLiteral("device_id"), deviceId)
      .string(QStringLiteral("access_token"), accessToken)
      .integer(QStringLiteral("access_expires_at"), accessExpiresAt.toMSecsSinceEpoch())
      .string(QStringLiteral("refresh_token"), refreshToken)
      .optionalString(kShopId, shopId)
      .optionalString(kRole, role)
      .raw(kShops, list.text())
      .text();
}

Session Session::fromJson(const QJsonObject& o) {
  Session s;
  s.userId = json::requiredString(o, QStringLiteral("user_id"));
  s.phone = json::requiredString(o, QStringLiteral("phone"));
  s.deviceId = json::requiredString(o, QStringLiteral("device_id"));
  s.accessToken = json::requiredString(o, QStringLiteral("access_token"));
  const QString kExpires = QStringLiteral("access_expires_at");
  const int64_t ms = json::requiredInteger(o, kExpires);
  // QDateTime's own range is far wider than any token's life; keep years 1..9999.
  constexpr int64_t kLimit = 253402300799999LL;
  // Both ends are inclusive, and the test runs on the raw number before a date is built from it.
  if (ms < -62135596800000LL || ms > kLimit) throw JsonShapeError(kExpires);
  s.accessExpiresAt = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
  if (!s.accessExpiresAt.isValid()) throw JsonShapeError(kExpires);
  s.refreshToken = json::requiredString(o, QStringLiteral("refresh_token"));
  s.shopId = json::optionalString(o, kShopId);
  s.role = json::optionalString(o, kRole);
  s.shops = shopsOf(o);
  return s;
}

// Works on a copy, so this session keeps its own list, and the selected shop id is not checked
// against the new one.
Session Session::withShops(std::vector<ShopChoice> list) const {
  Session s = *this;
  s.shops = std::move(list);
  return s;
}

std::optional<QString> Session::shopName() const {
  if (!shopId) return std::nullopt;
  // If two entries share the id, the first one's name is returned.
  for (const ShopChoice& c : shops) {
    if (c.shopId == *shopId) return c.name;
  }
  return std::nullopt;
}

}  // namespace kestrava
