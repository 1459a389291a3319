// Calls around a broken connection: a call without a body goes out once, like one with a body,
// when the connection drops before its answer; and a connection that timed out in its handshake
// is not used again. The time limits run out by the test's hand, never by the clock.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>

#include "stand_in_fixture.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

int requestsTo(const StandIn& s, const QString& method, const QString& targetStart) {
  int n = 0;
  for (const auto& r : s.log(false))
    if (r.method == method && r.target.startsWith(targetStart)) ++n;
  return n;
}

// Runs `task` to its end, then says so.
QCoro::Task<> finish(QCoro::Task<> task, bool* done, Outcome<void>* out) {
  *out = co_await capture(std::move(task));
  *done = true;
}

}  // namespace

TEST(HttpConnections, ACallWithoutABodyIsSentOnceWhenTheConnectionDrops) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build(quickTimeouts());
  // A number of its own per sign-in: codes are limited per number.
  int signIns = 0;
  auto signIn = [&] { s.signIn(*run->auth, QStringLiteral("+9190000002%1").arg(signIns++, 2, 10, QLatin1Char('0'))); };
  signIn();
  struct Case {
    const char* name;
    const char* method;
    QString path;        // the fault's route (a trailing "*" is a prefix)
    QString target;      // the start of the logged target
    bool failureHeard;   // false: the caller ignores failures (sign-out)
    std::function<QCoro::Task<>()> call;
  };
  const QString shop = QStringLiteral("0190e0d2-0000-7000-8000-000000000001");
  const std::vector<Case> cases = {
      {"list shops", "GET", QStringLiteral("/v1/shops"), QStringLiteral("/v1/shops"), true,
       [&]() -> QCoro::Task<> { co_await run->shops->load(); }},
      {"pull", "GET", QStringLiteral("/v1/sync/pull"), QStringLiteral("/v1/sync/pull"), true,
       [&]() -> QCoro::Task<> { co_await run->syncApi->pull(0, 10); }},
      {"remove member", "DELETE", QStringLiteral("/v1/shops/*"), QStringLiteral("/v1/shops/"), true,
       [&]() -> QCoro::Task<> { co_await run->shopApi->remove(shop, QStringLiteral("user-2")); }},
      {"log out", "POST", QStringLiteral("/v1/auth/logout"), QStringLiteral("/v1/auth/logout"), false,
       [&]() -> QCoro::Task<> { co_await run->auth->signOut(); }},
  };
  // The connection closes after the server handled the call, before its answer.
  for (const char* kind : {"drop_after"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + " " + c.name);
      if (!run->auth->session()) signIn();
      s.service.clearRequestLog();
      s.addFault({{"kind", kind}, {"method", c.method}, {"path", c.path}});
      std::optional<ApiException> failure;
      try {
        wait(c.call());
      } catch (const ApiException& e) {
        failure = e;
      }
      s.service.clearFaults();
      // Neither Qt nor the client sent it again: the server saw it once, and the caller heard
      // that the connection broke, not what a second copy was told.
      EXPECT_EQ(requestsTo(s, QString::fromLatin1(c.method), c.target), 1);
      if (c.failureHeard) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->toString(), "ApiException(offline)");
      }
    }
  }
}

TEST(HttpConnections, TheCallAfterAConnectTimeOutReachesTheServer) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto deadlines = std::make_shared<HandDeadlines>();
  auto run = s.build({}, std::nullopt, nullptr, deadlines);
  s.service.clearRequestLog();
  // The next new connection is accepted, but its handshake never starts.
  s.addFault({{"kind", "connect_stall"}});
  auto first = capture(run->auth->requestCode(QStringLiteral("+919000000101")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return deadlines->waiting(CallPhase::connect) == 1; }, 20000));
  deadlines->expire(CallPhase::connect);
  const auto out = QCoro::waitFor(std::move(first));
  ASSERT_TRUE(out.error);
  try {
    std::rethrow_exception(out.error);
  } catch (const ApiException& e) {
    EXPECT_EQ(e.toString(), "ApiException(offline)");
  }
  EXPECT_EQ(requestsTo(s, QStringLiteral("POST"), QStringLiteral("/v1/auth/otp/request")), 0);

  // The next calls go over a new connection: they reach the server without any limit running
  // out, one after the other.
  for (const char* phone : {"+919000000102", "+919000000103"}) {
    SCOPED_TRACE(phone);
    bool done = false;
    Outcome<void> result;
    auto watch = finish(run->auth->requestCode(QString::fromLatin1(phone)), &done, &result);
    const bool answered = QTest::qWaitFor([&] { return done; }, 20000);
    EXPECT_TRUE(answered) << "the call waited on the connection that timed out";
    // A call stuck on the old connection is ended, so the test can go on.
    if (!answered) deadlines->expireAll();
    QCoro::waitFor(std::move(watch));
    EXPECT_FALSE(result.error);
  }
  EXPECT_EQ(requestsTo(s, QStringLiteral("POST"), QStringLiteral("/v1/auth/otp/request")), 2);
}
