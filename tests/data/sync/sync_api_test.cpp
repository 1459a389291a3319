// The sync calls against the real stand-in: requests as sent, answers read, answers of the
// wrong shape refused whole.
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "sync_world.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

QJsonObject shaped(const char* method, const char* path, const QByteArray& body) {
  return {{"kind", "wrong_shape"}, {"method", method}, {"path", path}, {"body", QString::fromUtf8(body)}};
}

// Uses one stamp for creation and update, so a test picks the newer version by the stamp alone.
// deleted_at is sent as an explicit JSON null. The qint64 casts matter where int64_t is long,
// which would leave the choice of QJsonValue constructor ambiguous.
WireRow party(const std::string& id, int64_t stamp, const char* name) {
  return QJsonObject{{"id", QString::fromStdString(id)},
                     {"created_at", qint64(stamp)},
                     {"updated_at", qint64(stamp)},
                     {"deleted_at", QJsonValue()},
                     {"name", name},
                     {"phone", ""},
                     {"place", ""},
                     {"opening_balance", 0}};
}

}  // namespace

TEST(SyncApi, PullsPushesAndTellsAnEmptyShop) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  SyncApi& api = *w.a.server->syncApi;
  // Drops the requests made while the shop was set up, so the log size of 1 below counts the
  // emptiness check alone.
  w.service.clearRequestLog();
  EXPECT_TRUE(wait(api.shopIsEmpty()));
  const QJsonArray log = w.service.requestLog(true);
  ASSERT_EQ(log.size(), 1);
  const QJsonObject first = log[0].toObject();
  EXPECT_EQ(first.value("method").toString(), "GET");
  // Emptiness is asked with an ordinary pull of at most one row from cursor 0.
  EXPECT_EQ(first.value("target").toString(), "/v1/sync/pull?cursor=0&limit=1");
  bool bearer = false;
  // HTTP header names ignore case, so the name is compared that way; only the scheme of the value
  // is checked.
  for (const QJsonValue& h : first.value("headers").toArray())
    bearer = bearer || (h.toArray().at(0).toString().compare("Authorization", Qt::CaseInsensitive) == 0 &&
                        h.toArray().at(1).toString().startsWith("Bearer "));
  EXPECT_TRUE(bearer);

  const int64_t t = nowMs();
  const auto results = wait(api.push({{"parties", {party("p1", t, "One"), party("p2", t, "Two")}}}));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].table, "parties");
  EXPECT_EQ(results[0].id, "p1");
  EXPECT_EQ(results[0].status, "applied");
  // An applied row is not echoed; the server's row comes back when the pushed one lost, as the
  // stale case below shows.
  EXPECT_FALSE(results[0].row);
  EXPECT_FALSE(wait(api.shopIsEmpty()));
  // An older version is stale and comes back with the server's row.
  const auto stale = wait(api.push({{"parties", {party("p1", t - 1, "Older")}}}));
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].status, "stale");
  ASSERT_TRUE(stale[0].row);
  EXPECT_EQ(stale[0].row->value("name").toString(), "One");
  // Two rows are stored and one is asked for, so more remain, and nextCursor is where the next
  // pull would go on.
  const SyncPage page = wait(api.pull(0, 1));
  EXPECT_TRUE(page.hasMore);
  EXPECT_EQ(page.nextCursor, 1);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].first, "parties");
  // Still the first name, so the stale push changed nothing on the server.
  EXPECT_EQ(page.rows[0].second.at(0).value("name").toString(), "One");
}

TEST(SyncApi, AnswersOfTheWrongShapeAreBadResponses) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  SyncApi& api = *w.a.server->syncApi;
  struct Case {
    const char* name;
    bool pull;
    QByteArray body;
  };
  // Each body breaks one thing, so a failing case names the check that let it through.
  const Case cases[] = {
      {"next_cursor as text", true, R"({"rows":{},"next_cursor":"5","has_more":false})"},
      {"no has_more", true, R"({"rows":{},"next_cursor":5})"},
      {"has_more null", true, R"({"rows":{},"next_cursor":5,"has_more":null})"},
      {"rows a list", true, R"({"rows":[],"next_cursor":5,"has_more":false})"},
      {"a table that is not a list", true, R"({"rows":{"items":{}},"next_cursor":5,"has_more":false})"},
      {"a row that is not an object", true, R"({"rows":{"items":[1]},"next_cursor":5,"has_more":false})"},
      {"a fractional cursor", true, R"({"rows":{},"next_cursor":5.5,"has_more":false})"},
      {"no results", false, R"({})"},
      {"a row as text", false, R"({"results":[{"table":"items","id":"x","status":"applied","row":"x"}]})"},
      {"a field that is not text", false, R"({"results":[{"table":"items","id":"x","status":"applied","field":5}]})"},
      {"a result without status", false, R"({"results":[{"table":"items","id":"x"}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.fault(shaped(c.pull ? "GET" : "POST", c.pull ? "/v1/sync/pull" : "/v1/sync/push", c.body));
    try {
      if (c.pull) {
        wait(api.pull(0, 500));
      } else {
        // An empty table is enough to send the request, since the planted body answers it whatever
        // was pushed.
        wait(api.push({{"items", {}}}));
      }
      // Reached only when the malformed answer was accepted.
      ADD_FAILURE() << "read";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.code(), "bad_response");
      // The HTTP status was a success, so the refusal comes from reading the body.
      EXPECT_EQ(e.status(), 200);
    }
    // Keeps one case's planted answer from serving the next.
    w.service.clearFaults();
  }
  // Shapes that read: a table with no rows still makes the shop not empty; a null row is none.
  w.fault(shaped("GET", "/v1/sync/pull", R"({"rows":{"items":[]},"next_cursor":0,"has_more":false})"));
  EXPECT_FALSE(wait(api.shopIsEmpty()));
  w.fault(shaped(
      "POST", "/v1/sync/push",
      R"({"results":[{"table":"items","id":"x","status":"rejected","row":null,"reason":null,"field":"code"}]})"));
  const auto r = wait(api.push({{"items", {}}}));
  ASSERT_EQ(r.size(), 1u);
  // A JSON null for row or reason reads as absent, not as a wrong type.
  EXPECT_FALSE(r[0].row);
  EXPECT_FALSE(r[0].reason);
}

// The server takes the shop from the token, so a call meant for one shop's book must never go
// out once the session speaks for another, not even as the re-send after a renewed token.
TEST(SyncApi, ACallForAnotherShopIsRefusedUnsent) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  const QString first = w.newShop();
  SyncApi& api = *w.a.server->syncApi;
  // Counts by target, because the log can also hold other calls, such as the renewal of a token.
  auto pulls = [&] {
    int n = 0;
    for (const QJsonValue& v : w.service.requestLog(true))
      n += v.toObject().value("target").toString().startsWith("/v1/sync/pull") ? 1 : 0;
    return n;
  };
  // Turns the outcome into text: the error code if the call threw, or "sent" if it came through.
  auto refused = [](QCoro::Task<SyncPage> task) {
    try {
      wait(std::move(task));
    } catch (const ApiException& e) {
      return e.code();
    }
    return QStringLiteral("sent");
  };
  w.service.clearRequestLog();
  EXPECT_EQ(refused(api.pull(0, 1, QStringLiteral("another-shop"))), "shop_changed");
  // The shop is checked before anything goes out, so the log stays empty.
  EXPECT_EQ(pulls(), 0);
  EXPECT_EQ(refused(api.pull(0, 1, first)), "sent");
  EXPECT_EQ(pulls(), 1);

  // The shop changes on the server while the token is refused: the renewed session names the
  // other shop, so the pull is not sent again.
  const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
  w.a.call("POST", QStringLiteral("/v1/shops"), {{"shop_id", second}, {"name", "Second"}, {"place", "Kochi"}});
  // Only the server's side moves here. The client's session still names the first shop, so the
  // next pull passes the check made before sending.
  w.a.call("POST", QStringLiteral("/v1/shops/select"), {{"shop_id", second}});
  // Refuses one pull only. A re-send would be answered normally, so it would show up as "sent" and
  // a count of 2.
  w.fault({{"kind", "invalid_token"}, {"method", "GET"}, {"path", "/v1/sync/pull"}, {"times", 1}});
  w.service.clearRequestLog();
  EXPECT_EQ(refused(api.pull(0, 1, first)), "shop_changed");
  // The one pull is the refused first attempt; after renewal the shop is compared again and the
  // call stops.
  EXPECT_EQ(pulls(), 1);
  ASSERT_TRUE(w.a.server->auth->session());
  // Shows that the renewal did take place and that the session now speaks for the second shop.
  EXPECT_EQ(w.a.server->auth->session()->shopId, second);
}
