// The shop and member holders over the real repository and stand-in: the states they pass
// through, failures kept as codes, and the reload after a change.
#include <gtest/gtest.h>

#include "logic/members_cubit.h"
#include "logic/shop_cubit.h"
#include "stand_in_fixture.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

template <class Holder>
auto record(Holder& h) {
  using S = std::decay_t<decltype(h.state())>;
  auto seen = std::make_shared<std::vector<S>>();
  QObject::connect(&h, &StateHolderBase::changed, &h, [&h, seen] { seen->push_back(h.state()); });
  return seen;
}

const ShopState idle{false, std::nullopt};
const ShopState running{true, std::nullopt};

}  // namespace

TEST(ShopCubit, SelectAndCreatePassThroughBusyAndKeepAFailureAsItsCode) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build(patientTimeouts());
  s.signIn(*run->auth);
  ShopCubit cubit(*run->shops);
  auto seen = record(cubit);

  EXPECT_TRUE(wait(cubit.create(QStringLiteral("A"), QString())));
  EXPECT_EQ(*seen, (std::vector<ShopState>{running, idle}));
  const QString a = *run->auth->session()->shopId;

  s.addFault({{"kind", "drop_before"}, {"path", "/v1/shops/select"}});
  seen->clear();
  EXPECT_FALSE(wait(cubit.select(a)));
  EXPECT_EQ(*seen, (std::vector<ShopState>{running, ShopState{false, QStringLiteral("offline")}}));
  // The next one starts by clearing it.
  seen->clear();
  EXPECT_TRUE(wait(cubit.select(a)));
  EXPECT_EQ(*seen, (std::vector<ShopState>{running, idle}));

  seen->clear();
  EXPECT_FALSE(wait(cubit.create(QStringLiteral(" "), QString())));
  EXPECT_EQ(seen->back(), (ShopState{false, QStringLiteral("invalid_shop")}));
}

TEST(ShopCubit, LoadNeverShowsBusyAndSwallowsAFailure) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);
  wait(run->shops->create(QStringLiteral("A"), QString()));
  const Session kept = *run->auth->session();
  ShopCubit cubit(*run->shops);
  auto seen = record(cubit);
  s.addFault({{"kind", "error"}, {"status", 503}, {"code", "unavailable"}, {"path", "/v1/shops"}, {"method", "GET"}});
  wait(cubit.load());
  wait(cubit.load());
  EXPECT_TRUE(seen->empty());
  EXPECT_EQ(run->auth->session()->shops, kept.shops);
}

TEST(MembersCubit, LoadKeepsThePreviousListOnAFailureAndAChangeReloads) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);

  // No shop yet: the code stays, there is no list.
  {
    MembersCubit none(*run->shops);
    wait(none.load());
    EXPECT_EQ(none.state(), (MembersState{std::nullopt, false, QStringLiteral("no_shop")}));
  }

  const ShopChoice shop = wait(run->shops->create(QStringLiteral("A"), QString()));
  const QString membersPath = QStringLiteral("/v1/shops/%1/members").arg(shop.shopId);
  MembersCubit cubit(*run->shops);
  // A sheet that never loaded shows no list with the error.
  s.addFault({{"kind", "error"}, {"status", 503}, {"code", "unavailable"}, {"path", membersPath}});
  wait(cubit.load());
  EXPECT_EQ(cubit.state(), (MembersState{std::nullopt, false, QStringLiteral("unavailable")}));

  wait(cubit.load());
  ASSERT_TRUE(cubit.state().members);
  const auto one = *cubit.state().members;
  EXPECT_EQ(one.size(), 1u);

  auto seen = record(cubit);
  EXPECT_FALSE(wait(cubit.remove(one[0])));
  EXPECT_EQ(*seen, (std::vector<MembersState>{MembersState{one, true, std::nullopt},
                                              MembersState{one, false, QStringLiteral("last_owner")}}));

  // The invite lands, its reload fails: true, with the reload's error and the old list.
  s.addFault({{"kind", "error"}, {"status", 503}, {"code", "unavailable"}, {"path", membersPath}});
  seen->clear();
  EXPECT_TRUE(wait(cubit.invite(QStringLiteral("+918888888888"), QStringLiteral("staff"))));
  // (The reload's busy state equals the invite's, so it is not announced again.)
  EXPECT_EQ(*seen, (std::vector<MembersState>{MembersState{one, true, std::nullopt},
                                              MembersState{one, false, QStringLiteral("unavailable")}}));

  EXPECT_FALSE(wait(cubit.invite(QStringLiteral("+918888888888"), QStringLiteral("staff"))));
  EXPECT_EQ(cubit.state().error, "already_member");

  // A successful change ends with the fresh list.
  const auto listed = wait(run->shops->members());
  const auto staff = std::find_if(listed.begin(), listed.end(), [](const Member& m) { return m.role == "staff"; });
  ASSERT_NE(staff, listed.end());
  EXPECT_TRUE(wait(cubit.remove(*staff)));
  EXPECT_EQ(cubit.state(), (MembersState{one, false, std::nullopt}));
}

// A failure of this device, not the server's (here the renewed session cannot be saved): the holder
// shows "device_error", is no longer busy, and the caller still gets the failure.
TEST(ShopCubit, AFailureOfTheDeviceShowsAsDeviceErrorAndReachesTheCaller) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);
  ShopCubit cubit(*run->shops);
  ASSERT_TRUE(wait(cubit.create(QStringLiteral("A"), QString())));
  const QString a = *run->auth->session()->shopId;
  auto seen = record(cubit);
  s.secrets.failWrites = true;
  EXPECT_THROW(wait(cubit.select(a)), SecretStoreError);
  EXPECT_EQ(*seen, (std::vector<ShopState>{running, ShopState{false, QStringLiteral("device_error")}}));

  // The panel goes while the call runs: nothing more is shown, the failure still comes.
  s.hold(QStringLiteral("/v1/shops/select"));
  auto pending = cubit.select(a);
  ASSERT_TRUE(waitFor([&] { return s.holds(QStringLiteral("/v1/shops/select")); }));
  seen->clear();
  cubit.close();
  s.release();
  EXPECT_THROW(wait(std::move(pending)), SecretStoreError);
  EXPECT_TRUE(seen->empty());
}

TEST(MembersCubit, AFailureOfTheDeviceShowsAsDeviceErrorAndReachesTheCallerAlsoAfterTheSheetWent) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);
  wait(run->shops->create(QStringLiteral("A"), QString()));
  MembersCubit cubit(*run->shops);
  wait(cubit.load());
  ASSERT_TRUE(cubit.state().members);
  const auto one = *cubit.state().members;
  // A fresh session whose access token has run out, and a store that cannot save the renewed one.
  auto expiredAndUnsaveable = [&] {
    s.secrets.failWrites = false;
    s.signIn(*run->auth);
    s.skewSeconds += 3600;
    s.secrets.failWrites = true;
  };
  const MembersState failed{one, false, QStringLiteral("device_error")};

  expiredAndUnsaveable();
  EXPECT_THROW(wait(cubit.load()), SecretStoreError);
  EXPECT_EQ(cubit.state(), failed);

  expiredAndUnsaveable();
  EXPECT_THROW(wait(cubit.invite(QStringLiteral("+918888888888"), QStringLiteral("staff"))), SecretStoreError);
  EXPECT_EQ(cubit.state(), failed);

  expiredAndUnsaveable();
  s.hold(QStringLiteral("/v1/auth/refresh"));
  auto pending = cubit.load();
  ASSERT_TRUE(waitFor([&] { return s.holds(QStringLiteral("/v1/auth/refresh")); }));
  cubit.close();
  s.release();
  EXPECT_THROW(wait(std::move(pending)), SecretStoreError);
  EXPECT_EQ(cubit.state(), (MembersState{one, true, std::nullopt}));
}
