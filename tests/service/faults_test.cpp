// The fault switches of the test control, each seen from a real HTTPS client, and the request log.
#include <QDir>
#include <QFile>

#include <functional>

#include "service/service_fixture.h"

namespace kestrava::test {
namespace {

// Plants faults in the running service through its control, makes ordinary client calls and checks
// what the client gets and, in places, what the service stored or logged. The tests start from a
// signed-in owner with a shop, whose token the pull and push helpers send. A fault with a path
// meets only calls of that route, lets `after` of them pass and is spent after its `times`, so the
// order of planting and calling decides which call meets it. Faults in opening a connection are
// planted after asking the client for fresh connections.
QJsonObject onionItem(const QString& id, qint64 updatedAt) {
  return {{"id", id},           {"created_at", 1},   {"updated_at", updatedAt}, {"deleted_at", QJsonValue()},
          {"name_en", "Onion"}, {"name_ml", "ഉള്ളി"}, {"code", QJsonValue()},    {"opening_stock", 0.0},
          {"opening_rate", 0}};
}

class FaultsTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    owner = signIn(kPhone, "owner-pc");
    createShop(owner, "shop-1");
  }
  // For switches the control must accept. A refusal comes back as -1 and fails the check with the
  // switch's JSON, but the test goes on, so the id returned may still be -1.
  int fault(const QJsonObject& f) {
    const int id = service.addFault(f);
    EXPECT_GT(id, 0) << QJsonDocument(f).toJson().toStdString();
    return id;
  }
  // Reads from cursor 0 each time, so an earlier pull never narrows what a later one asks for.
  // `timeoutMs` is the client's own patience, which some tests shorten to see it run out.
  HttpAnswer pull(int timeoutMs = 15000) {
    return client.call("GET", "/v1/sync/pull?cursor=0&limit=500", {}, {owner.accessToken, true, timeoutMs});
  }
  // Sends one row of the items table, so its verdict is entry 0 of the answer's results.
  HttpAnswer push(const QJsonObject& row, int timeoutMs = 15000) {
    const auto body = QJsonDocument(QJsonObject{{"rows", QJsonObject{{"items", QJsonArray{row}}}}}).toJson();
    return client.call("POST", "/v1/sync/push", body, {owner.accessToken, true, timeoutMs});
  }
  // A pull during which `act` runs from the client's own wait, once the service has seen `seen`
  // calls meet a slow_head (the pull's own included).
  HttpAnswer pullActingOnceHeld(int seen, const std::function<void()>& act) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Counted afresh from the whole log at each tick, so pulls held earlier in the same test
      // count too. Clearing the log in between would make the caller's `seen` too high.
      int holding = 0;
      for (const QJsonValue& e : service.requestLog())
        if (e.toObject().value("fault").toString() == "slow_head") ++holding;
      if (holding < seen) return;
      // Stopped before acting: should act() itself wait in an event loop, another tick could
      // otherwise run it a second time.
      poll.stop();
      act();
    });
    // The timer needs a running event loop, which it gets while pull() waits for its answer. That
    // is how `act` runs in the middle of a call that has not returned yet.
    poll.start(20);
    return pull();
  }
  // Counts by pulling, so it would meet a fault planted on the pull route. An answer without rows,
  // such as a failed pull, counts as 0.
  qsizetype storedRows() { return pull().json().value("rows").toObject().value("items").toArray().size(); }
  SignedIn owner;
};

TEST_F(FaultsTest, AnErrorFiresOnTheChosenCallOfItsRouteOnly) {
  // "invalid_token" mid-run: the second pull is refused, the first and third pass.
  fault({{"kind", "invalid_token"}, {"method", "GET"}, {"path", "/v1/sync/pull"}, {"after", 1}});
  EXPECT_EQ(client.get("/v1/shops", owner.accessToken).status, 200);  // another route does not count
  EXPECT_EQ(pull().status, 200);
  auto hit = pull();
  EXPECT_EQ(hit.status, 401);
  EXPECT_EQ(hit.code(), "invalid_token");
  // With no `times` given the fault fires once, so it is spent by now.
  EXPECT_EQ(pull().status, 200);
}

TEST_F(FaultsTest, ErrorAnswersWithAnyStatusAndCode) {
  // This kind brings its own status and code, while "error" below is given both.
  fault({{"kind", "cursor_ahead"}, {"path", "/v1/sync/pull"}});
  fault({{"kind", "error"},
         {"path", "/v1/auth/otp/request"},
         {"status", 503},
         {"code", "sms_unavailable"},
         {"times", 2}});
  auto ahead = pull();
  EXPECT_EQ(ahead.status, 409);
  EXPECT_EQ(ahead.code(), "cursor_ahead");
  for (int i = 0; i < 2; ++i) {
    auto a = client.post("/v1/auth/otp/request", {{"phone", kPhone}});
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(a.code(), "sms_unavailable");
  }
  // Both firings are used up, so the third call gets the ordinary answer.
  EXPECT_EQ(client.post("/v1/auth/otp/request", {{"phone", kPhone}}).status, 204);
  // A path ending in "*" covers every route below it, and times 0 means every call.
  fault({{"kind", "error"}, {"path", "/v1/shops*"}, {"status", 429}, {"code", "too_many_requests"}, {"times", 0}});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client.get("/v1/shops/shop-1/members", owner.accessToken).status, 429);
  // Firing does not use up a fault with times 0; it has to be cleared.
  service.clearFaults();
  EXPECT_EQ(client.get("/v1/shops", owner.accessToken).status, 200);
}

TEST_F(FaultsTest, BrokenAnswerBodies) {
  // The four are told apart by `after` alone: 0, 1, 2 and 3 give each its own pull, in this order.
  // That relies on a call answered by one fault still counting for the others: the last fires on
  // the fourth pull because the three before it were counted.
  fault({{"kind", "html_error"}, {"path", "/v1/sync/pull"}});
  fault({{"kind", "malformed_json"}, {"path", "/v1/sync/pull"}, {"after", 1}});
  fault({{"kind", "wrong_shape"}, {"path", "/v1/sync/pull"}, {"after", 2}, {"body", QJsonObject{{"rows", 5}}}});
  fault({{"kind", "wrong_shape"}, {"path", "/v1/sync/pull"}, {"after", 3}});

  auto html = pull();
  EXPECT_EQ(html.status, 502);
  EXPECT_TRUE(html.header("Content-Type").startsWith("text/html"));
  EXPECT_TRUE(html.body.contains("<html>"));
  auto cut = pull();
  EXPECT_EQ(cut.status, 200);
  // fromJson gives a null document for text that does not parse, so the body is broken although
  // the status says 200.
  EXPECT_TRUE(QJsonDocument::fromJson(cut.body).isNull());
  EXPECT_EQ(pull().json(), (QJsonObject{{"rows", 5}}));
  auto list = pull();
  // With no `body` given, the wrong shape is a list in place of the object.
  EXPECT_TRUE(QJsonDocument::fromJson(list.body).isArray());
}

TEST_F(FaultsTest, ADropBeforeHandlingLosesTheRequestADropAfterKeepsIt) {
  // The client's network layer re-sends up to three times on a connection closed without an
  // answer, so the switch drops every call until it is cleared.
  fault({{"kind", "drop_before"}, {"path", "/v1/sync/push"}, {"times", 0}});
  auto before = push(onionItem("i1", 10));
  EXPECT_EQ(before.status, 0);
  EXPECT_NE(before.error, QNetworkReply::NoError);
  // The fault sits on the push route, so this pull gets through while it is still planted.
  EXPECT_EQ(storedRows(), 0);
  // Without this the first switch would go on dropping pushes before they are handled, and the
  // next one could not show its effect.
  service.clearFaults();

  fault({{"kind", "drop_after"}, {"path", "/v1/sync/push"}, {"times", 0}});
  auto after = push(onionItem("i1", 10));
  EXPECT_EQ(after.status, 0);
  EXPECT_NE(after.error, QNetworkReply::NoError);
  // The client saw just what it saw before, status 0 and an error, yet this time the row is
  // stored. It cannot tell the two cases apart, so a repeated push must do no harm.
  EXPECT_EQ(storedRows(), 1);
  service.clearFaults();
  // Sending it again is answered as applied: nothing new is written.
  auto retry = push(onionItem("i1", 10));
  EXPECT_EQ(retry.json().value("results").toArray()[0].toObject().value("status").toString(), "applied");
}

TEST_F(FaultsTest, ASlowHeadOrAStalledBodyRunsIntoTheClientsTimeOut) {
  fault({{"kind", "slow_head"}, {"path", "/v1/sync/pull"}, {"delay_ms", 3000}});
  // The client gives up after 300 ms on a head that is due after 3000, so no status has come.
  auto slow = pull(300);
  EXPECT_TRUE(slow.timedOut);
  EXPECT_EQ(slow.status, 0);

  fault({{"kind", "slow_head"}, {"path", "/v1/shops"}, {"delay_ms", 200}});
  EXPECT_EQ(client.get("/v1/shops", owner.accessToken).status, 200);  // only late, not lost

  client.freshConnections();
  fault({{"kind", "stalled_body"}, {"path", "/v1/sync/pull"}});
  auto stalled = pull(500);
  EXPECT_TRUE(stalled.timedOut);
  EXPECT_EQ(stalled.status, 200);  // the head came
  const auto log = service.requestLog();
  // Calls of the control are not logged themselves, so the last entry is the stalled pull.
  EXPECT_EQ(log.last().toObject().value("fault").toString(), "stalled_body");
}

// A held answer waits for the control, however long, then comes whole; later calls pass.
TEST_F(FaultsTest, AHeldAnswerComesOnlyWhenReleased) {
  // With times 0 the one switch holds both the pull that times out and the one released later. The
  // release ends it all the same, as the pull after that passes.
  const int held = fault({{"kind", "slow_head"}, {"path", "/v1/sync/pull"}, {"held", true}, {"times", 0}});
  EXPECT_TRUE(pull(600).timedOut);
  EXPECT_EQ(service.addFault({{"kind", "stalled_body"}, {"held", true}}), -1);  // only a slow_head holds
  client.freshConnections();
  // The pull that timed out above is already in the log as held, so this one is the second.
  auto late = pullActingOnceHeld(2, [&] { EXPECT_TRUE(service.release(held)); });
  EXPECT_FALSE(late.timedOut);
  EXPECT_EQ(late.status, 200);
  EXPECT_TRUE(late.json().value("rows").isObject());
  EXPECT_EQ(pull().status, 200);  // spent: no longer held
  // With an id or without, a release that finds nothing held says false.
  EXPECT_FALSE(service.release(held));
  EXPECT_FALSE(service.release());

  // Clearing the faults sends what they hold back too.
  fault({{"kind", "slow_head"}, {"path", "/v1/sync/pull"}, {"held", true}});
  // Two held pulls are in the log from before, and this is the third; the pull that passed in
  // between carries no slow_head.
  auto cleared = pullActingOnceHeld(3, [&] { service.clearFaults(); });
  EXPECT_FALSE(cleared.timedOut);
  EXPECT_EQ(cleared.status, 200);
}

TEST_F(FaultsTest, AStalledConnectNeverOpensAndTheNextConnectionWorks) {
  // The fault acts while a connection opens, so a pull sent over one already open would not meet
  // it.
  client.freshConnections();
  fault({{"kind", "connect_stall"}});
  const auto before = service.requestLog().size();
  auto a = pull(500);
  EXPECT_TRUE(a.timedOut);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(service.requestLog().size(), before);  // no request ever arrived
  client.freshConnections();
  EXPECT_EQ(pull().status, 200);
}

TEST_F(FaultsTest, ACertificateFromAnotherCaIsRefusedByTheClient) {
  client.freshConnections();
  fault({{"kind", "untrusted_cert"}});
  auto a = pull();
  EXPECT_EQ(a.status, 0);
  // The handshake fails before any HTTP is exchanged, so the refusal shows as a network error with
  // status 0.
  EXPECT_EQ(a.error, QNetworkReply::SslHandshakeFailedError);
  client.freshConnections();
  EXPECT_EQ(pull().status, 200);
}

TEST_F(FaultsTest, ARedirectPointsAtAnotherOrigin) {
  fault({{"kind", "redirect"}, {"path", "/v1/shops"}});
  // The client hands the redirect back without following it, which is why its status and Location
  // can be read here.
  auto a = client.get("/v1/shops", owner.accessToken);
  EXPECT_EQ(a.status, 302);
  const QUrl to(QString::fromUtf8(a.header("Location")));
  EXPECT_EQ(to.host(), "localhost");
  EXPECT_EQ(to.path(), "/v1/shops");
  fault({{"kind", "redirect"}, {"path", "/v1/shops"}, {"status", 307}, {"location", "https://example.invalid/x"}});
  auto b = client.get("/v1/shops", owner.accessToken);
  EXPECT_EQ(b.status, 307);
  EXPECT_EQ(b.header("Location"), "https://example.invalid/x");
}

TEST_F(FaultsTest, AForcedVerdictAnswersForItsRowAndStoresNothing) {
  // Stored at 10 and sent again below at 20, so "stale" is the switch's verdict and not one the
  // times would give.
  ASSERT_EQ(push(onionItem("i1", 10)).status, 200);
  fault({{"kind", "verdict"}, {"table", "items"}, {"id", "i1"}, {"status", "stale"}, {"row", QJsonValue()}});
  fault({{"kind", "verdict"}, {"table", "items"}, {"id", "i2"}, {"status", "rejected"}, {"reason", "invalid"}});
  fault({{"kind", "verdict"},
         {"table", "items"},
         {"id", "i3"},
         {"status", "rejected"},
         {"reason", "duplicate"},
         {"row", onionItem("other", 5)}});
  auto a = client.post(
      "/v1/sync/push",
      {{"rows", QJsonObject{{"items", QJsonArray{onionItem("i1", 20), onionItem("i2", 20), onionItem("i3", 20)}}}}},
      owner.accessToken);
  const auto r = a.json().value("results").toArray();
  // Must stop the test on failure, as the entries are read by index below.
  ASSERT_EQ(r.size(), 3);
  // Whole objects are compared: a null `row` given to the switch comes back as null, while the
  // switch for i2 names no row and its answer has no such member.
  EXPECT_EQ(r[0].toObject(),
            (QJsonObject{{"table", "items"}, {"id", "i1"}, {"status", "stale"}, {"row", QJsonValue()}}));
  EXPECT_EQ(r[1].toObject(),
            (QJsonObject{{"table", "items"}, {"id", "i2"}, {"status", "rejected"}, {"reason", "invalid"}}));
  EXPECT_EQ(r[2].toObject().value("row").toObject().value("id").toString(), "other");
  // The one row is i1 from the first push; i2 and i3 were not added.
  EXPECT_EQ(storedRows(), 1);
  // Each verdict was forced once; the rows go through normally now.
  EXPECT_EQ(push(onionItem("i2", 20)).json().value("results").toArray()[0].toObject().value("status").toString(),
            "applied");
}

TEST_F(FaultsTest, UnknownOrIncompleteSwitchesAreRefused) {
  for (const auto& f :
       {QJsonObject{{"kind", "explode"}}, QJsonObject{{"kind", "error"}, {"status", 200}, {"code", "x"}},
        QJsonObject{{"kind", "verdict"}, {"table", "items"}}}) {
    // Calls addFault directly, since the fault() helper fails on a refusal. The three are an
    // unknown kind, an error with a success status, and a verdict without an id or status.
    EXPECT_EQ(service.addFault(f), -1) << QJsonDocument(f).toJson().toStdString();
  }
  EXPECT_TRUE(service.faults().isEmpty());
}

TEST_F(FaultsTest, TheLogHoldsRequestsAsReceivedAndTheFileHoldsNoSecrets) {
  // SetUp's sign-in and shop are already logged; without this the count of four below would not
  // hold.
  service.clearRequestLog();
  // The space before the colon would be lost if the body were parsed and written out again, so the
  // comparison below shows that the log keeps the bytes received.
  const QByteArray body = R"({"phone" : "+919876543210"})";
  client.postRaw("/v1/auth/otp/request", body);
  const auto code = service.lastCode(kPhone);
  auto signedIn = verify(kPhone, code, "owner-pc").json();
  const auto token = signedIn.value("access_token").toString();
  const auto refresh = signedIn.value("refresh_token").toString();
  client.post("/v1/auth/refresh", {{"refresh_token", refresh}, {"device_id", "owner-pc"}});
  client.get("/v1/shops", token);

  const auto plain = service.requestLog();
  ASSERT_EQ(plain.size(), 4);
  const auto first = plain[0].toObject();
  EXPECT_EQ(first.value("method").toString(), "POST");
  EXPECT_EQ(first.value("target").toString(), "/v1/auth/otp/request");
  EXPECT_EQ(first.value("body").toString().toUtf8(), body);  // spacing and all
  EXPECT_EQ(first.value("status").toInt(), 204);
  EXPECT_EQ(first.value("route").toString(), "POST /v1/auth/otp/request");
  QStringList names;
  for (const auto& h : first.value("headers").toArray()) names << h.toArray()[0].toString().toLower();
  EXPECT_TRUE(names.contains("cf-access-client-id"));

  const auto plainText = QJsonDocument(plain).toJson();
  // The log asked for with its secrets must contain each one, which shows that the plain log hides
  // them and that they were not simply absent from the calls.
  const auto secretText = QJsonDocument(service.requestLog(true)).toJson();
  for (const auto& secret : {code, token, refresh, StandInService::gatewaySecret()}) {
    EXPECT_FALSE(plainText.contains(secret.toUtf8())) << secret.toStdString();
    EXPECT_TRUE(secretText.contains(secret.toUtf8())) << secret.toStdString();
  }
  QFile file(QDir(service.dataDir()).filePath("requests.log"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto onDisk = file.readAll();
  // Keeps the checks below from passing on an empty file.
  EXPECT_TRUE(onDisk.contains("/v1/shops"));
  for (const auto& secret : {code, token, refresh, StandInService::gatewaySecret()})
    EXPECT_FALSE(onDisk.contains(secret.toUtf8())) << secret.toStdString();
}

}  // namespace
}  // namespace kestrava::test
