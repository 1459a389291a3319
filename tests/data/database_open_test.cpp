// Opening and creating a book file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/app_database.h"
#include "data/book_errors.h"
#include "data/migration.h"
#include "data/migration_schema.h"
#include "data/schema.h"
#include "data/seeds.h"
#include "database_test_support.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Gives each test its own temporary folder with a fixed book path in it. The file does not exist
// until a test or an AppDatabase creates it.
class DatabaseOpenTest : public ::testing::Test {
 protected:
  // Belongs to the fixture, so it outlives the databases local to a test body; the folder is
  // removed only after they are destroyed.
  QTemporaryDir dir;
  QString path() const { return dir.filePath("kestrava.sqlite"); }

  // Writes a plain SQLite file (outside the book's own layer) with the given user_version.
  void writeSqliteFile(int userVersion) {
    auto c = Connection::open(path().toStdString());
    c->execute("CREATE TABLE bills (id TEXT PRIMARY KEY, note TEXT)");
    c->execute("INSERT INTO bills VALUES (?, ?)", {std::string("b1"), std::string("kept")});
    c->execute("PRAGMA user_version = " + std::to_string(userVersion));
  }

  // Expects a file already at path(). It keeps the bytes, lets two statements fail on one object,
  // closes it, and then checks that the refused open neither changed the file nor left a journal
  // beside it.
  void expectOpenFails(BookOpenError::Kind kind) {
    const QByteArray before = fileBytes(path());
    {
      AppDatabase db(path());
      for (int attempt = 0; attempt < 2; ++attempt) {  // the failure sticks to the object
        try {
          // The constructor does not report a failed open; the error arrives through the result of
          // a statement, so this query is what brings it out.
          wait(db.customSelect("SELECT 1"));
          ADD_FAILURE() << "opening succeeded";
        } catch (const BookOpenError& e) {
          EXPECT_EQ(e.kind(), kind) << e.what();
        }
      }
      // Closing must work after a failed open too. The bytes are compared only after this, so that
      // anything written while closing would show.
      wait(db.close());
    }
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_FALSE(QFile::exists(path() + "-journal"));
    EXPECT_FALSE(QFile::exists(path() + "-wal"));
  }
};

TEST_F(DatabaseOpenTest, NewBookHasTheCurrentSchemaSeedsAndSettings) {
  AppDatabase db(path());
  // This first statement is answered only once the book is created, so the version read here is
  // already the final one.
  EXPECT_EQ(asInt(scalar(db, "PRAGMA user_version")), kBookSchemaVersion);
  EXPECT_EQ(asInt(scalar(db, "PRAGMA foreign_keys")), 1);
  EXPECT_EQ(asInt(scalar(db, "PRAGMA trusted_schema")), 0);

  // sqlite_master in creation order, own entities only, against the statements in their stored form.
  const auto master = wait(
      db.customSelect("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND sql IS NOT NULL "
                      "ORDER BY rowid"));
  const auto& schema = bookSchema();
  // Stops the test on a mismatch, since the loop below indexes both lists with the same i. The
  // query has already dropped SQLite's own objects and the automatic indexes, which have no SQL
  // text.
  ASSERT_EQ(master.size(), schema.size());
  int tables = 0, triggers = 0, indexes = 0;
  for (size_t i = 0; i < schema.size(); ++i) {
    const auto& e = schema[i];
    const char* type = e.kind == BookSchemaEntity::Kind::table     ? "table"
                       : e.kind == BookSchemaEntity::Kind::trigger ? "trigger"
                                                                   : "index";
    (e.kind == BookSchemaEntity::Kind::table     ? tables
     : e.kind == BookSchemaEntity::Kind::trigger ? triggers
                                                 : indexes)++;
    EXPECT_EQ(asText(master[i].at("type")), type) << i;
    EXPECT_EQ(asText(master[i].at("name")), e.name) << i;
    // SQLite does not keep a CREATE statement word for word, for example it drops IF NOT EXISTS,
    // so the declared text is normalised before the comparison.
    EXPECT_EQ(asText(master[i].at("sql")), normalisedSchemaSql(e.sql)) << e.name;
  }
  // The counts are written out on purpose beside the comparison above: that one follows
  // bookSchema() wherever it goes, while these fail when an entity is added or lost. Together they
  // make 48 entities.
  EXPECT_EQ(tables, 17);
  EXPECT_EQ(triggers, 28);
  EXPECT_EQ(indexes, 3);
  EXPECT_EQ(schema[22].name, "accounts_outbox_insert");  // after the rates triggers

  // Twelve references, each to id, without actions.
  int references = 0;
  for (const auto& table : bookTableNames()) {
    const auto fks = wait(db.customSelect("SELECT * FROM pragma_foreign_key_list(?)", {table}));
    for (const auto& fk : fks) {
      ++references;
      EXPECT_EQ(asText(fk.at("to")), "id");
      // With NO ACTION and foreign keys on, deleting a row that others still point to fails
      // instead of removing or changing those others.
      EXPECT_EQ(asText(fk.at("on_delete")), "NO ACTION");
      EXPECT_EQ(asText(fk.at("on_update")), "NO ACTION");
    }
  }
  EXPECT_EQ(references, 12);

  const auto items =
      wait(db.customSelect("SELECT id, name_en, name_ml, code, created_at, updated_at, deleted_at, opening_stock, "
                           "opening_rate FROM items ORDER BY rowid"));
  // The order matters: the query sorts by rowid, so the rows come in the order they were inserted
  // and are matched by index with this list and with defaultSeedItems().
  const std::vector<std::pair<std::string, std::string>> expected = {{seed_ids::itemCC, "Coconut"},
                                                                     {seed_ids::itemDA, "Dry arecanut"},
                                                                     {seed_ids::itemRA, "Ripe arecanut"},
                                                                     {seed_ids::itemGA, "Raw arecanut"},
                                                                     {seed_ids::itemBP, "Black pepper"}};
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(asText(items[i].at("id")), expected[i].first);
    EXPECT_EQ(asText(items[i].at("name_en")), expected[i].second);
    EXPECT_EQ(asText(items[i].at("name_ml")), defaultSeedItems()[i].nameMl);
    EXPECT_EQ(asText(items[i].at("code")), defaultSeedItems()[i].code);
    // Seed rows carry the stamp 0 and not the time of creation, so they do not depend on the
    // clock.
    EXPECT_EQ(asInt(items[i].at("created_at")), 0);
    EXPECT_EQ(asInt(items[i].at("updated_at")), 0);
    EXPECT_TRUE(isNull(items[i].at("deleted_at")));
    // std::get throws if the value is held as another type, so this also checks that the stock
    // comes back as a real number and not as an integer.
    EXPECT_EQ(std::get<double>(items[i].at("opening_stock")), 0.0);
    EXPECT_EQ(asInt(items[i].at("opening_rate")), 0);
  }

  const auto accounts = wait(db.customSelect("SELECT * FROM accounts"));
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(asText(accounts[0].at("id")), seed_ids::cashAccount);
  EXPECT_EQ(asText(accounts[0].at("name")), "Cash");
  EXPECT_EQ(asText(accounts[0].at("kind")), "cash");
  EXPECT_EQ(asInt(accounts[0].at("sort_order")), 0);
  EXPECT_EQ(asInt(accounts[0].at("archived")), 0);

  const auto settings = wait(db.customSelect("SELECT * FROM shop_settings"));
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(asText(settings[0].at("id")), seed_ids::shopSettings);
  EXPECT_EQ(asInt(settings[0].at("created_at")), 0);
  EXPECT_EQ(asInt(settings[0].at("updated_at")), 0);
  EXPECT_EQ(asText(settings[0].at("business_name")), "");
  // Exact comparison is fine here: SQLite stores a real as an 8-byte double, so 0.1 comes back as
  // the same double the literal gives.
  EXPECT_EQ(std::get<double>(settings[0].at("bag_small")), 0.1);
  EXPECT_EQ(std::get<double>(settings[0].at("bag_per_unit")), 0.2);
  EXPECT_EQ(std::get<double>(settings[0].at("bag_threshold")), 40.0);
  EXPECT_EQ(std::get<double>(settings[0].at("bag_unit")), 50.0);
  EXPECT_EQ(asText(settings[0].at("line_rounding")), "floor");

  const auto state = wait(db.customSelect("SELECT * FROM sync_state"));
  // sync_state holds a single row with id 1, which exists from creation on.
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(asInt(state[0].at("id")), 1);
  EXPECT_TRUE(isNull(state[0].at("device_id")));
  EXPECT_TRUE(isNull(state[0].at("shop_id")));
  EXPECT_EQ(asInt(state[0].at("cursor")), 0);
  EXPECT_TRUE(isNull(state[0].at("last_push_at")));
  EXPECT_TRUE(isNull(state[0].at("last_pull_at")));
  EXPECT_EQ(asInt(state[0].at("needs_full_resync")), 0);

  // The insert trigger on items writes to sync_outbox, yet a new book must start with nothing
  // queued, so the seeds may leave no row there.
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM sync_outbox")), 0);
  // A row left in sync_applying would be worse than untidy: the outbox triggers run only while
  // that table is empty, so later edits would go unqueued.
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM sync_applying")), 0);
  // This SQLite variable is global to the process, not to a connection, which is why a second
  // AppDatabase is checked against it below.
  ASSERT_NE(sqlite3_temp_directory, nullptr);

  // The descriptors list the tables in creation order; a second object leaves the temporary
  // directory as the first set it.
  std::vector<std::string> names;
  for (const auto* t : db.allTables()) names.emplace_back(t->actualTableName());
  EXPECT_EQ(names, allTableNames());
  names.clear();
  for (const auto* t : db.bookTables()) names.emplace_back(t->actualTableName());
  EXPECT_EQ(names, bookTableNames());
  // Looks a descriptor up by table name and returns the address of the database's own member.
  // Tables outside the book set, such as sync_state, give nullptr.
  EXPECT_EQ(db.bookTable("cash_days"), &db.cashDays);
  EXPECT_EQ(db.bookTable("sync_state"), nullptr);
  const char* tempDir = sqlite3_temp_directory;
  AppDatabase second(dir.filePath("other.sqlite"));
  // Compares the pointers, not the text, so even setting the same folder again in a new buffer
  // would fail.
  EXPECT_EQ(sqlite3_temp_directory, tempDir);
}

TEST_F(DatabaseOpenTest, ReopeningACurrentBookKeepsItsRowsAndSeedsNothingAgain) {
  {
    AppDatabase db(path());
    wait(db.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES (?, 1, 1, ?)",
                            {std::string("p1"), std::string("Ravi")}));
    // The first object is closed before the second opens the same file, so the row is read back
    // from disk and not from a shared connection.
    wait(db.close());
  }
  AppDatabase db(path());
  EXPECT_EQ(asInt(scalar(db, "PRAGMA user_version")), kBookSchemaVersion);
  EXPECT_EQ(asInt(scalar(db, "PRAGMA foreign_keys")), 1);
  EXPECT_EQ(asText(scalar(db, "SELECT name FROM parties WHERE id = ?", {std::string("p1")})), "Ravi");
  // Seeding a second time would show here as more than five items, or as a failed open on the
  // fixed ids.
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM items")), 5);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM sync_state")), 1);
}

TEST_F(DatabaseOpenTest, FileOfANewerVersionFailsAndStaysByteIdentical) {
  // One above the current version is the smallest number that must be refused.
  writeSqliteFile(kBookSchemaVersion + 1);
  expectOpenFails(BookOpenError::Kind::tooNew);
  // The message tells the versions.
  AppDatabase db(path());
  try {
    wait(db.customSelect("SELECT 1"));
  } catch (const BookOpenError& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(kBookSchemaVersion + 1)), std::string::npos);
    EXPECT_NE(std::string(e.what()).find(std::to_string(kBookSchemaVersion)), std::string::npos);
  }
}

TEST_F(DatabaseOpenTest, FileThatIsNoDatabaseFailsAndStaysByteIdentical) {
  // Each content fails differently: the first is shorter than SQLite's 100-byte header, the second
  // has no SQLite signature at all, and the third has its first 15 bytes right but 0xff where the
  // signature's closing zero byte belongs.
  const std::vector<QByteArray> contents = {
      QByteArray("these are not the droids you are looking for\n"),
      QByteArray(8192, '\x5a'),
      QByteArray("SQLite format 3") + QByteArray(4096, '\xff'),
  };
  for (const auto& bytes : contents) {
    QFile f(path());
    // The file is rewritten from empty each round: the third content has 4111 bytes, and without
    // truncation the tail of the 8192 bytes before it would remain.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    // QFile buffers its writes, so the file is closed before the helper reads the bytes and opens
    // the book.
    f.close();
    SCOPED_TRACE(bytes.left(20).toStdString());
    expectOpenFails(BookOpenError::Kind::notADatabase);
  }
}

TEST_F(DatabaseOpenTest, PathThatCannotBeOpenedFailsWithIoError) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("kestrava.sqlite"));  // a folder where the file should be
  AppDatabase db(path());
  try {
    wait(db.customSelect("SELECT 1"));
    ADD_FAILURE() << "opening succeeded";
  } catch (const BookOpenError& e) {
    // A path that cannot be opened is told apart from a file with wrong content, which gives
    // notADatabase.
    EXPECT_EQ(e.kind(), BookOpenError::Kind::io) << e.what();
  }
}

TEST_F(DatabaseOpenTest, CreationFailingPartWayLeavesNoHalfMadeBook) {
  // A seed item without a fixed id fails the creation after every table, trigger and index exists.
  std::vector<SeedItem> seeds = defaultSeedItems();
  // SeedItem is filled with the English name, the Malayalam name and the code; the five default
  // items before it are valid, so the failure comes late in the seeding.
  seeds.push_back({"Ginger", "ഇഞ്ചി", "GI"});
  {
    AppDatabase db(path(), seeds);
    try {
      wait(db.customSelect("SELECT 1"));
      ADD_FAILURE() << "creation succeeded";
    } catch (const BookOpenError& e) {
      EXPECT_EQ(e.kind(), BookOpenError::Kind::createFailed) << e.what();
    }
    wait(db.close());
  }
  {
    // Looks through a bare Connection, because an AppDatabase would create the book at once and
    // hide what the failure left.
    auto c = Connection::open(path().toStdString());
    EXPECT_EQ(asInt(c->selectValue("PRAGMA user_version")), 0);
    // Version 0 and no entities mean the whole creation was undone as one, tables included, not
    // just the seed rows.
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sqlite_master")), 0);
  }
  // The same path must still be usable: with the default seeds the leftover file is treated as a
  // new book and gets its full schema.
  AppDatabase db(path());
  EXPECT_EQ(asInt(scalar(db, "PRAGMA user_version")), kBookSchemaVersion);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM items")), 5);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")), 28);
}

TEST_F(DatabaseOpenTest, OlderFileIsUpgradedBeforeTheFirstAnswerThenForeignKeysAreOn) {
  {
    auto c = Connection::open(path().toStdString());
    // Builds the book as version 14 had it. Tables get their SQL from the table description, while
    // the other entities carry theirs ready-made.
    for (const auto& e : schemaSnapshot(14).entities())
      c->execute(e.kind == SchemaEntity::Kind::table ? e.table->createSql() : e.sql);
    // The snapshot brings only the schema, so the row that creation would have seeded is added by
    // hand.
    c->execute("INSERT INTO sync_state (id) VALUES (1)");
    // Without this stamp the file would read as version 0 and not as an older book.
    c->execute("PRAGMA user_version = 14");
  }
  AppDatabase db(path());
  EXPECT_EQ(asInt(scalar(db, "PRAGMA user_version")), kBookSchemaVersion);
  EXPECT_EQ(asInt(scalar(db, "PRAGMA foreign_keys")), 1);
  const auto columns = wait(db.customSelect("SELECT name FROM pragma_table_info('sync_state')"));
  ASSERT_FALSE(columns.empty());
  // table_info lists columns in table order, so the last row is the column added last.
  EXPECT_EQ(asText(columns.back().at("name")), "shop_id");  // appended by the upgrade
}

TEST_F(DatabaseOpenTest, ForeignKeysSwitchOnlyOutsideTransactions) {
  AppDatabase db(path());
  EXPECT_THROW(wait(db.transaction([](Connection& c) { c.setForeignKeys(false); })), SqliteError);
  EXPECT_EQ(asInt(scalar(db, "PRAGMA foreign_keys")), 1);
  // run() hands over the connection without opening a transaction, so the switch takes effect
  // here, and the next query on the same database sees it.
  wait(db.run([](Connection& c) { c.setForeignKeys(false); }));
  EXPECT_EQ(asInt(scalar(db, "PRAGMA foreign_keys")), 0);
  wait(db.run([](Connection& c) { c.setForeignKeys(true); }));
  EXPECT_EQ(asInt(scalar(db, "PRAGMA foreign_keys")), 1);
}

TEST_F(DatabaseOpenTest, StatementsAfterCloseFail) {
  AppDatabase db(path());
  // A statement is run first so that the database is really open when it is closed.
  EXPECT_EQ(asInt(scalar(db, "SELECT 1")), 1);
  wait(db.close());
  EXPECT_TRUE(db.isClosed());
  // A closed object stays closed: a later statement fails with its own error type and does not
  // open the file again.
  EXPECT_THROW(wait(db.customSelect("SELECT 1")), DatabaseClosedError);
}

TEST(DatabaseSchemaText, TablesFollowTheDeclaredForm) {
  const auto& schema = bookSchema();
  // Returns an empty string for an unknown name. Such a name fails both kinds of check below,
  // since an empty text equals no statement and finding something in it gives npos.
  auto sqlOf = [&](const std::string& name) {
    for (const auto& e : schema)
      if (e.name == name) return e.sql;
    return std::string();
  };
  EXPECT_EQ(sqlOf("cash_days"),
            "CREATE TABLE IF NOT EXISTS \"cash_days\" (\"id\" TEXT NOT NULL, \"created_at\" INTEGER NOT "
            "NULL, \"updated_at\" INTEGER NOT NULL, \"deleted_at\" INTEGER NULL, \"date\" INTEGER NOT "
            "NULL, \"opening\" INTEGER NOT NULL DEFAULT 0, \"counted\" INTEGER NULL, PRIMARY KEY "
            "(\"id\"));");
  // SQLite has no boolean type, so the CHECK is what keeps values other than 0 and 1 out of this
  // integer column.
  EXPECT_NE(sqlOf("accounts").find("\"archived\" INTEGER NOT NULL DEFAULT 0 CHECK (\"archived\" IN (0, 1))"),
            std::string::npos);
  EXPECT_NE(sqlOf("bills").find("\"party_id\" TEXT NULL REFERENCES parties (id)"), std::string::npos);
  // The upsert keeps one outbox row per table and row id: if an item is inserted with stamp 10 and
  // later queued again with stamp 20, a single row with changed_at 20 remains. Nothing is queued
  // while sync_applying has a row.
  EXPECT_EQ(sqlOf("items_outbox_insert"),
            "CREATE TRIGGER items_outbox_insert AFTER INSERT ON items WHEN NOT EXISTS (SELECT 1 FROM "
            "sync_applying) BEGIN INSERT INTO sync_outbox (table_name, row_id, changed_at) VALUES "
            "('items', NEW.id, NEW.updated_at) ON CONFLICT (table_name, row_id) DO UPDATE SET "
            "changed_at = excluded.changed_at;END");
  EXPECT_EQ(sqlOf("cash_adds_outbox_update"),
            "CREATE TRIGGER cash_adds_outbox_update AFTER UPDATE ON cash_adds WHEN NOT EXISTS (SELECT 1 "
            "FROM sync_applying) BEGIN INSERT INTO sync_outbox (table_name, row_id, changed_at) VALUES "
            "('cash_adds', NEW.id, NEW.updated_at) ON CONFLICT (table_name, row_id) DO UPDATE SET "
            "changed_at = excluded.changed_at;END");
}

// The announcements follow the outbox triggers: a write that makes a trigger fill sync_outbox must
// announce that table as well, or those watching it would not hear of the new row.
TEST(DatabaseAnnouncementRules, BookWritesAlsoAnnounceTheOutbox) {
  using K = UpdateKind;
  struct Case {
    std::vector<TableUpdate> in;
    std::set<std::string> tables;
  };
  // A removal on bills announces bills alone, while an unknown kind might be an insert or an
  // update and so includes the outbox. Writes to the sync tables themselves add nothing.
  const std::vector<Case> cases = {
      {{{"items", K::insert}}, {"items", "sync_outbox"}},
      {{{"payments", K::update}}, {"payments", "sync_outbox"}},
      {{{"bills", K::remove}}, {"bills"}},
      {{{"bills", std::nullopt}}, {"bills", "sync_outbox"}},
      {{{"sync_state", K::update}}, {"sync_state"}},
      {{{"sync_outbox", K::remove}}, {"sync_outbox"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tablesOf(applyAnnouncementRules(c.in)), c.tables);
  const auto expanded = applyAnnouncementRules({{"items", K::insert}, {"parties", K::update}});
  // An update of parties is announced as an insert into sync_outbox too, because the kind
  // describes what happens to the outbox and not to the source table.
  EXPECT_TRUE(expanded.contains(TableUpdate{"sync_outbox", K::insert}));
  // Both writes add the same outbox entry, which is kept once: items, parties and sync_outbox make
  // 3, not 4.
  EXPECT_EQ(expanded.size(), 3u);
}

}  // namespace
