// Old books that used to be refused for ever, or lost money, on their way to the current version; and a
// failed opening that must leave the file byte for byte as it was.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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

// Each test gets its own instance, and so its own temporary directory; QTemporaryDir deletes it
// with the book files inside when the fixture is destroyed.
class UpgradeRepairTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir_.filePath(name); }

  // Opens the book, which brings it to the current version, and checks the version by a query. It
  // waits for the close, so the caller can then read the file through a connection of its own.
  // Calling it again on the same file opens a book that is already current.
  void upgrade(const QString& file) {
    AppDatabase db(file);
    EXPECT_EQ(asInt(test::scalar(db, "PRAGMA user_version")), kBookSchemaVersion);
    test::wait(db.close());
  }

  QTemporaryDir dir_;
};

// Puts s between single quotes for an SQL literal. Quotes inside s are not doubled, so s must hold
// none; the derived and seed ids passed here are plain text.
std::string q(const std::string& s) { return "'" + s + "'"; }

TEST_F(UpgradeRepairTest, FailedUpgradeLeavesTheFileByteIdentical) {
  // A book an earlier build left part-way through 11 -> 12: its sync_state row is already there,
  // so the step fails on it every time.
  const QString file = path("v11-partial.sqlite");
  test::makeBookFile(file, 11,
                     "CREATE TABLE sync_state (id INTEGER NOT NULL PRIMARY KEY CHECK (id = 1), "
                     "device_id TEXT, cursor INTEGER NOT NULL DEFAULT 0, last_push_at INTEGER, "
                     "last_pull_at INTEGER, needs_full_resync INTEGER NOT NULL DEFAULT FALSE);"
                     "INSERT INTO sync_state (id) VALUES (1);");
  // Taken after the half-made sync_state is in the file, so the comparison is with the book as the
  // upgrade found it.
  const QByteArray before = test::fileBytes(file);
  // The second round shows that a failed attempt changes nothing for the next one: same error,
  // same bytes.
  for (int attempt = 0; attempt < 2; ++attempt) {
    AppDatabase db(file);
    try {
      // The constructor stands outside the try, so the test relies on the error of a failed
      // opening reaching the caller through the first query.
      test::scalar(db, "SELECT 1");
      ADD_FAILURE() << "the upgrade succeeded";
    } catch (const BookOpenError& e) {
      EXPECT_EQ(e.kind(), BookOpenError::Kind::upgradeFailed);
      EXPECT_NE(std::string(e.what()).find("11 to 12"), std::string::npos) << e.what();
      // SQLite's sentence, never the statement.
      EXPECT_EQ(std::string(e.what()).find("INSERT"), std::string::npos) << e.what();
    }
    // The close must be over before the bytes are read, or the connection could still be writing
    // to the file or holding its journal.
    test::wait(db.close());
    // Change counters (bytes 24-27, 92-95) included: cmp finds no difference.
    EXPECT_EQ(test::fileBytes(file), before);
    // A rollback journal left beside the book could be played back by SQLite at the next opening
    // and so change the file after all.
    EXPECT_FALSE(QFile::exists(file + "-journal"));
  }
}

TEST_F(UpgradeRepairTest, ADamagedOlderBookIsToldApartAndLeftAsItWas) {
  const QString file = path("v11-damaged.sqlite");
  test::makeBookFile(file, 11);
  int root = 0, pageSize = 0;
  {
    // The connection lives in this block alone, so it is closed before the file is read and
    // overwritten as plain bytes.
    auto c = test::openFile(file);
    root = static_cast<int>(asInt(c->selectValue("SELECT rootpage FROM sqlite_master WHERE name = 'bills'")));
    pageSize = static_cast<int>(asInt(c->selectValue("PRAGMA page_size")));
  }
  QByteArray bytes = test::fileBytes(file);
  // SQLite numbers pages from 1, so page n begins at (n - 1) * pageSize: root 5 with pages of 4096
  // bytes begins at 16384. The first 8 bytes there are the b-tree page header, and a page type of
  // 0 is not valid. The root of bills is never page 1, which belongs to sqlite_master, so the file
  // header stays whole and the file still opens as a database.
  memset(bytes.data() + static_cast<qsizetype>(root - 1) * pageSize, 0, 8);
  {
    // The block ends f's life, which flushes and closes it before AppDatabase opens the same path.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  AppDatabase db(file);
  try {
    test::scalar(db, "SELECT 1");
    ADD_FAILURE() << "a damaged book was upgraded";
  } catch (const BookOpenError& e) {
    // The kind must be damaged and not upgradeFailed, although the fault is met on the way up from
    // version 11.
    EXPECT_EQ(e.kind(), BookOpenError::Kind::damaged) << e.what();
  }
  test::wait(db.close());
  // Compared with the bytes after the damage was written in, not with the sound book made first.
  EXPECT_EQ(test::fileBytes(file), bytes);
}

TEST_F(UpgradeRepairTest, UpgradedBooksPassTheOpeningCheckOfACurrentBook) {
  // Starts from each older version in turn, with a file of its own, so a failure in one step
  // cannot disturb the next round.
  for (int v = 1; v < kBookSchemaVersion; ++v) {
    SCOPED_TRACE(v);
    const QString file = path(("again_v" + std::to_string(v) + ".sqlite").c_str());
    test::makeBookFile(file, v);
    upgrade(file);
    upgrade(file);  // the second opening checks the tables and columns of the current version
  }
}

// Rows get ids derived from their day, and the id a row needs may still be held by another row,
// either one about to be deleted or one about to get a different id itself. Renaming row by row
// would then collide. The moments d1, d2 and d3 lie 100000 seconds apart, about 27.8 hours, so
// they fall on three different days.
TEST_F(UpgradeRepairTest, DerivedDayIdAlreadyHeldByARowThatGoes) {
  const DateTime d1 = DateTime::localFromSeconds(1736000000);
  const DateTime d2 = DateTime::localFromSeconds(1736100000);
  const DateTime d3 = DateTime::localFromSeconds(1736200000);
  const std::string cash = seed_ids::cashAccount;
  const std::string cols = " (id, created_at, updated_at, deleted_at, date, opening, counted) ";
  const std::string balCols = " (id, created_at, updated_at, deleted_at, account_id, date, amount) ";
  const std::string extra =
      // Day 1: the older row already holds the day's derived id; the newer one stays.
      "INSERT INTO cash_days" + cols + "VALUES (" + q(cashDayId(d1)) + ", 1, 10, NULL, 1736000000, 111, NULL);" +
      "INSERT INTO cash_days" + cols + "VALUES ('w1', 1, 20, NULL, 1736000100, 222, 220);" +
      // Day 2's only row holds day 3's derived id, and day 3's row holds a plain id.
      "INSERT INTO cash_days" + cols + "VALUES (" + q(cashDayId(d3)) + ", 1, 30, NULL, 1736100000, 333, NULL);" +
      "INSERT INTO cash_days" + cols + "VALUES ('w3', 1, 40, NULL, 1736200000, 444, NULL);" +
      // The same for a balance: the row that goes holds the derived id.
      "INSERT INTO account_balances" + balCols + "VALUES (" + q(balanceId(cash, d1)) + ", 1, 10, NULL, " + q(cash) +
      ", 1736000000, 5);" + "INSERT INTO account_balances" + balCols + "VALUES ('b1', 1, 20, NULL, " + q(cash) +
      ", 1736000100, 7);" + "INSERT INTO account_balances" + balCols + "VALUES (" + q(balanceId(cash, d3)) +
      ", 1, 30, NULL, " + q(cash) + ", 1736100000, 9);" + "INSERT INTO account_balances" + balCols +
      "VALUES ('b3', 1, 40, NULL, " + q(cash) + ", 1736200000, 11);";
  const QString file = path("v11-taken.sqlite");
  test::makeBookFile(file, 11, extra);
  int64_t daysBefore = 0, balancesBefore = 0;
  {
    // Counted with the extra rows already in, so the differences checked at the end cover them as
    // well as the fixture's own rows.
    auto c = test::openFile(file);
    daysBefore = asInt(c->selectValue("SELECT count(*) FROM cash_days"));
    balancesBefore = asInt(c->selectValue("SELECT count(*) FROM account_balances"));
  }
  upgrade(file);
  auto c = test::openFile(file);
  struct Expect {
    std::string id;
    int64_t value;
    int64_t updatedAt;
  };
  // Day 1 keeps the row updated at 20 (222), which takes over the id of the deleted row updated at
  // 10 (111). Day 2's 333 gives up day 3's id for its own, and day 3's 444 moves from 'w3' to the
  // id thus freed. The updated_at values stay 20, 30 and 40: a new id does not count as an edit.
  const Expect days[] = {{cashDayId(d1), 222, 20}, {cashDayId(d2), 333, 30}, {cashDayId(d3), 444, 40}};
  for (const Expect& e : days) {
    auto rows = c->select("SELECT opening, updated_at, date FROM cash_days WHERE id = ?", {e.id});
    ASSERT_EQ(rows.size(), 1u) << e.value;
    EXPECT_EQ(asInt(rows[0].at("opening")), e.value);
    EXPECT_EQ(asInt(rows[0].at("updated_at")), e.updatedAt);
  }
  // The counted amount comes along with the row that stays; the deleted row had NULL here.
  EXPECT_EQ(asInt(c->selectValue("SELECT counted FROM cash_days WHERE id = ?", {cashDayId(d1)})), 220);
  const Expect balances[] = {{balanceId(cash, d1), 7, 20}, {balanceId(cash, d2), 9, 30}, {balanceId(cash, d3), 11, 40}};
  for (const Expect& e : balances) {
    auto rows = c->select("SELECT amount, updated_at FROM account_balances WHERE id = ?", {e.id});
    ASSERT_EQ(rows.size(), 1u) << e.value;
    EXPECT_EQ(asInt(rows[0].at("amount")), e.value);
    EXPECT_EQ(asInt(rows[0].at("updated_at")), e.updatedAt);
  }
  // Only the day-1 loser of each table went (the fixture's own days lose theirs as before).
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM cash_days")), daysBefore - 1 - 4);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM account_balances")), balancesBefore - 1 - 1);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM cash_days WHERE id LIKE 'rekey:%'")), 0);
}

TEST_F(UpgradeRepairTest, LinesAndRatesOfRemovedItemsGetPlaceholderItems) {
  // Item 17 was removed while a line and a rate still name it; item 18 only a rate; bill 3's
  // party 99 is gone too.
  const QString file = path("v3-dangling.sqlite");
  test::makeBookFile(file, 3,
                     "INSERT INTO bills (id, kind, date, party_id, paid_now, note) VALUES (3, "
                     "'purchase', 1735007200, 99, 0.0, 'lost party');"
                     "INSERT INTO trades (id, bill_id, item_id, quantity, bags, deduction_pct, rate) "
                     "VALUES (4, 3, 17, 12.5, 1, 0.0, 45.5);"
                     "INSERT INTO rates (id, item_id, date, rate, market) VALUES (2, 17, 1735000000, "
                     "46.25, 'Kannur');"
                     "INSERT INTO rates (id, item_id, date, rate, market) VALUES (3, 18, 1735000000, "
                     "9.99, '');");
  // Counts after the dangling rows are added, so equal counts later mean that no line or rate was
  // dropped.
  int64_t trades = 0, rates = 0, items = 0;
  {
    auto c = test::openFile(file);
    trades = asInt(c->selectValue("SELECT count(*) FROM trades"));
    rates = asInt(c->selectValue("SELECT count(*) FROM rates"));
    items = asInt(c->selectValue("SELECT count(*) FROM items"));
  }
  upgrade(file);
  auto c = test::openFile(file);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM trades")), trades);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM rates")), rates);
  // Two placeholders for three dangling references: the line and the rate naming item 17 share
  // one, and item 18 gets the other.
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM items")), items + 2);
  // The expected time is read from an item that went through the same upgrade, so the test needs
  // no clock.
  const int64_t stamp = asInt(c->selectValue("SELECT created_at FROM items WHERE name_en = 'Ginger'"));
  for (const char* n : {"17", "18"}) {
    SCOPED_TRACE(n);
    auto rows = c->select("SELECT * FROM items WHERE name_en = ?", {std::string("Missing item ") + n});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(asText(rows[0].at("name_ml")), std::string("കാണാതായ ഇനം ") + n);
    EXPECT_EQ(asInt(rows[0].at("created_at")), stamp);  // stamped like the step's other rows
    EXPECT_EQ(asInt(rows[0].at("updated_at")), stamp);
    EXPECT_TRUE(isNull(rows[0].at("deleted_at")));
    EXPECT_TRUE(isNull(rows[0].at("code")));
  }
  // The line is found by its placeholder's name. Both joins are inner, so a line whose item or
  // bill did not resolve would be missing from the result and fail the size check.
  auto line = c->select(
      "SELECT t.quantity, t.bags, t.rate, i.name_en, b.note, b.party_id FROM trades t JOIN items i "
      "ON i.id = t.item_id JOIN bills b ON b.id = t.bill_id WHERE i.name_en = 'Missing item 17'");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(std::get<double>(line[0].at("quantity")), 12.5);
  EXPECT_EQ(asInt(line[0].at("bags")), 1);
  // Rates turn from rupees into whole paise: 45.5 becomes 4550, and below 9.99 becomes 999 and
  // 46.25 becomes 4625.
  EXPECT_EQ(asInt(line[0].at("rate")), 4550);
  EXPECT_EQ(asText(line[0].at("note")), "lost party");
  EXPECT_TRUE(isNull(line[0].at("party_id")));  // the missing party is dropped, as the step says
  auto rateRows = c->select(
      "SELECT r.rate, r.market, i.name_en FROM rates r JOIN items i ON i.id = r.item_id "
      "WHERE i.name_en LIKE 'Missing item %' ORDER BY r.rate");
  // Ordered by rate, item 18's 999 comes before item 17's 4625.
  ASSERT_EQ(rateRows.size(), 2u);
  EXPECT_EQ(asInt(rateRows[0].at("rate")), 999);
  EXPECT_EQ(asText(rateRows[0].at("name_en")), "Missing item 18");
  EXPECT_EQ(asInt(rateRows[1].at("rate")), 4625);
  EXPECT_EQ(asText(rateRows[1].at("market")), "Kannur");
  // SQLite returns one row for each broken reference, so an empty result means that all foreign
  // keys resolve.
  EXPECT_TRUE(c->select("PRAGMA foreign_key_check").empty());
}

TEST_F(UpgradeRepairTest, NegativePaidNowBecomesAPaymentTheOtherWay) {
  const std::string cols =
      " (id, created_at, updated_at, deleted_at, kind, date, party_id, paid_now, note, round_off) ";
  const QString file = path("v6-negative.sqlite");
  test::makeBookFile(file, 6,
                     "INSERT INTO bills" + cols +
                         "VALUES ('neg-sale', 1, 1, NULL, 'sale', 1735100000, "
                         "'0193a000-0000-7000-8000-0000000000a1', -5000, 'refund', 0);"
                         "INSERT INTO bills" +
                         cols +
                         "VALUES ('neg-buy', 1, 1, NULL, 'purchase', 1735200000, NULL, "
                         "-700, '', 0);");
  // Signed money per bill before: what a sale received, or a purchase paid.
  std::map<std::string, int64_t> paidNow;
  {
    auto c = test::openFile(file);
    for (const auto& row : c->select("SELECT id, paid_now FROM bills")) {
      paidNow[asText(row.at("id"))] = asInt(row.at("paid_now"));
    }
  }
  upgrade(file);
  auto c = test::openFile(file);
  // Runs over the fixture's own bills as well as the two negative ones, so ordinary bills are held
  // to the same rule: nothing paid gives no payment row, anything else exactly one.
  for (const auto& [bill, amount] : paidNow) {
    SCOPED_TRACE(bill);
    const std::string kind = asText(c->selectValue("SELECT kind FROM bills WHERE id = ?", {bill}));
    const std::string forward = kind == "sale" ? "received" : "paid";
    auto rows = c->select("SELECT amount, direction, date, account_id FROM payments WHERE bill_id = ?", {bill});
    if (amount == 0) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GT(asInt(rows[0].at("amount")), 0);
    // Turns the payment back into the bill's signed figure. For 'neg-sale' the forward direction
    // is received but the row says paid, so 5000 counts as -5000, the paid_now read before the
    // upgrade.
    const int64_t signedAmount =
        asText(rows[0].at("direction")) == forward ? asInt(rows[0].at("amount")) : -asInt(rows[0].at("amount"));
    EXPECT_EQ(signedAmount, amount);
    EXPECT_EQ(asText(rows[0].at("account_id")), seed_ids::cashAccount);
    EXPECT_EQ(asInt(rows[0].at("date")), asInt(c->selectValue("SELECT date FROM bills WHERE id = ?", {bill})));
  }
  // The two negative bills spelled out, without the sign arithmetic of the loop.
  EXPECT_EQ(asText(c->selectValue("SELECT direction FROM payments WHERE bill_id = 'neg-sale'")), "paid");
  EXPECT_EQ(asInt(c->selectValue("SELECT amount FROM payments WHERE bill_id = 'neg-sale'")), 5000);
  EXPECT_EQ(asText(c->selectValue("SELECT direction FROM payments WHERE bill_id = 'neg-buy'")), "received");
  EXPECT_EQ(asInt(c->selectValue("SELECT amount FROM payments WHERE bill_id = 'neg-buy'")), 700);
}

}  // namespace
}  // namespace kestrava
