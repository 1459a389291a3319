// Backup files on real files in temporary folders: names, export, the acceptance check of a
// candidate, restore of a closed book and erasing every book file, with failures part-way.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "data/app_database.h"
#include "data/backup_files.h"
#include "data/book_erase.h"
#include "data/migration.h"
#include "data/scratch_folder.h"
#include "database_test_support.h"
#include "domain/date_time.h"
#include "migration_fixture.h"

namespace kestrava {
namespace {

using test::asInt;
using test::fileBytes;

// Made on use: the test entry sets the time zone after static initialisation.
DateTime march5() { return DateTime::local(2025, 3, 5, 14, 30, 15); }

// The file closes when f goes out of scope, so the bytes are on disk for whoever reads the path
// next. A failed ASSERT leaves only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

// Fails the n-th call of one kind of operation (counting from 1), or every call on a path that
// ends with `failOnSuffix`.
class FailingOps : public BookFileOps {
 public:
  enum class Op { copy, rename, replace, remove };
  // A non-empty suffix takes precedence and nth is then ignored, which is why suffix users pass 0.
  // Without a suffix, 0 would match no call, since the count is already 1 at the first comparison.
  FailingOps(Op op, int nth, QString failOnSuffix = {}) : op_(op), nth_(nth), suffix_(std::move(failOnSuffix)) {}
  // An injected failure returns before the base class is reached, so the disk stays as it was at
  // that moment. The suffix is compared with the source path, not the target; rename and replace
  // do the same.
  QString copy(const QString& from, const QString& to) override {
    if (hit(Op::copy, from)) return "injected copy failure";
    return BookFileOps::copy(from, to);
  }
  QString rename(const QString& from, const QString& to) override {
    if (hit(Op::rename, from)) return "injected rename failure";
    return BookFileOps::rename(from, to);
  }
  QString replace(const QString& from, const QString& to) override {
    if (hit(Op::replace, from)) return "injected replace failure";
    return BookFileOps::replace(from, to);
  }
  QString remove(const QString& path) override {
    if (hit(Op::remove, path)) return "injected remove failure";
    return BookFileOps::remove(path);
  }

 private:
  // The kind is compared first, so calls of other kinds do not advance the count. With copy and
  // nth 2, the first copy makes the count 1 and passes, a rename in between is not counted, the
  // second copy makes it 2 and fails, and a third passes again.
  bool hit(Op op, const QString& path) {
    if (op != op_) return false;
    if (!suffix_.isEmpty()) return path.endsWith(suffix_);
    return ++count_ == nth_;
  }
  Op op_;
  int nth_;
  QString suffix_;
  int count_ = 0;
};

// Two separate folders stand for the book's own folder and the temporary one. GoogleTest builds a
// new fixture for each test, so no files carry over from one test to the next.
class BackupTest : public ::testing::Test {
 protected:
  // Without a name this gives the folder itself. Native separators matter because the tests
  // compare these strings with paths returned by the code under test.
  QString docs(const QString& name = {}) const {
    return QDir::toNativeSeparators(name.isEmpty() ? docs_.path() : docs_.filePath(name));
  }
  QString temp(const QString& name = {}) const {
    return QDir::toNativeSeparators(name.isEmpty() ? temp_.path() : temp_.filePath(name));
  }

  // A current book with one party of the given name.
  void makeBook(const QString& path, const std::string& party) {
    // The party text serves as both id and name, so a test can later tell by the name which book
    // it has in front of it. Waiting for close() matters: callers read, copy or damage the file's
    // bytes straight afterwards.
    AppDatabase db(path);
    test::wait(db.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES (?, 1, 1, ?)",
                                  {party, party}));
    test::wait(db.close());
  }

  // QTemporaryDir deletes its folder with everything in it when the fixture is destroyed.
  QTemporaryDir docs_;
  QTemporaryDir temp_;
};

// ---- names ----

TEST_F(BackupTest, NamesCarryTheLocalDay) {
  EXPECT_EQ(backupName(march5()), "kestrava_2025-03-05.db");
  EXPECT_EQ(beforeReplaceName(march5()), "kestrava_before-replace_2025-03-05.db");
  EXPECT_EQ(backupName(DateTime::local(2024, 12, 25, 23, 59)), "kestrava_2024-12-25.db");
  // Month and day are padded to two digits, but the year is written as it is: 999 stays three
  // digits long.
  EXPECT_EQ(backupName(DateTime::local(999, 7, 1)), "kestrava_999-07-01.db");
  // 20:00 UTC on the 4th is already the 5th in Kolkata; the local reading counts.
  EXPECT_EQ(backupName(DateTime::utc(2025, 3, 4, 20).toLocal()), "kestrava_2025-03-05.db");
  EXPECT_EQ(toString(BackupCheck::ok), "BackupCheck.ok");
  EXPECT_EQ(toString(BackupCheck::notKestrava), "BackupCheck.notKestrava");
  EXPECT_EQ(toString(BackupCheck::tooNew), "BackupCheck.tooNew");
  // The number is pinned as well as the name, so reordering the enumerators fails here.
  EXPECT_EQ(static_cast<int>(BackupCheck::tooNew), 2);
  EXPECT_TRUE(databaseFile().endsWith(QDir::toNativeSeparators("/kestrava.sqlite")));
  EXPECT_EQ(databaseFile(), AppDatabase::defaultPath());
}

// ---- export ----

TEST_F(BackupTest, ExportWritesACompleteCopyAndReplacesTheDaysFile) {
  AppDatabase db(docs("kestrava.sqlite"));
  test::wait(db.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES ('p1', 1, 1, 'Ravi')"));
  const QString file = test::wait(exportBackup(db, temp(), march5()));
  EXPECT_EQ(file, temp("kestrava_2025-03-05.db"));
  EXPECT_EQ(checkBackup(file), BackupCheck::ok);

  test::wait(db.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES ('p2', 1, 1, 'Latha')"));
  // The same day gives the same name, so this export has to replace the first file. The two
  // parties counted below show that the new content arrived: the first export held only one.
  EXPECT_EQ(test::wait(exportBackup(db, temp(), march5())), file);
  {
    // The inner scope lets go of this connection before the folder is listed, so side files of an
    // open database cannot disturb that listing.
    auto c = test::openFile(file);
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM parties")), 2);
    EXPECT_EQ(asInt(c->selectValue("PRAGMA user_version")), kBookSchemaVersion);
    EXPECT_EQ(asInt(c->selectValue("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")), 28);
  }
  // An explicit name takes the place of the dated default; the folder is still given separately.
  const QString named = test::wait(exportBackup(db, docs(), march5(), beforeReplaceName(march5())));
  EXPECT_EQ(named, docs("kestrava_before-replace_2025-03-05.db"));
  EXPECT_TRUE(QFileInfo::exists(named));
  // No temporary copies are left behind.
  EXPECT_EQ(QDir(temp()).entryList(QDir::Files), QStringList{"kestrava_2025-03-05.db"});
  test::wait(db.close());
}

TEST_F(BackupTest, FailedExportKeepsTheEarlierBackup) {
  const QString earlier = temp("kestrava_2025-03-05.db");
  AppDatabase db(docs("kestrava.sqlite"));
  test::wait(exportBackup(db, temp(), march5()));
  // These bytes are the reference for the whole test: after three different failures the file must
  // still match them exactly.
  const QByteArray before = fileBytes(earlier);
  ASSERT_FALSE(before.isEmpty());

  // A folder that does not exist: VACUUM INTO fails.
  EXPECT_ANY_THROW(test::wait(exportBackup(db, temp("missing"), march5())));
  // The target name taken by a folder: the copy is written, the final rename fails.
  QDir(temp()).mkpath("kestrava_2025-03-06.db/inside");
  EXPECT_ANY_THROW(test::wait(exportBackup(db, temp(), DateTime::local(2025, 3, 6))));
  // The database is closed by then: the export fails before writing.
  test::wait(db.close());
  EXPECT_ANY_THROW(test::wait(exportBackup(db, temp(), march5())));

  EXPECT_EQ(fileBytes(earlier), before);
  // Only files are listed, so the folder made above does not count. A temporary copy left by the
  // failed rename would show up here.
  EXPECT_EQ(QDir(temp()).entryList(QDir::Files), QStringList{"kestrava_2025-03-05.db"});
}

TEST_F(BackupTest, BeforeReplaceCopiesNeverOverwriteEachOther) {
  AppDatabase db(docs("kestrava.sqlite"));
  const QString first = test::wait(exportBeforeReplace(db, docs(), march5()));
  EXPECT_EQ(first, docs("kestrava_before-replace_2025-03-05.db"));
  // Read before the next insert, so the later exports hold different data and an overwrite of the
  // first copy would change these bytes.
  const QByteArray firstBytes = fileBytes(first);
  test::wait(db.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES ('p1', 1, 1, 'Ravi')"));
  const QString second = test::wait(exportBeforeReplace(db, docs(), march5()));
  // The plain day name is taken, so the time 14:30:15 is appended as -143015. The third copy in
  // the same second finds that name taken too and gets -2 after it.
  EXPECT_EQ(second, docs("kestrava_before-replace_2025-03-05-143015.db"));
  const QString third = test::wait(exportBeforeReplace(db, docs(), march5()));
  EXPECT_EQ(third, docs("kestrava_before-replace_2025-03-05-143015-2.db"));
  EXPECT_EQ(fileBytes(first), firstBytes);
  EXPECT_EQ(checkBackup(third), BackupCheck::ok);
  test::wait(db.close());
}

// ---- the acceptance check ----

TEST_F(BackupTest, CheckVerdicts) {
  // make puts the candidate at the path it is given, or leaves the path empty for the missing
  // file. expected is the verdict for what is then there.
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    BackupCheck expected;
  };
  // The returned function runs later, from the table, so it captures the version and the extra SQL
  // by value; references to these parameters would dangle by then.
  auto fixture = [](int version, std::string extra = {}) {
    return [version, extra](const QString& p) { test::makeBookFile(p, version, extra); };
  };
  auto sqlOnly = [](std::string sql) {
    return [sql](const QString& p) {
      auto c = Connection::open(p.toStdString());
      char* err = nullptr;
      // sqlite3_exec runs every statement in the string, which the multi-table scripts below rely
      // on. A message it hands back belongs to the caller; sqlite3_free accepts null when there is
      // none.
      sqlite3_exec(c->handle(), sql.c_str(), nullptr, nullptr, &err);
      sqlite3_free(err);
    };
  };
  // Five tables with nothing but an id and no bills table. The cases built on it combine these
  // names with different version numbers, so the verdict depends on how tables and version fit
  // together.
  const std::string v1Tables =
      "CREATE TABLE items (id INTEGER PRIMARY KEY); CREATE TABLE parties (id INTEGER PRIMARY KEY);"
      "CREATE TABLE trades (id INTEGER PRIMARY KEY); CREATE TABLE payments (id INTEGER PRIMARY "
      "KEY); CREATE TABLE rates (id INTEGER PRIMARY KEY);";
  const std::string currentVersion = "PRAGMA user_version = " + std::to_string(kBookSchemaVersion) + ";";
  const std::string newerVersion = "PRAGMA user_version = " + std::to_string(test::kNewerBookVersion) + ";";
  // The cases come in contrasting pairs. Missing bills are accepted at version 1 but not at
  // version 2, and a newer version is reported as too new only if the expected tables are there:
  // without items the same version number gives notKestrava.
  const Case cases[] = {
      {"current book", [&](const QString& p) { makeBook(p, "p"); }, BackupCheck::ok},
      {"version 1 without bills", fixture(1), BackupCheck::ok},
      {"version 11", fixture(11), BackupCheck::ok},
      {"version 14 with its triggers", fixture(14), BackupCheck::ok},
      {"a newer version", [](const QString& p) { test::makeNewerBookFile(p); }, BackupCheck::tooNew},
      {"a newer version without items", sqlOnly(v1Tables + "DROP TABLE items; CREATE TABLE bills (id);" + newerVersion),
       BackupCheck::notKestrava},
      {"version 2 without bills", sqlOnly(v1Tables + "PRAGMA user_version = 2;"), BackupCheck::notKestrava},
      {"user_version 0", sqlOnly(v1Tables), BackupCheck::notKestrava},
      {"no book tables", sqlOnly("CREATE TABLE notes (x);" + currentVersion), BackupCheck::notKestrava},
      {"empty file", [](const QString& p) { writeFile(p, {}); }, BackupCheck::notKestrava},
      {"text file", [](const QString& p) { writeFile(p, QByteArray("hello, not a book\n").repeated(300)); },
       BackupCheck::notKestrava},
      {"missing file", [](const QString&) {}, BackupCheck::notKestrava},
      {"a view the book does not have", fixture(11, "CREATE VIEW spy AS SELECT * FROM parties;"),
       BackupCheck::notKestrava},
      {"a trigger the book does not have",
       fixture(11, "CREATE TRIGGER evil AFTER INSERT ON parties BEGIN DELETE FROM items; END;"),
       BackupCheck::notKestrava},
      {"current book without a column the bills need",
       [&](const QString& p) {
         // The book is complete and its version current before the column goes, so neither the
         // version nor the table names give the change away; the columns themselves have to be
         // compared.
         makeBook(p, "p");
         auto c = Connection::open(p.toStdString());
         c->execute("ALTER TABLE bills DROP COLUMN visit_id");
       },
       BackupCheck::notKestrava},
      {"current book with a column of another type",
       [&](const QString& p) {
         makeBook(p, "p");
         auto c = Connection::open(p.toStdString());
         // SQLite has no statement that changes a column's type, so the column is dropped and
         // added again. The name stays the same and only the declared type differs.
         c->execute("ALTER TABLE cash_days DROP COLUMN counted");
         c->execute("ALTER TABLE cash_days ADD COLUMN counted TEXT");
       },
       BackupCheck::notKestrava},
      {"version 11 without a column its upgrade reads", fixture(11, "ALTER TABLE trades DROP COLUMN bag_kg;"),
       BackupCheck::notKestrava},
      {"a broken reference",
       fixture(11,
               "INSERT INTO rates (id, created_at, updated_at, item_id, date, rate) VALUES "
               "('r9', 1, 1, 'no-such-item', 1, 1);"),
       BackupCheck::notKestrava},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The running number gives each case its own file, so no candidate inherits content from the
    // one before.
    const QString path = temp("candidate" + QString::number(n++) + ".db");
    c.make(path);
    // For the missing file this is false and must stay false: opening a database by path can
    // create it, and a check must not do that.
    const bool existed = QFileInfo::exists(path);
    const QByteArray before = fileBytes(path);
    EXPECT_EQ(checkBackup(path), c.expected);
    // Comparing every byte shows that the check neither upgrades nor repairs a candidate, whatever
    // the verdict.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(QFileInfo::exists(path), existed);
  }
}

TEST_F(BackupTest, CheckTakesEveryNameAsAPlainFileName) {
  // Debian's SQLite reads "file:" names as URIs even when the caller does not ask for it.
  makeBook(temp("v15.sqlite"), "p");
  const QString before = QDir::currentPath();
  // The names below are relative, so they resolve only while the temporary folder is the current
  // one. The current folder belongs to the whole process and is put back at the end.
  ASSERT_TRUE(QDir::setCurrent(temp()));
  EXPECT_EQ(checkBackup("v15.sqlite"), BackupCheck::ok);
  // Read as a URI, this would open the good book beside it and pass. Read as a plain name, it
  // refers to a file that does not exist, so the right verdict is notKestrava.
  EXPECT_EQ(checkBackup("file:v15.sqlite?mode=ro"), BackupCheck::notKestrava);
  EXPECT_EQ(checkBackup("file:v15.sqlite"), BackupCheck::notKestrava);
  EXPECT_FALSE(QFileInfo::exists(temp("file:v15.sqlite?mode=ro")));
  QDir::setCurrent(before);
}

TEST_F(BackupTest, DamagedDatabaseFailsTheIntegrityCheck) {
  const QString path = temp("damaged.db");
  makeBook(path, "p");
  QByteArray bytes = fileBytes(path);
  // With pages of 4096 bytes, more than 8192 bytes means that the second page is there in full.
  // The bytes overwritten below, offsets 4104 to 5595, then all lie inside it.
  ASSERT_GT(bytes.size(), 8192);
  // Scribble over the second page (a b-tree page) but keep the header intact.
  for (int i = 4096 + 8; i < 4096 + 1500; ++i) bytes[i] = static_cast<char>(0xA5);
  writeFile(path, bytes);
  EXPECT_EQ(checkBackup(path), BackupCheck::notKestrava);
  EXPECT_EQ(fileBytes(path), bytes);
}

TEST_F(BackupTest, CheckLeavesNoConnectionOpenAndRunsOffThread) {
  const QString path = temp("restore.db");
  makeBook(path, "p");
  EXPECT_EQ(test::wait(checkBackupAsync(path)), BackupCheck::ok);
  EXPECT_EQ(test::wait(checkBackupAsync(temp("missing.db"))), BackupCheck::notKestrava);
#ifdef __linux__
  // The links in /proc/self/fd show resolved paths, so the book's path is resolved too. Otherwise
  // a link in the temporary folder's path would make the comparison pass without meaning anything.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files)) {
    EXPECT_NE(fd.symLinkTarget(), canonical);
  }
#endif
  // Where the system refuses to delete an open database file, as Windows does, this line shows a
  // connection that was left open; there is no /proc listing to consult there.
  EXPECT_TRUE(QFile::remove(path));
}

// ---- restore ----

TEST_F(BackupTest, RestoreMovesTheOldBookAsideWithItsSideFiles) {
  const QString dbFile = docs("kestrava.sqlite");
  makeBook(dbFile, "old");
  // This is not a real write-ahead log, only recognisable bytes that can be followed from one name
  // to another. It is written after makeBook has closed the book, so SQLite does not touch it.
  writeFile(dbFile + "-wal", "old wal");
  const QByteArray oldBytes = fileBytes(dbFile);
  const QString source = temp("restore.db");
  makeBook(source, "restored");

  restoreBackupNow(source, dbFile, march5());

  // The restore copies the source byte for byte; it does not rewrite or upgrade it.
  EXPECT_EQ(fileBytes(dbFile), fileBytes(source));
  const QString aside = docs("kestrava.before-restore-2025-03-05.sqlite");
  EXPECT_EQ(fileBytes(aside), oldBytes);
  // The -wal follows the book under the same new base name, because SQLite finds a side file by
  // the database's full name plus the suffix.
  EXPECT_EQ(fileBytes(aside + "-wal"), QByteArray("old wal"));
  // A log left here would sit beside a different database than the one it was written for.
  EXPECT_FALSE(QFileInfo::exists(dbFile + "-wal"));
  EXPECT_FALSE(QFileInfo::exists(dbFile + ".restoring"));

  // A second restore on the same day keeps the first copy.
  restoreBackupNow(source, dbFile, march5());
  // By now the current book is the restored one, so reusing the day's name would overwrite the
  // only copy of the old book. The names step on as for exports: day, then day and time, then -2.
  EXPECT_EQ(fileBytes(aside), oldBytes);
  EXPECT_TRUE(QFileInfo::exists(docs("kestrava.before-restore-2025-03-05-143015.sqlite")));
  restoreBackupNow(source, dbFile, march5());
  EXPECT_TRUE(QFileInfo::exists(docs("kestrava.before-restore-2025-03-05-143015-2.sqlite")));

  // The restored book opens.
  AppDatabase db(dbFile);
  EXPECT_EQ(test::asText(test::scalar(db, "SELECT name FROM parties")), "restored");
  test::wait(db.close());
}

TEST_F(BackupTest, RestoreWithoutABookMakesNoCopyAndUpgradesLater) {
  const QString dbFile = docs("kestrava.sqlite");
  // A journal without its book: SQLite could take it for the restored book's own and roll it back
  // into that file on opening.
  writeFile(dbFile + "-journal", "stale");
  const QString source = temp("restore.db");
  test::makeBookFile(source, 6);
  // An empty result means there was no earlier book, so no copy of one was kept.
  EXPECT_EQ(test::wait(restoreBackup(source, dbFile, march5())), QString());
  // The file is still at version 6 here. The upgrade happens only when AppDatabase opens it below,
  // which is why the version is read after that.
  EXPECT_EQ(fileBytes(dbFile), fileBytes(source));
  EXPECT_FALSE(QFileInfo::exists(dbFile + "-journal"));
  // The stray journal is moved out of the way, not deleted.
  EXPECT_EQ(QDir(docs()).entryList(QDir::Files),
            (QStringList{"kestrava.sqlite", "kestrava_set-aside_2025-03-05.db-journal"}));
  AppDatabase db(dbFile);
  EXPECT_EQ(asInt(test::scalar(db, "PRAGMA user_version")), kBookSchemaVersion);
  EXPECT_EQ(asInt(test::scalar(db, "SELECT count(*) FROM payments WHERE bill_id IS NOT NULL")), 2);
  test::wait(db.close());
}

TEST_F(BackupTest, FailedRestoreLeavesTheBookAndItsSideFilesInPlace) {
  struct Case {
    const char* name;
    FailingOps::Op op;
    // Counted within one kind of operation: copying the source is the first copy and copying the
    // book aside the second.
    int nth;
  };
  // copy of the source; copy of the book; move of its -wal; the swap.
  const Case cases[] = {{"copy", FailingOps::Op::copy, 1},
                        {"copying the book aside", FailingOps::Op::copy, 2},
                        {"moving the -wal aside", FailingOps::Op::rename, 1},
                        {"putting the copy in place", FailingOps::Op::replace, 1}};
  const QString source = temp("restore.db");
  makeBook(source, "restored");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so files left by one failure cannot hide or cause another.
    QTemporaryDir folder;
    const QString dbFile = QDir::toNativeSeparators(folder.filePath("kestrava.sqlite"));
    makeBook(dbFile, "old" + std::to_string(n++));
    writeFile(dbFile + "-wal", "old wal");
    const QByteArray oldBytes = fileBytes(dbFile);
    // A new object for each case starts its count at zero again.
    FailingOps ops(c.op, c.nth);
    try {
      restoreBackupNow(source, dbFile, march5(), ops);
      // Reached only if the restore reports success. ADD_FAILURE does not throw, so the checks of
      // the files below still run.
      ADD_FAILURE() << "no failure";
    } catch (const RestoreError& e) {
      // unchanged is a promise to the caller that the old book is still in use as it was; the
      // comparisons below hold it to that.
      EXPECT_TRUE(e.unchanged);
    }
    EXPECT_EQ(fileBytes(dbFile), oldBytes);
    EXPECT_EQ(fileBytes(dbFile + "-wal"), QByteArray("old wal"));
    // The exact listing also catches leftovers. When copying the book aside fails, the copy of the
    // source has already been made and has to be removed again; when the swap fails, the -wal has
    // to be moved back as well.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"kestrava.sqlite", "kestrava.sqlite-wal"}));
  }
}

// A swap that fails and a side file that cannot be moved back: the caller must not hear that
// nothing changed, and learns where the old book's copy is.
TEST_F(BackupTest, RestoreThatCannotPutBackSaysSo) {
  struct Ops : BookFileOps {
    QString rename(const QString& from, const QString& to) override {
      // Only the way back has before-restore in its source path. Moving the -wal aside starts from
      // the book's own name and succeeds, so the failure strikes exactly when the restore tries to
      // undo that move.
      if (from.contains("before-restore")) return "injected";
      return BookFileOps::rename(from, to);
    }
    // The swap fails on every call, which is what sends the restore into putting things back.
    QString replace(const QString&, const QString&) override { return "injected"; }
  } ops;
  const QString dbFile = docs("kestrava.sqlite");
  makeBook(dbFile, "old");
  writeFile(dbFile + "-wal", "old wal");
  const QByteArray oldBytes = fileBytes(dbFile);
  const QString source = temp("restore.db");
  makeBook(source, "restored");
  try {
    restoreBackupNow(source, dbFile, march5(), ops);
    ADD_FAILURE() << "no failure";
  } catch (const RestoreError& e) {
    EXPECT_FALSE(e.unchanged);
    EXPECT_EQ(e.keptAs, docs("kestrava.before-restore-2025-03-05.sqlite"));
  }
  // The book was copied aside rather than moved, so a failed swap leaves the original in place
  // even though its -wal is now elsewhere.
  EXPECT_EQ(fileBytes(dbFile), oldBytes);
  // The side file is beside the kept copy, which stays with it.
  EXPECT_EQ(fileBytes(docs("kestrava.before-restore-2025-03-05.sqlite")), oldBytes);
  EXPECT_EQ(fileBytes(docs("kestrava.before-restore-2025-03-05.sqlite-wal")), QByteArray("old wal"));
}

TEST_F(BackupTest, UndoPutsTheOldBookBackByteForByte) {
  const QString dbFile = docs("kestrava.sqlite");
  makeBook(dbFile, "old");
  writeFile(dbFile + "-wal", "old wal");
  const QByteArray oldBytes = fileBytes(dbFile);
  const QString source = temp("restore.db");
  makeBook(source, "restored");
  // The returned path is all that the undo needs later to find the old book and its side files.
  const QString kept = restoreBackupNow(source, dbFile, march5());
  EXPECT_EQ(fileBytes(dbFile), fileBytes(source));
  // Written after the restore, so it belongs to the book being rejected. The listing below shows
  // that the undo removes it rather than leaving it beside the old book.
  writeFile(dbFile + "-journal", "journal of the rejected book");
  undoRestoreNow(dbFile, kept);
  EXPECT_EQ(fileBytes(dbFile), oldBytes);
  EXPECT_EQ(fileBytes(dbFile + "-wal"), QByteArray("old wal"));
  // The copy that was set aside is gone too: the undo puts it back in place instead of leaving a
  // second one behind.
  EXPECT_EQ(QDir(docs()).entryList(QDir::Files), (QStringList{"kestrava.sqlite", "kestrava.sqlite-wal"}));

  // Without a book before, the undo leaves none.
  QFile::remove(dbFile);
  QFile::remove(dbFile + "-wal");
  EXPECT_EQ(restoreBackupNow(source, dbFile, march5()), QString());
  // An empty path says there was no book before, so undoing means removing the restored one and
  // putting nothing in its place.
  undoRestoreNow(dbFile, QString());
  EXPECT_TRUE(QDir(docs()).entryList(QDir::Files).isEmpty());
}

// ---- erase ----

TEST_F(BackupTest, EraseDeletesTheBookAndScratchCopiesButKeepsBackupsAndSafetyCopies) {
  const QString dbFile = docs("kestrava.sqlite");
  const QStringList bookFolderKept{// exported backups and the safety copies of a replacement, a restore and an opening
                                   "kestrava_before-replace_2025-01-01.db",
                                   "kestrava_2025-01-01.db",
                                   "kestrava.before-restore-2025-01-01.sqlite",
                                   "kestrava_before-open_2025-01-01.db",
                                   "kestrava_before-open_2025-01-01.db-journal",
                                   "kestrava_before-open_2025-01-02.db.set-aside-journal",
                                   "kestrava_set-aside_2025-01-01.db.set-aside-wal",
                                   "Kestrava_2025-01-01.db",
                                   "kestrava_notes.txt",
                                   "other.db"};
  // The same dated name is kept beside the book but deleted here: the folder decides whether an
  // export is a backup or a scratch copy. Side files go along with the names they belong to.
  const QStringList scratch{"kestrava_2025-01-01.db", "kestrava_2025-01-01.db-journal", "restore.db", "restore.db-wal"};
  // Near misses: a capital letter, a name without a date, an unrelated database, and a journal
  // whose base name is not a scratch name.
  const QStringList tempKept{"Kestrava_2025-01-01.db", "kestrava_notes.txt", "other.db", "kestrava_notes.txt-journal"};
  for (const QString& name : bookFolderKept) writeFile(QDir(docs()).filePath(name), "x");
  for (const QString& name : scratch + tempKept) writeFile(QDir(temp()).filePath(name), "x");
  // Both folders also get a folder with a backup's name and a matching file one level down.
  // Neither may go, since the erase takes only files lying directly in the folder.
  for (const QString& folder : {docs(), temp()}) {
    QDir(folder).mkpath("kestrava_2025-02-02.db");
    QDir(folder).mkpath("sub");
    writeFile(QDir(folder).filePath("sub/kestrava_2025-01-01.db"), "x");
  }
  QDir(docs()).mkpath("restore.db");
  // The book itself, its three SQLite side files and a half-finished restore copy: five files in
  // all, counted in the total below.
  for (const char* s : {"", "-journal", "-wal", "-shm", ".restoring"}) writeFile(dbFile + s, "x");

  const EraseReport report = test::wait(eraseBookFiles(dbFile, {temp()}));
  EXPECT_TRUE(report.left.empty());
  // Five files of the book and four scratch files make nine, so a deletion that is not reported,
  // or is reported twice, fails here.
  EXPECT_EQ(report.deleted.size(), 5 + scratch.size());
  EXPECT_TRUE(QFileInfo(docs("restore.db")).isDir());
  for (const auto& [folder, kept] : {std::pair{docs(), bookFolderKept}, std::pair{temp(), tempKept}}) {
    SCOPED_TRACE(folder.toStdString());
    QStringList files = QDir(folder).entryList(QDir::Files);
    // Both lists are sorted the same way, because QDir may order names that differ only in case
    // differently from QString.
    files.sort();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("kestrava_2025-02-02.db")).isDir());
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("sub/kestrava_2025-01-01.db")));
  }

  // One folder for both: a backup beside the book stays; only the restore candidate goes.
  writeFile(dbFile, "x");
  // Here restore.db is itself a folder, left from above, so the journal stands without its
  // database and must go all the same.
  writeFile(docs("restore.db-journal"), "x");
  EXPECT_NO_THROW(eraseBookFilesNow(dbFile, {docs()}));
  EXPECT_FALSE(QFileInfo::exists(dbFile));
  EXPECT_FALSE(QFileInfo::exists(docs("restore.db-journal")));
  EXPECT_TRUE(QFileInfo::exists(docs("kestrava_2025-01-01.db")));
  EXPECT_TRUE(QFileInfo::exists(docs("kestrava.before-restore-2025-01-01.sqlite")));
  // A folder that does not exist: nothing to do, no failure.
  EXPECT_NO_THROW(eraseBookFilesNow(dbFile, {temp("missing")}));
}

TEST_F(BackupTest, EraseStopsOnlyWhenTheBookItselfStays) {
  const QString dbFile = docs("kestrava.sqlite");
  for (const char* s : {"", "-wal"}) writeFile(dbFile + s, "x");
  writeFile(temp("kestrava_2025-01-01.db"), "x");
  writeFile(temp("restore.db"), "x");
  // A side file of the book that stays: the erase failed, and says so.
  FailingOps failWal(FailingOps::Op::remove, 0, "-wal");
  EXPECT_THROW(eraseBookFilesNow(dbFile, {temp()}, failWal), std::runtime_error);
  // The book file is removed before its -wal, so it is already gone when the injected failure
  // stops the erase.
  EXPECT_FALSE(QFileInfo::exists(dbFile));
  EXPECT_TRUE(QFileInfo::exists(dbFile + "-wal"));
  // Scratch copies come after the book's own files, so an erase that stops at those has not
  // touched the temporary folder.
  EXPECT_TRUE(QFileInfo::exists(temp("restore.db")));

  // Once the book is gone, a scratch copy that stays is reported and the rest still go.
  writeFile(temp("kestrava_2025-01-02.db"), "x");
  // The suffix matches only the restore candidate. The -wal left over from the first attempt can
  // now be deleted, so this run gets past the book's own files.
  FailingOps failCandidate(FailingOps::Op::remove, 0, "restore.db");
  EraseReport report;
  EXPECT_NO_THROW(report = eraseBookFilesNow(dbFile, {temp()}, failCandidate));
  ASSERT_EQ(report.left.size(), 1u);
  EXPECT_EQ(report.left[0].path, temp("restore.db"));
  // The text returned by the failed operation reaches the report unchanged.
  EXPECT_EQ(report.left[0].reason, "injected remove failure");
  EXPECT_EQ(report.deleted,
            (QStringList{dbFile + "-wal", temp("kestrava_2025-01-01.db"), temp("kestrava_2025-01-02.db")}));
  EXPECT_FALSE(QFileInfo::exists(temp("kestrava_2025-01-02.db")));  // listed after it
  EXPECT_TRUE(QFileInfo::exists(temp("restore.db")));
  // The same folder is given twice, yet the file appears once in the result and the second pass
  // over the folder is no error.
  report = test::wait(eraseBookFiles(dbFile, {temp(), temp()}));
  EXPECT_EQ(report.deleted, QStringList{temp("restore.db")});
  EXPECT_FALSE(QFileInfo::exists(temp("restore.db")));
}

// ---- the scratch folder ----

#ifndef _WIN32
mode_t modeOf(const QString& path) {
  // lstat looks at the name itself, so a link gives its own mode and not that of the folder it
  // points to. A failed call gives 0, which matches none of the modes expected here.
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  // The mask drops the file type and keeps the permissions together with the setuid, setgid and
  // sticky bits.
  return st.st_mode & 07777;
}

TEST_F(BackupTest, ScratchCopiesLieInAFolderOfTheUsersOwnWhateverTheUmaskAndWhateverLiesThere) {
  // With this mask a plain 0777 folder would come out as 0755 and a plain 0666 file as 0644. The
  // 0700 and 0600 expected below therefore have to be asked for explicitly. The mask applies to
  // the whole process, so the old one is kept and put back at the end.
  const mode_t oldMask = ::umask(022);
  // The name carries the effective user id, so users who share a temporary folder get different
  // names: id 1000 gives kestrava-1000.
  const QString usual = temp("kestrava-" + QString::number(::geteuid()));
  EXPECT_TRUE(scratchFolders(temp()).isEmpty());  // the erase makes none

  // Made on first use, 0700; the copies in it are 0600.
  const QString folder = scratchFolder(temp());
  EXPECT_EQ(folder, usual);
  EXPECT_EQ(modeOf(folder), 0700u);
  AppDatabase db(docs("kestrava.sqlite"));
  test::wait(db.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES ('p1', 1, 1, 'Ravi')"));
  const QString exported = test::wait(exportBackup(db, folder, march5()));
  EXPECT_EQ(modeOf(exported), 0600u);
  EXPECT_EQ(checkBackup(exported), BackupCheck::ok);
  const QString candidate = QDir(folder).filePath("restore.db");
  // The source is now readable by others, so a copy that took over its permissions would fail the
  // 0600 check.
  QFile::setPermissions(exported, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  copyPrivately(exported, candidate);
  EXPECT_EQ(modeOf(candidate), 0600u);
  EXPECT_EQ(fileBytes(candidate), fileBytes(exported));
  copyPrivately(docs("kestrava.sqlite"), candidate);  // replaces the earlier copy
  EXPECT_EQ(fileBytes(candidate), fileBytes(docs("kestrava.sqlite")));
  EXPECT_THROW(copyPrivately(docs("missing.db"), candidate), std::runtime_error);
  test::wait(db.close());

  // A folder of ours that others may enter is narrowed, and kept.
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
  // The folder was widened to 0755 just before. The same path comes back, narrowed again, instead
  // of a second folder beside it.
  EXPECT_EQ(scratchFolder(temp()), usual);
  EXPECT_EQ(modeOf(usual), 0700u);
  EXPECT_EQ(scratchFolders(temp()), QStringList{usual});

  // Anything else at the name is never used nor touched: a link to a folder, a file, and (when
  // the test may hand a folder to another user) another user's folder. A fresh private folder is
  // made instead and kept for the rest of the run.
  struct Case {
    const char* name;
    std::function<bool(const QString&)> make;
  };
  AppDatabase book(docs("kestrava.sqlite"));
  // The link in the first case points here. The folder must still be empty at the end, which shows
  // that nothing was written through the link.
  const QString elsewhere = docs("elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const std::vector<Case> cases = {
      {"a link", [&](const QString& at) { return QFile::link(elsewhere, at); }},
      {"a file",
       [&](const QString& at) {
         writeFile(at, "x");
         return true;
       }},
      {"another user's folder",
       [&](const QString& at) {
         return QDir().mkpath(at) && ::chown(QFile::encodeName(at).constData(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own parent folder, so a replacement remembered for one parent cannot
    // answer for another.
    QTemporaryDir shared;
    const QString taken = shared.filePath("kestrava-" + QString::number(::geteuid()));
    if (!c.make(taken)) {
      ADD_FAILURE() << "could not set up the case";
      continue;
    }
    const QString fresh = scratchFolder(shared.path());
    EXPECT_NE(fresh, taken);
    // The replacement's name starts with the usual one, a hyphen and something more, so it can
    // still be recognised as belonging to this user.
    EXPECT_TRUE(fresh.startsWith(taken + "-")) << fresh.toStdString();
    EXPECT_EQ(modeOf(fresh), 0700u);
    // The second call must return the same folder; otherwise copies made in one run would be
    // spread over several folders.
    EXPECT_EQ(scratchFolder(shared.path()), fresh);
    // Only the replacement is listed, so an erase working from this list finds the copies without
    // entering whatever occupies the usual name.
    EXPECT_EQ(scratchFolders(shared.path()), QStringList{fresh});
    const QString copy = test::wait(exportBackup(book, fresh, march5()));
    EXPECT_EQ(modeOf(copy), 0600u);
  }
  test::wait(book.close());
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  ::umask(oldMask);
}

TEST_F(BackupTest, ATemporaryFolderWhereOthersMayReplaceTheScratchFolderIsRefused) {
  // Used by its path, the scratch folder is safe only where nobody else can rename it away and
  // put another in its place: without the sticky bit anyone who may write the folder can.
  struct Case {
    mode_t mode;
    bool usable;
  };
  // 1777 lets everyone write, but its sticky bit stops them renaming what belongs to others. 0755
  // and 0700 let only the owner write. In 0777 and 0770 others, or the group, could swap the
  // scratch folder, so both are refused.
  for (const Case c : {Case{01777, true}, Case{0755, true}, Case{0700, true}, Case{0777, false}, Case{0770, false}}) {
    SCOPED_TRACE(QString::number(c.mode, 8).toStdString());
    QTemporaryDir shared;
    // chmod is not subject to the umask, so the folder gets exactly the mode of the case.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), c.mode), 0);
    if (c.usable) {
      EXPECT_EQ(modeOf(scratchFolder(shared.path())), 0700u);
    } else {
      EXPECT_THROW(scratchFolder(shared.path()), std::runtime_error);
      // The refusal comes before anything is created, so no folder is left behind in the shared
      // one.
      EXPECT_TRUE(QDir(shared.path()).isEmpty());
    }
  }
}
#endif

}  // namespace
}  // namespace kestrava
