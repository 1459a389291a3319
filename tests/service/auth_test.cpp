// Sign-in with a one-time code, tokens, refresh, logout and the access-gateway check, over real
// HTTPS against the started service.
#include <QThread>

#include "service/service_fixture.h"

namespace kestrava::test {
namespace {

// The tests act as a client of the service: they request a code, verify it with a device id, then
// use, refresh or end the tokens that come back. ServiceTest supplies the service, the client and
// the helpers for these steps, and a fixture that overrides serviceArguments runs the service with
// other settings. Answers are judged by HTTP status and by the error code in the body. Where no
// code may be sent, the console output is searched too, since codes are printed there. kOther is
// the second phone number, for cases that need two users.
const QString& kOther = kStaff;

// Adds nothing to the fixture, so these tests run with its own service arguments, unlike the two
// fixtures further down.
class AuthTest : public ServiceTest {};

TEST_F(AuthTest, CodeFromTheConsoleSignsInAndTheTokenOpensTheAccountCalls) {
  const auto code = requestCode(kPhone);
  ASSERT_EQ(code.size(), 6);
  // The person signing in reads it from the service's console.
  EXPECT_TRUE(service.consoleOutput().contains("+91 98765 43210: " + code)) << service.consoleOutput().toStdString();

  auto a = verify(kPhone, code, "device-a");
  ASSERT_EQ(a.status, 200) << a.body.toStdString();
  const auto o = a.json();
  for (const char* key : {"user_id", "access_token", "refresh_token"}) EXPECT_TRUE(o.value(key).isString()) << key;
  EXPECT_EQ(o.value("expires_in").toInt(), 3600);
  // A key missing from the object reads as undefined, not null, so this also demands that the
  // service sends shop_id. The same goes for role.
  EXPECT_TRUE(o.value("shop_id").isNull());
  EXPECT_TRUE(o.value("role").isNull());
  EXPECT_EQ(o.value("shops").toArray().size(), 0);
  EXPECT_TRUE(o.value("needs_shop").toBool());

  const auto token = o.value("access_token").toString();
  EXPECT_EQ(client.get("/v1/shops", token).status, 200);
  // A code is good for one sign-in only.
  EXPECT_EQ(verify(kPhone, code, "device-a").code(), "invalid_code");
}

TEST_F(AuthTest, WrongCodesAreRefusedThenTheCodeIsVoid) {
  const auto code = requestCode(kPhone);
  // Picks a value that differs from the real code even if that happens to be 000000.
  const auto wrong = code == "000000" ? QString("111111") : QString("000000");
  // Five wrong tries are each answered as wrong. The sixth try is refused with 429 although its
  // code is right, so guessing cannot go on.
  for (int i = 0; i < 5; ++i) {
    auto a = verify(kPhone, wrong, "device-a");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.code(), "invalid_code");
  }
  auto a = verify(kPhone, code, "device-a");
  EXPECT_EQ(a.status, 429);
  EXPECT_EQ(a.code(), "too_many_requests");
  // Without any code sent, a code is simply wrong.
  EXPECT_EQ(verify(kOther, "123456", "device-b").code(), "invalid_code");
}

TEST_F(AuthTest, BadNumbersAndCodeShapesAreRefusedBeforeAnythingIsSent) {
  // The body is JSON so that a value can have the wrong type. The phone rows lack the country
  // code, start with 5 after +91, or have eleven digits after it. A phone sent as a number, or a
  // missing device_id, is a bad_request rather than an invalid value.
  struct Case {
    QJsonObject body;
    const char* path;
    const char* error;
  } cases[] = {
      {{{"phone", "9876543210"}}, "/v1/auth/otp/request", "invalid_phone"},
      {{{"phone", "+915876543210"}}, "/v1/auth/otp/request", "invalid_phone"},
      {{{"phone", "+9198765432101"}}, "/v1/auth/otp/request", "invalid_phone"},
      {{{"phone", 9876543210LL}}, "/v1/auth/otp/request", "bad_request"},
      {{{"phone", kPhone}, {"code", "12345"}, {"device_id", "d"}}, "/v1/auth/otp/verify", "invalid_code"},
      {{{"phone", kPhone}, {"code", "12a456"}, {"device_id", "d"}}, "/v1/auth/otp/verify", "invalid_code"},
      {{{"phone", kPhone}, {"code", "123456"}}, "/v1/auth/otp/verify", "bad_request"},
  };
  for (const auto& c : cases) {
    auto a = client.post(c.path, c.body);
    EXPECT_EQ(a.status, 400) << c.path << " " << QJsonDocument(c.body).toJson().toStdString();
    EXPECT_EQ(a.code(), c.error) << QJsonDocument(c.body).toJson().toStdString();
  }
  EXPECT_FALSE(service.consoleOutput().contains("Sign-in code"));
}

TEST_F(AuthTest, RefreshRotatesBothTokens) {
  const auto s = signIn(kPhone, "device-a");
  auto a = client.post("/v1/auth/refresh", {{"refresh_token", s.refreshToken}, {"device_id", "device-a"}});
  ASSERT_EQ(a.status, 200) << a.body.toStdString();
  const auto fresh = a.json();
  EXPECT_EQ(fresh.value("user_id").toString(), s.userId);
  EXPECT_NE(fresh.value("access_token").toString(), s.accessToken);
  EXPECT_NE(fresh.value("refresh_token").toString(), s.refreshToken);

  EXPECT_EQ(client.get("/v1/shops", fresh.value("access_token").toString()).status, 200);
  // Refreshing ends the old access token at once, well before its 3600 seconds are over.
  auto old = client.get("/v1/shops", s.accessToken);
  EXPECT_EQ(old.status, 401);
  EXPECT_EQ(old.code(), "invalid_token");
  // The old refresh token is spent, and a token only works for its own device.
  EXPECT_EQ(client.post("/v1/auth/refresh", {{"refresh_token", s.refreshToken}, {"device_id", "device-a"}}).status,
            401);
  // Uses the new refresh token, which has not been spent, so only the device id can be the reason
  // for the refusal.
  auto elsewhere = client.post("/v1/auth/refresh",
                               {{"refresh_token", fresh.value("refresh_token").toString()}, {"device_id", "device-b"}});
  EXPECT_EQ(elsewhere.status, 401);
  EXPECT_EQ(elsewhere.code(), "invalid_token");
}

TEST_F(AuthTest, LogoutEndsTheDevicesTokens) {
  const auto s = signIn(kPhone, "device-a");
  EXPECT_EQ(client.post("/v1/auth/logout", {}, s.accessToken).status, 204);
  EXPECT_EQ(client.get("/v1/shops", s.accessToken).code(), "invalid_token");
  EXPECT_EQ(client.post("/v1/auth/refresh", {{"refresh_token", s.refreshToken}, {"device_id", "device-a"}}).status,
            401);
  // Logout itself needs a token: an empty one is refused, not taken as already signed out.
  EXPECT_EQ(client.post("/v1/auth/logout", {}, "").status, 401);
}

TEST_F(AuthTest, ADeviceIdTakenByAnotherUserIsInUseAndTheCodeStaysGood) {
  // Ties the device id to the first user, which is what the second user then runs into.
  signIn(kPhone, "shared-device");
  const auto code = requestCode(kOther);
  auto a = verify(kOther, code, "shared-device");
  // The conflict has its own status and must not use up the code, or the retry below would fail
  // with invalid_code.
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.code(), "device_in_use");
  // The program renews its device id and verifies again with the same code.
  auto b = verify(kOther, code, "renewed-device");
  EXPECT_EQ(b.status, 200) << b.body.toStdString();
  // Signing in again on one's own device is fine.
  EXPECT_EQ(verify(kPhone, requestCode(kPhone), "shared-device").status, 200);
}

TEST_F(AuthTest, AccountCallsWithoutAValidTokenAreRefused) {
  // A missing token and a malformed one get the same answer, so a client has one case to handle.
  for (const QString& token : {QString(), QString("not-a-token")}) {
    for (const char* path : {"/v1/shops", "/v1/sync/pull"}) {
      auto a = client.get(path, token);
      EXPECT_EQ(a.status, 401) << path;
      EXPECT_EQ(a.code(), "invalid_token");
    }
  }
}

TEST_F(AuthTest, RequestsWithoutTheGatewayValuesAreTurnedAway) {
  // The body is a valid request, so only the absent gateway values can cause the refusal. It is
  // 403 here, where a bad token gives 401.
  auto a = client.call("POST", "/v1/auth/otp/request", R"({"phone":"+919876543210"})", {{}, false});
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.code(), "access_denied");
  EXPECT_FALSE(service.consoleOutput().contains("Sign-in code"));
}

// The service is told to expect another id while the client keeps sending its usual values. They
// are refused just as absent ones are.
class GatewaySettingTest : public ServiceTest {
 protected:
  QStringList serviceArguments() const override { return {"--gateway-id", "other-id"}; }
};

TEST_F(GatewaySettingTest, TheServiceDemandsItsConfiguredValues) {
  auto a = client.post("/v1/auth/otp/request", {{"phone", kPhone}});
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.code(), "access_denied");
}

// One set of arguments serves both tests: two codes for each phone, and access tokens that live
// one second.
class CodeLimitTest : public ServiceTest {
 protected:
  QStringList serviceArguments() const override { return {"--code-limit", "2", "--access-ttl", "1"}; }
};

TEST_F(CodeLimitTest, TooManyCodesForOnePhoneAreRefused) {
  requestCode(kPhone);
  requestCode(kPhone);
  // The third request goes over the limit of two, though neither earlier code was used.
  auto a = client.post("/v1/auth/otp/request", {{"phone", kPhone}});
  EXPECT_EQ(a.status, 429);
  EXPECT_EQ(a.code(), "too_many_requests");
  // Another phone has its own allowance.
  EXPECT_EQ(client.post("/v1/auth/otp/request", {{"phone", kOther}}).status, 204);
}

TEST_F(CodeLimitTest, AnExpiredAccessTokenIsRefusedAndRefreshStillWorks) {
  const auto s = signIn(kPhone, "device-a");
  EXPECT_EQ(s.result.value("expires_in").toInt(), 1);
  // Just past the one-second life of the token.
  QThread::msleep(1100);
  EXPECT_EQ(client.get("/v1/shops", s.accessToken).code(), "invalid_token");
  // The refresh token outlives the access token, so a device gets new tokens without another code.
  auto a = client.post("/v1/auth/refresh", {{"refresh_token", s.refreshToken}, {"device_id", "device-a"}});
  EXPECT_EQ(a.status, 200);
}

}  // namespace
}  // namespace kestrava::test
