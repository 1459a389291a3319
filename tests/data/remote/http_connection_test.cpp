// Calls around a broken connection: a connection that timed out in its handshake is not used
// again. The time limits run out by the test's hand, never by the clock.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>

#include "stand_in_fixture.h"
#include "support/wait_for.h"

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

TEST(HttpConnections, TheCallAfterAConnectTimeOutReachesTheServer) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto deadlines = std::make_shared<HandDeadlines>();
  auto run = s.build({}, std::nullopt, nullptr, deadlines);
  s.service.clearRequestLog();
  // The next new connection is accepted, but its handshake never starts.
  s.addFault({{"kind", "connect_stall"}});
  auto first = capture(run->auth->requestCode(QStringLiteral("+919000000101")));
  ASSERT_TRUE(waitFor([&] { return deadlines->waiting(CallPhase::connect) == 1; }));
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
    // Only a call stuck on the old connection waits past the bound.
    const bool answered = waitFor([&] { return done; });
    EXPECT_TRUE(answered) << "the call waited on the connection that timed out";
    // A call stuck on the old connection is ended, so the test can go on.
    if (!answered) deadlines->expireAll();
    QCoro::waitFor(std::move(watch));
    EXPECT_FALSE(result.error);
  }
  EXPECT_EQ(requestsTo(s, QStringLiteral("POST"), QStringLiteral("/v1/auth/otp/request")), 2);
}

TEST(HttpConnections, ACallWithoutABodyIsSentOnceWhenTheConnectionDropsBeforeTheAnswer) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);
  const ShopChoice shop = wait(run->shops->create(QStringLiteral("Kada"), QString()));
  wait(run->shops->invite(QStringLiteral("+918888888888"), QStringLiteral("staff")));
  std::optional<Member> staff;
  for (const Member& m : wait(run->shops->members()))
    if (m.phone == QLatin1String("+918888888888")) staff = m;
  ASSERT_TRUE(staff);
  const QString members = QStringLiteral("/v1/shops/") + shop.shopId + QStringLiteral("/members");

  struct Case {
    const char* method;
    QString path;
    std::function<std::optional<ApiException>()> call;
  } cases[] = {
      {"GET", QStringLiteral("/v1/shops"), [&] { return apiFailure(run->shopApi->list()); }},
      {"GET", QStringLiteral("/v1/sync/pull"), [&] { return apiFailure(run->syncApi->pull(0, 50)); }},
      {"DELETE", members + "/" + staff->userId, [&] { return apiFailure(run->shops->remove(*staff)); }},
      {"POST", QStringLiteral("/v1/auth/logout"), [&] { return apiFailure(run->authApi->logout()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    s.service.clearRequestLog();
    s.addFault({{"kind", "drop_before"}, {"method", c.method}, {"path", c.path}});
    const auto e = c.call();
    s.service.clearFaults();
    ASSERT_TRUE(e) << "the call did not fail";
    EXPECT_EQ(e->toString(), "ApiException(offline)");
    EXPECT_EQ(requestsTo(s, QString::fromLatin1(c.method), c.path), 1);
  }
  // The member was not removed (the dropped call never reached the handler); removing it now works.
  wait(run->shops->remove(*staff));
  EXPECT_EQ(wait(run->shops->members()).size(), 1u);
}
