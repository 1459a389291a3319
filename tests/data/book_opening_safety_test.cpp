// Opening bad, damaged and foreign files at the book's place: each is refused with its typed error
// or found damaged before anything is written, and its bytes stay as they were; a journal left
// beside the book is applied only when the book still checks out afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "book_files_on_disk.h"
#include "data/app_database.h"
#include "data/backup_files.h"
#include "data/book_errors.h"
#include "data/migration.h"
#include "data/schema.h"
#include "database_test_support.h"
#include "support/wait_for.h"

namespace kestrava {
namespace {

using K = BookOpenError::Kind;
using test::asInt;
using test::fileBytes;

// What opening a file and reading every table of it came to.
struct OpenOutcome {
  // Stays empty when the first statement succeeds. Since a refusal returns before the tables are
  // read, this and `damaged` are never both set.
  std::optional<K> refused;  // the typed error of the first statement
  bool damaged = false;      // opened, then found damaged by a read
  // A copy of the whole error, so a test can still look at its message, `bookIntact` and
  // `setAside` after the database is closed.
  std::optional<BookOpenError> error;
};

// The first statement forces the opening, so a BookOpenError there counts as a refusal. Otherwise
// every table is read and `isDamaged` gives the verdict. Another type of exception from the first
// statement passes through to the test. Both paths wait for the close, so callers compare file
// bytes only once the database has finished with them.
OpenOutcome openAndReadAll(const QString& path) {
  OpenOutcome out;
  AppDatabase db(path);
  try {
    test::scalar(db, "SELECT 1");
  } catch (const BookOpenError& e) {
    out.refused = e.kind();
    out.error = e;
    test::wait(db.close());
    return out;
  }
  // What the ledger does: read every table.
  for (const std::string& table : allTableNames()) {
    // A failed read is swallowed on purpose: once one table is found damaged the later reads throw
    // as well, and the result is taken from `isDamaged` after the loop.
    try {
      test::wait(db.customSelect("SELECT * FROM " + table));
    } catch (const std::exception&) {
    }
  }
  out.damaged = db.isDamaged();
  // Damage stops every later statement.
  if (out.damaged) {
    EXPECT_THROW(test::scalar(db, "SELECT 1"), BookOpenError);
  }
  test::wait(db.close());
  return out;
}

// Goes through a bare Connection instead of AppDatabase, so a book can be spoilt or altered
// without the opening's checks. sqlite3_exec runs the statements in order and stops at the first
// that fails; those before it keep their effect unless they were in an open transaction.
void runSql(const QString& path, const std::string& sql) {
  auto c = Connection::open(path.toStdString());
  char* err = nullptr;
  if (sqlite3_exec(c->handle(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The text is copied before sqlite3_free, because the throw below would otherwise use freed
    // memory or leak it.
    const std::string m = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(m);
  }
}

// Changes the root page of one table in a memory copy, then writes the whole file back. Pages are
// numbered from 1, so with 4096-byte pages root 5 starts at byte 16384. Page 1 also carries the
// 100-byte database header, which is why its b-tree header sits at offset 100 and not 0.
void editPage(const QString& path, const std::string& table,
              const std::function<void(char* page, int headerAt)>& edit) {
  const auto [root, size] = test::rootPageOf(path, table);
  QByteArray bytes = fileBytes(path);
  char* page = bytes.data() + static_cast<qsizetype>(root - 1) * size;
  edit(page, root == 1 ? 100 : 0);
  test::writeBytes(path, bytes);
}

// Returns false when the mode or attribute could not be set, also when chattr cannot be started,
// and the caller then skips its test. Whoever turns it on must turn it off again, or the temporary
// folder cannot delete an immutable file.
bool makeUnwritable(const QString& path, bool on) {
  if (geteuid() == 0) {
    // Root writes through file modes; the immutable attribute stops it.
    return QProcess::execute("chattr", {on ? "+i" : "-i", path}) == 0;
  }
  return chmod(path.toLocal8Bit().constData(), on ? 0444 : 0644) == 0;
}

// Another shop's book whose writer died mid-transaction, with our book then copied over it.
void foreignJournalBeside(const QString& path, const QTemporaryDir& dir) {
  // Held in memory because the next steps change the file at this same path.
  const QByteArray ours = fileBytes(path);
  const QString other = dir.filePath("other.sqlite");
  // The prefix gives ids o0 to o499, apart from the p ids of our book, so a later count of ids
  // like 'o%' shows whether any page of this state got into ours.
  test::makeFilledBook(path, 500, "o");  // the other book, at the book's place
  // The journal left here holds page images of the state with the extra rows. Once the older bytes
  // are put back below, those images no longer fit the file they lie beside, yet the journal's
  // name still ties it to that file.
  test::killWriterMidTransaction(path, nullptr,
                                 "UPDATE parties SET name = name || ' changed', place = place || "
                                 "place; DELETE FROM bills WHERE rowid % 3 = 0;");
  test::writeBytes(path, ours);  // the trader copies the older book over it
}

// Each case gets a new folder with a filled book, spoils it through `make`, and only then records
// the bytes that opening must preserve. All cases expect the refusal at the first statement, so
// `damaged` is false throughout the table.
TEST(BookOpeningSafety, BadFilesAreRefusedOrFoundDamagedAndKeepTheirBytes) {
  struct Case {
    const char* name;
    std::function<void(const QString& path, const QTemporaryDir& dir)> make;
    std::optional<K> refused;
    bool damaged;
  };
  // The inner lambda captures by value, since it is stored in the table and called long after this
  // one has returned. The two helpers below do the same.
  auto bytes = [](QByteArray b) { return [b](const QString& p, const QTemporaryDir&) { test::writeBytes(p, b); }; };
  auto truncated = [](std::function<qsizetype(qsizetype size, int pageSize)> to) {
    return [to](const QString& p, const QTemporaryDir&) {
      // Read while the book is still whole, because a cut file may no longer answer. With
      // 4096-byte pages, "3 pages" keeps 12288 bytes.
      const int pageSize = test::rootPageOf(p, "items").second;
      QByteArray b = fileBytes(p);
      b.truncate(to(b.size(), pageSize));
      test::writeBytes(p, b);
    };
  };
  auto sql = [](std::string s) { return [s](const QString& p, const QTemporaryDir&) { runSql(p, s); }; };
  QByteArray noise(8192, '\0');
  // Only the low eight bits of each number are kept. The chance that the noise starts with
  // SQLite's 16-byte header string is negligible.
  for (auto& ch : noise) ch = static_cast<char>(QRandomGenerator::global()->generate());
  const Case cases[] = {
      {"text", bytes(QByteArray("these are the trader's notes, not a book\n").repeated(100)), K::notADatabase, false},
      {"random bytes", bytes(noise), K::notADatabase, false},
      {"truncated to 60 bytes", truncated([](qsizetype, int) { return 60; }), K::notADatabase, false},
      // SQLite sees the header's page count beyond the file's end at the first read.
      {"truncated to 3 pages", truncated([](qsizetype, int page) { return 3 * page; }), K::damaged, false},
      {"truncated to half", truncated([](qsizetype size, int) { return size / 2; }), K::damaged, false},
      {"a flipped byte in a data page",
       [](const QString& p, const QTemporaryDir&) {
         editPage(p, "parties", [](char* page, int at) {
           // A table leaf (type 0x0d) has an 8-byte header; an interior page has 12, as it also
           // stores its right-most child. The array of cell pointers starts right after it.
           const int header = page[at] == 0x0d ? 8 : 12;
           // Cell pointers are two bytes, high byte first, so this bit is worth 0x4000. On a
           // 4096-byte page, where it starts out clear, the pointer moves 16384 bytes on, past the
           // end of the page.
           page[at + header] ^= 0x40;  // the first cell's pointer now points elsewhere
         });
       },
       K::damaged, false},
      {"a zeroed page header",
       [](const QString& p, const QTemporaryDir&) {
         // Twelve bytes cover the header of a leaf and of an interior page alike. The type byte
         // becomes 0, which is no valid b-tree page type.
         editPage(p, "bills", [](char* page, int at) { memset(page + at, 0, 12); });
       },
       K::damaged, false},
      // Pages whole, table whole: only one index entry names another row.
      {"an index entry pointing at another row",
       [](const QString& p, const QTemporaryDir&) { test::misdirectIndexEntry(p); }, K::damaged, false},
      {"a bill of a party that is not there",
       sql("PRAGMA foreign_keys = OFF; UPDATE bills SET party_id = 'gone' WHERE id = 'bill-p7';"), K::damaged, false},
      {"a missing table", sql("PRAGMA foreign_keys = OFF; DROP TABLE items;"), K::damaged, false},
      {"a missing column", sql("ALTER TABLE bills DROP COLUMN visit_id;"), K::damaged, false},
      {"a column of another type",
       sql("ALTER TABLE bills DROP COLUMN visit_id; ALTER TABLE bills ADD COLUMN visit_id INTEGER;"), K::damaged,
       false},
      {"user_version -1", sql("PRAGMA user_version = -1;"), K::unknownMigration, false},
      {"the version after the current one",
       sql("PRAGMA user_version = " + std::to_string(kBookSchemaVersion + 1) + ";"), K::tooNew, false},
      {"user_version 99", sql("PRAGMA user_version = 99;"), K::tooNew, false},
      {"a hot journal from another book", foreignJournalBeside, K::strayJournal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("kestrava.sqlite");
    test::makeFilledBook(path);
    c.make(path, dir);
    // Taken after the damage is done: the comparison is with the file as the opening met it, not
    // with the healthy book.
    const QByteArray before = fileBytes(path);
    const OpenOutcome got = openAndReadAll(path);
    EXPECT_EQ(got.refused, c.refused) << (got.error ? got.error->what() : "opened");
    EXPECT_EQ(got.damaged, c.damaged);
    EXPECT_EQ(fileBytes(path), before);
    // Holds for the stray journal case as well, where the file has to be moved away, and for the
    // others, where the opening must not leave one of its own.
    EXPECT_FALSE(QFile::exists(path + "-journal"));
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    if (got.error) {
      // The message must not carry the text of the statement that happened to trigger the opening.
      EXPECT_EQ(std::string(got.error->what()).find("SELECT"), std::string::npos);
    }
  }
}

TEST(BookOpeningSafety, PlacesThatAreNoBookFile) {
  {
    // A folder where the file should be.
    QTemporaryDir dir;
    const QString path = dir.filePath("kestrava.sqlite");
    ASSERT_TRUE(QDir(dir.path()).mkdir("kestrava.sqlite"));
    EXPECT_EQ(openAndReadAll(path).refused, K::io);
    EXPECT_TRUE(QFileInfo(path).isDir());
  }
  {
    // An empty file holds nothing to lose: it is a book not yet created (a creation that failed
    // or was cut short leaves exactly that), so the book is made in it.
    QTemporaryDir dir;
    const QString path = dir.filePath("kestrava.sqlite");
    test::writeBytes(path, {});
    const OpenOutcome got = openAndReadAll(path);
    EXPECT_FALSE(got.refused);
    EXPECT_FALSE(got.damaged);
    AppDatabase db(path);
    // A newly made book comes with five items. makeFilledBook adds none, so this count shows that
    // the empty file was filled in by the opening itself.
    EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM items")), 5);
    test::wait(db.close());
  }
}

TEST(BookOpeningSafety, AnUnwritableBookIsRefusedUnchanged) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 5);
  const QByteArray before = fileBytes(path);
  if (!makeUnwritable(path, true)) GTEST_SKIP() << "this file system cannot make the file unwritable";
  const OpenOutcome got = openAndReadAll(path);
  // Undone before the expectations, so that the temporary folder can be removed whatever they
  // find.
  makeUnwritable(path, false);
  EXPECT_EQ(got.refused, K::readOnly);
  EXPECT_EQ(fileBytes(path), before);
}

// The error itself is examined here: it must name a copy of the book and the journal's new place,
// and both must match, byte for byte, what was there before the opening.
TEST(BookOpeningSafety, AnotherBooksJournalIsSetAsideAndTheBookKeepsItsRows) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path);
  foreignJournalBeside(path, dir);
  const QByteArray book = fileBytes(path);
  const QByteArray journal = fileBytes(path + "-journal");

  AppDatabase db(path);
  try {
    test::scalar(db, "SELECT 1");
    FAIL() << "the book opened with another book's journal rolled into it";
  } catch (const BookOpenError& e) {
    ASSERT_EQ(e.kind(), K::strayJournal) << e.what();
    EXPECT_TRUE(e.bookIntact);
    // The safety copy is the book as found; the journal lies aside, beside nothing.
    EXPECT_EQ(fileBytes(QString::fromStdString(e.safetyCopy)), book);
    EXPECT_EQ(fileBytes(QString::fromStdString(e.setAside)), journal);
    // SQLite takes a file of that name for the copy's own journal and would roll it back into the
    // copy when someone opens it.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(e.safetyCopy) + "-journal"));
  }
  test::wait(db.close());
  EXPECT_EQ(fileBytes(path), book);
  EXPECT_FALSE(QFile::exists(path + "-journal"));

  // The next opening finds the book alone, with every row of it.
  AppDatabase again(path);
  // 300 is makeFilledBook's default. The last two counts look for traces of the foreign journal:
  // names changed by the uncommitted update and rows with the other prefix.
  EXPECT_EQ(asInt(test::scalar(again, "SELECT count(*) FROM parties")), 300);
  EXPECT_EQ(asInt(test::scalar(again, "SELECT count(*) FROM bills")), 300);
  EXPECT_EQ(asInt(test::scalar(again, "SELECT count(*) FROM parties WHERE name LIKE '%changed'")), 0);
  EXPECT_EQ(asInt(test::scalar(again, "SELECT count(*) FROM parties WHERE id LIKE 'o%'")), 0);
  test::wait(again.close());
}

TEST(BookOpeningSafety, AJournalOfAnotherPageSizeNeverReachesSqlite) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 30);
  const QString other = dir.filePath("other.sqlite");
  // Enough rows that the dying writer's cache spills, so its journal is synced and hot.
  runSql(other,
         "PRAGMA page_size = 8192; CREATE TABLE t (x TEXT); WITH RECURSIVE n(i) AS (SELECT 1 "
         "UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO t SELECT "
         "hex(randomblob(200)) FROM n;");
  // Each x is the hex text of 200 bytes, 400 characters, so 300 rows take about 120,000 characters
  // or some 15 pages of 8192 bytes. That is well over the writer's cache setting of 2 pages, even
  // before the update doubles them.
  test::killWriterMidTransaction(other, nullptr, "UPDATE t SET x = x || x; DELETE FROM t;");
  ASSERT_TRUE(QFile::copy(other + "-journal", path + "-journal"));
  const QByteArray book = fileBytes(path);
  const OpenOutcome got = openAndReadAll(path);
  EXPECT_EQ(got.refused, K::strayJournal);
  EXPECT_EQ(fileBytes(path), book);
  EXPECT_FALSE(QFile::exists(path + "-journal"));
  // An assertion rather than an expectation, because the next line dereferences the optional.
  ASSERT_TRUE(got.error);
  EXPECT_EQ(fileBytes(QString::fromStdString(got.error->setAside)), fileBytes(other + "-journal"));
}

TEST(BookOpeningSafety, TheBooksOwnJournalIsRolledBackWithEveryCommittedBill) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 50);
  // The program's writer: each bill in its own transaction through the book's own layer.
  {
    const std::string file = path.toStdString();
    test::killWriterMidTransaction(
        path,
        [file](sqlite3*) {
          // Runs in the child before its open transaction starts, on a connection of its own
          // instead of the one passed in. The connection closes when the lambda returns, so it
          // holds no lock when BEGIN IMMEDIATE follows.
          auto c = Connection::open(file);
          for (int i = 0; i < 7; ++i) {
            Transaction t(*c);
            c->execute(
                "INSERT INTO bills (id, created_at, updated_at, kind, date, note) VALUES (?, 2, 2, "
                "'purchase', 1735100000, 'committed')",
                {"late-" + std::to_string(i)});
            t.commit();
          }
        },
        "UPDATE bills SET note = note || note || note; DELETE FROM parties WHERE id NOT IN (SELECT "
        "party_id FROM bills WHERE party_id IS NOT NULL);"
        "INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES ('never', 3, 3, 'sale', 1);");
  }
  ASSERT_TRUE(QFile::exists(path + "-journal"));
  AppDatabase db(path);
  // The uncommitted update triples every note, so a note still equal to 'committed' proves the
  // rollback as well as the commit. The total below is the 50 bills of the filled book plus these
  // 7.
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM bills WHERE note = 'committed'")), 7);
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM bills")), 57);
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM bills WHERE id = 'never'")), 0);
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM parties")), 50);
  EXPECT_EQ(test::asText(test::scalar(db, "PRAGMA integrity_check")), "ok");
  EXPECT_FALSE(db.isDamaged());
  test::wait(db.close());
  // The pair as it was found stays, for whoever needs it.
  const QStringList kept = test::filesStartingWith(dir.path(), "kestrava_before-open_");
  ASSERT_EQ(kept.size(), 2) << kept.join(", ").toStdString();
  // The list is sorted by name, and the shorter name comes before the one that continues it with
  // "-journal".
  EXPECT_TRUE(kept[0].endsWith(".db"));
  EXPECT_TRUE(kept[1].endsWith(".db-journal"));
}

// The journal is the book's own here, but rolling it back cannot yield a sound book because the
// bills' root page was spoilt earlier. The kind is the same as for a foreign journal; `bookIntact`
// being false is what tells the two apart.
TEST(BookOpeningSafety, ABookDamagedBeforeItsJournalKeepsItsSafetyCopy) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 300);
  editPage(path, "bills", [](char* page, int at) { memset(page + at, 0, 12); });
  // Touches only the parties' `place`, so the writer never needs the spoilt bills page and gets
  // through its statement.
  test::killWriterMidTransaction(path, nullptr, "UPDATE parties SET place = place || place;");
  // Holds both the zeroed header and whatever the killed writer had already spilled into the file.
  // The opening has to leave exactly this behind.
  const QByteArray book = fileBytes(path);
  AppDatabase db(path);
  try {
    test::scalar(db, "SELECT 1");
    FAIL() << "a damaged book opened";
  } catch (const BookOpenError& e) {
    ASSERT_EQ(e.kind(), K::strayJournal) << e.what();
    EXPECT_FALSE(e.bookIntact);
    EXPECT_EQ(fileBytes(QString::fromStdString(e.safetyCopy)), book);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(e.setAside)));
  }
  test::wait(db.close());
  EXPECT_EQ(fileBytes(path), book);
  EXPECT_FALSE(QFile::exists(path + "-journal"));
}

TEST(BookOpeningSafety, AJournalThatIsNotHotOpensTheIntactBook) {
  // SQLite does not treat a journal as hot if it is empty or its header starts with a zero byte,
  // so neither of these is to be rolled back.
  for (const QByteArray& journal : {QByteArray(), QByteArray(4096, '\0')}) {
    SCOPED_TRACE(journal.size());
    QTemporaryDir dir;
    const QString path = dir.filePath("kestrava.sqlite");
    test::makeFilledBook(path, 20);
    test::writeBytes(path + "-journal", journal);
    AppDatabase db(path);
    EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM parties")), 20);
    test::wait(db.customStatement("UPDATE sync_state SET device_id = 'd'"));  // writes work
    test::wait(db.close());
  }
}

TEST(BookOpeningSafety, AWalBesideARollbackBookNeverReachesSqlite) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 20);
  // Another book in WAL mode, its last writes still in the -wal.
  const QString other = dir.filePath("other.sqlite");
  // WAL mode is recorded in the database file and so outlasts this connection. The child below
  // starts in it without setting it.
  runSql(other, "PRAGMA journal_mode = WAL; CREATE TABLE parties (id TEXT, name TEXT);");
  {
    const std::string file = other.toStdString();
    const pid_t pid = fork();
    if (pid == 0) {
      sqlite3* db = nullptr;
      sqlite3_open(file.c_str(), &db);
      sqlite3_exec(db, "INSERT INTO parties VALUES ('x', 'Other shop')", nullptr, nullptr, nullptr);
      // Leaves without sqlite3_close: closing the last connection would move the row into the main
      // file and delete the -wal that the test is about to copy.
      _exit(0);
    }
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(QFile::copy(other + "-wal", path + "-wal"));
  const QByteArray book = fileBytes(path);
  const OpenOutcome got = openAndReadAll(path);
  EXPECT_EQ(got.refused, K::strayJournal);
  ASSERT_TRUE(got.error);
  EXPECT_TRUE(got.error->bookIntact);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(got.error->setAside)));
  EXPECT_EQ(fileBytes(path), book);
  EXPECT_FALSE(QFile::exists(path + "-wal"));
  AppDatabase db(path);
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM parties WHERE name = 'Other shop'")), 0);
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM parties")), 20);
  test::wait(db.close());
}

// A file already has today's plain name, so each opening must find another one. Two rounds also
// check that the second does not replace the copy made by the first.
TEST(BookOpeningSafety, SafetyCopiesAreNeverOverwritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 20);
  const QString today = "kestrava_before-open_" + [] {
    const CivilTime c = DateTime::now().civil();
    return QString::asprintf("%04d-%02d-%02d", static_cast<int>(c.year), c.month, c.day);
  }() + ".db";
  test::writeBytes(dir.filePath(today), "an earlier safety copy");
  for (int round = 0; round < 2; ++round) {
    // A journal of zeros is not rolled back, yet its presence is enough for the opening to keep a
    // copy, so each round adds one.
    test::writeBytes(path + "-journal", QByteArray(512, '\0'));
    AppDatabase db(path);
    EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM parties")), 20);
    test::wait(db.close());
  }
  EXPECT_EQ(fileBytes(dir.filePath(today)), "an earlier safety copy");
  QStringList books;
  for (const QString& f : test::filesStartingWith(dir.path(), "kestrava_before-open_")) {
    if (f.endsWith(".db")) books << f;
  }
  // The earlier file plus one copy from each of the two rounds. The filter above leaves out the
  // journals kept beside the copies.
  EXPECT_EQ(books.size(), 3) << books.join(", ").toStdString();
}

TEST(BookOpeningSafety, SideFilesOfNoBookAreSetAsideNotDeleted) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  // A separate folder, so that nothing of the other book shows up when the set-aside files are
  // listed.
  QTemporaryDir other;
  test::makeFilledBook(other.filePath("b.sqlite"), 20);
  test::killWriterMidTransaction(other.filePath("b.sqlite"), nullptr, "DELETE FROM bills;");
  const QByteArray journal = fileBytes(other.filePath("b.sqlite-journal"));
  test::writeBytes(path + "-journal", journal);
  AppDatabase db(path);
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM items")), 5);  // a new book
  test::wait(db.close());
  const QStringList aside = test::filesStartingWith(dir.path(), "kestrava_set-aside_");
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(fileBytes(dir.filePath(aside[0])), journal);
}

TEST(BookOpeningSafety, ACorruptReadStopsEveryLaterStatement) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 200);
  AppDatabase db(path);
  int found = 0;
  QObject::connect(&db, &AppDatabase::damageFound, [&] { ++found; });
  // Without this wait the edit below could land before or during the opening's check and be
  // reported as damage at opening, not by a later read.
  test::barrier(db);  // opened and checked whole
  // The bills' root page goes bad while the book is open; the file's change counter moves, as
  // for any other writer, so the worker reads its pages again.
  editPage(path, "bills", [](char* page, int at) { memset(page + at, 0, 12); });
  // Without the new counter the connection could go on answering from pages it already holds, and
  // the damage would stay unseen.
  test::moveChangeCounter(path);
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM parties")), 200);
  EXPECT_FALSE(db.isDamaged());
  // What the ledger's read of the bills meets.
  try {
    test::wait(db.customSelect("SELECT * FROM bills"));
    ADD_FAILURE() << "the damaged page was read";
  } catch (const SqliteError& e) {
    // The read that meets the damage gets SQLite's own error; statements after it are turned away
    // with BookOpenError, as the loop below checks.
    EXPECT_EQ(e.primaryCode(), SQLITE_CORRUPT);
  }
  EXPECT_TRUE(db.isDamaged());
  EXPECT_EQ(found, 1);
  const QByteArray before = fileBytes(path);
  // One reads a table that is still whole and the other writes; both are refused, because damage
  // closes the entire book and not just the table it was found in.
  for (const char* sql : {"SELECT count(*) FROM parties", "UPDATE sync_state SET device_id = 'x'"}) {
    try {
      test::wait(db.customStatement(sql));
      ADD_FAILURE() << sql;
    } catch (const BookOpenError& e) {
      EXPECT_EQ(e.kind(), K::damaged);
    }
  }
  test::wait(db.close());
  EXPECT_EQ(fileBytes(path), before);
  // Neither the refused statements nor the close may report the damage a second time.
  EXPECT_EQ(found, 1);
}

TEST(BookOpeningSafety, AWriteWaitsForAReaderSuchAsTheLedgersParallelLoad) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 20);
  AppDatabase db(path);
  test::barrier(db);
  // A reader holds its shared lock for a while, as a part of the ledger's parallel load does.
  std::atomic<bool> reading{false};
  std::thread reader([&] {
    auto c = Connection::open(path.toStdString(), SQLITE_OPEN_READONLY);
    c->execute("BEGIN");
    // BEGIN alone takes no lock; the first read does. The flag is therefore set only after this
    // select, or the write could be finished before there was anything to wait for.
    c->select("SELECT count(*) FROM parties");
    reading = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c->execute("COMMIT");
  });
  while (!reading) std::this_thread::yield();
  EXPECT_NO_THROW(test::wait(db.customStatement("UPDATE sync_state SET device_id = 'waited'")));
  reader.join();
  EXPECT_EQ(test::asText(test::scalar(db, "SELECT device_id FROM sync_state")), "waited");
  test::wait(db.close());
}

TEST(BookOpeningSafety, DamageOnlyTheFullCheckSeesKeepsEveryStatementAndWriteAway) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> damage;
  };
  const Case cases[] = {
      {"an index entry", [](const QString& p) { test::misdirectIndexEntry(p); }},
      {"a dangling reference",
       [](const QString& p) {
         runSql(p, "PRAGMA foreign_keys = OFF; UPDATE trades SET bill_id = 'gone' WHERE rowid = 1;");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("kestrava.sqlite");
    test::makeFilledBook(path, 50);
    {
      // A healthy book opens and takes writes at once.
      AppDatabase db(path);
      EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM parties")), 50);
      // Also supplies the row with rowid 1 that the dangling-reference case alters, so the damage
      // has to come after this block.
      test::wait(
          db.customStatement("INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) "
                             "SELECT 't1', 1, 1, 'bill-p1', id, 1, 100 FROM items LIMIT 1"));
      EXPECT_FALSE(db.isDamaged());
      test::wait(db.close());
    }
    c.damage(path);
    const QByteArray before = fileBytes(path);
    AppDatabase db(path);
    int found = 0;
    QObject::connect(&db, &AppDatabase::damageFound, [&] { ++found; });
    // The device id is what the start writes first.
    for (const char* sql : {"UPDATE sync_state SET device_id = 'e'", "SELECT count(*) FROM parties"}) {
      try {
        test::wait(db.customStatement(sql));
        ADD_FAILURE() << sql;
      } catch (const BookOpenError& e) {
        EXPECT_EQ(e.kind(), K::damaged) << e.what();
      }
    }
    EXPECT_TRUE(db.isDamaged());
    EXPECT_TRUE(db.damagedAtOpening());
    EXPECT_EQ(found, 1);
    test::wait(db.close());
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(QFile::exists(path + "-journal"));
  }
}

// Holds each part of the opening's check beside the reads until released.
class CheckLatch {
 public:
  // The hook blocks whichever thread calls it until `release`, after counting it in `held_`. It
  // captures `this`, so the latch must outlive every check that can still call it.
  CheckLatch() {
    AppDatabase::setOpeningCheckHold([this] {
      std::unique_lock lock(mutex_);
      ++held_;
      open_.wait(lock, [this] { return released_; });
    });
  }
  // Waiting checks are let go first, then the hook is removed so that later databases do not call
  // into a destroyed latch.
  ~CheckLatch() {
    release();
    AppDatabase::setOpeningCheckHold({});
  }
  void release() {
    {
      // The flag changes under the mutex, so a check that has just tested it cannot miss the
      // wake-up and sleep on. It is never reset: checks that arrive later pass straight through.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    open_.notify_all();
  }
  int held() {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool released_ = false;
  // Counts arrivals and is never lowered, so it does not say how many are waiting at the moment.
  int held_ = 0;
};

TEST(BookOpeningSafety, ReadsGoOnWhileTheOpeningCheckRunsAndWritesWaitForItsVerdict) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 50);
  // The book opens at its first job; the latch goes first at the end, so a failed check of the
  // test never leaves the check held while the book closes.
  AppDatabase db(path);
  CheckLatch latch;
  const auto rows = test::wait(db.customSelect("SELECT count(*) AS n FROM parties"));
  EXPECT_EQ(test::asInt(rows.at(0).at("n")), 50);
  // The check arrives in two parts. Waiting for both makes sure that everything up to the release
  // happens with the verdict still open.
  ASSERT_TRUE(test::waitFor([&] { return latch.held() == 2; }));
  // A read job may not write the book meanwhile; its temporary tables it may.
  EXPECT_THROW(test::wait(db.read([](Connection& c) { c.execute("UPDATE sync_state SET device_id = 'r'"); })),
               SqliteError);
  EXPECT_THROW(test::wait(db.read([](Connection& c) { c.execute("CREATE TABLE scratch (x)"); })), SqliteError);
  EXPECT_THROW(test::wait(db.read([](Connection& c) { c.execute("PRAGMA user_version = 3"); })), SqliteError);
  EXPECT_NO_THROW(test::wait(db.read([](Connection& c) {
    c.execute("CREATE TEMP TABLE scratch (x)");
    c.execute("INSERT INTO scratch VALUES (1)");
  })));
  const QByteArray before = fileBytes(path);
  bool written = false;
  // The arguments are parameters and not captures because the lambda object is gone at the end of
  // this statement, while the coroutine is still suspended and uses them later.
  auto write = [](AppDatabase& db, bool& written) -> QCoro::Task<> {
    co_await db.customStatement("UPDATE sync_state SET device_id = 'w'");
    written = true;
  }(db, written);
  // Held: the write has not reached the file.
  QTest::qWait(200);
  EXPECT_FALSE(written);
  EXPECT_EQ(fileBytes(path), before);
  latch.release();
  ASSERT_TRUE(test::waitFor([&] { return written; }));
  EXPECT_EQ(test::asText(test::scalar(db, "SELECT device_id FROM sync_state")), "w");
  EXPECT_FALSE(db.isDamaged());
  test::wait(db.close());
}

TEST(BookOpeningSafety, DamageTheCheckFindsBesideTheReadsStopsThemAndKeepsTheBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 50);
  test::misdirectIndexEntry(path);
  const QByteArray before = fileBytes(path);
  AppDatabase db(path);
  CheckLatch latch;
  int found = 0;
  QObject::connect(&db, &AppDatabase::damageFound, [&] { ++found; });
  // What the screens read first is answered while the check runs.
  EXPECT_EQ(test::wait(db.customSelect("SELECT id FROM parties")).size(), 50u);
  latch.release();
  // The verdict arrives some time after the release, so the signal is awaited before the state is
  // looked at.
  ASSERT_TRUE(test::waitFor([&] { return found == 1; }));
  EXPECT_TRUE(db.isDamaged());
  EXPECT_TRUE(db.damagedAtOpening());
  for (const char* sql : {"SELECT count(*) AS n FROM parties", "UPDATE sync_state SET device_id = 'e'"}) {
    // The UPDATE also goes through customSelect here, which shows that the refusal does not depend
    // on the kind of statement.
    EXPECT_THROW(test::wait(db.customSelect(sql)), BookOpenError) << sql;
  }
  EXPECT_THROW(test::wait(db.customStatement("UPDATE sync_state SET device_id = 'e'")), BookOpenError);
  test::wait(db.close());
  EXPECT_EQ(found, 1);
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_FALSE(QFile::exists(path + "-journal"));
}

TEST(BookOpeningSafety, ALinkedBooksRowsThatReferToNothingAreLeftToItsSync) {
  // A pull that stopped between its pages leaves lines whose bill is on the next page; the next
  // run mends them or notes them in sync_problems. Such a book opens.
  QTemporaryDir dir;
  const QString path = dir.filePath("kestrava.sqlite");
  test::makeFilledBook(path, 20);
  // The shop id makes the difference: the same kind of dangling party in a book without one is
  // refused as damaged in the first test. Foreign keys are switched off so that the update can go
  // through at all.
  runSql(path,
         "UPDATE sync_state SET shop_id = 'shop-1'; PRAGMA foreign_keys = OFF; "
         "UPDATE bills SET party_id = 'on-the-next-page' WHERE rowid = 2;");
  AppDatabase db(path);
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM bills")), 20);
  EXPECT_FALSE(db.isDamaged());
  test::wait(db.close());
}

}  // namespace
}  // namespace kestrava
