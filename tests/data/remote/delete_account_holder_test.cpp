// The account deletion holder over the real repository and stand-in: its steps, the local code
// check, the refusals it keeps, and requests that are never sent twice.
#include <gtest/gtest.h>

#include "logic/delete_account_cubit.h"
#include "stand_in_fixture.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

size_t countOf(const StandIn& s, const char* target) { return s.logOf(QString::fromLatin1(target)).size(); }

// An owner of "Alpha" with one staff member, signed in.
void ownerWithStaff(StandIn& s, ServerObjects& run) {
  s.signIn(*run.auth);
  wait(run.shops->create(QStringLiteral("Alpha"), QString()));
  wait(run.shops->invite(QStringLiteral("+918888888888"), QStringLiteral("staff")));
}

}  // namespace

TEST(DeleteAccountCubit, SendsOneCodeThenChecksTheTypedCodeBeforeSendingIt) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build(patientTimeouts());
  s.signIn(*run->auth);
  s.service.clearRequestLog();
  DeleteAccountCubit cubit(*run->auth);
  EXPECT_EQ(cubit.phone(), StandIn::phone);

  // Two presses while the first request runs: one request.
  auto first = cubit.sendCode();
  EXPECT_TRUE(cubit.state().busy);
  wait(cubit.sendCode());
  wait(std::move(first));
  EXPECT_EQ(countOf(s, "/v1/auth/otp/request"), 1u);
  EXPECT_EQ(cubit.state(), (DeleteAccountState{DeleteStep::code, false, std::nullopt, {}}));

  // Not six digits: refused here, nothing sent, the step and busy flag unchanged.
  for (const char* typed : {"12345", "1234567", "12a456", "", "١٢٣٤٥٦"}) {
    SCOPED_TRACE(typed);
    wait(cubit.deleteAccount(QString::fromUtf8(typed)));
    EXPECT_EQ(cubit.state().error, "invalid_code");
    EXPECT_EQ(cubit.state().step, DeleteStep::code);
    EXPECT_FALSE(cubit.state().busy);
  }
  EXPECT_EQ(countOf(s, "/v1/account/delete"), 0u);

  // Six digits with blanks around them go without the blanks; a wrong one is the server's refusal.
  QString wrong = s.service.lastCode(StandIn::phone) == QLatin1String("000000") ? QStringLiteral("111111")
                                                                                : QStringLiteral("000000");
  wait(cubit.deleteAccount(QStringLiteral("  ") + wrong + QStringLiteral(" \t")));
  auto calls = s.logOf(QStringLiteral("/v1/account/delete"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].body, QStringLiteral(R"({"code":"%1"})").arg(wrong));
  EXPECT_EQ(cubit.state(), (DeleteAccountState{DeleteStep::code, false, QStringLiteral("invalid_code"), {}}));

  // The right code, pressed twice: one request, the account is gone and the device signed out.
  auto del = cubit.deleteAccount(s.service.lastCode(StandIn::phone));
  wait(cubit.deleteAccount(s.service.lastCode(StandIn::phone)));
  wait(std::move(del));
  EXPECT_EQ(countOf(s, "/v1/account/delete"), 2u);
  EXPECT_EQ(cubit.state(), (DeleteAccountState{DeleteStep::done, false, std::nullopt, {}}));
  EXPECT_FALSE(run->auth->session());
  EXPECT_FALSE(cubit.phone());
}

TEST(DeleteAccountCubit, RefusalsStayOnTheirStepWithTheCodeAndTheBlockingShops) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build(patientTimeouts());
  ownerWithStaff(s, *run);
  DeleteAccountCubit cubit(*run->auth);

  // A failed code request stays on the first step.
  s.addFault({{"kind", "drop_before"}, {"path", "/v1/auth/otp/request"}});
  wait(cubit.sendCode());
  EXPECT_EQ(cubit.state(), (DeleteAccountState{DeleteStep::info, false, QStringLiteral("offline"), {}}));
  wait(cubit.sendCode());
  ASSERT_EQ(cubit.state().step, DeleteStep::code);
  EXPECT_FALSE(cubit.state().error);
  const QString code = s.service.lastCode(StandIn::phone);

  // The only owner of a shop with others: the shop is named.
  wait(cubit.deleteAccount(code));
  EXPECT_EQ(cubit.state(),
            (DeleteAccountState{DeleteStep::code, false, QStringLiteral("last_owner"), {QStringLiteral("Alpha")}}));
  // A refusal without names keeps the earlier names; a lost connection too.
  s.addFault({{"kind", "error"}, {"status", 409}, {"code", "last_owner"}, {"path", "/v1/account/delete"}});
  wait(cubit.deleteAccount(code));
  EXPECT_EQ(cubit.state().error, "last_owner");
  EXPECT_EQ(cubit.state().lastOwnerShops, QStringList{QStringLiteral("Alpha")});
  s.service.stop();
  wait(cubit.deleteAccount(code));
  EXPECT_EQ(cubit.state(),
            (DeleteAccountState{DeleteStep::code, false, QStringLiteral("offline"), {QStringLiteral("Alpha")}}));
  EXPECT_TRUE(run->auth->session());
}

TEST(DeleteAccountCubit, DoesNothingWhenNobodyIsSignedIn) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  wait(run->auth->restore());
  DeleteAccountCubit cubit(*run->auth);
  int changes = 0;
  QObject::connect(&cubit, &StateHolderBase::changed, &cubit, [&] { ++changes; });
  wait(cubit.sendCode());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(countOf(s, "/v1/auth/otp/request"), 0u);
  EXPECT_FALSE(cubit.phone());
}

// The server deleted the account but this device cannot remove the saved session: the dialog
// shows "device_error" on the code step, no longer busy, and the caller still gets the failure.
TEST(DeleteAccountCubit, AFailureOfTheDeviceShowsAsDeviceErrorAndReachesTheCaller) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);
  DeleteAccountCubit cubit(*run->auth);
  wait(cubit.sendCode());
  ASSERT_EQ(cubit.state().step, DeleteStep::code);
  s.secrets.failRemoves = true;
  EXPECT_THROW(wait(cubit.deleteAccount(s.service.lastCode(StandIn::phone))), SecretStoreError);
  EXPECT_EQ(cubit.state(), (DeleteAccountState{DeleteStep::code, false, QStringLiteral("device_error"), {}}));
}
