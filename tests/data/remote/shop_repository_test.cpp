// The shop calls against the stand-in: the exact requests, the shop id kept or renewed across
// failed creations, the session kept current, member calls for the selected shop only.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "stand_in_fixture.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Each Qt step falls back to an empty value, so a body that is not a JSON object, or has no
// textual shop_id, gives an empty string instead of stopping the test.
QString shopIdIn(const LoggedRequest& r) {
  return QJsonDocument::fromJson(r.body.toUtf8()).object().value(QStringLiteral("shop_id")).toString();
}

// Gives "METHOD target" texts from index `from` on. Tests take the log size before the call under
// test and pass it here, so that the sign-in requests drop out. When nothing was added since, the
// result is empty.
std::vector<QString> targets(const std::vector<LoggedRequest>& log, size_t from = 0) {
  std::vector<QString> out;
  for (size_t i = from; i < log.size(); ++i) out.push_back(log[i].method + ' ' + log[i].target);
  return out;
}

}  // namespace

TEST(ShopRepository, CreateSendsTrimmedTextsSelectsTheShopAndRefreshesTheSession) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  const Session before = s.signIn(*run->auth);
  ASSERT_FALSE(before.shopId);
  // Sign-in has already filled the log, so the checks below count from here.
  const size_t start = s.log().size();

  // Both texts have blanks at their ends, one of them a tab. Only the ends are trimmed: the space
  // inside the name has to survive.
  const ShopChoice shop = wait(run->shops->create(QString::fromUtf8("  കട One \t"), QStringLiteral(" Kochi ")));
  EXPECT_EQ(shop.name, QString::fromUtf8("കട One"));
  EXPECT_EQ(shop.role, "owner");
  EXPECT_FALSE(run->shops->pendingShopId());

  const auto log = s.log();
  EXPECT_EQ(targets(log, start), (std::vector<QString>{"POST /v1/shops", "POST /v1/auth/refresh"}));
  const LoggedRequest& create = log[start];
  // The body is compared as text, so key order and the absence of white space count as well. The
  // id comes from the returned choice, which ties the request to the answer.
  EXPECT_EQ(create.body, QString::fromUtf8(R"({"shop_id":"%1","name":"കട One","place":"Kochi"})").arg(shop.shopId));
  // The creation still goes out under the old token. The refresh that follows it replaces the
  // token, as the last check of this test shows.
  EXPECT_EQ(create.header(QStringLiteral("Authorization")), "Bearer " + before.accessToken);
  // A time-ordered version 7 id.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"))
          .match(shop.shopId)
          .hasMatch())
      << shop.shopId.toStdString();

  const Session& after = *run->auth->session();
  EXPECT_EQ(after.shopId, shop.shopId);
  EXPECT_EQ(after.role, "owner");
  EXPECT_EQ(after.shops, std::vector<ShopChoice>{shop});
  EXPECT_NE(after.accessToken, before.accessToken);
}

TEST(ShopRepository, ACreationThatMayHaveLandedIsRetriedWithTheSameIdARefusedOneWithANewId) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build(patientTimeouts());
  s.signIn(*run->auth);
  const QString path = QStringLiteral("/v1/shops");
  // Runs one creation that must fail with the given code and returns the shop id of the newest
  // logged request to the path, so that callers can compare ids between attempts. A call that
  // fails in another way, or not at all, is reported here and the attempt goes on.
  auto attempt = [&](const char* expectedCode) {
    auto e = apiFailure(run->shops->create(QStringLiteral("Kada"), QString()));
    EXPECT_TRUE(e && e->code() == QLatin1String(expectedCode)) << (e ? e->toString().toStdString() : "");
    return shopIdIn(s.logOf(path).back());
  };

  // A 503 does not tell whether the shop was made, so the id has to stay pending for the next
  // attempt.
  s.addFault({{"kind", "error"}, {"status", 503}, {"code", "unavailable"}, {"method", "POST"}, {"path", path}});
  const QString first = attempt("unavailable");
  EXPECT_EQ(run->shops->pendingShopId(), first);
  // No answer at all: the shop may exist, so the same id again.
  s.addFault({{"kind", "drop_before"}, {"method", "POST"}, {"path", path}});
  EXPECT_EQ(attempt("offline"), first);
  // The conflict is still met with the first id. Being a definite refusal it ends the series, and
  // only then is the pending id dropped.
  s.addFault({{"kind", "error"}, {"status", 409}, {"code", "conflict"}, {"method", "POST"}, {"path", path}});
  EXPECT_EQ(attempt("conflict"), first);
  EXPECT_FALSE(run->shops->pendingShopId());

  // The same name now goes out under a new id, because nothing is pending any more. The logged id,
  // the returned one and the session's selection must all agree.
  const ShopChoice made = wait(run->shops->create(QStringLiteral("Kada"), QString()));
  EXPECT_NE(made.shopId, first);
  EXPECT_EQ(shopIdIn(s.logOf(path).back()), made.shopId);
  EXPECT_EQ(run->auth->session()->shopId, made.shopId);

  // The stand-in's own refusal of a blank name drops the id too.
  auto e = apiFailure(run->shops->create(QStringLiteral("   "), QString()));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(invalid_shop, 400)");
  EXPECT_FALSE(run->shops->pendingShopId());
}

TEST(ShopRepository, SelectingAShopKeepsItLastInTheListAndTakesTheServersSelection) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);
  const ShopChoice a = wait(run->shops->create(QStringLiteral("A"), QString()));
  const ShopChoice b = wait(run->shops->create(QStringLiteral("B"), QString()));
  // Each creation selects its own shop, so the second one leaves B selected and the list in the
  // order A, B.
  EXPECT_EQ(run->auth->session()->shopId, b.shopId);

  const size_t start = s.log().size();
  // Connected after both creations, so that only the sessions announced by the selection are
  // gathered.
  std::vector<MaybeSession> announced;
  QObject::connect(run->auth.get(), &AuthRepository::changed, run->auth.get(),
                   [&](const MaybeSession& m) { announced.push_back(m); });
  wait(run->shops->select(a.shopId));
  const auto log = s.log();
  EXPECT_EQ(targets(log, start), (std::vector<QString>{"POST /v1/shops/select", "POST /v1/auth/refresh"}));
  EXPECT_EQ(log[start].body, QStringLiteral(R"({"shop_id":"%1"})").arg(a.shopId));
  EXPECT_EQ(run->auth->session()->shopId, a.shopId);
  // First the answered shop moves to the end of the list, then the refresh brings the selection.
  ASSERT_EQ(announced.size(), 2u);
  // The list goes from A, B to B, A while B is still the selected shop. The selection itself
  // changes only with the second announcement.
  EXPECT_EQ(announced[0]->shops, (std::vector<ShopChoice>{b, a}));
  EXPECT_EQ(announced[0]->shopId, b.shopId);
  EXPECT_EQ(announced[1]->shopId, a.shopId);
  // The slot writes to `announced`, which is destroyed before `run`, so it must be cut off first.
  // The null receiver and slot drop every connection of this signal, not only the one made above.
  QObject::disconnect(run->auth.get(), &AuthRepository::changed, nullptr, nullptr);

  // load takes the server's list and order.
  const auto listed = wait(run->shops->load());
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(run->auth->session()->shops, listed);

  // A refused selection must leave the session on the shop that was selected before.
  auto e = apiFailure(run->shops->select(QStringLiteral("not-a-shop")));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->toString(), "ApiException(forbidden, 403)");
  EXPECT_EQ(run->auth->session()->shopId, a.shopId);
}

TEST(ShopRepository, MemberCallsNeedASelectedShopAndSendNothingWithoutOne) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  // Signed out, then signed in without a shop.
  for (int signedIn = 0; signedIn < 2; ++signedIn) {
    if (signedIn) s.signIn(*run->auth);
    const size_t start = s.log().size();
    // The braced list runs all three calls, in this order, before the loop body looks at the first
    // result. Every call has therefore finished when the log size is compared.
    for (auto e : {apiFailure(run->shops->members()),
                   apiFailure(run->shops->invite(QStringLiteral("+918888888888"), QStringLiteral("staff"))),
                   apiFailure(run->shops->remove(
                       Member{QStringLiteral("u"), QStringLiteral("+918888888888"), QStringLiteral("staff")}))}) {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->toString(), "ApiException(no_shop, 403)");
    }
    // The 403 in the expected text is made on the client side: an unchanged log shows that no
    // request stands behind it.
    EXPECT_EQ(s.log().size(), start);
  }
}

TEST(ShopRepository, MembersAreInvitedListedAndRemovedWithTheServersRefusals) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  const Session me = s.signIn(*run->auth);
  const ShopChoice shop = wait(run->shops->create(QStringLiteral("Kada"), QString()));
  // Member calls name the shop in the path, so the log can be searched by the exact target.
  const QString base = QStringLiteral("/v1/shops/") + shop.shopId;

  wait(run->shops->invite(QStringLiteral("+918888888888"), QStringLiteral("staff")));
  const auto invites = s.logOf(base + "/invites");
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0].method, "POST");
  EXPECT_EQ(invites[0].body, R"({"phone":"+918888888888","role":"staff"})");

  // The same number is invited with another role. The staff role checked further down shows that
  // the refusal did not change the existing member.
  auto again = apiFailure(run->shops->invite(QStringLiteral("+918888888888"), QStringLiteral("owner")));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->toString(), "ApiException(already_member, 409)");

  const auto members = wait(run->shops->members());
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(s.logOf(base + "/members").back().method, "GET");
  const Member* self = nullptr;
  const Member* staff = nullptr;
  // The conditional picks which pointer to set: the signed-in user's entry goes to `self`, any
  // other to `staff`. Both point into `members`, which has to stay alive and unchanged while they
  // are used.
  for (const Member& m : members) (m.userId == me.userId ? self : staff) = &m;
  ASSERT_TRUE(self && staff);
  EXPECT_EQ(*self, (Member{me.userId, StandIn::phone, QStringLiteral("owner")}));
  EXPECT_EQ(staff->phone, "+918888888888");
  EXPECT_EQ(staff->role, "staff");

  // The shop has a single owner here, and the service refuses to remove them. The final list of
  // one member is that owner.
  auto last = apiFailure(run->shops->remove(*self));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->toString(), "ApiException(last_owner, 409)");

  wait(run->shops->remove(*staff));
  // The refused removal above went to the owner's own target, so exactly one request is expected
  // under the staff member's id.
  const auto removes = s.logOf(base + "/members/" + staff->userId);
  ASSERT_EQ(removes.size(), 1u);
  EXPECT_EQ(removes[0].method, "DELETE");
  EXPECT_EQ(removes[0].body, QString());
  EXPECT_EQ(wait(run->shops->members()).size(), 1u);
}

TEST(ShopRepository, AnswersOfTheWrongShapeAreBadResponses) {
  StandIn s;
  ASSERT_TRUE(s.started);
  auto run = s.build();
  s.signIn(*run->auth);
  wait(run->shops->create(QStringLiteral("Kada"), QString()));
  // This is a copy, so it keeps the state from before the bad answers for the comparison after the
  // loop.
  const Session kept = *run->auth->session();
  const QJsonObject okMember{{"user_id", "u"}, {"phone", "+918888888888"}, {"role", "staff"}};
  QJsonObject badName = okMember;
  badName.insert("name", 5);
  // An empty path stands for the members path, which contains the shop id and is known only at run
  // time.
  struct Case {
    const char* method;
    const char* path;
    QJsonValue body;
  };
  const QString members = QStringLiteral("/v1/shops/%1/members").arg(*kept.shopId);
  // In order: a shop without a role, a list entry that is a number, an array in place of the
  // object, a shop with a numeric name, a member with a numeric name, and a member without a
  // phone.
  const std::vector<Case> cases = {
      {"GET", "/v1/shops", QJsonObject{{"shops", QJsonArray{QJsonObject{{"shop_id", "s"}, {"name", "n"}}}}}},
      {"GET", "/v1/shops", QJsonObject{{"shops", QJsonArray{7}}}},
      {"GET", "/v1/shops", QJsonArray{}},
      {"POST", "/v1/shops/select", QJsonObject{{"shop_id", "s"}, {"name", 3}, {"role", "owner"}}},
      {"GET", "", QJsonObject{{"members", QJsonArray{badName}}}},
      {"GET", "", QJsonObject{{"members", QJsonArray{QJsonObject{{"user_id", "u"}, {"role", "staff"}}}}}},
  };
  for (const Case& c : cases) {
    const QString path = *c.path ? QString::fromLatin1(c.path) : members;
    // The fault swaps the body but leaves the status at 200, so the error can come only from
    // reading the answer.
    s.addFault({{"kind", "wrong_shape"}, {"method", c.method}, {"path", path}, {"body", c.body}});
    std::optional<ApiException> e;
    if (path == members) {
      e = apiFailure(run->shops->members());
    } else if (path.endsWith(QLatin1String("select"))) {
      e = apiFailure(run->shops->select(*kept.shopId));
    } else {
      e = apiFailure(run->shops->load());
    }
    ASSERT_TRUE(e) << path.toStdString();
    EXPECT_EQ(e->toString(), "ApiException(bad_response, 200)") << path.toStdString();
  }
  // Neither the failed loads nor the failed selection may have touched the shop list.
  EXPECT_EQ(run->auth->session()->shops, kept.shops);

  // A member whose name is null or missing is read; the name is not kept.
  QJsonObject named = okMember;
  // A default QJsonValue is null, so `named` has the key with a null while `okMember` lacks the
  // key.
  named.insert("name", QJsonValue());
  s.addFault(
      {{"kind", "wrong_shape"}, {"path", members}, {"body", QJsonObject{{"members", QJsonArray{named, okMember}}}}});
  EXPECT_EQ(wait(run->shops->members()).size(), 2u);
}
