/*
 * Runs HTTPS calls against a service started for the test and hands back each answer as a plain
 * value. Requests pass through one blocking call that spins a local event loop until the reply
 * finishes or a timer aborts it, so a QCoreApplication must exist. The fixture starts the service
 * in SetUp, before the client may be used. Signing in asks for a code, reads it from the service
 * object and verifies it; the access token from that answer is then the bearer of later calls.
 */
#pragma once
// A started stand-in service and a plain HTTPS client for it (QNetworkAccessManager trusting the
// service's CA through its TLS setting), with helpers to sign in and make a shop.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <iostream>

#include "support/stand_in_service.h"

namespace kestrava::test {

// The phones the tests sign in with: an owner, a second person (staff) and a third.
inline const QString kOwner = "+919876543210";
inline const QString kStaff = "+918765432109";
inline const QString kThird = "+917654321098";
// Another name for kOwner, not a copy of it.
inline const QString& kPhone = kOwner;

struct HttpAnswer {
  int status = 0;  // 0 when no answer came
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  bool timedOut = false;

  // A body that is not a JSON object gives an empty object here, so code() is then empty rather
  // than an error.
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
  QString code() const { return json().value("error").toString(); }
  // Returns the first match, whatever the case of the name; a missing header gives an empty value.
  QByteArray header(const QByteArray& name) const {
    for (const auto& h : headers)
      if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
  }
};

class ServiceClient {
 public:
  // Keeps a reference, so the service must outlive the client.
  explicit ServiceClient(const StandInService& service) : service_(service) {}

  struct Options {
    QString bearer;
    bool gateway = true;
    int timeoutMs = 15000;
  };

  HttpAnswer call(const QByteArray& method, const QString& target, const QByteArray& body, const Options& o) {
    // The target is appended as text, so a caller must percent-encode it already, query included.
    QNetworkRequest request(QUrl(service_.baseUrl().toString() + target));
    request.setSslConfiguration(service_.clientTls());
    // A redirect comes back as its own 3xx answer instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (o.gateway) {
      request.setRawHeader("CF-Access-Client-Id", StandInService::gatewayId().toUtf8());
      request.setRawHeader("CF-Access-Client-Secret", StandInService::gatewaySecret().toUtf8());
    }
    if (!o.bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + o.bearer.toUtf8());
    QNetworkReply* reply = nam_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    HttpAnswer a;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // abort() makes the reply emit finished, which quits the loop, so a timeout leaves by the same
    // way as an answer and timedOut tells them apart.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
      a.timedOut = true;
      reply->abort();
    });
    timer.start(o.timeoutMs);
    // A quit() sent before exec() is not remembered. Without this check, a reply that had already
    // finished would leave the loop waiting for the timer.
    if (!reply->isFinished()) loop.exec();
    // Without an answer the attribute is an invalid QVariant, which converts to 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    a.body = reply->readAll();
    a.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return a;
  }
  // Naming just the bearer leaves the gateway headers on and the timeout at 15 seconds.
  HttpAnswer get(const QString& target, const QString& bearer = {}) { return call("GET", target, {}, {bearer}); }
  HttpAnswer post(const QString& target, const QJsonObject& body, const QString& bearer = {}) {
    return call("POST", target, QJsonDocument(body).toJson(QJsonDocument::Compact), {bearer});
  }
  // Sends the bytes as given, for bodies that QJsonObject cannot express, such as a chosen order
  // of members.
  HttpAnswer postRaw(const QString& target, const QByteArray& body, const QString& bearer = {}) {
    return call("POST", target, body, {bearer});
  }
  HttpAnswer del(const QString& target, const QString& bearer = {}) { return call("DELETE", target, {}, {bearer}); }
  // A new manager: no kept-alive connection, so the next call opens a new one.
  void freshConnections() {
    nam_.clearConnectionCache();
    nam_.clearAccessCache();
  }

 private:
  const StandInService& service_;
  QNetworkAccessManager nam_;
};

struct SignedIn {
  QString userId, accessToken, refreshToken, deviceId, phone;
  QJsonObject result;
};

class ServiceTest : public ::testing::Test {
 protected:
  virtual QStringList serviceArguments() const { return {}; }
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a service
  // that did not start.
  void SetUp() override { ASSERT_TRUE(service.start(serviceArguments())) << service.error().toStdString(); }
  void TearDown() override {
    if (HasFailure()) std::cerr << "service console:\n" << service.consoleOutput().toStdString() << std::endl;
  }

  QString requestCode(const QString& phone) {
    auto a = client.post("/v1/auth/otp/request", {{"phone", phone}});
    EXPECT_EQ(a.status, 204) << a.body.toStdString();
    return service.lastCode(phone);
  }

  HttpAnswer verify(const QString& phone, const QString& code, const QString& deviceId) {
    return client.post("/v1/auth/otp/verify", {{"phone", phone},
                                               {"code", code},
                                               {"device_id", deviceId},
                                               {"device_name", "test-pc"},
                                               {"platform", "windows"},
                                               {"app_version", "1.0.0+1"}});
  }

  // The checks are non-fatal: after a failed sign-in the id and token strings are simply empty.
  // The whole answer stays in result for members that have no field of their own, such as shop_id.
  SignedIn signIn(const QString& phone, const QString& deviceId) {
    const auto code = requestCode(phone);
    auto a = verify(phone, code, deviceId);
    EXPECT_EQ(a.status, 200) << a.body.toStdString();
    const auto o = a.json();
    return {o.value("user_id").toString(),
            o.value("access_token").toString(),
            o.value("refresh_token").toString(),
            deviceId,
            phone,
            o};
  }

  // Creates a shop as `owner` (it becomes the owner's device's selected shop).
  QString createShop(const SignedIn& owner, const QString& shopId, const QString& name = "Ravi Traders") {
    auto a = client.post("/v1/shops", {{"shop_id", shopId}, {"name", name}, {"place", "Kochi"}}, owner.accessToken);
    EXPECT_EQ(a.status, 200) << a.body.toStdString();
    return shopId;
  }

  StandInService service;
  // Must stay below service: members are built in this order and destroyed in reverse, so the
  // client's reference is valid for its whole life.
  ServiceClient client{service};
};

}  // namespace kestrava::test
