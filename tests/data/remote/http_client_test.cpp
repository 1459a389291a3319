// The shared client against the stand-in's fault switches: every kind of failure becomes the
// right ApiException, a call left hanging ends at its own limit, and a failed sign-in stores
// nothing.
#include <gtest/gtest.h>

#include "stand_in_fixture.h"
#include "support/virtual_http_clock.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

struct FaultCase {
  const char* name;
  QJsonObject fault;  // on the verify call
  QString expected;   // ApiException text
  // The limit that ends a call the service leaves hanging; none for the others.
  std::optional<std::chrono::milliseconds> limit = std::nullopt;
};

// Three different limits, so that a test sees which one runs out.
const HttpTimeouts kLimits{std::chrono::minutes(1), std::chrono::minutes(2), std::chrono::minutes(3)};

}  // namespace

TEST(HttpClient, EveryFailureOfTheVerifyCallGivesItsCodeAndStoresNothing) {
  StandIn s;
  ASSERT_TRUE(s.started);
  const QString port = QString::number(s.service.port());
  const QString verify = QStringLiteral("/v1/auth/otp/verify");
  const FaultCase cases[] = {
      {"connect stall", {{"kind", "connect_stall"}}, "ApiException(offline)", kLimits.connect},
      {"untrusted certificate", {{"kind", "untrusted_cert"}}, "ApiException(insecure_connection)"},
      {"slow head",
       {{"kind", "slow_head"}, {"path", verify}, {"delay_ms", 3600000}},
       "ApiException(offline)",
       kLimits.receive},
      {"stalled body", {{"kind", "stalled_body"}, {"path", verify}}, "ApiException(offline)", kLimits.receive},
      {"dropped before", {{"kind", "drop_before"}, {"path", verify}}, "ApiException(offline)"},
      {"dropped after", {{"kind", "drop_after"}, {"path", verify}}, "ApiException(offline)"},
      {"5xx html", {{"kind", "html_error"}, {"path", verify}, {"status", 503}}, "ApiException(bad_response, 503)"},
      {"malformed json", {{"kind", "malformed_json"}, {"path", verify}}, "ApiException(bad_response, 200)"},
      {"a list", {{"kind", "wrong_shape"}, {"path", verify}}, "ApiException(bad_response, 200)"},
      {"wrong types",
       {{"kind", "wrong_shape"},
        {"path", verify},
        {"body", QJsonObject{{"user_id", 7}, {"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 60}}}},
       "ApiException(bad_response, 200)"},
      {"missing key",
       {{"kind", "wrong_shape"},
        {"path", verify},
        {"body", QJsonObject{{"user_id", "u"}, {"access_token", "a"}, {"expires_in", 60}}}},
       "ApiException(bad_response, 200)"},
      {"a JSON error",
       {{"kind", "error"}, {"path", verify}, {"status", 404}, {"code", "forbidden"}},
       "ApiException(forbidden, 404)"},
      // A redirect that is not followed is a failed answer: its error code, with its status.
      {"cross-origin redirect", {{"kind", "redirect"}, {"path", verify}, {"status", 307}}, "ApiException(moved, 307)"},
      {"redirect to plain http",
       {{"kind", "redirect"}, {"path", verify}, {"status", 307}, {"location", "http://127.0.0.1:" + port + verify}},
       "ApiException(moved, 307)"},
      {"redirect to another port",
       {{"kind", "redirect"}, {"path", verify}, {"status", 308}, {"location", "https://127.0.0.1:1" + verify}},
       "ApiException(moved, 308)"},
  };
  int n = 0;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A number of its own per case: codes are limited per number.
    const QString phone = QStringLiteral("+9190000000%1").arg(n++, 2, 10, QLatin1Char('0'));
    {
      auto helper = s.build();
      wait(helper->auth->requestCode(phone));
    }
    // A fresh client: connection faults act on new connections only. No time passes on its clock
    // unless the case is about a limit, so the other answers may take what the machine needs.
    auto clock = std::make_shared<VirtualHttpClock>();
    auto run = s.build(kLimits, std::nullopt, nullptr, clock);
    std::vector<MaybeSession> seen;
    QObject::connect(run->auth.get(), &AuthRepository::changed, run->auth.get(),
                     [&seen](const MaybeSession& m) { seen.push_back(m); });
    // Control calls come first: a connection fault would catch the control's own connection.
    const QString code = s.service.lastCode(phone);
    s.service.clearRequestLog();
    s.addFault(c.fault);
    std::optional<ApiException> e;
    if (!c.limit) {
      e = apiFailure(run->auth->verify(code, phone));
    } else {
      // The call hangs: its limit runs out once the service has left it hanging (connect), or
      // once it was answered that way and the client waits for more (head and body).
      const bool atConnect = *c.limit == kLimits.connect;
      std::optional<Outcome<Session>> done;
      auto call = [](AuthRepository& auth, QString code, QString phone,
                     std::optional<Outcome<Session>>& into) -> QCoro::Task<> {
        into = co_await capture(auth.verify(code, phone));
      };
      auto task = call(*run->auth, code, phone, done);
      ASSERT_TRUE(waitFor([&] {
        if (done) return true;
        if (!clock->armed(*c.limit)) return false;
        if (atConnect) return true;
        for (const auto& r : s.log()) {
          if (r.fault == c.fault.value("kind").toString()) return true;
        }
        return false;
      }));
      ASSERT_FALSE(done) << "answered before its limit";
      clock->advance(*c.limit);
      ASSERT_TRUE(waitFor([&] { return done.has_value(); }));
      try {
        if (done->error) std::rethrow_exception(done->error);
        ADD_FAILURE() << "did not fail";
      } catch (const ApiException& x) {
        e = x;
      }
    }
    s.service.clearFaults();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->toString().toStdString(), c.expected.toStdString());
    EXPECT_EQ(e->isOffline(), c.expected == QLatin1String("ApiException(offline)"));
    EXPECT_FALSE(run->auth->session());
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(s.secrets.values.isEmpty());
    // Sent once at most: neither Qt nor the client sends a call again by itself, and nothing
    // followed a redirect elsewhere.
    const auto log = s.log();
    EXPECT_LE(log.size(), 1u);
    for (const auto& r : log) EXPECT_EQ(r.target, verify);
  }
}

TEST(HttpClient, ASameOriginRedirectIsFollowedWithItsHeaders) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  wait(run->auth->requestCode(StandIn::phone));
  const QString verify = QStringLiteral("/v1/auth/otp/verify");
  s.addFault(
      {{"kind", "redirect"}, {"path", verify}, {"status", 307}, {"location", s.service.baseUrl().toString() + verify}});
  s.service.clearRequestLog();
  const Session session = wait(run->auth->verify(s.service.lastCode(StandIn::phone), StandIn::phone));
  const auto log = s.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].status, 307);
  EXPECT_EQ(log[1].status, 200);
  EXPECT_EQ(log[1].body, log[0].body);
  EXPECT_EQ(log[1].header(QStringLiteral("CF-Access-Client-Secret")), "kestrava-local-secret");
  EXPECT_TRUE(run->auth->session());
}

TEST(HttpClient, AnUnusableServerAddressSendsNothing) {
  StandIn s;
  ASSERT_TRUE(s.started);
  struct Case {
    QString url;
    bool usable;
  } cases[] = {
      {QStringLiteral("https://shop.example.com"), true},
      {QStringLiteral("https://shop.example.com/api/"), true},
      {QStringLiteral("http://127.0.0.1:8080"), true},
      {QStringLiteral("http://[::1]:8080"), true},
      {QStringLiteral("http://localhost"), true},
      {QStringLiteral("http://shop.example.com"), false},
      {QStringLiteral("http://127.0.0.1.example.com"), false},
      {QStringLiteral("ftp://shop.example.com"), false},
      {QStringLiteral("https://"), false},
      {QStringLiteral("shop.example.com"), false},
      {QStringLiteral("https://user:pw@shop.example.com"), false},
  };
  for (const Case& c : cases) {
    ServerConfig cfg = s.config();
    cfg.baseUrl = c.url;
    EXPECT_EQ(!cfg.problem(), c.usable) << c.url.toStdString();
  }
  // Plain HTTP to another host is refused before anything is sent.
  ServerConfig cfg = s.config();
  cfg.baseUrl = QStringLiteral("http://shop.example.com");
  auto run = s.build(patientTimeouts(), cfg);
  EXPECT_TRUE(run->client->refusal());
  const auto e = apiFailure(run->auth->requestCode(StandIn::phone));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(offline)");
  // The same for an extra CA file that holds no certificate; the service's address without its CA
  // is refused as not secure.
  cfg = s.config();
  cfg.caFile = s.dir.filePath(QStringLiteral("missing.pem"));
  EXPECT_TRUE(s.build(patientTimeouts(), cfg)->client->refusal());
  cfg.caFile.clear();
  auto untrusted = s.build(patientTimeouts(), cfg);
  EXPECT_EQ(apiFailure(untrusted->auth->requestCode(StandIn::phone))->toString(), "ApiException(insecure_connection)");
  EXPECT_TRUE(s.log().empty());
}

TEST(HttpClient, FailuresMapToTheirCodes) {
  ApiRequest req;
  auto answer = [](int status, ApiResponse::Kind kind, const QByteArray& body) {
    ApiResponse r;
    r.status = status;
    r.kind = kind;
    if (kind == ApiResponse::Kind::json)
      r.json = QJsonDocument::fromJson(body).isObject() ? QJsonValue(QJsonDocument::fromJson(body).object())
                                                        : QJsonValue(QJsonDocument::fromJson(body).array());
    if (kind == ApiResponse::Kind::text) r.text = QString::fromUtf8(body);
    return r;
  };
  using K = ApiResponse::Kind;
  struct Case {
    HttpFailure failure;
    QString expected;
  } cases[] = {
      {HttpFailure(FailureKind::badStatus, req, answer(404, K::json, R"({"error":"forbidden"})")),
       "ApiException(forbidden, 404)"},
      {HttpFailure(FailureKind::badStatus, req, answer(400, K::json, R"({"error":7})")),
       "ApiException(bad_response, 400)"},
      {HttpFailure(FailureKind::badStatus, req, answer(400, K::json, R"(["error"])")),
       "ApiException(bad_response, 400)"},
      // A JSON error labelled as text stays text.
      {HttpFailure(FailureKind::badStatus, req, answer(403, K::text, R"({"error":"forbidden"})")),
       "ApiException(bad_response, 403)"},
      {HttpFailure(FailureKind::badStatus, req, answer(500, K::empty, "")), "ApiException(bad_response, 500)"},
      {HttpFailure(FailureKind::certificate, req, answer(200, K::empty, "")), "ApiException(insecure_connection, 200)"},
      {HttpFailure(FailureKind::cancelled, req), "ApiException(offline)"},
      {HttpFailure(FailureKind::connectTimeout, req), "ApiException(offline)"},
      {HttpFailure(FailureKind::other, req, std::nullopt,
                   std::make_shared<ApiException>(QStringLiteral("not_signed_in"))),
       "ApiException(not_signed_in)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toApiException(c.failure)->toString(), c.expected);
    // Mapping twice gives the same result.
    HttpFailure again = c.failure;
    again.error = toApiException(c.failure);
    EXPECT_EQ(toApiException(again)->toString(), c.expected);
  }
  // The kind of a LastOwnerException survives the mapping.
  HttpFailure f(FailureKind::badStatus, req, answer(409, K::empty, ""),
                std::make_shared<LastOwnerException>(QStringList{QStringLiteral("Shop")}));
  EXPECT_THROW(toApiException(f)->raise(), LastOwnerException);
  EXPECT_EQ(ApiException(QStringLiteral("bad_response"), 502).toString(), "ApiException(bad_response, 502)");
}
