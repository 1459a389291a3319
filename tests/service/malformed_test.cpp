// Bodies and queries the service cannot read are answered 400 with a JSON error, on every route,
// and the service keeps running whatever it is sent.
#include <QRandomGenerator>

#include "service/service_fixture.h"

namespace kestrava::test {
namespace {

// Sends the service bodies, queries, paths and methods it cannot accept and checks that it refuses
// them with a JSON error code. The calls carry the token of an owner with a shop, so a refusal is
// about what was sent and not about a missing sign-in. Chosen pushes and pull queries pin the
// exact answer; bodies put together at random then go to eight routes, where the answer need only
// stay below 500.
class MalformedTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    owner = signIn("+919876543210", "owner-pc");
    createShop(owner, "shop-1");
  }
  SignedIn owner;
};

TEST_F(MalformedTest, UnreadablePushBodiesAreRefusedWithTheMemberAtFault) {
  // The cases work inwards, from text that is no JSON object to `rows`, a table, a row and its
  // members, with rows counted from 0. A missing id, an empty one and a number all name the same
  // path. The last body nests 5000 lists, a depth that strains a parser recursing without a bound.
  struct Case {
    QByteArray body;
    const char* field;  // empty: the body as a whole
  } cases[] = {
      {"", ""},
      {"not json", ""},
      {"[]", ""},
      {"{\"rows\": ", ""},
      {"\xff\xfe{}", ""},
      {"{}", "rows"},
      {R"({"rows": []})", "rows"},
      {R"({"rows": {"items": {}}})", "rows.items"},
      {R"({"rows": {"items": [5]}})", "rows.items[0]"},
      {R"({"rows": {"items": [{"updated_at": 1}]}})", "rows.items[0].id"},
      {R"({"rows": {"items": [{"id": "", "updated_at": 1}]}})", "rows.items[0].id"},
      {R"({"rows": {"items": [{"id": 7, "updated_at": 1}]}})", "rows.items[0].id"},
      {R"({"rows": {"items": [{"id": "a", "updated_at": "1"}]}})", "rows.items[0].updated_at"},
      {R"({"rows": {"items": [{"id": "a", "updated_at": 1.5}]}})", "rows.items[0].updated_at"},
      {R"({"rows": {"items": [{"id": "a", "updated_at": 1, "deleted_at": "x"}]}})", "rows.items[0].deleted_at"},
      {R"({"rows": {"trades": [{"id": "a", "updated_at": 1, "bill_id": 5}]}})", "rows.trades[0].bill_id"},
      {QByteArray(5000, '[') + QByteArray(5000, ']'), ""},
  };
  for (const auto& c : cases) {
    auto a = client.postRaw("/v1/sync/push", c.body, owner.accessToken);
    // Cut to 80 bytes because the nested body alone is 10000 long.
    EXPECT_EQ(a.status, 400) << c.body.left(80).toStdString();
    EXPECT_TRUE(a.header("Content-Type").startsWith("application/json"));
    EXPECT_EQ(a.code(), "bad_request") << c.body.left(80).toStdString();
    EXPECT_EQ(a.json().value("field").toString(), c.field) << c.body.left(80).toStdString();
  }
  // Nothing of it was stored.
  auto page = client.get("/v1/sync/pull?cursor=0", owner.accessToken);
  // An empty object means that no table has a row, so no refused push was stored even in part.
  EXPECT_EQ(page.json().value("rows").toObject(), QJsonObject{});
}

TEST_F(MalformedTest, BadPullQueriesAreRefused) {
  // The last cursor, twenty nines, is larger than 64 bits can hold, and "1e3" is a number in JSON
  // but not plain digits.
  for (const char* query :
       {"cursor=-1", "cursor=abc", "cursor=1e3", "limit=0", "limit=1001", "limit=", "cursor=99999999999999999999"}) {
    auto a = client.get(QString("/v1/sync/pull?") + query, owner.accessToken);
    EXPECT_EQ(a.status, 400) << query;
    EXPECT_EQ(a.code(), "bad_request") << query;
  }
}

TEST_F(MalformedTest, EveryRouteAnswersGarbageWithAJsonErrorAndNeverFails) {
  // (Logout reads no body; it would only end the token.)
  const QString routes[] = {"/v1/auth/otp/request",     "/v1/auth/otp/verify", "/v1/auth/refresh",
                            "/v1/account/delete",       "/v1/shops",           "/v1/shops/select",
                            "/v1/shops/shop-1/invites", "/v1/sync/push"};
  // Seeded afresh for each run, so the bodies differ every time; a failure prints its body because
  // the run cannot be repeated from a seed.
  auto* random = QRandomGenerator::global();
  // JSON tokens and real member names get further into a route than random bytes would. Among them
  // are a number too large for a double, an escaped NUL and a broken UTF-8 sequence.
  const QByteArray pieces[] = {"{",           "}",      "[",       "]",        "\"",       ":",         ",",
                               "null",        "true",   "1e999",   "-0",       "\"rows\"", "\"phone\"", "\"code\"",
                               "\"shop_id\"", "\"id\"", "\\u0000", "\xc3\x28", " "};
  for (int round = 0; round < 30; ++round) {
    for (const auto& route : routes) {
      QByteArray body;
      // From 0 to 39 pieces, so an empty body can come up too.
      const int n = static_cast<int>(random->bounded(40));
      for (int i = 0; i < n; ++i) body += pieces[random->bounded(static_cast<int>(std::size(pieces)))];
      auto a = client.postRaw(route, body, owner.accessToken);
      // A body may turn out acceptable by chance, so success is allowed. A 5xx is not, nor the 0
      // of a call that got no answer.
      EXPECT_TRUE(a.status >= 200 && a.status < 500) << route.toStdString() << " " << body.toStdString();
      if (a.status >= 400) {
        EXPECT_FALSE(a.code().isEmpty()) << route.toStdString() << " " << body.toStdString();
      }
    }
  }
  EXPECT_TRUE(service.running());
  EXPECT_EQ(client.get("/v1/shops", owner.accessToken).status, 200);
}

TEST_F(MalformedTest, UnknownPathsAndMethodsAreJsonErrorsToo) {
  auto missing = client.get("/v1/nowhere", owner.accessToken);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.code(), "not_found");
  // The path exists for other methods, hence 405 and not the 404 of an unknown path.
  auto method = client.call("PUT", "/v1/shops", "{}", {owner.accessToken});
  EXPECT_EQ(method.status, 405);
  EXPECT_EQ(method.code(), "method_not_allowed");
}

}  // namespace
}  // namespace kestrava::test
