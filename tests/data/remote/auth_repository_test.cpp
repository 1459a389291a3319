// Signing in, restoring, refreshing, re-sending and signing out against the real stand-in
// service over HTTPS, each request checked in the service's log.
#include <gtest/gtest.h>

#include "data/remote/json_writer.h"
#include "logic/device_id.h"
#include "stand_in_fixture.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// The plainest call that needs a token; the tests use it to see when a token is sent, refreshed or
// refused.
ApiRequest shopsCall() {
  ApiRequest r;
  r.method = "GET";
  r.path = QStringLiteral("/v1/shops");
  r.auth = true;
  return r;
}

// Collects each announced session, with an empty one standing for signed out. The lambda keeps a
// reference, so seen must still exist whenever auth announces a change.
void countChanges(AuthRepository& auth, std::vector<MaybeSession>& seen) {
  QObject::connect(&auth, &AuthRepository::changed, &auth, [&seen](const MaybeSession& s) { seen.push_back(s); });
}

}  // namespace

TEST(AuthRepository, SignsInWithExactRequestsAndANewRunRestoresTheSession) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run1 = s.build();
  std::vector<MaybeSession> seen;
  countChanges(*run1->auth, seen);
  const Session session = s.signIn(*run1->auth);
  // Read back from the same preferences the run used, so a match shows that the id was saved there
  // and not made up for this one sign-in.
  const QString deviceId = kestrava::deviceId(*std::make_unique<Preferences>(Preferences::unprefixed(s.prefs)));
  EXPECT_EQ(session.deviceId, deviceId);
  EXPECT_EQ(session.phone, StandIn::phone);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], session);
  // The store holds the session in encoded form under this key; decoding it must give back an
  // equal session.
  EXPECT_EQ(SecureTokenStorage::decode(s.secrets.values.value(QStringLiteral("sync_session"))), session);

  const auto log = s.log();
  ASSERT_EQ(log.size(), 2u);
  const QString code = s.service.lastCode(StandIn::phone);
  struct Expected {
    QString target, body;
  } expected[] = {
      {QStringLiteral("/v1/auth/otp/request"), QStringLiteral(R"({"phone":"+919876543210"})")},
      {QStringLiteral("/v1/auth/otp/verify"),
       QStringLiteral(R"({"phone":"+919876543210","code":"%1","device_id":"%2","device_name":"test-host",)"
                      R"("platform":"windows","app_version":"1.2.2+22"})")
           .arg(code, deviceId)},
  };
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(log[i].method, "POST");
    EXPECT_EQ(log[i].target, expected[i].target);
    // The bodies are compared as text, so the order of the keys and the absence of extra ones are
    // checked too.
    EXPECT_EQ(log[i].body, expected[i].body);
    EXPECT_EQ(log[i].header(QStringLiteral("CF-Access-Client-Id")), "kestrava-local");
    EXPECT_EQ(log[i].header(QStringLiteral("CF-Access-Client-Secret")), "kestrava-local-secret");
    EXPECT_EQ(log[i].header(QStringLiteral("Content-Type")), "application/json");
    // There is no token yet during sign-in, while the gateway headers are needed from the first
    // request on.
    EXPECT_FALSE(log[i].header(QStringLiteral("Authorization")));
  }

  // The next run reads the saved session and uses its token without asking the server.
  auto run2 = s.build();
  EXPECT_EQ(wait(run2->auth->restore()), session);
  EXPECT_EQ(wait(run2->auth->accessToken()), session.accessToken);
  // Still the two sign-in requests: neither restoring nor asking for a token that is far from
  // expiry goes to the network.
  EXPECT_EQ(s.log().size(), 2u);

  std::vector<MaybeSession> seen2;
  countChanges(*run2->auth, seen2);
  wait(run2->auth->signOut());
  const auto out = s.log();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].target, "/v1/auth/logout");
  EXPECT_EQ(out[2].status, 204);
  EXPECT_EQ(out[2].body, "");
  EXPECT_EQ(out[2].header(QStringLiteral("Authorization")), "Bearer " + session.accessToken);
  EXPECT_EQ(out[2].header(QStringLiteral("CF-Access-Client-Secret")), "kestrava-local-secret");
  // Signing out sends an empty body, so no content type is named.
  EXPECT_FALSE(out[2].header(QStringLiteral("Content-Type")));
  EXPECT_FALSE(run2->auth->session());
  EXPECT_TRUE(s.secrets.values.isEmpty());
  ASSERT_EQ(seen2.size(), 1u);
  EXPECT_FALSE(seen2[0]);
  // Nobody signed in: calls that need the token fail unsent.
  const auto e = apiFailure(run2->client->call(shopsCall()));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(not_signed_in)");
  EXPECT_EQ(s.log().size(), 3u);
  // Deleting the account needs a session as well, and fails before the code is sent anywhere.
  const auto d = apiFailure(run2->auth->deleteAccount(QStringLiteral("123456")));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->code(), "not_signed_in");
  EXPECT_EQ(s.log().size(), 3u);
}

TEST(AuthRepository, ThreeCallsNearExpiryShareOneRefresh) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  const Session first = s.signIn(*run->auth);
  s.service.clearRequestLog();
  // 65 s left: used as it is.
  s.skewSeconds = 3600 - 65;
  wait(run->client->call(shopsCall()));
  EXPECT_TRUE(s.logOf(QStringLiteral("/v1/auth/refresh")).empty());
  // 55 s left: three calls started together share one refresh.
  s.skewSeconds = 3600 - 55;
  // All three are started before any is awaited, so the later two arrive while the first one's
  // refresh is still under way and have to join it.
  auto a = run->client->call(shopsCall());
  auto b = run->client->call(shopsCall());
  auto c = run->client->call(shopsCall());
  wait(std::move(a));
  wait(std::move(b));
  wait(std::move(c));
  const auto refreshes = s.logOf(QStringLiteral("/v1/auth/refresh"));
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].body,
            QStringLiteral(R"({"refresh_token":"%1","device_id":"%2"})").arg(first.refreshToken, first.deviceId));
  // The refresh token in the body identifies the caller here, so the expiring access token is not
  // sent along.
  EXPECT_FALSE(refreshes[0].header(QStringLiteral("Authorization")));
  const Session now = *run->auth->session();
  EXPECT_NE(now.accessToken, first.accessToken);
  // The refresh token is replaced along with the access token, so both have to be saved from the
  // same answer.
  EXPECT_NE(now.refreshToken, first.refreshToken);
  const auto calls = s.logOf(QStringLiteral("/v1/shops"));
  // One call from the 65 s step and three from the 55 s step. The first went out with the old
  // token, the others waited for the new one.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].header(QStringLiteral("Authorization")), "Bearer " + first.accessToken);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(calls[i].header(QStringLiteral("Authorization")), "Bearer " + now.accessToken);
    EXPECT_EQ(calls[i].status, 200);
  }
  EXPECT_EQ(SecureTokenStorage::decode(s.secrets.values.value(QStringLiteral("sync_session"))), now);
  // An answer without shops keeps the session's list; the expiry counts from the refresh.
  EXPECT_EQ(now.shops, first.shops);
  EXPECT_GT(now.accessExpiresAt, first.accessExpiresAt);
}

TEST(AuthRepository, ARefusedTokenIsRefreshedAndSentOnceMoreButNeverTwice) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  const Session first = s.signIn(*run->auth);
  s.service.clearRequestLog();
  // With times at 1 the fault hits the first call only and the repeated one gets through, which
  // gives the log 401, refresh, 200.
  s.addFault({{"kind", "invalid_token"}, {"method", "GET"}, {"path", "/v1/shops"}, {"times", 1}});
  wait(run->client->call(shopsCall()));
  auto log = s.log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].target, "/v1/shops");
  EXPECT_EQ(log[0].status, 401);
  EXPECT_EQ(log[1].target, "/v1/auth/refresh");
  EXPECT_EQ(log[2].target, "/v1/shops");
  EXPECT_EQ(log[2].status, 200);
  EXPECT_EQ(log[2].header(QStringLiteral("Authorization")), "Bearer " + run->auth->session()->accessToken);
  // The re-sent call carries the gateway headers again.
  EXPECT_EQ(log[2].header(QStringLiteral("CF-Access-Client-Id")), "kestrava-local");
  EXPECT_EQ(log[2].header(QStringLiteral("CF-Access-Client-Secret")), "kestrava-local-secret");

  // Refused twice: the second refusal reaches the caller; no third attempt.
  s.service.clearRequestLog();
  // With times at 2 the repeated call is refused as well. Two calls and one refresh in the log
  // show that the retry does not start over.
  s.addFault({{"kind", "invalid_token"}, {"method", "GET"}, {"path", "/v1/shops"}, {"times", 2}});
  auto e = apiFailure(run->client->call(shopsCall()));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(invalid_token, 401)");
  EXPECT_EQ(s.logOf(QStringLiteral("/v1/shops")).size(), 2u);
  EXPECT_EQ(s.logOf(QStringLiteral("/v1/auth/refresh")).size(), 1u);

  // A 401 with another code is not re-sent.
  s.service.clearRequestLog();
  s.addFault({{"kind", "error"}, {"status", 401}, {"code", "forbidden"}, {"path", "/v1/shops"}});
  e = apiFailure(run->client->call(shopsCall()));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(forbidden, 401)");
  // One entry in all, so there was no refresh either: the error code decides, not the status 401
  // alone.
  EXPECT_EQ(s.log().size(), 1u);
}

TEST(AuthRepository, ARefusedRefreshSignsOutAndAnOfflineOneKeepsTheSession) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  const Session first = s.signIn(*run->auth);
  s.service.clearRequestLog();
  // The access token is now fully expired, so each call below has to get through a refresh before
  // it can be sent.
  s.skewSeconds = 3600;
  // Offline refresh: the session stays, the call fails "offline" unsent, and the refresh is
  // not sent again (Qt would re-send it by itself when the connection closes early).
  s.addFault({{"kind", "drop_after"}, {"path", "/v1/auth/refresh"}});
  auto e = apiFailure(run->client->call(shopsCall()));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(offline)");
  // A lost connection says nothing about whether the refresh token is still good, so the user must
  // not be signed out for it.
  EXPECT_EQ(run->auth->session(), first);
  EXPECT_TRUE(s.logOf(QStringLiteral("/v1/shops")).empty());
  EXPECT_EQ(s.logOf(QStringLiteral("/v1/auth/refresh")).size(), 1u);
  // A refresh answer of the wrong shape stores nothing either.
  s.service.clearFaults();
  // expires_in is text where a number of seconds is needed. The tokens beside it look usable, yet
  // the answer is rejected as a whole.
  s.addFault(
      {{"kind", "wrong_shape"},
       {"path", "/v1/auth/refresh"},
       {"body", QJsonObject{{"user_id", "u"}, {"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", "soon"}}}});
  e = apiFailure(run->client->call(shopsCall()));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(bad_response, 200)");
  EXPECT_EQ(run->auth->session(), first);
  // The store is checked as well as memory, since a half-saved answer would only show after a
  // restart.
  EXPECT_EQ(SecureTokenStorage::decode(s.secrets.values.value(QStringLiteral("sync_session"))), first);
  EXPECT_TRUE(s.logOf(QStringLiteral("/v1/shops")).empty());

  s.service.clearFaults();
  std::vector<MaybeSession> seen;
  // Connected only now, so the single change counted below is the sign-out caused by the refused
  // refresh.
  countChanges(*run->auth, seen);
  s.addFault({{"kind", "invalid_token"}, {"path", "/v1/auth/refresh"}});
  e = apiFailure(run->client->call(shopsCall()));
  ASSERT_TRUE(e);
  // The caller is told that nobody is signed in, not that a token was invalid, because the session
  // is already gone when the call fails.
  EXPECT_EQ(e->toString(), "ApiException(not_signed_in)");
  EXPECT_TRUE(s.logOf(QStringLiteral("/v1/shops")).empty());
  EXPECT_FALSE(run->auth->session());
  EXPECT_TRUE(s.secrets.values.isEmpty());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0]);
}

TEST(AuthRepository, SignOutWorksOfflineAndAStoreFailureIsReportedWithoutLosingConsistency) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  const Session first = s.signIn(*run->auth);
  // The saved session cannot be cleared: still signed in, in memory and in the store.
  s.secrets.failRemoves = true;
  EXPECT_THROW(wait(run->auth->signOut()), SecretStoreError);
  EXPECT_EQ(run->auth->session(), first);
  EXPECT_TRUE(s.secrets.values.contains(QStringLiteral("sync_session")));
  s.secrets.failRemoves = false;
  // With the service stopped the logout request cannot arrive, and signing out must still finish
  // without an exception.
  s.service.stop();
  wait(run->auth->signOut());
  EXPECT_FALSE(run->auth->session());
  EXPECT_TRUE(s.secrets.values.isEmpty());
}

TEST(AuthRepository, ASignInWhoseSessionCannotBeStoredLeavesNobodySignedIn) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  std::vector<MaybeSession> seen;
  countChanges(*run->auth, seen);
  // Set before verifying, so the server accepts the code and only saving the session fails.
  s.secrets.failWrites = true;
  wait(run->auth->requestCode(StandIn::phone));
  EXPECT_THROW(wait(run->auth->verify(s.service.lastCode(StandIn::phone), StandIn::phone)), SecretStoreError);
  EXPECT_FALSE(run->auth->session());
  // No change may be announced, or listeners would act on a session that does not exist.
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(s.secrets.values.isEmpty());
}

TEST(AuthRepository, ATakenDeviceIdIsRenewedAndVerifiedOnceMore) {
  StandIn s;
  ASSERT_TRUE(s.started);
  Preferences view = Preferences::unprefixed(s.prefs);
  // Reading the id first fixes it in the preferences, so the other number below signs in under
  // this same id.
  const QString firstId = kestrava::deviceId(view);
  {
    // The block ends this run without signing out, so on the server the device id still belongs to
    // the other number.
    auto other = s.build();
    s.signIn(*other->auth, QStringLiteral("+918888888888"));
  }
  s.service.clearRequestLog();
  auto run = s.build();
  const Session session = s.signIn(*run->auth);
  ASSERT_EQ(s.renewedIds.size(), 1);
  EXPECT_NE(session.deviceId, firstId);
  // renewedIds lists the replacement ids. The session must use the new one, and the preferences
  // must hold it for later runs.
  EXPECT_EQ(session.deviceId, s.renewedIds[0]);
  EXPECT_EQ(kestrava::deviceId(view), session.deviceId);
  const auto verifies = s.logOf(QStringLiteral("/v1/auth/otp/verify"));
  ASSERT_EQ(verifies.size(), 2u);
  // The first attempt carries the old id and is refused with 409; the second, with the new id,
  // succeeds.
  EXPECT_EQ(verifies[0].status, 409);
  EXPECT_TRUE(verifies[0].body.contains(firstId));
  EXPECT_EQ(verifies[1].status, 200);
  EXPECT_TRUE(verifies[1].body.contains(session.deviceId));

  // A second "device_in_use" reaches the caller.
  wait(run->auth->signOut());
  s.service.clearRequestLog();
  s.addFault(
      {{"kind", "error"}, {"status", 409}, {"code", "device_in_use"}, {"path", "/v1/auth/otp/verify"}, {"times", 2}});
  const QString phone2 = QStringLiteral("+917777777777");
  wait(run->auth->requestCode(phone2));
  auto e = apiFailure(run->auth->verify(s.service.lastCode(phone2), phone2));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(device_in_use, 409)");
  EXPECT_EQ(s.logOf(QStringLiteral("/v1/auth/otp/verify")).size(), 2u);
  // This counts over the whole test: one renewal from the first sign-in and one from this attempt.
  // The second refusal did not cause a third.
  EXPECT_EQ(s.renewedIds.size(), 2);
  EXPECT_FALSE(run->auth->session());
}

TEST(AuthRepository, ARefreshAnswerIsKeptOnlyForTheSessionThatAskedForIt) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  const Session first = s.signIn(*run->auth);
  s.skewSeconds = 3600;
  s.hold(QStringLiteral("/v1/auth/refresh"));
  // The call waits for the slow refresh; meanwhile another number signs in on this device.
  auto call = run->client->call(shopsCall());
  const QString phone2 = QStringLiteral("+917777777777");
  wait(run->auth->requestCode(phone2));
  // With the clock back in place the second session is far from expiry and needs no refresh of its
  // own.
  s.skewSeconds = 0;
  const Session second = wait(run->auth->verify(s.service.lastCode(phone2), phone2));
  // Released only after the second sign-in, so the answer for the first session arrives when that
  // session is no longer the current one.
  s.release();
  wait(std::move(call));
  // Storing the late answer would have put the first user's tokens back over the second user's
  // session.
  EXPECT_EQ(run->auth->session(), second);
  EXPECT_EQ(SecureTokenStorage::decode(s.secrets.values.value(QStringLiteral("sync_session"))), second);
  const auto calls = s.logOf(QStringLiteral("/v1/shops"));
  // The waiting call goes out once, with the token of whoever is signed in when it is sent.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].header(QStringLiteral("Authorization")), "Bearer " + second.accessToken);
  EXPECT_NE(second.userId, first.userId);
}

TEST(AuthRepository, IdsArePercentEncodedInPaths) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);
  s.service.clearRequestLog();
  ApiRequest r;
  r.method = "GET";
  r.path = QStringLiteral("/v1/shops/") + pathSegment(QStringLiteral("a/b?c#d %..")) + QStringLiteral("/members");
  r.auth = true;
  // The outcome of the call does not matter here, only the target that reached the service.
  apiFailure(run->client->call(r));
  const auto log = s.log();
  ASSERT_EQ(log.size(), 1u);
  // The slash, question mark, hash, space and percent sign are escaped, so the id stays one
  // segment; dots are legal in a path and stay as they are.
  EXPECT_EQ(log[0].target, "/v1/shops/a%2Fb%3Fc%23d%20%25../members");
  // Ids that would climb a level or join two segments are refused before anything is sent.
  for (const char* id : {"..", ".", ""}) {
    try {
      pathSegment(QString::fromLatin1(id));
      ADD_FAILURE() << "accepted " << id;
    } catch (const ApiException& e) {
      EXPECT_EQ(e.toString(), "ApiException(bad_response)");
    }
  }
  // Only the exact segments "." and ".." have a special meaning in a path, so three dots are an
  // ordinary id.
  EXPECT_EQ(pathSegment(QStringLiteral("...")), "...");
}

TEST(AuthRepository, ShopListChangesAndAForcedRefreshCarryTheServersShops) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  std::vector<MaybeSession> seen;
  countChanges(*run->auth, seen);
  // Nobody signed in: nothing changes, nothing is announced.
  wait(run->auth->setShops({{QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("owner")}}));
  EXPECT_TRUE(seen.empty());
  // Without a session there is no refresh token to send, so the result is empty and not an error.
  EXPECT_FALSE(wait(run->auth->refreshNow()));
  EXPECT_TRUE(s.log().empty());

  const Session first = s.signIn(*run->auth);
  const std::vector<ShopChoice> local{{QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("owner")}};
  wait(run->auth->setShops(local));
  EXPECT_EQ(run->auth->session()->shops, local);
  // Only the shop list is replaced; the tokens stay, and the changed session is saved as well.
  EXPECT_EQ(run->auth->session()->accessToken, first.accessToken);
  EXPECT_EQ(SecureTokenStorage::decode(s.secrets.values.value(QStringLiteral("sync_session")))->shops, local);
  // One change for the sign-in and one for setShops.
  ASSERT_EQ(seen.size(), 2u);

  // The server now knows a shop: a forced refresh brings its list in place of the local one.
  const QString shopId = QStringLiteral("0b1c2d3e-0000-4000-8000-000000000001");
  ApiRequest create;
  create.path = QStringLiteral("/v1/shops");
  create.body = JsonObjectWriter()
                    .string(QStringLiteral("shop_id"), shopId)
                    .string(QStringLiteral("name"), QStringLiteral("Kada"))
                    .text();
  create.auth = true;
  // This creates the shop on the server only; the session keeps its local list until the next
  // refresh.
  wait(run->client->call(create));
  s.service.clearRequestLog();
  // The token is nowhere near expiry, so a refresh in the log can only come from this explicit
  // request.
  const MaybeSession after = wait(run->auth->refreshNow());
  ASSERT_TRUE(after);
  // One shop, not two: the server's list replaces the local entry "x" and is not merged with it.
  ASSERT_EQ(after->shops.size(), 1u);
  EXPECT_EQ(after->shops[0].shopId, shopId);
  EXPECT_EQ(after->shops[0].name, "Kada");
  EXPECT_EQ(s.logOf(QStringLiteral("/v1/auth/refresh")).size(), 1u);
  EXPECT_EQ(run->auth->session(), after);
}
