// Book files of every earlier version, opened through AppDatabase, end as a new book would be,
// with the data changes each step makes.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ctime>

#include "data/app_database.h"
#include "data/book_errors.h"
#include "data/migration.h"
#include "data/record_ids.h"
#include "data/seeds.h"
#include "database_test_support.h"
#include "domain/date_time.h"
#include "migration_fixture.h"

namespace kestrava {
namespace {

using test::asInt;
using test::asText;
using test::isNull;

const std::string kCash = seed_ids::cashAccount;

// Each test works on files in its own temporary directory. The usual path is: make a book from a
// fixture script, open it through AppDatabase so that the upgrade runs, close it, then look at the
// result on a plain connection.
class UpgradeTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir_.filePath(name); }

  // Opens `file` through a database object (which upgrades it) and closes it again.
  void openThroughDatabase(const QString& file) {
    AppDatabase db(file);
    EXPECT_EQ(asInt(test::scalar(db, "PRAGMA user_version")), kBookSchemaVersion);
    test::wait(db.close());
  }

  // The database object is built outside the try block because the error of a failed open comes
  // out of the first query, not out of the constructor. Both ways out wait for close() first. If
  // opening succeeds, the test is marked failed and a dummy io error is returned, since the
  // function has to return something.
  BookOpenError openFailure(const QString& file) {
    AppDatabase db(file);
    try {
      test::scalar(db, "SELECT 1");
    } catch (const BookOpenError& e) {
      test::wait(db.close());
      return e;
    }
    test::wait(db.close());
    ADD_FAILURE() << "opening succeeded";
    return BookOpenError(BookOpenError::Kind::io, "");
  }

  // Describes a book created from nothing by the current code, the yardstick for upgraded files.
  // The file is made on the first call in a test and read again on later ones.
  test::SchemaMeaning newBookSchema() {
    const QString fresh = path("fresh.sqlite");
    if (!QFile::exists(fresh)) openThroughDatabase(fresh);
    auto c = test::openFile(fresh);
    return test::schemaMeaning(*c);
  }

  QTemporaryDir dir_;
};

// ---- every version reaches the schema of a new book ----

TEST_F(UpgradeTest, EveryEarlierVersionEndsWithTheNewBookSchema) {
  const test::SchemaMeaning expected = newBookSchema();
  // Fixed counts guard the yardstick itself: if a new book came out short of tables, triggers or
  // indexes, upgraded books with the same gap would otherwise compare as equal.
  ASSERT_EQ(expected.tables.size(), 17u);
  ASSERT_EQ(expected.triggers.size(), 28u);
  ASSERT_EQ(expected.indexes.size(), 3u);
  for (int v = 1; v < kBookSchemaVersion; ++v) {
    SCOPED_TRACE("version " + std::to_string(v));
    const QString file = path(("book_v" + std::to_string(v) + ".sqlite").c_str());
    test::makeBookFile(file, v);
    openThroughDatabase(file);
    auto c = test::openFile(file);
    const test::SchemaMeaning got = test::schemaMeaning(*c);
    // Tables are compared one at a time so that a failure names the table. The presence check must
    // come first because at() throws on a missing name. Columns sit in a map keyed by name, so a
    // different physical order does not count as a difference.
    for (const auto& [name, table] : expected.tables) {
      ASSERT_TRUE(got.tables.count(name)) << name;
      EXPECT_EQ(got.tables.at(name), table) << name;
    }
    // The loop walks the expected names and would miss a table left over from an old version; the
    // equal size catches that.
    EXPECT_EQ(got.tables.size(), expected.tables.size());
    EXPECT_EQ(got.triggers, expected.triggers);
    EXPECT_EQ(got.indexes, expected.indexes);
    EXPECT_EQ(asInt(c->selectValue("PRAGMA user_version")), kBookSchemaVersion);
    EXPECT_TRUE(c->select("PRAGMA foreign_key_check").empty());
    EXPECT_EQ(asText(c->selectValue("PRAGMA integrity_check")), "ok");
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sync_state WHERE id = 1")), 1);
    EXPECT_EQ(
        asInt(c->selectValue("SELECT count(*) FROM shop_settings WHERE id = ?", {std::string(seed_ids::shopSettings)})),
        1);
    // The outbox is created by the step from 11 to 12, so for older books it must be empty: rows
    // rewritten by the upgrade are not queued as changes. From 12 on the file can bring entries of
    // its own, as the version-14 fixture does.
    if (v < 12) {
      EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sync_outbox")), 0);
    }
    // Written rows reach the outbox from now on.
    c->execute("UPDATE rates SET updated_at = updated_at + 1");
    EXPECT_GT(asInt(c->selectValue("SELECT count(*) FROM sync_outbox WHERE table_name = 'rates'")), 0);
  }
}

TEST_F(UpgradeTest, PhysicalOrderFollowsTheStepsThatAddedColumns) {
  const QString file = path("v14.sqlite");
  test::makeBookFile(file, 14);
  openThroughDatabase(file);
  auto c = test::openFile(file);
  const auto order = test::columnOrder(*c, "sync_state");
  // In the declared schema shop_id is the third column, but in an upgraded file it comes last.
  // Both are valid books, so SQL on sync_state has to name its columns instead of counting on
  // their position.
  EXPECT_EQ(order.back(), "shop_id");
  EXPECT_TRUE(isNull(c->selectValue("SELECT shop_id FROM sync_state")));
  EXPECT_EQ(asInt(c->selectValue("SELECT cursor FROM sync_state")), 42);
  EXPECT_EQ(asText(c->selectValue("SELECT device_id FROM sync_state")), "0193a000-0000-7000-8000-0000000000aa");
  // An outbox entry of the old build survives.
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sync_outbox")), 1);
}

// ---- version 1: every step in turn ----

TEST_F(UpgradeTest, VersionOneBookGetsBillsTextIdsPaiseAndPayments) {
  const QString file = path("v1.sqlite");
  test::makeBookFile(file, 1);
  openThroughDatabase(file);
  auto c = test::openFile(file);

  auto idWhere = [&](const std::string& sql) { return asText(c->selectValue(sql)); };
  // Codes by name (smallest id wins), fixed ids by code, money in paise with SQLite's ROUND.
  struct ItemCase {
    std::string nameEn;
    SqlValue code;
    std::string fixedId;  // empty: a new time-ordered id
    int64_t openingRate;
  };
  // One row per name, in the spelling the file holds. The names coconut and COCONUT differ in case
  // alone and compete for the code CC; the loser gets no code (monostate, SQL NULL) and a
  // generated id. Ginger gets no code either and is treated the same. Rates are paise, so 1999
  // stands for 19.99 rupees.
  const ItemCase items[] = {
      {"Coconut shell", std::string("CS"), seed_ids::itemCS, 0},
      {"coconut", std::string("CC"), seed_ids::itemCC, 1999},
      {"Dry arecanut", std::string("DA"), seed_ids::itemDA, 1235},
      {"Black pepper", std::string("BP"), seed_ids::itemBP, 0},
      {"COCONUT", std::monostate{}, "", -1235},
      {"Ginger", std::monostate{}, "", 0},
  };
  for (const ItemCase& it : items) {
    SCOPED_TRACE(it.nameEn);
    auto rows = c->select("SELECT * FROM items WHERE name_en = ?", {it.nameEn});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("code"), it.code);
    EXPECT_EQ(asInt(rows[0].at("opening_rate")), it.openingRate);
    const std::string id = asText(rows[0].at("id"));
    if (!it.fixedId.empty()) {
      EXPECT_EQ(id, it.fixedId);
    } else {
      // A generated id is a 36-character UUID. Its version digit is at index 14, after eight
      // characters, a dash, four characters and a dash, and 7 marks the time-ordered kind.
      ASSERT_EQ(id.size(), 36u);
      EXPECT_EQ(id[14], '7');
    }
    EXPECT_TRUE(isNull(rows[0].at("deleted_at")));
  }
  EXPECT_DOUBLE_EQ(std::get<double>(c->selectValue("SELECT opening_stock FROM items WHERE name_en = 'coconut'")),
                   120.5);
  // Only the item that still holds the seed's content is an untouched seed row.
  EXPECT_EQ(asInt(c->selectValue("SELECT updated_at FROM items WHERE id = ?", {std::string(seed_ids::itemBP)})), 0);
  // A fixed id by itself does not make a row a seed row: coconut has one too, but with an opening
  // rate of 1999 and a stock of 120.5 it holds the user's data, so its stamp stays above 0.
  EXPECT_GT(asInt(c->selectValue("SELECT updated_at FROM items WHERE id = ?", {std::string(seed_ids::itemCC)})), 0);
  // Version-1 rows had no stamps, so the upgrade gives both columns the same value, whether that
  // is 0 or a real time.
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM items WHERE created_at <> updated_at")), 0);

  EXPECT_EQ(asInt(c->selectValue("SELECT opening_balance FROM parties WHERE name = 'Ravi'")), 1235);
  EXPECT_EQ(asInt(c->selectValue("SELECT opening_balance FROM parties WHERE name = 'D''Souza'")), -1235);
  const std::string ravi = idWhere("SELECT id FROM parties WHERE name = 'Ravi'");
  const std::string dsouza = idWhere("SELECT id FROM parties WHERE name = 'D''Souza'");

  // One bill per version-1 trade, each with its one line.
  ASSERT_EQ(asInt(c->selectValue("SELECT count(*) FROM bills")), 3);
  auto sale = c->select("SELECT * FROM bills WHERE note = 'first'");
  ASSERT_EQ(sale.size(), 1u);
  EXPECT_EQ(asText(sale[0].at("kind")), "sale");
  EXPECT_EQ(asInt(sale[0].at("date")), 1735000000);
  EXPECT_TRUE(isNull(sale[0].at("party_id")));
  EXPECT_EQ(asInt(sale[0].at("round_off")), 0);
  EXPECT_EQ(asText(sale[0].at("line_rounding")), "none");
  EXPECT_TRUE(isNull(sale[0].at("visit_id")));
  const std::string saleId = asText(sale[0].at("id"));
  const std::string saleRev = asText(sale[0].at("rev"));
  auto lines = c->select("SELECT * FROM trades WHERE bill_id = ?", {saleId});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(asInt(lines[0].at("rate")), 1999);
  EXPECT_TRUE(isNull(lines[0].at("bags")));
  EXPECT_DOUBLE_EQ(std::get<double>(lines[0].at("deduction_pct")), 0.0);
  EXPECT_DOUBLE_EQ(std::get<double>(lines[0].at("bag_kg")), 0.0);
  EXPECT_EQ(asText(lines[0].at("item_id")), seed_ids::itemCC);
  EXPECT_EQ(asText(lines[0].at("bill_rev")), saleRev);
  EXPECT_EQ(asText(c->selectValue("SELECT party_id FROM bills WHERE date = 1735090000")), ravi);

  // Paid-now amounts became Cash payments against their bills; older payments went to Cash.
  auto pays = c->select("SELECT * FROM payments ORDER BY amount");
  // Sorting by amount fixes the positions used below: 1235 and 1999 are the payments that stand
  // alone, 15000 and 50025 the ones made from bills.
  ASSERT_EQ(pays.size(), 4u);
  EXPECT_EQ(asInt(pays[0].at("amount")), 1235);
  EXPECT_EQ(asText(pays[0].at("note")), "cash");
  EXPECT_EQ(asInt(pays[1].at("amount")), 1999);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(isNull(pays[i].at("bill_id")));
    EXPECT_TRUE(isNull(pays[i].at("bill_rev")));
  }
  // The direction follows the kind of bill: this payment comes from the sale read above, so the
  // money was received. The sale has no party, and its payment has none either.
  EXPECT_EQ(asInt(pays[2].at("amount")), 15000);
  EXPECT_EQ(asText(pays[2].at("direction")), "received");
  EXPECT_EQ(asText(pays[2].at("bill_id")), saleId);
  EXPECT_EQ(asText(pays[2].at("bill_rev")), saleRev);
  EXPECT_TRUE(isNull(pays[2].at("party_id")));
  EXPECT_EQ(asInt(pays[3].at("amount")), 50025);
  EXPECT_EQ(asText(pays[3].at("direction")), "paid");
  EXPECT_EQ(asText(pays[3].at("party_id")), dsouza);
  for (const ResultRow& p : pays) EXPECT_EQ(asText(p.at("account_id")), kCash);

  EXPECT_EQ(asInt(c->selectValue("SELECT rate FROM rates WHERE market = 'Kannur'")), 4250);
  auto accounts = c->select("SELECT * FROM accounts");
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(asText(accounts[0].at("id")), kCash);
  EXPECT_EQ(asInt(accounts[0].at("updated_at")), 0);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM transfers")), 0);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sync_outbox")), 0);
  auto settings = c->select("SELECT * FROM shop_settings");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(asInt(settings[0].at("updated_at")), 0);
  // The settings row starts with floor while the upgraded bill above carries none, so the rounding
  // of old bills is kept apart from the shop's setting.
  EXPECT_EQ(asText(settings[0].at("line_rounding")), "floor");
  EXPECT_DOUBLE_EQ(std::get<double>(settings[0].at("bag_threshold")), 40.0);
}

TEST_F(UpgradeTest, VersionThreeCodesMatchExactlyAndEitherColumnOrderWorks) {
  const QString file = path("v3.sqlite");
  test::makeBookFile(file, 3);  // code is the last column here
  openThroughDatabase(file);
  auto c = test::openFile(file);
  EXPECT_EQ(asText(c->selectValue("SELECT id FROM items WHERE code = 'CC'")), seed_ids::itemCC);
  const std::string lower = asText(c->selectValue("SELECT id FROM items WHERE code = 'cc'"));
  // Version 3 already stores codes, and 'cc' is not 'CC': it gets a generated id, not the fixed
  // coconut id.
  EXPECT_NE(lower, seed_ids::itemCC);
  EXPECT_EQ(lower[14], '7');
  // The code column was last in the file, and the upgrade has put it in its declared place before
  // opening_stock. A column that is merely added stays at the end, as shop_id does in sync_state.
  const auto order = test::columnOrder(*c, "items");
  EXPECT_EQ(order, (std::vector<std::string>{"id", "created_at", "updated_at", "deleted_at", "name_en", "name_ml",
                                             "code", "opening_stock", "opening_rate"}));
  // 100.005 rupees: SQLite's ROUND of the product, whatever C would make of it.
  EXPECT_EQ(asInt(c->selectValue("SELECT amount FROM payments WHERE note = ''")),
            asInt(c->selectValue("SELECT CAST(ROUND(100.005 * 100) AS INTEGER)")));
  EXPECT_EQ(asInt(c->selectValue("SELECT opening_rate FROM items WHERE code = 'CC'")), 1999);
  EXPECT_EQ(asInt(c->selectValue("SELECT opening_balance FROM parties")), -1235);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM trades WHERE rate = 1235 AND bags = 2")), 1);
  // The walk-in bill has no party and still owns its line.
  const std::string walkIn = asText(c->selectValue("SELECT id FROM bills WHERE note = 'walk-in'"));
  EXPECT_TRUE(isNull(c->selectValue("SELECT party_id FROM bills WHERE id = ?", {walkIn})));
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM trades WHERE bill_id = ?", {walkIn})), 1);
  // Ids that got no fixed id ascend in the order of the old ids, table after table.
  auto ids = c->select("SELECT id FROM bills ORDER BY date");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_LT(asText(ids[0].at("id")), asText(ids[1].at("id")));
}

TEST_F(UpgradeTest, VersionSixPaidNowBecomesPayments) {
  const QString file = path("v6.sqlite");
  test::makeBookFile(file, 6);
  openThroughDatabase(file);
  auto c = test::openFile(file);
  const std::string b1 = "0193a000-0000-7000-8000-0000000000c1";
  const std::string b3 = "0193a000-0000-7000-8000-0000000000c3";
  auto fromBills = c->select("SELECT * FROM payments WHERE bill_id IS NOT NULL ORDER BY bill_id");
  ASSERT_EQ(fromBills.size(), 2u);
  EXPECT_EQ(asText(fromBills[0].at("bill_id")), b1);
  EXPECT_EQ(asInt(fromBills[0].at("amount")), 50000);
  EXPECT_EQ(asText(fromBills[0].at("direction")), "received");
  EXPECT_EQ(asText(fromBills[0].at("party_id")), "0193a000-0000-7000-8000-0000000000a1");
  EXPECT_EQ(asText(fromBills[0].at("note")), "");
  EXPECT_TRUE(isNull(fromBills[0].at("deleted_at")));
  EXPECT_EQ(asText(fromBills[1].at("bill_id")), b3);
  EXPECT_EQ(asText(fromBills[1].at("direction")), "paid");
  EXPECT_FALSE(isNull(fromBills[1].at("deleted_at")));  // a deleted bill's payment is deleted
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM payments")), 3);
  EXPECT_EQ(asInt(c->selectValue("SELECT round_off FROM bills WHERE id = ?", {b1})), -20);
  // The column has to go once its amounts are payments, or the same money would be held in two
  // places.
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM pragma_table_info('bills') WHERE name = "
                                 "'paid_now'")),
            0);
}

// ---- version 11: day rows, revisions, seeds ----

TEST_F(UpgradeTest, VersionElevenKeepsOneRowPerDayUnderDerivedIds) {
  const QString file = path("v11.sqlite");
  test::makeBookFile(file, 11);
  openThroughDatabase(file);
  auto c = test::openFile(file);
  auto day = [](int d) { return DateTime::local(2024, 12, d); };
  struct DayCase {
    int day;
    int64_t opening;  // which row stayed
    bool deleted;
  };
  // 24th: the newest live row beats a newer deleted one; 25th: live beats deleted; 26th: only a
  // deleted row; 27th: equal stamps, smaller id.
  const DayCase days[] = {{24, 3000, false}, {25, 4000, false}, {26, 6000, true}, {27, 7000, false}};
  // The fixture holds eight day rows; keeping one for each calendar day leaves four.
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM cash_days")), 4);
  for (const DayCase& d : days) {
    SCOPED_TRACE(d.day);
    // Looking a row up by cashDayId proves that the surviving row was also re-keyed to the id of
    // its day. Together with the count of 4 this leaves no room for a row under an old id.
    auto rows = c->select("SELECT * FROM cash_days WHERE id = ?", {cashDayId(day(d.day))});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(asInt(rows[0].at("opening")), d.opening);
    EXPECT_EQ(!isNull(rows[0].at("deleted_at")), d.deleted);
  }
  // The 24th's row keeps its other values and stamps.
  EXPECT_EQ(asInt(c->selectValue("SELECT updated_at FROM cash_days WHERE opening = 3000")), 1734000000000 + 300);
  // Balances: one per account and day.
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM account_balances")), 2);
  // The id is derived from account and day together, so the two accounts keep separate balances
  // for the 24th.
  EXPECT_EQ(asInt(c->selectValue("SELECT amount FROM account_balances WHERE id = ?", {balanceId(kCash, day(24))})),
            100);
  EXPECT_EQ(asInt(c->selectValue("SELECT amount FROM account_balances WHERE id = ?",
                                 {balanceId("0193a000-0000-7000-8000-0000000000d1", day(24))})),
            300);
}

// Sets the process time zone for one test.
class ScopedZone {
 public:
  // tzset() makes the C library read TZ again; changing the variable alone may leave the old zone
  // in use.
  explicit ScopedZone(const char* zone) : old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedZone() {
    qputenv("TZ", old_);
    tzset();
  }

 private:
  QByteArray old_;
};

TEST_F(UpgradeTest, DaysFollowTheLocalCalendarAcrossAClockChange) {
  // A scope object, so this zone ends with the test even when an ASSERT returns early. It has to
  // be in place before the upgrade and before the expected ids are worked out, as both use local
  // days.
  ScopedZone berlin("Europe/Berlin");
  // 31 March 2024 has 23 hours there: 00:30 CET and 23:30 CEST are one day, 00:30 the next is not.
  const QString file = path("v11-dst.sqlite");
  // In UTC the rows are at 23:30 on 30 March, 21:30 on 31 March and 22:30 on 31 March. A fixed
  // offset of one hour would put 'c' at 23:30 on the 31st and merge it with 'b'; with the summer
  // offset of two hours it is 00:30 on 1 April. 'a' and 'b' share a day, and 'a' stays because its
  // updated_at is later, 3 against 2.
  test::makeBookFile(file, 11,
                     "DELETE FROM cash_days; INSERT INTO cash_days (id, created_at, updated_at, "
                     "date, opening) VALUES ('a', 1, 3, 1711841400, 1), ('b', 1, 2, 1711920600, 2), "
                     "('c', 1, 1, 1711924200, 3);");
  auto c = test::openFile(file);
  upgradeBook(c->handle(), 11);
  auto rows = c->select("SELECT id, opening FROM cash_days ORDER BY opening");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(asText(rows[0].at("id")), cashDayId(DateTime::local(2024, 3, 31)));
  EXPECT_EQ(asInt(rows[0].at("opening")), 1);
  EXPECT_EQ(asText(rows[1].at("id")), cashDayId(DateTime::local(2024, 4, 1)));
}

TEST_F(UpgradeTest, VersionElevenBillsShareRevisionsAndSeedsNeedSeedContent) {
  const QString file = path("v11.sqlite");
  test::makeBookFile(file, 11);
  openThroughDatabase(file);
  auto c = test::openFile(file);
  auto bills = c->select("SELECT id, rev, deleted_at FROM bills ORDER BY id");
  ASSERT_EQ(bills.size(), 3u);
  // Starting from empty text lets the first revision pass; after that each must be greater than
  // the one before, so revisions are distinct and ascend in the order of the bill ids.
  std::string previous;
  for (const ResultRow& b : bills) {
    const std::string rev = asText(b.at("rev"));  // deleted bills too
    EXPECT_GT(rev, previous);
    previous = rev;
    // IS NOT treats NULL as an ordinary value, so a line without a revision counts as a mismatch.
    // With <> the comparison would be NULL and such a line would slip through.
    EXPECT_EQ(
        asInt(c->selectValue("SELECT count(*) FROM trades WHERE bill_id = ? AND bill_rev IS NOT ?", {b.at("id"), rev})),
        0);
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM payments WHERE bill_id = ? AND bill_rev IS NOT ?",
                                   {b.at("id"), rev})),
              0);
  }
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM payments WHERE bill_id IS NULL AND "
                                 "bill_rev IS NULL")),
            1);
  const int64_t t = 1734000000000;
  struct SeedCase {
    std::string id;
    int64_t createdAt, updatedAt;
  };
  const SeedCase seeds[] = {
      {seed_ids::itemCC, 0, 0},                        // seed content, equal stamps
      {seed_ids::itemDA, t, t},                        // renamed while stamps stayed equal: kept
      {seed_ids::itemBP, t, t + 5000},                 // edited later: kept
      {"0193a000-0000-7000-8000-0000000000b1", t, t},  // not a seed item
  };
  for (const SeedCase& s : seeds) {
    SCOPED_TRACE(s.id);
    auto rows = c->select("SELECT created_at, updated_at FROM items WHERE id = ?", {s.id});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(asInt(rows[0].at("created_at")), s.createdAt);
    EXPECT_EQ(asInt(rows[0].at("updated_at")), s.updatedAt);
  }
  // The Cash account is marked as a seed row like the untouched item, with stamp 0; the other
  // account keeps its own.
  EXPECT_EQ(asInt(c->selectValue("SELECT updated_at FROM accounts WHERE id = ?", {kCash})), 0);
  EXPECT_EQ(asInt(c->selectValue("SELECT updated_at FROM accounts WHERE id <> ?", {kCash})), t);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sync_outbox")), 0);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sync_applying")), 0);
  // Nothing a step wrote is queued, but the next write is, unless the marker is present.
  c->execute("INSERT INTO sync_applying (id) VALUES (1)");
  c->execute("UPDATE parties SET updated_at = updated_at + 1");
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sync_outbox")), 0);
  c->execute("DELETE FROM sync_applying");
  // Exactly one entry follows: this insert. The party updates made while the marker was present
  // were skipped, not put off until it went.
  c->execute(
      "INSERT INTO cash_adds (id, created_at, updated_at, date, amount) VALUES ('x', 1, 1, "
      "1, 100)");
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sync_outbox")), 1);
}

TEST_F(UpgradeTest, OnlyAddingStepsLeaveEveryValueAsItWas) {
  // 7 -> 11 only adds; every row of the version-7 tables keeps its values and stamps.
  const QString file = path("v7.sqlite");
  test::makeBookFile(file, 7);
  const char* const tables[] = {"items", "parties", "trades", "accounts", "rates", "transfers"};
  std::map<std::string, std::vector<ResultRow>> before;
  {
    auto c = test::openFile(file);
    for (const char* t : tables) {
      before[t] = c->select(std::string("SELECT * FROM ") + t + " ORDER BY id");
    }
  }
  openThroughDatabase(file);
  auto c = test::openFile(file);
  for (const char* t : tables) {
    SCOPED_TRACE(t);
    // Sorting by id lets rows be paired by position, which works because the steps after version 7
    // keep the ids of these tables.
    auto rows = c->select(std::string("SELECT * FROM ") + t + " ORDER BY id");
    ASSERT_EQ(rows.size(), before[t].size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // Walks the columns of the old row, so columns added by later steps are ignored while a
      // dropped one makes at() throw.
      for (const auto& [col, value] : before[t][i]) {
        if (std::string(t) == "items" && (col == "created_at" || col == "updated_at") &&
            asText(rows[i].at("id")) == seed_ids::itemCC) {
          continue;  // the untouched seed item is marked with stamps 0
        }
        if (std::string(t) == "accounts" && (col == "created_at" || col == "updated_at") &&
            asText(rows[i].at("id")) == kCash) {
          continue;
        }
        EXPECT_EQ(rows[i].at(col), value) << col;
      }
    }
  }
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM bills WHERE line_rounding = 'none'")), 3);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM bills WHERE visit_id IS NULL")), 3);
}

// ---- refusals and failures ----

TEST_F(UpgradeTest, NewerBookIsRefusedAndLeftByteForByte) {
  const QString file = path("newer.sqlite");
  test::makeNewerBookFile(file);
  // Comparing whole files is stricter than comparing rows: even a changed user_version or a switch
  // to WAL mode would alter the header.
  const QByteArray before = test::fileBytes(file);
  const BookOpenError e = openFailure(file);
  EXPECT_EQ(e.kind(), BookOpenError::Kind::tooNew);
  EXPECT_EQ(test::fileBytes(file), before);

  auto c = test::openFile(file);
  try {
    upgradeBook(c->handle(), test::kNewerBookVersion);
    FAIL() << "upgradeBook accepted version " << test::kNewerBookVersion;
  } catch (const BookOpenError& err) {
    EXPECT_EQ(err.kind(), BookOpenError::Kind::tooNew);
    EXPECT_EQ(std::string(err.what()), "Downgrade from " + std::to_string(test::kNewerBookVersion) + " to " +
                                           std::to_string(kBookSchemaVersion) +
                                           " was asked for, but steps can only upgrade");
  }
  // Closes the connection so that the bytes read next are the file's final state.
  c.reset();
  EXPECT_EQ(test::fileBytes(file), before);
}

TEST_F(UpgradeTest, FailedStepLeavesLastCompletedVersionAndResumesLater) {
  // A payment whose party is gone: 1 -> 2 and 2 -> 3 complete, 3 -> 4 finds no new id for it.
  const QString file = path("v1-orphan.sqlite");
  test::makeBookFile(file, 1,
                     "INSERT INTO payments (id, party_id, date, amount, direction, note) VALUES "
                     "(40, 77, 1735000000, 1.0, 'paid', '');");
  const BookOpenError e = openFailure(file);
  EXPECT_EQ(e.kind(), BookOpenError::Kind::upgradeFailed);
  EXPECT_NE(std::string(e.what()).find("3 to 4"), std::string::npos) << e.what();
  {
    auto c = test::openFile(file);
    // The completed steps 1 to 2 and 2 to 3 have been committed with their version, so the next
    // opening starts from 3 rather than from 1.
    EXPECT_EQ(asInt(c->selectValue("PRAGMA user_version")), 3);
    // Nothing of the failed step: integer ids, rupees, the version-3 index, no id map.
    EXPECT_EQ(asText(c->selectValue("SELECT typeof(id) FROM items LIMIT 1")), "integer");
    EXPECT_EQ(asText(c->selectValue("SELECT sql FROM sqlite_master WHERE name = 'items_code'")),
              "CREATE UNIQUE INDEX items_code ON items (code)");
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sqlite_master WHERE name LIKE "
                                   "'tmp_for_copy_%'")),
              0);
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM pragma_table_info('items') WHERE name = "
                                   "'created_at'")),
              0);
    // Still rupees. Had the failed step kept its conversion, the next run would multiply again and
    // 19.99 would end as 199900 instead of 1999.
    EXPECT_DOUBLE_EQ(std::get<double>(c->selectValue("SELECT rate FROM trades WHERE id = 7")), 19.99);
    // The cause goes away.
    c->execute("DELETE FROM payments WHERE id = 40");
  }
  openThroughDatabase(file);
  auto c = test::openFile(file);
  EXPECT_EQ(asInt(c->selectValue("SELECT rate FROM trades WHERE item_id = ?", {std::string(seed_ids::itemCC)})),
            1999);  // converted once, not twice
}

TEST_F(UpgradeTest, FailureInTheMiddleOfAStepLeavesNothingOfIt) {
  // The revision update of 11 -> 12 fails after the step has created the sync tables.
  const QString file = path("v11-blocked.sqlite");
  // RAISE(ABORT) in a BEFORE UPDATE trigger stops the statement with the given text, which makes
  // the step fail at a chosen place; that text is looked for in the error below.
  test::makeBookFile(file, 11,
                     "CREATE TRIGGER block_bills BEFORE UPDATE ON bills BEGIN "
                     "SELECT RAISE(ABORT, 'blocked'); END;");
  const BookOpenError e = openFailure(file);
  EXPECT_EQ(e.kind(), BookOpenError::Kind::upgradeFailed);
  EXPECT_NE(std::string(e.what()).find("blocked"), std::string::npos) << e.what();
  {
    auto c = test::openFile(file);
    EXPECT_EQ(asInt(c->selectValue("PRAGMA user_version")), 11);
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sqlite_master WHERE name IN "
                                   "('sync_outbox', 'sync_state', 'sync_applying', "
                                   "'shop_settings')")),
              0);
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM pragma_table_info('bills') WHERE name = 'rev'")), 0);
    // All eight day rows are still there, though a completed upgrade reduces them to four, as
    // checked at the end.
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM cash_days")), 8);
    // The blocking trigger is stored in the book itself, so it has to be dropped before the
    // upgrade can be tried again; the second opening then resumes at 11.
    c->execute("DROP TRIGGER block_bills");
  }
  openThroughDatabase(file);
  auto c = test::openFile(file);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM cash_days")), 4);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sync_state")), 1);
}

}  // namespace
}  // namespace kestrava
