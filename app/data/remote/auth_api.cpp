/*
 * Turns sign-in and account actions into JSON POST requests and their answers into typed results.
 * Each request goes through the shared HTTP client, which throws when the server refuses or cannot
 * be reached. A successful answer whose JSON has the wrong shape becomes the ApiException
 * "bad_response", so callers meet one family of errors. Account deletion takes a lower-level route
 * than the other calls, because it needs the body of a refusal.
 */
#include "data/remote/auth_api.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "data/models/json_read.h"
#include "data/remote/json_writer.h"

namespace kestrava {

QJsonObject answerObject(const ApiResponse& r) {
  // A 2xx status is not enough: text, or a JSON array at the top, is refused too.
  if (r.kind != ApiResponse::Kind::json || !r.json.isObject())
    throw ApiException(QStringLiteral("bad_response"), r.status);
  return r.json.toObject();
}

namespace {

ApiRequest post(const char* path, std::optional<QByteArray> body, bool auth = false) {
  ApiRequest r;
  r.method = "POST";
  r.path = QString::fromLatin1(path);
  r.body = std::move(body);
  r.auth = auth;
  return r;
}

// Keeps JsonShapeError from reaching callers: a missing or mistyped field is reported like any
// other bad answer, with its status.
AuthResult resultOf(const ApiResponse& response) {
  const QJsonObject o = answerObject(response);
  try {
    return AuthResult::fromJson(o);
  } catch (const JsonShapeError&) {
    throw ApiException(QStringLiteral("bad_response"), response.status);
  }
}

}  // namespace

QCoro::Task<> AuthApi::requestCode(QString phone) {
  auto req = post("/v1/auth/otp/request", JsonObjectWriter().string(QStringLiteral("phone"), phone).text());
  co_await client_.call(std::move(req));
}

QCoro::Task<AuthResult> AuthApi::verify(QString code, DeviceInfo d, QString phone) {
  const QByteArray body = JsonObjectWriter()
                              .string(QStringLiteral("phone"), phone)
                              .string(QStringLiteral("code"), code)
                              .string(QStringLiteral("device_id"), d.deviceId)
                              .string(QStringLiteral("device_name"), d.deviceName)
                              .string(QStringLiteral("platform"), d.platform)
                              .string(QStringLiteral("app_version"), d.appVersion)
                              .text();
  const ApiResponse r = co_await client_.call(post("/v1/auth/otp/verify", body));
  co_return resultOf(r);
}

QCoro::Task<AuthResult> AuthApi::refresh(QString deviceId, QString refreshToken) {
  const QByteArray body = JsonObjectWriter()
                              .string(QStringLiteral("refresh_token"), refreshToken)
                              .string(QStringLiteral("device_id"), deviceId)
                              .text();
  const ApiResponse r = co_await client_.call(post("/v1/auth/refresh", body));
  co_return resultOf(r);
}

// nullopt sends an empty body without a Content-Type; the answer is not looked at.
QCoro::Task<> AuthApi::logout() { co_await client_.call(post("/v1/auth/logout", std::nullopt, true)); }

QCoro::Task<DeletedAccount> AuthApi::deleteAccount(QString code) {
  auto req = post("/v1/account/delete", JsonObjectWriter().string(QStringLiteral("code"), code).text(), true);
  std::optional<HttpFailure> failure;
  std::optional<ApiResponse> answer;
  try {
    // fetch rather than call: call would reduce the failure to a code and a status, and the list
    // of shops would be lost.
    answer = co_await client_.fetch(std::move(req));
  } catch (const HttpFailure& f) {
    failure.emplace(f);
  }
  if (failure) {
    const std::optional<ApiResponse>& body = failure->response;
    // A failure without an answer yields no code, so body is dereferenced only when it holds one.
    if (errorCode(body) == QStringLiteral("last_owner")) {
      const QJsonValue shops = body->json.toObject().value(QStringLiteral("shops"));
      if (shops.isArray()) {
        QStringList names;
        for (const QJsonValue& v : shops.toArray()) {
          if (v.isString()) {
            names << v.toString();
          } else if (v.isDouble()) {
            // Names that are not strings are still shown instead of dropped; 17 digits keep a
            // double exact, and 5 reads "5".
            names << QString::number(v.toDouble(), 'g', 17);
          } else {
            // QJsonDocument takes only an array or object at the top, so the value is wrapped and
            // the brackets cut off again: [true] becomes true.
            names << QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
          }
        }
        throw LastOwnerException(std::move(names));
      }
    }
    // Every other failure ends here, as does a "last_owner" answer whose shops is not an array.
    // raise keeps the exception's dynamic type.
    toApiException(*failure)->raise();
  }
  const QJsonObject o = answerObject(*answer);
  try {
    // Both lists are read only to check their shape; the names in them are dropped.
    for (const char* key : {"left_shops", "deleted_shops"}) {
      const QString k = QString::fromLatin1(key);
      for (const QJsonValue& v : json::requiredArray(o, k)) json::stringElement(v, k);
    }
  } catch (const JsonShapeError&) {
    throw ApiException(QStringLiteral("bad_response"), answer->status);
  }
  co_return DeletedAccount{};
}

}  // namespace kestrava
