// The outbox triggers, the partial unique indexes and the sync tables' own constraints.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/app_database.h"
#include "data/seeds.h"
#include "database_test_support.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

using Args = std::vector<SqlValue>;

// Each test opens a new book file in its own temporary directory, writes rows with raw SQL and
// then checks either what the triggers queued or what SQLite refused. The insert helpers take a
// Connection, so they run inside a transaction job, while outbox() reads the committed state from
// outside once that job has been waited for. A bill is written before the trades and payments that
// refer to it. The last two tests leave the outbox alone and look at the indexes and constraints.
class DatabaseOutboxTest : public ::testing::Test {
 protected:
  // Declared before db, so the directory exists when the book is opened and is removed after the
  // book has been destroyed.
  QTemporaryDir dir;
  AppDatabase db{dir.filePath("kestrava.sqlite")};

  // (table_name, row_id) -> changed_at
  std::map<std::pair<std::string, std::string>, int64_t> outbox() {
    std::map<std::pair<std::string, std::string>, int64_t> out;
    // asText and asInt use std::get, so a null or a column of another type throws here instead of
    // reading as empty or zero.
    for (const auto& r : wait(db.customSelect("SELECT table_name, row_id, changed_at FROM sync_outbox")))
      out[{asText(r.at("table_name")), asText(r.at("row_id"))}] = asInt(r.at("changed_at"));
    return out;
  }

  static void insertBill(Connection& c, const std::string& id, int64_t stamp) {
    // The stamp fills both created_at and updated_at, so the changed_at expected in the outbox is
    // simply the number passed in.
    c.execute("INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES (?, ?, ?, 'purchase', 0)",
              {id, stamp, stamp});
  }
  static void insertTrade(Connection& c, const std::string& id, const std::string& bill, int64_t stamp) {
    c.execute(
        "INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) "
        "VALUES (?, ?, ?, ?, ?, 10.5, 3000)",
        {id, stamp, stamp, bill, std::string(seed_ids::itemCC)});
  }
  static void insertPayment(Connection& c, const std::string& id, const std::string& bill, int64_t stamp) {
    // 31500 is the amount of one line from insertTrade, 10.5 times 3000.
    c.execute(
        "INSERT INTO payments (id, created_at, updated_at, bill_id, account_id, date, amount, direction) "
        "VALUES (?, ?, ?, ?, ?, 0, 31500, 'paid')",
        {id, stamp, stamp, bill, std::string(seed_ids::cashAccount)});
  }
};

TEST_F(DatabaseOutboxTest, ABillWithTwoLinesAndAPaymentQueuesFourEntries) {
  // Every row gets its own stamp, which shows that an entry takes the stamp of its row and not
  // that of the bill or of the commit.
  wait(db.transaction([](Connection& c) {
    insertBill(c, "b1", 1000);
    insertTrade(c, "t1", "b1", 1001);
    insertTrade(c, "t2", "b1", 1002);
    insertPayment(c, "p1", "b1", 1003);
  }));
  const std::map<std::pair<std::string, std::string>, int64_t> expected = {
      {{"bills", "b1"}, 1000}, {{"trades", "t1"}, 1001}, {{"trades", "t2"}, 1002}, {{"payments", "p1"}, 1003}};
  // Comparing the whole map also shows that creating and seeding the book queued nothing.
  EXPECT_EQ(outbox(), expected);
}

TEST_F(DatabaseOutboxTest, RepeatedUpdatesKeepOneEntryWithTheLastStamp) {
  wait(db.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES ('p', 5, 5, 'A')"));
  wait(db.customStatement("UPDATE parties SET name = 'B', updated_at = 7 WHERE id = 'p'"));
  wait(db.customStatement("UPDATE parties SET name = 'C', updated_at = 9 WHERE id = 'p'"));
  EXPECT_EQ(outbox(), (std::map<std::pair<std::string, std::string>, int64_t>{{{"parties", "p"}, 9}}));

  // An older stamp lowers it; an update that changes nothing still refreshes it.
  wait(db.customStatement("UPDATE parties SET updated_at = 3 WHERE id = 'p'"));
  // 3 replaces 9 because the trigger copies updated_at as it stands and does not keep the greater
  // stamp.
  EXPECT_EQ(outbox().at({"parties", "p"}), 3);
  // With the queue emptied, the entry found below can come only from the update that sets name to
  // itself.
  wait(db.customStatement("DELETE FROM sync_outbox"));
  wait(db.customStatement("UPDATE parties SET name = name WHERE id = 'p'"));
  EXPECT_EQ(outbox().at({"parties", "p"}), 3);
}

TEST_F(DatabaseOutboxTest, NothingIsQueuedWhileTheApplyingMarkerIsPresentOrOnDelete) {
  wait(db.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES ('p', 5, 5, 'A')"));
  // Clears the entry that inserting p queued, so an entry seen later would have to come from the
  // marked transaction.
  wait(db.customStatement("DELETE FROM sync_outbox"));
  wait(db.transaction([](Connection& c) {
    c.execute("INSERT INTO sync_applying (id) VALUES (1)");
    c.execute("INSERT INTO parties (id, created_at, updated_at, name) VALUES ('q', 6, 6, 'Q')");
    c.execute("UPDATE parties SET updated_at = 8 WHERE id = 'p'");
    // The marker goes in the same transaction that set it. Left behind, it would keep later writes
    // out of the queue.
    c.execute("DELETE FROM sync_applying");
  }));
  EXPECT_TRUE(outbox().empty());
  // The marker is gone by now, so the empty outbox shows that a delete queues nothing by itself.
  wait(db.customStatement("DELETE FROM parties WHERE id = 'q'"));
  EXPECT_TRUE(outbox().empty());
  // With the marker gone, writes queue again.
  wait(db.customStatement("UPDATE parties SET updated_at = 10 WHERE id = 'p'"));
  EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(DatabaseOutboxTest, UniqueIndexesCountOnlyLiveRows) {
  // Both values are SqlValue so that a caller can pass std::monostate for NULL. They are bound in
  // column order, deletedAt before code.
  auto insertItem = [&](const std::string& id, SqlValue code, SqlValue deletedAt) {
    return db.customStatement(
        "INSERT INTO items (id, created_at, updated_at, deleted_at, name_en, name_ml, code) "
        "VALUES (?, 1, 1, ?, 'x', 'x', ?)",
        {id, deletedAt, code});
  };
  // CC is a live seed item: a deleted CC is fine, a second live one is refused.
  EXPECT_EQ(wait(insertItem("i1", std::string("CC"), int64_t{5})), 1);
  EXPECT_EQ(wait(insertItem("i2", std::string("CC"), int64_t{6})), 1);
  try {
    wait(insertItem("i3", std::string("CC"), std::monostate{}));
    ADD_FAILURE() << "second live code stored";
  } catch (const SqliteError& e) {
    EXPECT_EQ(e.primaryCode(), SQLITE_CONSTRAINT);
  }
  // SQLite treats NULLs in a unique index as distinct, so two live items without a code can stand
  // side by side.
  EXPECT_EQ(wait(insertItem("i4", std::monostate{}, std::monostate{})), 1);
  EXPECT_EQ(wait(insertItem("i5", std::monostate{}, std::monostate{})), 1);

  wait(db.customStatement("INSERT INTO cash_days (id, created_at, updated_at, date) VALUES ('d1', 1, 1, 86400)"));
  EXPECT_THROW(
      wait(db.customStatement("INSERT INTO cash_days (id, created_at, updated_at, date) VALUES ('d2', 1, 1, 86400)")),
      SqliteError);
  wait(
      db.customStatement("INSERT INTO account_balances (id, created_at, updated_at, account_id, date, amount) "
                         "VALUES ('a1', 1, 1, ?, 86400, 5)",
                         {std::string(seed_ids::cashAccount)}));
  // The amounts differ, 5 and 7, but the account and the date are the same, and that pair is
  // enough for a refusal.
  EXPECT_THROW(
      wait(db.customStatement("INSERT INTO account_balances (id, created_at, updated_at, account_id, date, amount) "
                              "VALUES ('a2', 1, 1, ?, 86400, 7)",
                              {std::string(seed_ids::cashAccount)})),
      SqliteError);
}

TEST_F(DatabaseOutboxTest, ConstraintsOfTheBookAreEnforced) {
  // The update of accounts has no WHERE and relies on the seeded accounts, since on an empty table
  // it would match nothing and pass. The bill names note with an explicit NULL because leaving the
  // column out, as insertBill does, is accepted.
  const std::vector<std::pair<std::string, Args>> refused = {
      {"INSERT INTO sync_state (id) VALUES (2)", {}},
      {"INSERT INTO sync_state (id) VALUES (1)", {}},
      {"INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) "
       "VALUES ('t', 1, 1, 'no-such-bill', ?, 1, 1)",
       {std::string(seed_ids::itemCC)}},
      {"UPDATE accounts SET archived = 2", {}},
      {"INSERT INTO bills (id, created_at, updated_at, kind, date, note) VALUES ('b', 1, 1, 'sale', 0, NULL)", {}},
  };
  for (const auto& [sql, args] : refused) {
    SCOPED_TRACE(sql);
    try {
      wait(db.customStatement(sql, args));
      ADD_FAILURE() << "statement was accepted";
    } catch (const SqliteError& e) {
      // SQLITE_CONSTRAINT is the primary code shared by check, unique, foreign key and not-null
      // failures, so one comparison serves the whole list.
      EXPECT_EQ(e.primaryCode(), SQLITE_CONSTRAINT) << e.what();
    }
  }
  // A payment without party and bill is fine.
  EXPECT_EQ(
      wait(db.customStatement("INSERT INTO payments (id, created_at, updated_at, account_id, date, amount, direction) "
                              "VALUES ('p', 1, 1, ?, 0, 100, 'received')",
                              {std::string(seed_ids::cashAccount)})),
      1);
}

}  // namespace
