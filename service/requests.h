#pragma once
// Reading request bodies and queries into typed requests. Every failure is a code the service
// answers with status 400 (and the member it is about), never an exception.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kestrava::service {

struct BodyError {
  QString code;     // "bad_request", "invalid_phone", "invalid_code", "invalid_shop"
  QString field;    // the member at fault, empty when the whole body is
  QString message;  // a short English text for the person reading the log
};

template <typename T>
struct Parsed {
  std::optional<T> value;
  BodyError error;
  bool ok() const { return value.has_value(); }
  static Parsed fail(QString code, QString field, QString message) {
    Parsed p;
    p.error = {std::move(code), std::move(field), std::move(message)};
    return p;
  }
  static Parsed of(T v) {
    Parsed p;
    p.value = std::move(v);
    return p;
  }
};

// Largest body the service reads.
constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;

Parsed<QJsonObject> parseObject(const QByteArray& body);

// "+91" and ten digits, the first 6 to 9.
bool isIndianMobile(const QString& phone);
// Six ASCII digits.
bool isSixDigitCode(const QString& code);

struct CodeRequest {
  QString phone;
};
struct VerifyRequest {
  QString phone, code, deviceId, deviceName, platform, appVersion;
};
struct RefreshRequest {
  QString refreshToken, deviceId;
};
struct DeleteAccountRequest {
  QString code;
};
struct CreateShopRequest {
  QString shopId, name, place;  // name and place trimmed
};
struct SelectShopRequest {
  QString shopId;
};
struct InviteRequest {
  QString phone, role;
};
struct PushTable {
  QString table;
  std::vector<QJsonObject> rows;
};
struct PushRequest {
  std::vector<PushTable> tables;  // known tables in sync order, then unknown ones by name
};
struct PullQuery {
  int64_t cursor = 0;
  int limit = 500;
};

Parsed<CodeRequest> parseCodeRequest(const QByteArray& body);
Parsed<VerifyRequest> parseVerifyRequest(const QByteArray& body);
Parsed<RefreshRequest> parseRefreshRequest(const QByteArray& body);
Parsed<DeleteAccountRequest> parseDeleteAccountRequest(const QByteArray& body);
Parsed<CreateShopRequest> parseCreateShopRequest(const QByteArray& body);
Parsed<SelectShopRequest> parseSelectShopRequest(const QByteArray& body);
Parsed<InviteRequest> parseInviteRequest(const QByteArray& body);
Parsed<PushRequest> parsePushRequest(const QByteArray& body);
Parsed<PullQuery> parsePullQuery(const QUrlQuery& query);

// A JSON number that is a whole 64-bit integer.
std::optional<int64_t> jsonInteger(const QJsonValue& v);

}  // namespace kestrava::service
