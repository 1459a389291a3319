// The sign-in holder and the application-wide auth holder, against the real stand-in service.
#include <gtest/gtest.h>

#include "data/remote/stand_in_fixture.h"
#include "logic/auth_cubit.h"
#include "logic/login_cubit.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// A hand-set time source. The function from fn() reads now through a captured pointer, so changing
// now moves the holder's time at once, and the Clock must stay in place for as long as the holder
// may ask it.
struct Clock {
  QDateTime now = QDateTime::currentDateTime();
  LoginCubit::Clock fn() {
    return [this] { return now; };
  }
};

}  // namespace

TEST(LoginCubit, LocalChecksFailWithoutACall) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  LoginCubit login(*run->auth);
  // Ten digits are not enough: 5876543210 is refused for its first digit, while the number below
  // passes once its blanks and hyphen are dropped.
  for (const char* typed : {"5876543210", "98765", "abc", ""}) {
    wait(login.sendCode(QString::fromLatin1(typed)));
    EXPECT_EQ(login.state().error, QStringLiteral("invalid_phone")) << typed;
    EXPECT_EQ(login.state().step, LoginStep::phone);
  }
  wait(login.sendCode(QStringLiteral(" 98765-43210 ")));
  EXPECT_EQ(login.state().step, LoginStep::code);
  EXPECT_EQ(login.state().phone, StandIn::phone);
  EXPECT_FALSE(login.state().error);
  // Counted after the code request, so the four malformed codes must leave the log at exactly this
  // size. Blanks inside a code are refused, although blanks around it are accepted further down.
  const size_t sent = s.log().size();
  for (const char* typed : {"12345", "1234567", "12a456", "12 3456"}) {
    wait(login.verify(QString::fromLatin1(typed)));
    EXPECT_EQ(login.state().error, QStringLiteral("invalid_code")) << typed;
    EXPECT_EQ(login.state().step, LoginStep::code);
  }
  EXPECT_EQ(s.log().size(), sent);
  // A wrong code is the server's "invalid_code"; the right one with blanks around signs in.
  wait(login.verify(QStringLiteral("000000") == s.service.lastCode(StandIn::phone) ? QStringLiteral("111111")
                                                                                   : QStringLiteral("000000")));
  EXPECT_EQ(login.state().error, QStringLiteral("invalid_code"));
  // The error text is the same as for a local refusal; only the one new log entry shows that this
  // code reached the service.
  EXPECT_EQ(s.log().size(), sent + 1);
  wait(login.verify(QStringLiteral("  ") + s.service.lastCode(StandIn::phone) + QStringLiteral(" ")));
  EXPECT_EQ(login.state().step, LoginStep::done);
  EXPECT_FALSE(login.state().busy);
  EXPECT_TRUE(run->auth->session());
}

TEST(LoginCubit, ResendWaitsThirtySecondsAndChangeNumberStartsOver) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  Clock clock;
  LoginCubit login(*run->auth, clock.fn());
  EXPECT_EQ(login.secondsToResend(), 0);
  wait(login.sendCode(QStringLiteral("9876543210")));
  const QDateTime resendAt = *login.state().resendAt;
  EXPECT_EQ(clock.now.msecsTo(resendAt), 30000);
  EXPECT_EQ(login.secondsToResend(), 30);
  // The wait left is rounded up to whole seconds: 29.5 s still shows 30 and the last millisecond
  // shows 1, so 0 appears only when a resend is really allowed.
  clock.now = resendAt.addMSecs(-29500);
  EXPECT_EQ(login.secondsToResend(), 30);
  clock.now = resendAt.addMSecs(-1);
  EXPECT_EQ(login.secondsToResend(), 1);
  // Too early: nothing is sent.
  const size_t sent = s.log().size();
  wait(login.resend());
  EXPECT_EQ(s.log().size(), sent);
  clock.now = resendAt.addMSecs(1);
  EXPECT_EQ(login.secondsToResend(), 0);
  wait(login.resend());
  EXPECT_EQ(s.log().size(), sent + 1);
  EXPECT_EQ(login.state().step, LoginStep::code);
  // The new wait runs from the moment of the resend, not from the end of the earlier one.
  EXPECT_EQ(*login.state().resendAt, clock.now.addSecs(30));

  login.changePhone();
  // Comparing with a whole default state also catches a phone, error or resend time left behind.
  EXPECT_EQ(login.state(), LoginState{});
}

TEST(LoginCubit, FailuresStayOnTheirStepWithTheirCode) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build(patientTimeouts());
  LoginCubit login(*run->auth);
  // The fault answers one request only: the same number sent again just below goes through.
  s.addFault({{"kind", "error"}, {"status", 503}, {"code", "sms_unavailable"}, {"path", "/v1/auth/otp/request"}});
  wait(login.sendCode(QStringLiteral("9876543210")));
  EXPECT_EQ(login.state().step, LoginStep::phone);
  EXPECT_EQ(login.state().error, QStringLiteral("sms_unavailable"));
  EXPECT_FALSE(login.state().busy);
  wait(login.sendCode(QStringLiteral("9876543210")));
  ASSERT_EQ(login.state().step, LoginStep::code);
  // A session the secret store refuses is said as such; nobody is signed in.
  s.secrets.failWrites = true;
  // The code is the right one, so the error can only come from storing the session.
  wait(login.verify(s.service.lastCode(StandIn::phone)));
  EXPECT_EQ(login.state().step, LoginStep::code);
  EXPECT_EQ(login.state().error, QStringLiteral("secret_store_unavailable"));
  EXPECT_FALSE(run->auth->session());
  s.secrets.failWrites = false;
  s.service.stop();
  // Six digits pass the local check, so the call is really attempted against the stopped service.
  wait(login.verify(QStringLiteral("123456")));
  EXPECT_EQ(login.state().error, QStringLiteral("offline"));
  EXPECT_EQ(login.state().step, LoginStep::code);
}

TEST(LoginCubit, ALateAnswerAfterCloseChangesNothingButTheSessionIsKept) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  auto login = std::make_unique<LoginCubit>(*run->auth);
  wait(login->sendCode(QStringLiteral("9876543210")));
  s.hold(QStringLiteral("/v1/auth/otp/verify"));
  // Kept without waiting: the answer is held, so the holder can be closed and destroyed while its
  // call is still under way.
  auto pending = login->verify(s.service.lastCode(StandIn::phone));
  EXPECT_TRUE(login->state().busy);
  login->close();
  login.reset();
  s.release();
  // The task must finish without touching the destroyed holder. The session belongs to the auth
  // object, which outlives it.
  wait(std::move(pending));
  EXPECT_TRUE(run->auth->session());
}

TEST(AuthCubit, RestoresThenFollowsEveryChange) {
  StandIn s;
  ASSERT_TRUE(s.started);
  {
    auto first = s.build();
    s.signIn(*first->auth);
  }
  auto run = s.build();
  AuthCubit auth(run->auth.get());
  ASSERT_TRUE(waitFor([&] { return !auth.state().loading; }));
  ASSERT_TRUE(auth.state().session);
  EXPECT_EQ(auth.state().session->phone, StandIn::phone);
  // A failed sign-out (the store cannot be cleared) is shown; still signed in.
  s.secrets.failRemoves = true;
  wait(auth.signOut());
  EXPECT_TRUE(auth.state().session);
  EXPECT_EQ(auth.state().error, QStringLiteral("device_error"));
  s.secrets.failRemoves = false;
  wait(auth.signOut());
  EXPECT_FALSE(auth.state().session);
  EXPECT_FALSE(auth.state().error);
  s.signIn(*run->auth);
  EXPECT_TRUE(auth.state().session);
  auth.close();
  wait(run->auth->signOut());
  EXPECT_TRUE(auth.state().session);  // closed: no longer follows
}

TEST(AuthCubit, AnUnreadableStoreShowsNobodySignedIn) {
  StandIn s;
  ASSERT_TRUE(s.started);
  // Set before the build, so that the restore already meets the failing store.
  s.secrets.failReads = true;
  auto run = s.build();
  AuthCubit auth(run->auth.get());
  ASSERT_TRUE(waitFor([&] { return !auth.state().loading; }));
  EXPECT_FALSE(auth.state().session);
  // Operations that wait for the restore fail with the store's error.
  EXPECT_THROW(wait(run->auth->accessToken()), SecretStoreError);
}
