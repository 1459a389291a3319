/*
 * Turns shop operations into authenticated HTTP calls and their answers into typed values. Each
 * operation builds its request with authed, sends it through the shared client and, where a result
 * is expected, parses the answer through readAnswer. Shape faults found while parsing surface as
 * ApiException, and failures thrown by the client pass through to the caller. No state is kept
 * here beyond the client reference.
 */
#include "data/remote/shop_api.h"

#include <QJsonArray>

#include "data/models/json_read.h"
#include "data/remote/auth_api.h"
#include "data/remote/json_writer.h"

namespace kestrava {

Member Member::fromJson(const QJsonObject& o) {
  Member m{json::requiredString(o, QStringLiteral("user_id")), json::requiredString(o, QStringLiteral("phone")),
           json::requiredString(o, QStringLiteral("role"))};
  // Called only for its check: the result is dropped, but a name of the wrong type still rejects
  // the member.
  json::optionalString(o, QStringLiteral("name"));
  return m;
}

namespace {

// Setting auth makes AuthInterceptor add the token and handle a refused one. Without a body
// argument the request carries none.
ApiRequest authed(QByteArray method, QString path, std::optional<QByteArray> body = std::nullopt) {
  ApiRequest r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.body = std::move(body);
  r.auth = true;
  return r;
}

// Reads an answer's object with `read`; any shape fault is "bad_response" with the status.
template <class F>
auto readAnswer(const ApiResponse& response, F read) {
  // Outside the try on purpose: whatever answerObject throws reaches the caller unchanged, and
  // only shape faults raised by `read` are translated.
  const QJsonObject o = answerObject(response);
  try {
    return read(o);
  } catch (const JsonShapeError&) {
    throw ApiException(QStringLiteral("bad_response"), response.status);
  }
}

// Only the id goes through pathSegment. `rest` is appended as it stands, so it must already be
// valid path text and start with a slash.
QString shopPath(const QString& shopId, const char* rest) {
  return QStringLiteral("/v1/shops/") + pathSegment(shopId) + QLatin1String(rest);
}

}  // namespace

QCoro::Task<std::vector<ShopChoice>> ShopApi::list() {
  const ApiResponse r = co_await client_.call(authed("GET", QStringLiteral("/v1/shops")));
  co_return readAnswer(r, [](const QJsonObject& o) {
    std::vector<ShopChoice> out;
    const QString key = QStringLiteral("shops");
    // One malformed element fails the whole list; no partial result is returned.
    for (const QJsonValue& v : json::requiredArray(o, key))
      out.push_back(ShopChoice::fromJson(json::objectElement(v, key)));
    return out;
  });
}

// The caller supplies the shop id, so it is sent along with the name and place.
QCoro::Task<ShopChoice> ShopApi::create(QString name, QString place, QString shopId) {
  const QByteArray body = JsonObjectWriter()
                              .string(QStringLiteral("shop_id"), shopId)
                              .string(QStringLiteral("name"), name)
                              .string(QStringLiteral("place"), place)
                              .text();
  const ApiResponse r = co_await client_.call(authed("POST", QStringLiteral("/v1/shops"), body));
  co_return readAnswer(r, [](const QJsonObject& o) { return ShopChoice::fromJson(o); });
}

QCoro::Task<ShopChoice> ShopApi::select(QString shopId) {
  const QByteArray body = JsonObjectWriter().string(QStringLiteral("shop_id"), shopId).text();
  const ApiResponse r = co_await client_.call(authed("POST", QStringLiteral("/v1/shops/select"), body));
  co_return readAnswer(r, [](const QJsonObject& o) { return ShopChoice::fromJson(o); });
}

QCoro::Task<std::vector<Member>> ShopApi::members(QString shopId) {
  const ApiResponse r = co_await client_.call(authed("GET", shopPath(shopId, "/members")));
  co_return readAnswer(r, [](const QJsonObject& o) {
    std::vector<Member> out;
    const QString key = QStringLiteral("members");
    for (const QJsonValue& v : json::requiredArray(o, key))
      out.push_back(Member::fromJson(json::objectElement(v, key)));
    return out;
  });
}

QCoro::Task<> ShopApi::invite(QString shopId, QString phone, QString role) {
  const QByteArray body =
      JsonObjectWriter().string(QStringLiteral("phone"), phone).string(QStringLiteral("role"), role).text();
  // The answer's body is not read: completing without an exception is the success signal.
  co_await client_.call(authed("POST", shopPath(shopId, "/invites"), body));
}

QCoro::Task<> ShopApi::remove(QString shopId, QString userId) {
  // The user id is a path segment of its own, so it is encoded separately: shop s1 and user u7
  // give /v1/shops/s1/members/u7.
  co_await client_.call(authed("DELETE", shopPath(shopId, "/members/") + pathSegment(userId)));
}

}  // namespace kestrava
