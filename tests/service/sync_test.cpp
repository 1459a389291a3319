// The shop's change log: pages by cursor and limit, push verdicts (newer applies, older is stale,
// a unique-key clash is a duplicate, an unknown reference refuses the request), several shops and
// devices at once.
#include "service/service_fixture.h"

namespace kestrava::test {
namespace {

// Builds a full row, so that a pulled row can be compared with it as a whole. The code and
// deletedAt defaults are JSON null, which means no code and not deleted; the members are still
// present.
QJsonObject item(const QString& id, qint64 updatedAt, const QJsonValue& code = QJsonValue(),
                 const QJsonValue& deletedAt = QJsonValue()) {
  return {{"id", id},
          {"created_at", 1000},
          {"updated_at", updatedAt},
          {"deleted_at", deletedAt},
          {"name_en", "Tomato"},
          {"name_ml", "തക്കാളി"},
          {"code", code},
          {"opening_stock", 2.5},
          {"opening_rate", 4000}};
}

// partyId is a parameter because it is a reference the service checks: pass JSON null for none, or
// an id to test the lookup.
QJsonObject bill(const QString& id, qint64 updatedAt, const QJsonValue& partyId) {
  return {{"id", id},       {"created_at", 1000},      {"updated_at", updatedAt},  {"deleted_at", QJsonValue()},
          {"kind", "sale"}, {"date", 1700000000},      {"party_id", partyId},      {"note", ""},
          {"round_off", 0}, {"line_rounding", "none"}, {"visit_id", QJsonValue()}, {"rev", QJsonValue()}};
}

// Refers to a bill and an item, both of which must be known to the shop or arrive in the same
// push.
QJsonObject trade(const QString& id, const QString& billId, const QString& itemId) {
  return {{"id", id},
          {"created_at", 1000},
          {"updated_at", 1000},
          {"deleted_at", QJsonValue()},
          {"bill_id", billId},
          {"item_id", itemId},
          {"quantity", 12.5},
          {"bags", QJsonValue()},
          {"deduction_pct", 0.0},
          {"bag_kg", 0.0},
          {"rate", 4000},
          {"bill_rev", QJsonValue()}};
}

// The date is this table's unique key: two live rows with different ids may not share it.
QJsonObject cashDay(const QString& id, qint64 date, qint64 updatedAt = 1000) {
  return {{"id", id},     {"created_at", 1000}, {"updated_at", updatedAt}, {"deleted_at", QJsonValue()},
          {"date", date}, {"opening", 0},       {"counted", QJsonValue()}};
}

class SyncTest : public ServiceTest {
 protected:
  void SetUp() override {
    // Has to come first, because signing in needs the running service.
    ServiceTest::SetUp();
    owner = signIn(kOwner, "owner-pc");
    createShop(owner, "shop-1");
  }

  // rows maps a table name to an array of its rows. No shop is named: the service uses the one
  // selected for the device. The owner's token is older than the shop, so the shop is found at the
  // time of the call, not read from what the token held when it was issued.
  HttpAnswer push(const SignedIn& who, const QJsonObject& rows) {
    return client.post("/v1/sync/push", {{"rows", rows}}, who.accessToken);
  }
  // The verdicts of a push that must succeed.
  QJsonArray pushOk(const SignedIn& who, const QJsonObject& rows) {
    auto a = push(who, rows);
    EXPECT_EQ(a.status, 200) << a.body.toStdString();
    return a.json().value("results").toArray();
  }
  // The cursor is the next_cursor of an earlier page, or 0 to read from the start of the log.
  HttpAnswer pull(const SignedIn& who, qint64 cursor, int limit = 500) {
    return client.get(QString("/v1/sync/pull?cursor=%1&limit=%2").arg(cursor).arg(limit), who.accessToken);
  }
  QJsonObject pullOk(const SignedIn& who, qint64 cursor, int limit = 500) {
    auto a = pull(who, cursor, limit);
    EXPECT_EQ(a.status, 200) << a.body.toStdString();
    return a.json();
  }
  // Keeps the order of the page. A table missing from it gives an empty list, so a caller
  // comparing ids also notices an absent table.
  static QStringList ids(const QJsonObject& page, const QString& table) {
    QStringList out;
    for (const auto& r : page.value("rows").toObject().value(table).toArray())
      out << r.toObject().value("id").toString();
    return out;
  }

  SignedIn owner;
};

TEST_F(SyncTest, ANewShopPullsAnEmptyPage) {
  const auto page = pullOk(owner, 0, 1);
  // Tables without rows are left out rather than sent as empty arrays, and the cursor stays at 0.
  EXPECT_EQ(page, (QJsonObject{{"rows", QJsonObject{}}, {"next_cursor", 0}, {"has_more", false}}));
}

TEST_F(SyncTest, PushedRowsComeBackPageByPageAndOnceEachAtTheirLatestChange) {
  QJsonArray items;
  // Makes i1 to i5 with stamps 101 to 105.
  for (int i = 1; i <= 5; ++i) items.append(item(QString("i%1").arg(i), 100 + i));
  const auto results = pushOk(owner, {{"items", items}});
  ASSERT_EQ(results.size(), 5);
  for (const auto& r : results) EXPECT_EQ(r.toObject().value("status").toString(), "applied");
  EXPECT_EQ(results[0].toObject(), (QJsonObject{{"table", "items"}, {"id", "i1"}, {"status", "applied"}}));

  // The row comes back with every member as pushed.
  auto first = pullOk(owner, 0, 2);
  // Five rows at two a page come as 2, 2 and 1. Each page starts where the one before ended, so no
  // row is repeated or skipped.
  EXPECT_EQ(ids(first, "items"), (QStringList{"i1", "i2"}));
  EXPECT_EQ(first.value("rows").toObject().value("items").toArray()[0].toObject(), item("i1", 101));
  EXPECT_TRUE(first.value("has_more").toBool());
  auto second = pullOk(owner, first.value("next_cursor").toInteger(), 2);
  EXPECT_EQ(ids(second, "items"), (QStringList{"i3", "i4"}));
  auto third = pullOk(owner, second.value("next_cursor").toInteger(), 2);
  EXPECT_EQ(ids(third, "items"), (QStringList{"i5"}));
  EXPECT_FALSE(third.value("has_more").toBool());
  const auto end = third.value("next_cursor").toInteger();
  // Pulling at the end returns the same cursor, so a client can keep asking from there without
  // drifting past the log.
  auto nothing = pullOk(owner, end, 2);
  EXPECT_EQ(nothing.value("rows").toObject(), QJsonObject{});
  EXPECT_EQ(nothing.value("next_cursor").toInteger(), end);

  // A changed row moves to the end of the log and comes once.
  pushOk(owner, {{"items", QJsonArray{item("i2", 500)}}});
  auto changed = pullOk(owner, end);
  EXPECT_EQ(ids(changed, "items"), (QStringList{"i2"}));
  // A pull from the start now gives i2 last and not in its old second place as well: the log holds
  // a row once, at its latest change.
  EXPECT_EQ(ids(pullOk(owner, 0), "items"), (QStringList{"i1", "i3", "i4", "i5", "i2"}));
}

TEST_F(SyncTest, NewerChangesApplyOlderOnesAreStaleWithTheServersRow) {
  pushOk(owner, {{"items", QJsonArray{item("i1", 200)}}});
  // The cases run in order on one row that starts at 200, each meeting what the last one left. 150
  // is older; an identical row at 200 counts as applied; the same stamp with code T loses to the
  // stored row; 300 replaces it; 250 is then older than 300.
  struct Case {
    QJsonObject row;
    const char* status;
    qint64 serverUpdatedAt;  // of the row answered, 0 for none
  } cases[] = {
      {item("i1", 150), "stale", 200},      {item("i1", 200), "applied", 0},  // the same row again: a retry
      {item("i1", 200, "T"), "stale", 200},                                   // same stamp, other content
      {item("i1", 300, "T"), "applied", 0}, {item("i1", 250), "stale", 300},
  };
  for (const auto& c : cases) {
    const auto r = pushOk(owner, {{"items", QJsonArray{c.row}}})[0].toObject();
    EXPECT_EQ(r.value("status").toString(), c.status) << c.row.value("updated_at").toInteger();
    // The service's row is sent along just when the push lost, so the client can take it over.
    if (c.serverUpdatedAt)
      EXPECT_EQ(r.value("row").toObject().value("updated_at").toInteger(), c.serverUpdatedAt);
    else
      EXPECT_FALSE(r.contains("row"));
  }
  // The two stale pushes at 200 and 250 left no trace: the row from 300 is what remains.
  EXPECT_EQ(pullOk(owner, 0).value("rows").toObject().value("items").toArray()[0].toObject(), item("i1", 300, "T"));
}

TEST_F(SyncTest, AUniqueKeyTakenByAnotherLiveRowIsRejectedAsDuplicate) {
  pushOk(owner, {{"items", QJsonArray{item("i1", 100, "T")}}, {"cash_days", QJsonArray{cashDay("c1", 1700000000)}}});
  // The verdicts follow the order i2, i3, i4, c2, c3. i4 also uses the code T but carries a
  // deleted_at of 5000, and c3 is dated 86400 seconds, one day, after c1. A rejected row does not
  // stop its neighbours from being applied.
  const auto r = pushOk(
      owner, {{"items", QJsonArray{item("i2", 100, "T"), item("i3", 100, QJsonValue()), item("i4", 100, "T", 5000)}},
              {"cash_days", QJsonArray{cashDay("c2", 1700000000), cashDay("c3", 1700086400)}}});
  ASSERT_EQ(r.size(), 5);
  const auto dup = r[0].toObject();
  EXPECT_EQ(dup.value("id").toString(), "i2");
  EXPECT_EQ(dup.value("status").toString(), "rejected");
  EXPECT_EQ(dup.value("reason").toString(), "duplicate");
  // The row answered is the one that holds the key, with another id than the row pushed, so the
  // client learns what it clashed with.
  EXPECT_EQ(dup.value("row").toObject(), item("i1", 100, "T"));
  EXPECT_EQ(r[1].toObject().value("status").toString(), "applied");  // no code, no key
  EXPECT_EQ(r[2].toObject().value("status").toString(), "applied");  // deleted rows hold no key
  EXPECT_EQ(r[3].toObject().value("reason").toString(), "duplicate");
  EXPECT_EQ(r[3].toObject().value("row").toObject().value("id").toString(), "c1");
  EXPECT_EQ(r[4].toObject().value("status").toString(), "applied");

  // Once the first item is deleted, its code is free.
  pushOk(owner, {{"items", QJsonArray{item("i1", 200, "T", 200)}}});
  // The earlier push of i2 was rejected and not stored, so this one is judged afresh, against a
  // key that the deletion has released.
  EXPECT_EQ(pushOk(owner, {{"items", QJsonArray{item("i2", 300, "T")}}})[0].toObject().value("status").toString(),
            "applied");
}

TEST_F(SyncTest, AnUnknownReferenceRefusesTheWholeRequest) {
  auto a =
      push(owner, {{"items", QJsonArray{item("i1", 100)}}, {"trades", QJsonArray{trade("t1", "no-such-bill", "i1")}}});
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.code(), "missing_reference");
  EXPECT_EQ(a.json().value("table").toString(), "trades");
  EXPECT_EQ(a.json().value("field").toString(), "bill_id");
  // The item was valid in itself and is still absent: the request is stored as a whole or not at
  // all. This differs from a duplicate, which costs just its own row.
  EXPECT_EQ(pullOk(owner, 0).value("rows").toObject(), QJsonObject{});

  // References met in the same request, or by rows the shop already has (deleted ones too), pass.
  auto ok = pushOk(owner, {{"items", QJsonArray{item("i1", 100, QJsonValue(), 100)}},
                           {"bills", QJsonArray{bill("b1", 100, QJsonValue())}},
                           {"trades", QJsonArray{trade("t1", "b1", "i1")}}});
  // The item counts as a target for the trade although it arrives already deleted, and the bill's
  // null party_id is no reference to check.
  EXPECT_EQ(ok.size(), 3);
  // The bill and the item are not sent again; the rows stored by the push before satisfy the
  // references.
  EXPECT_EQ(pushOk(owner, {{"trades", QJsonArray{trade("t2", "b1", "i1")}}}).size(), 1);
  auto party = push(owner, {{"bills", QJsonArray{bill("b2", 100, "no-such-party")}}});
  EXPECT_EQ(party.code(), "missing_reference");
}

TEST_F(SyncTest, RowsAreAnsweredInSyncOrderWhateverTheBodysOrder) {
  // Written as text because QJsonObject sorts its members by name and could not put trades first.
  // The order expected below, items, bills, trades, is neither the order sent nor the alphabetical
  // one, and it puts each row after those it refers to.
  const QByteArray body = R"({"rows":{"trades":[)" +
                          QJsonDocument(trade("t1", "b1", "i1")).toJson(QJsonDocument::Compact) + R"(],"bills":[)" +
                          QJsonDocument(bill("b1", 1, QJsonValue())).toJson(QJsonDocument::Compact) + R"(],"items":[)" +
                          QJsonDocument(item("i1", 1)).toJson(QJsonDocument::Compact) + "]}}";
  auto a = client.postRaw("/v1/sync/push", body, owner.accessToken);
  ASSERT_EQ(a.status, 200) << a.body.toStdString();
  QStringList tables;
  for (const auto& r : a.json().value("results").toArray()) tables << r.toObject().value("table").toString();
  EXPECT_EQ(tables, (QStringList{"items", "bills", "trades"}));
}

TEST_F(SyncTest, ACursorBeyondTheLogIsAhead) {
  pushOk(owner, {{"items", QJsonArray{item("i1", 100)}}});
  // One row was pushed, so the log ends at 1. A cursor of 1 is up to date and answered normally; 2
  // points past the end and is refused instead of giving an empty page.
  EXPECT_EQ(pull(owner, 1).status, 200);
  auto a = pull(owner, 2);
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.code(), "cursor_ahead");
}

TEST_F(SyncTest, ShopsKeepTheirOwnBooksAndDevicesOfOneShopShareIt) {
  const auto other = signIn(kThird, "third-pc");
  createShop(other, "shop-2");
  pushOk(owner, {{"items", QJsonArray{item("i1", 100)}}});
  // The same id in another shop is another row.
  EXPECT_EQ(pushOk(other, {{"items", QJsonArray{item("i1", 50)}}})[0].toObject().value("status").toString(), "applied");
  // The stamp 50 is older than the 100 stored in shop-1, so a row shared between the shops would
  // have been answered as stale.
  EXPECT_EQ(
      pullOk(other, 0).value("rows").toObject().value("items").toArray()[0].toObject().value("updated_at").toInteger(),
      50);

  // The invitation must come before the staff member signs in, because signing in is what selects
  // the shop for that device.
  client.post("/v1/shops/shop-1/invites", {{"phone", kStaff}, {"role", "staff"}}, owner.accessToken);
  const auto staff = signIn(kStaff, "staff-pc");
  const auto page = pullOk(staff, 0);
  EXPECT_EQ(ids(page, "items"), QStringList{"i1"});
  // The stamp 100 tells the owner's row from the one with the same id and stamp 50 in shop-2.
  EXPECT_EQ(page.value("rows").toObject().value("items").toArray()[0].toObject().value("updated_at").toInteger(), 100);
}

TEST_F(SyncTest, ARemovedMembersDeviceIsRevokedAndADeviceWithoutAShopHasNone) {
  client.post("/v1/shops/shop-1/invites", {{"phone", kStaff}, {"role", "staff"}}, owner.accessToken);
  const auto staff = signIn(kStaff, "staff-pc");
  EXPECT_EQ(pull(staff, 0).status, 200);
  ASSERT_EQ(client.del("/v1/shops/shop-1/members/" + staff.userId, owner.accessToken).status, 204);
  // Both calls are made while the list is built, before the first check. The removal takes effect
  // with the token already issued, for reading and for writing.
  for (const auto& a : {pull(staff, 0), push(staff, {{"items", QJsonArray{item("x", 1)}}})}) {
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.code(), "device_revoked");
  }
  const auto loner = signIn(kThird, "third-pc");
  auto a = pull(loner, 0);
  EXPECT_EQ(a.status, 403);
  // Having no shop has its own code, so a client can tell a person who has yet to join one from a
  // device that was removed.
  EXPECT_EQ(a.code(), "no_shop");
}

TEST_F(SyncTest, ATableTheServiceDoesNotKnowIsRejectedRowByRow) {
  const auto r = pushOk(owner, {{"gadgets", QJsonArray{QJsonObject{{"id", "g1"}, {"updated_at", 1}}}},
                                {"items", QJsonArray{item("i1", 1)}}});
  // gadgets stands before items in the body, since QJsonObject sorts by name, yet its verdict
  // comes last, after the known tables. Unlike an unknown reference, an unknown table costs just
  // its own rows: the request succeeds and the item is applied.
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r[0].toObject().value("status").toString(), "applied");
  EXPECT_EQ(r[1].toObject(),
            (QJsonObject{{"table", "gadgets"}, {"id", "g1"}, {"status", "rejected"}, {"reason", "unknown_table"}}));
}

}  // namespace
}  // namespace kestrava::test
