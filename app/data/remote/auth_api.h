#pragma once
// The server's sign-in and account calls.
#include <QString>

#include <qcoro/qcorotask.h>

#include "data/models/device_info.h"
#include "data/models/session.h"
#include "data/remote/http_client.h"

namespace kestrava {

// A successful account deletion; it carries nothing the application uses.
struct DeletedAccount {};

// The JSON object of an answer, or ApiException "bad_response" with the answer's status.
QJsonObject answerObject(const ApiResponse& response);

class AuthApi {
 public:
  explicit AuthApi(HttpClient& client) : client_(client) {}

  QCoro::Task<> requestCode(QString phone);
  QCoro::Task<AuthResult> verify(QString code, DeviceInfo device, QString phone);
  QCoro::Task<AuthResult> refresh(QString deviceId, QString refreshToken);
  QCoro::Task<> logout();
  // A refusal because the user is a shop's only owner throws LastOwnerException.
  QCoro::Task<DeletedAccount> deleteAccount(QString code);

 private:
  HttpClient& client_;
};

}  // namespace kestrava
