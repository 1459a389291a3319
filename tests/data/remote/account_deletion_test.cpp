// Deleting the account against the stand-in: the only-owner refusal with its shops, bad answers,
// and a deletion that signs out.
#include <gtest/gtest.h>

#include <QUuid>

#include "data/remote/json_writer.h"
#include "stand_in_fixture.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Builds a request that needs the session's token; the method stays at ApiRequest's default.
ApiRequest authed(const char* path, const QByteArray& body) {
  ApiRequest r;
  r.path = QString::fromLatin1(path);
  r.body = body;
  r.auth = true;
  return r;
}

}  // namespace

TEST(AccountDeletion, TheOnlyOwnerIsRefusedWithTheShopsAndBadAnswersKeepTheSession) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  const Session owner = s.signIn(*run->auth);
  const QString shopId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  wait(run->client->call(authed("/v1/shops", JsonObjectWriter()
                                                 .string(QStringLiteral("shop_id"), shopId)
                                                 .string(QStringLiteral("name"), QString::fromUtf8("കട One"))
                                                 .text())));
  const QString invites = QStringLiteral("/v1/shops/%1/invites").arg(pathSegment(shopId));
  // The path is left empty here because authed takes a plain C string, while the invite path is a
  // QString built from the shop's id; it is set just below.
  ApiRequest invite = authed("", JsonObjectWriter()
                                     .string(QStringLiteral("phone"), QStringLiteral("+918888888888"))
                                     .string(QStringLiteral("role"), QStringLiteral("staff"))
                                     .text());
  invite.path = invites;
  wait(run->client->call(invite));

  wait(run->auth->requestCode(StandIn::phone));
  const QString code = s.service.lastCode(StandIn::phone);
  try {
    wait(run->auth->deleteAccount(code));
    ADD_FAILURE() << "deleted";
  } catch (const LastOwnerException& e) {
    EXPECT_EQ(e.shops(), QStringList{QString::fromUtf8("കട One")});
    EXPECT_EQ(e.toString(), "ApiException(last_owner, 409)");
  }
  // A refusal must leave the user signed in with the very same tokens, since the account still
  // exists.
  EXPECT_EQ(run->auth->session(), owner);
  const auto calls = s.logOf(QStringLiteral("/v1/account/delete"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].body, QStringLiteral(R"({"code":"%1"})").arg(code));
  EXPECT_EQ(calls[0].header(QStringLiteral("Authorization")), "Bearer " + owner.accessToken);

  // "last_owner" without a shop list is a plain ApiException with its own status.
  s.addFault({{"kind", "error"}, {"status", 400}, {"code", "last_owner"}, {"path", "/v1/account/delete"}});
  try {
    wait(run->auth->deleteAccount(code));
    // The narrower exception is caught first; otherwise the handler for ApiException could take it
    // and the test would pass wrongly.
    ADD_FAILURE() << "deleted";
  } catch (const LastOwnerException&) {
    ADD_FAILURE() << "not a plain ApiException";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.toString(), "ApiException(last_owner, 400)");
  }
  // A success of the wrong shape.
  s.addFault({{"kind", "wrong_shape"},
              {"path", "/v1/account/delete"},
              {"body", QJsonObject{{"left_shops", QJsonArray{}}, {"deleted_shops", QJsonArray{7}}}}});
  // The status is 200, but deleted_shops holds the number 7, so the answer cannot be taken as
  // proof of a deletion: the call fails as bad_response and the session stays, in memory and in
  // the store.
  auto e = apiFailure(run->auth->deleteAccount(code));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(bad_response, 200)");
  EXPECT_EQ(run->auth->session(), owner);
  EXPECT_TRUE(s.secrets.values.contains(QStringLiteral("sync_session")));
}

TEST(AccountDeletion, ADeletedAccountIsSignedOut) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);
  std::vector<MaybeSession> seen;
  // Connected after the sign-in, so seen holds only what the deletion announces: one change,
  // carrying no session.
  QObject::connect(run->auth.get(), &AuthRepository::changed, run->auth.get(),
                   [&seen](const MaybeSession& m) { seen.push_back(m); });
  wait(run->auth->requestCode(StandIn::phone));
  wait(run->auth->deleteAccount(s.service.lastCode(StandIn::phone)));
  EXPECT_FALSE(run->auth->session());
  // The saved session has to go too, or the next start would restore a session for an account that
  // is gone.
  EXPECT_TRUE(s.secrets.values.isEmpty());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0]);
}
