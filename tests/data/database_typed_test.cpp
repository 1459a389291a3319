// Typed statements through the table descriptors, and the whole-book operations.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/app_database.h"
#include "data/record_ids.h"
#include "data/seeds.h"
#include "database_test_support.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// The tests send companions and row objects through the typed calls on a new book, and use raw
// scalar queries to see what landed in the tables. addBill writes a whole bill in one transaction
// and hands back its id, so later steps can look its rows up or clear them. Watcher callbacks bump
// local counters that are compared right after the awaited write. The last tests act on the book
// as a whole, asking whether it holds data and emptying it for a shop.
class DatabaseTypedTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  AppDatabase db{dir.filePath("kestrava.sqlite")};

  std::string addBill(Nullable<std::string> partyId) {
    BillsInsert opt;
    opt.partyId = partyId;
    // The id is made here because the lines and the payment need it too.
    const std::string id = newId();
    // copyWith puts the chosen id in place of a generated one. rev is wrapped twice: the outer
    // Value says the column is given, the inner Nullable says what it holds, which could also be
    // null.
    auto bill =
        BillsCompanion::insert(TradeKind::purchase, DateTime::local(2026, 3, 5, 10, 15, 30), opt)
            .copyWith({.id = Value<std::string>(id), .rev = Value<Nullable<std::string>>(Nullable<std::string>("r1"))});
    // The job runs on the worker, so it takes copies of bill and id.
    wait(db.transaction([bill, id](Connection& c) {
      insertRow(c, ItemsTable(nullptr), ItemsCompanion::insert("x", "x"));  // any table works inside
      insertRow(c, BillsTable(nullptr), bill);
      // The two lines come to 30000 and 61500 at a rate of 3000, together the 91500 paid below.
      for (double kg : {10.0, 20.5})
        insertRow(c, TradesTable(nullptr), TradesCompanion::insert(id, seed_ids::itemCC, kg, 3000));
      PaymentsInsert p;
      p.billId = Nullable<std::string>(id);
      insertRow(c, PaymentsTable(nullptr),
                PaymentsCompanion::insert(seed_ids::cashAccount, DateTime::local(2026, 3, 5), 91500,
                                          PaymentDirection::paid, p));
    }));
    return id;
  }
};

TEST_F(DatabaseTypedTest, InsertFillsClientDefaultsAndReadsBackTypedRows) {
  const int64_t before = nowMs();
  // The 750 milliseconds are there to be lost: the date is read back without them.
  wait(db.insert(BillsCompanion::insert(TradeKind::sale, DateTime::local(2026, 3, 5, 10, 15, 30, 750))));
  const auto bills = wait(db.selectLive(db.bills));
  ASSERT_EQ(bills.size(), 1u);
  const Bill& b = bills[0];
  // A UUID in text form has 36 characters with its hyphens, and the character at index 14 is the
  // version digit. Version 7 ids begin with a timestamp.
  EXPECT_EQ(b.id.size(), 36u);
  EXPECT_EQ(b.id[14], '7');
  EXPECT_GE(b.createdAt.millisecondsSinceEpoch(), before);
  EXPECT_TRUE(b.createdAt.isUtc());
  EXPECT_EQ(b.kind, TradeKind::sale);
  EXPECT_EQ(b.date, DateTime::local(2026, 3, 5, 10, 15, 30));  // whole seconds, local
  EXPECT_FALSE(b.partyId.has_value());
  EXPECT_EQ(b.note, "");
  EXPECT_EQ(b.lineRounding, LineRounding::none);
  EXPECT_FALSE(b.deletedAt.has_value());

  const auto seeded = wait(db.select(db.items, {"\"code\" = ?", {std::string("BP")}}));
  ASSERT_EQ(seeded.size(), 1u);
  EXPECT_EQ(seeded[0].nameEn, "Black pepper");
  EXPECT_EQ(seeded[0].createdAt, DateTime::utcFromMillis(0));
}

TEST_F(DatabaseTypedTest, AnInvalidCompanionIsRefusedBeforeAnyStatement) {
  int heard = 0;
  auto sub = db.onTablesUpdated({"trades", "sync_outbox"}, [&](const auto&) { ++heard; });
  // quantity and rate are left out and have no default, so both are reported. The missing id and
  // stamps are not, because an insert fills them in.
  TradesCompanion partial;
  partial.billId = std::string("b");
  partial.itemId = std::string(seed_ids::itemCC);
  try {
    wait(db.insert(partial));
    ADD_FAILURE() << "insert accepted";
  } catch (const InvalidDataError& e) {
    ASSERT_EQ(e.result().failures().size(), 2u);
    EXPECT_EQ(e.result().failures()[0].column, "quantity");
    EXPECT_EQ(e.result().failures()[1].column, "rate");
  }
  // A null in a column that may not be null fails on a partial update too.
  BillsCompanion nullNote;
  nullNote.note = Value<std::string>();  // absent is fine
  // An absent value passes validation, so the update goes ahead and reports 0 because no row has
  // this id.
  EXPECT_EQ(wait(db.update(nullNote, whereId("nothing"))), 0);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM trades")), 0);
}

TEST_F(DatabaseTypedTest, ABillWrittenThroughCompanionsQueuesItsRowsAndWatchersHearOnce) {
  int billsHeard = 0, outboxHeard = 0;
  auto s1 = db.onTablesUpdated({"bills"}, [&](const auto&) { ++billsHeard; });
  auto s2 = db.onTablesUpdated({"sync_outbox"}, [&](const auto&) { ++outboxHeard; });
  const std::string id = addBill(std::nullopt);
  // The five rows share one transaction, and a watcher hears the commit, not the single rows.
  EXPECT_EQ(billsHeard, 1);
  EXPECT_EQ(outboxHeard, 1);
  // item, bill, two lines, one payment
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM sync_outbox")), 5);
  // Sorting by quantity fixes the order, so index 0 is the line of 10 and index 1 the line of
  // 20.5.
  const auto trades = wait(db.select(db.trades, {"\"bill_id\" = ?", {id}}, "\"quantity\""));
  ASSERT_EQ(trades.size(), 2u);
  EXPECT_EQ(trades[1].quantity, 20.5);
  EXPECT_EQ(trades[0].billId, id);
}

TEST_F(DatabaseTypedTest, ReplaceAndPartialUpdateWriteByIdAndReportRowsChanged) {
  wait(db.insert(PartiesCompanion::insert("Ravi", {.phone = std::string("98470")})));
  auto party = wait(db.selectLive(db.parties)).at(0);
  // Ten milliseconds later than the stored stamp, so the outbox check below can tell the replace
  // from the insert.
  const auto stamp = DateTime::utcFromMillis(party.updatedAt.millisecondsSinceEpoch() + 10);
  const Party renamed = party.copyWith({.name = std::string("Ravi K"), .updatedAt = stamp});
  EXPECT_EQ(wait(db.replace(renamed)), 1);
  const auto stored = wait(db.select(db.parties, whereId(party.id))).at(0);
  EXPECT_EQ(stored, renamed);
  EXPECT_EQ(asInt(scalar(db, "SELECT changed_at FROM sync_outbox WHERE row_id = ?", {party.id})),
            stamp.millisecondsSinceEpoch());

  Party ghost = renamed;
  ghost.id = "no-such-id";
  EXPECT_EQ(wait(db.replace(ghost)), 0);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM parties")), 1);  // never inserted

  PartiesCompanion soft;
  // Only these two columns are given, so the update leaves the name and phone as they are.
  soft.deletedAt = Nullable<DateTime>(stamp);
  soft.updatedAt = stamp;
  EXPECT_EQ(wait(db.update(soft, Where{"\"id\" = ? AND \"deleted_at\" IS NULL", {party.id}})), 1);
  // The same update now matches nothing, because the first run filled deleted_at. The condition in
  // the WHERE is what keeps a second delete from changing the stamps again.
  EXPECT_EQ(wait(db.update(soft, Where{"\"id\" = ? AND \"deleted_at\" IS NULL", {party.id}})), 0);
  EXPECT_TRUE(wait(db.selectLive(db.parties)).empty());
  EXPECT_EQ(wait(db.select(db.parties)).size(), 1u);
}

TEST_F(DatabaseTypedTest, InsertOrUpdateWritesTheGivenColumnsOverAnExistingRow) {
  const auto day = DateTime::local(2026, 3, 5);
  CashDaysCompanion first;
  // The id is derived from the day, so writing the same day twice meets the same row.
  first.id = cashDayId(day);
  first.date = day;
  first.opening = int64_t{500};
  first.counted = Nullable<int64_t>(700);
  wait(db.insertOrUpdate(first));
  CashDaysCompanion second = first;
  second.opening = int64_t{900};
  // This is a present null, which overwrites the stored 700. An absent value would not name the
  // column at all.
  second.counted = Nullable<int64_t>();  // clears the count
  wait(db.insertOrUpdate(second));
  const auto days = wait(db.select(db.cashDays));
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].opening, 900);
  EXPECT_FALSE(days[0].counted.has_value());
}

TEST_F(DatabaseTypedTest, WatchedRowsArriveTypedAndAgainAfterWrites) {
  std::vector<size_t> sizes;
  auto sub = db.watchRows(db.parties, whereLive(), "\"name\"", [&](const AppDatabase::RowsResult<Party>& r) {
    ASSERT_FALSE(r.error);
    sizes.push_back(r.rows.size());
  });
  wait(db.insert(PartiesCompanion::insert("A")));
  wait(db.insert(PartiesCompanion::insert("B")));
  // The query that follows the second insert is a job of its own and may still be unanswered when
  // the insert returns. The barrier's job is sent after it, so its answer comes later.
  barrier(db);
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 1, 2}));
}

TEST_F(DatabaseTypedTest, BookHasDataLooksAtStampsAboveZero) {
  // A new book already has seed rows, but their stamps are not above zero, so they do not count as
  // data.
  EXPECT_FALSE(wait(db.bookHasData()));
  EXPECT_FALSE(wait(db.bookHasData(false)));
  wait(db.customStatement("UPDATE shop_settings SET business_name = 'Shop', updated_at = 5"));
  EXPECT_TRUE(wait(db.bookHasData()));
  // Passing false leaves shop_settings out of the question, and nothing else has been written yet.
  EXPECT_FALSE(wait(db.bookHasData(false)));
  // A soft-deleted row still counts.
  wait(
      db.customStatement("INSERT INTO stock_losses (id, created_at, updated_at, deleted_at, item_id, date, kg) "
                         "VALUES ('s', 3, 4, 4, ?, 0, 1.5)",
                         {std::string(seed_ids::itemCC)}));
  EXPECT_TRUE(wait(db.bookHasData(false)));
}

TEST_F(DatabaseTypedTest, EmptyBookForLeavesOnlySeedsAndAnnouncesEveryBookTable) {
  // Every field gets a value other than its default, so a reset is visible below. Only device_id
  // is expected to survive.
  wait(
      db.customStatement("UPDATE sync_state SET device_id = 'dev', cursor = 77, last_push_at = 5, "
                         "last_pull_at = 6, needs_full_resync = 1"));
  wait(db.insert(PartiesCompanion::insert("Ravi")));
  const std::string party = asText(scalar(db, "SELECT id FROM parties"));
  addBill(party);
  std::map<std::string, int> heard;
  std::vector<AppDatabase::Subscription> subs;
  // The name is captured by copy because the callback outlives this loop step, while the handles
  // stay in subs until the test ends.
  for (const auto& t : allTableNames())
    subs.push_back(db.onTablesUpdated({t}, [&heard, t](const auto&) { ++heard[t]; }));

  wait(db.emptyBookFor("shop-1"));

  for (const auto& t : bookTableNames()) EXPECT_EQ(heard[t], 1) << t;
  EXPECT_EQ(heard["sync_outbox"], 1);
  // addBill had also put in an item named x, so 5 means that it went and the seeds stayed.
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM items")), 5);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM parties")), 0);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM bills")), 0);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM sync_outbox")), 0);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM sync_applying")), 0);
  // The settings row gets stamp 1, not 0. That is why bookHasData() answers true below while
  // bookHasData(false) answers false.
  EXPECT_EQ(asInt(scalar(db, "SELECT updated_at FROM shop_settings")), 1);
  const auto state = wait(db.select(db.syncState)).at(0);
  EXPECT_EQ(state.shopId, std::optional<std::string>("shop-1"));
  EXPECT_EQ(state.deviceId, std::optional<std::string>("dev"));
  EXPECT_EQ(state.cursor, 0);
  EXPECT_FALSE(state.lastPushAt.has_value());
  EXPECT_FALSE(state.lastPullAt.has_value());
  EXPECT_FALSE(state.needsFullResync);
  EXPECT_TRUE(wait(db.bookHasData()));
  EXPECT_FALSE(wait(db.bookHasData(false)));
  EXPECT_EQ(asInt(scalar(db, "PRAGMA foreign_keys")), 1);
}

TEST_F(DatabaseTypedTest, AFailedEmptyBookForChangesNothingAndAnnouncesNothing) {
  wait(db.insert(PartiesCompanion::insert("Ravi")));
  // A marker row that is already present makes emptyBookFor throw, which gives the test its
  // failure.
  wait(db.customStatement("INSERT INTO sync_applying (id) VALUES (1)"));
  int heard = 0;
  // Registered after the setup writes, so the count covers the failed call alone.
  auto sub = db.onTablesUpdated({"parties", "sync_outbox"}, [&](const auto&) { ++heard; });
  EXPECT_THROW(wait(db.emptyBookFor("shop-1")), SqliteError);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM parties")), 1);
  EXPECT_TRUE(isNull(scalar(db, "SELECT shop_id FROM sync_state")));
}

}  // namespace
