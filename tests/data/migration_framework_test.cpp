// The upgrade framework on its own: snapshots against the live schema, the schema changer's
// rebuild, the dispatcher's refusals, and version bookkeeping step by step.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/book_errors.h"
#include "data/migration.h"
#include "data/migration_changer.h"
#include "data/migration_dispatch.h"
#include "data/migration_schema.h"
#include "data/schema.h"
#include "data/sqlite.h"
#include "database_test_support.h"
#include "migration_fixture.h"

namespace kestrava {
namespace {

using test::asInt;
using test::asText;

TEST(MigrationSnapshot, EntityCountsPerVersion) {
  struct Count {
    int version;
    size_t tables, triggers, indexes;
  };
  // Each row is version, tables, triggers, indexes. Triggers start at version 12, and from 12 to
  // 13 and from 13 to 14 one more table comes with two more triggers (15/24, 16/26, 17/28), so
  // such a table moves both columns.
  const Count counts[] = {{2, 6, 0, 0},    {3, 6, 0, 1},    {6, 6, 0, 1},   {7, 8, 0, 1},
                          {8, 10, 0, 2},   {9, 11, 0, 3},   {11, 11, 0, 3}, {12, 15, 24, 3},
                          {13, 16, 26, 3}, {14, 17, 28, 3}, {15, 17, 28, 3}};
  for (const Count& c : counts) {
    SCOPED_TRACE(c.version);
    const SchemaSnapshot& s = schemaSnapshot(c.version);
    EXPECT_EQ(s.tables().size(), c.tables);
    EXPECT_EQ(s.triggers().size(), c.triggers);
    EXPECT_EQ(s.indexes().size(), c.indexes);
  }
  // Snapshots describe where a step ends, so the lowest is 2: version 1 is a starting point
  // without one. Asking just outside either end throws instead of giving an empty schema.
  EXPECT_THROW(schemaSnapshot(1), std::out_of_range);
  EXPECT_THROW(schemaSnapshot(kBookSchemaVersion + 1), std::out_of_range);
}

TEST(MigrationSnapshot, TheCurrentVersionIsTheLiveSchema) {
  const SchemaSnapshot& s = schemaSnapshot(kBookSchemaVersion);
  const auto& live = bookSchema();
  ASSERT_EQ(s.entities().size(), live.size());
  for (size_t i = 0; i < live.size(); ++i) {
    SCOPED_TRACE(live[i].name);
    EXPECT_EQ(s.entities()[i].name, live[i].name);
    // Table SQL is left out of the text comparison; for a table this loop compares the name alone.
    // Triggers and indexes are compared after normalising both sides.
    if (live[i].kind != BookSchemaEntity::Kind::table) {
      EXPECT_EQ(normalisedSchemaSql(s.entities()[i].sql), normalisedSchemaSql(live[i].sql));
    }
  }
  // Columns in declared order, whatever the order of an upgraded file.
  EXPECT_EQ(s.table("syncState").columns[2]->name, "shop_id");
  EXPECT_EQ(s.table("bills").column("rev").type, "TEXT");
  EXPECT_TRUE(schemaSnapshot(12).table("trades").column("bill_rev").nullable());
  EXPECT_FALSE(schemaSnapshot(7).table("payments").column("account_id").nullable());
  EXPECT_THROW(schemaSnapshot(11).table("trades").column("bill_rev"), std::out_of_range);
}

TEST(MigrationSnapshot, TableDefinitionText) {
  const TableShape& accounts = schemaSnapshot(7).table("accounts");
  // The text is compared character for character, including how each table spells nullability:
  // accounts writes NULL after deleted_at, while sync_state below writes nothing after device_id.
  EXPECT_EQ(accounts.createSql(),
            "CREATE TABLE IF NOT EXISTS accounts (id TEXT NOT NULL, created_at INTEGER NOT NULL, "
            "updated_at INTEGER NOT NULL, deleted_at INTEGER NULL, name TEXT NOT NULL, kind TEXT "
            "NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0, archived INTEGER NOT NULL DEFAULT 0 "
            "CHECK (archived IN (0, 1)), PRIMARY KEY(id));");
  EXPECT_EQ(schemaSnapshot(12).table("sync_state").createSql(),
            "CREATE TABLE IF NOT EXISTS sync_state (id INTEGER NOT NULL PRIMARY KEY CHECK (id = "
            "1), device_id TEXT, cursor INTEGER NOT NULL DEFAULT 0, last_push_at INTEGER, "
            "last_pull_at INTEGER, needs_full_resync INTEGER NOT NULL DEFAULT FALSE);");
}

// Gives each test a small database with a cash_days table that differs from the snapshot: it has
// old_col and lacks counted. An index, two triggers and a view hang on the table, which a rebuild
// has to carry over.
class ChangerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = Connection::open(dir_.filePath("t.sqlite").toStdString());
    c_->execute(
        "CREATE TABLE cash_days (id TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at "
        "INTEGER NOT NULL, deleted_at INTEGER NULL, date INTEGER NOT NULL, opening INTEGER NOT "
        "NULL DEFAULT 0, old_col TEXT, PRIMARY KEY(id))");
    c_->execute("CREATE UNIQUE INDEX cash_days_date ON cash_days (date) WHERE deleted_at IS NULL");
    // SQLite looks up the tables named in a trigger's body when the trigger fires, so the outbox
    // tables can be created further down, but they must exist before the first insert.
    c_->execute(outboxTriggerSql("cash_days", true));
    c_->execute(outboxTriggerSql("cash_days", false));
    c_->execute("CREATE VIEW live_days AS SELECT * FROM cash_days WHERE deleted_at IS NULL");
    c_->execute("CREATE TABLE sync_applying (id INTEGER NOT NULL PRIMARY KEY)");
    c_->execute(
        "CREATE TABLE sync_outbox (table_name TEXT NOT NULL, row_id TEXT NOT NULL, changed_at "
        "INTEGER NOT NULL, PRIMARY KEY(table_name, row_id))");
    // Both rows have date 100. That is allowed because the unique index covers rows with a NULL
    // deleted_at, and 'b' is deleted (9).
    c_->execute(
        "INSERT INTO cash_days VALUES ('a', 1, 2, NULL, 100, 5, 'x'), ('b', 1, 3, 9, 100, "
        "6, 'y')");
    // Empties the outbox after the setup's own insert, so that a test that reads it sees what its
    // own writes queued.
    c_->execute("DELETE FROM sync_outbox");
  }

  // Maps name to SQL for what hangs on the table. A view's tbl_name is its own name, hence
  // live_days in the list; the index SQLite makes for the text primary key has NULL sql and is
  // filtered out. That leaves four: one index, two triggers, one view.
  std::map<std::string, std::string> entitySql() {
    std::map<std::string, std::string> out;
    for (const ResultRow& r :
         c_->select("SELECT name, sql FROM sqlite_master WHERE tbl_name IN ('cash_days', 'live_days') "
                    "AND type <> 'table' AND sql IS NOT NULL")) {
      out[asText(r.at("name"))] = test::textOr(r.at("sql"));
    }
    return out;
  }

  // Declared before the connection, so the connection is destroyed first and the file is closed
  // before its directory is removed.
  QTemporaryDir dir_;
  std::unique_ptr<Connection> c_;
};

TEST_F(ChangerTest, RebuildKeepsIndexTriggersViewAndRows) {
  const auto before = entitySql();
  ASSERT_EQ(before.size(), 4u);
  const SchemaSnapshot& s = schemaSnapshot(8);
  SchemaChanger changer(c_->handle(), s);
  // The map gives a column an expression and its bound values for the copy: opening * 10 turns 6
  // into 60 for 'b'. The list names counted, a target column the old table cannot supply, which
  // ends as NULL; old_col is not in the snapshot and goes.
  changer.rebuildTable(s.table("cash_days"), {{"opening", {"opening * ?", {int64_t{10}}}}}, {"counted"});
  EXPECT_EQ(entitySql(), before);
  EXPECT_EQ(test::columnOrder(*c_, "cash_days"),
            (std::vector<std::string>{"id", "created_at", "updated_at", "deleted_at", "date", "opening", "counted"}));
  EXPECT_EQ(asInt(c_->selectValue("SELECT opening FROM cash_days WHERE id = 'b'")), 60);
  EXPECT_TRUE(test::isNull(c_->selectValue("SELECT counted FROM cash_days WHERE id = 'a'")));
  EXPECT_EQ(asInt(c_->selectValue("SELECT count(*) FROM live_days")), 1);
  EXPECT_EQ(asInt(c_->selectValue("PRAGMA legacy_alter_table")), 0);
  // The index and triggers still work on the new table.
  EXPECT_THROW(c_->execute("INSERT INTO cash_days (id, created_at, updated_at, date) VALUES "
                           "('c', 1, 1, 100)"),
               SqliteError);
  c_->execute("UPDATE cash_days SET updated_at = 7 WHERE id = 'a'");
  EXPECT_EQ(asInt(c_->selectValue("SELECT changed_at FROM sync_outbox")), 7);
}

TEST_F(ChangerTest, RebuildSwitchesForeignKeysOffOnlyForItsOwnLength) {
  const SchemaSnapshot& s = schemaSnapshot(8);
  SchemaChanger changer(c_->handle(), s);
  c_->setForeignKeys(true);
  changer.rebuildTable(s.table("cash_days"), {}, {"counted"});
  EXPECT_TRUE(c_->foreignKeys());
  c_->setForeignKeys(false);
  changer.rebuildTable(s.table("cash_days"));
  EXPECT_FALSE(c_->foreignKeys());
  // Inside a transaction the switch would do nothing: refused rather than run with them on.
  c_->setForeignKeys(true);
  c_->execute("BEGIN");
  EXPECT_THROW(changer.rebuildTable(s.table("cash_days")), SqliteStepError);
  c_->execute("ROLLBACK");
}

TEST_F(ChangerTest, FailedRebuildLeavesTheTableAsItWas) {
  const SchemaSnapshot& s = schemaSnapshot(8);
  SchemaChanger changer(c_->handle(), s);
  // NULL into a NOT NULL column fails the copy.
  EXPECT_THROW(changer.rebuildTable(s.table("cash_days"), {{"date", {"NULL", {}}}}), SqliteStepError);
  EXPECT_EQ(test::columnOrder(*c_, "cash_days").back(), "old_col");
  EXPECT_EQ(entitySql().size(), 4u);
  EXPECT_EQ(asInt(c_->selectValue("SELECT count(*) FROM sqlite_master WHERE name LIKE "
                                  "'tmp_for_copy_%'")),
            0);
  EXPECT_EQ(asInt(c_->selectValue("PRAGMA legacy_alter_table")), 0);
  // A non-zero result means that no transaction is open, so nothing the failed rebuild began is
  // still pending.
  EXPECT_TRUE(sqlite3_get_autocommit(c_->handle()) != 0);
}

TEST_F(ChangerTest, AddedColumnGivesExistingRowsItsDefault) {
  const SchemaSnapshot& s = schemaSnapshot(10);
  SchemaChanger changer(c_->handle(), s);
  c_->execute("CREATE TABLE bills (id TEXT NOT NULL, note TEXT NOT NULL DEFAULT '', PRIMARY KEY(id))");
  c_->execute("INSERT INTO bills (id) VALUES ('b')");
  changer.addColumn(s.table("bills"), s.table("bills").column("line_rounding"));
  changer.addColumn(s.table("bills"), schemaSnapshot(11).table("bills").column("visit_id"));
  EXPECT_EQ(asText(c_->selectValue("SELECT line_rounding FROM bills")), "none");
  EXPECT_TRUE(test::isNull(c_->selectValue("SELECT visit_id FROM bills")));
}

TEST(MigrationDispatch, UnknownVersionsAreRefused) {
  QTemporaryDir dir;
  auto c = Connection::open(dir.filePath("t.sqlite").toStdString());
  // Steps start from 1 up to the version before the current one, so 0 and the current version are
  // the nearest values outside, and -1 and 99 lie further out.
  for (int v : {0, kBookSchemaVersion, -1, 99}) {
    SCOPED_TRACE(v);
    try {
      migrationSteps(c->handle(), v);
      ADD_FAILURE() << "accepted";
    } catch (const BookOpenError& e) {
      EXPECT_EQ(e.kind(), BookOpenError::Kind::unknownMigration);
      EXPECT_EQ(std::string(e.what()), "Unknown migration from " + std::to_string(v));
    }
  }
  EXPECT_THROW(upgradeBook(c->handle(), 0), BookOpenError);
  EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sqlite_master")), 0);
  // The current version needs no step.
  EXPECT_NO_THROW(upgradeBook(c->handle(), kBookSchemaVersion));
}

TEST(MigrationDispatch, EachStepRecordsItsVersion) {
  QTemporaryDir dir;
  const QString file = dir.filePath("v1.sqlite");
  test::makeBookFile(file, 1);
  auto c = test::openFile(file);
  for (int v = 1; v < kBookSchemaVersion; ++v) {
    SCOPED_TRACE(v);
    // Run one step at a time through a book that is "stored" at v.
    const int next = [&] {
      // Outside a transaction SAVEPOINT begins one and RELEASE commits it, so the step's changes
      // and the new user_version are stored together.
      c->execute("SAVEPOINT one");
      const int n = migrationSteps(c->handle(), v);
      c->execute("PRAGMA user_version = " + std::to_string(n));
      c->execute("RELEASE one");
      return n;
    }();
    EXPECT_EQ(next, v + 1);
    EXPECT_EQ(asInt(c->selectValue("PRAGMA user_version")), v + 1);
    EXPECT_TRUE(c->select("PRAGMA foreign_key_check").empty());
    // The file now has the tables of its snapshot.
    for (const TableShape* t : schemaSnapshot(v + 1).tables()) {
      EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "name = ?",
                                     {t->name})),
                1)
          << t->name;
    }
  }
}

TEST(MigrationDispatch, UpgradeRunsInsideNoTransactionOfItsOwnLeftOpen) {
  QTemporaryDir dir;
  const QString file = dir.filePath("v9.sqlite");
  test::makeBookFile(file, 9);
  auto c = test::openFile(file);
  // Starts from the middle of the chain, so several steps run in one call; afterwards neither the
  // last step nor an earlier one may have left a transaction open.
  upgradeBook(c->handle(), 9);
  EXPECT_FALSE(c->inTransaction());
  EXPECT_EQ(asInt(c->selectValue("PRAGMA user_version")), kBookSchemaVersion);
}

}  // namespace
}  // namespace kestrava
