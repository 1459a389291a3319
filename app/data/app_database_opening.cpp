// Opening the book file on the worker: side files, version, schema, creation and upgrade, and the
// start of the whole-file check beside the first reads.
#include "data/app_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <cstring>

#include "data/book_errors.h"
#include "data/book_integrity.h"
#include "data/book_schema_check.h"
#include "data/opening_check.h"
#include "data/private_files.h"
#include "data/safety_copies.h"

namespace kestrava {

Connection& AppDatabase::openedConnection() {
  if (openError_) std::rethrow_exception(openError_);
  if (!connection_) {
    try {
      openBook();
    } catch (...) {
      connection_.reset();
      openError_ = std::current_exception();
      throw;
    }
  }
  return *connection_;
}

namespace {

// The first bytes of every SQLite database file.
const char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

QByteArray leadingBytes(const QString& path, qint64 n) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(n);
}

uint32_t bigEndian(const QByteArray& b, int at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Page size from a database header (offset 16, 1 meaning 65536).
uint32_t bookPageSize(const QByteArray& header) {
  const uint32_t v = bigEndian(header, 16, 2);
  return v == 1 ? 65536 : v;
}

// A journal whose header holds a different page size than the book's was never written for it.
bool journalOfAnotherPageSize(const QString& file, const QByteArray& bookHeader) {
  static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  const QByteArray j = leadingBytes(file + "-journal", 28);
  if (j.size() < 28 || memcmp(j.constData(), magic, 8) != 0) return false;  // not hot
  return bigEndian(j, 24, 4) != bookPageSize(bookHeader);
}

}  // namespace

// ---- the check beside the first reads ----

void AppDatabase::setOpeningCheckHold(std::function<void()> hold) { OpeningCheck::setHold(std::move(hold)); }

void AppDatabase::startOpeningCheck(Connection& c) {
  openingCheck_ = std::make_shared<OpeningCheck>(c, damaged_, [this](const std::string& detail) {
    // The object outlives the check's threads: its destructor joins them before QObject's drops
    // the posted call.
    QMetaObject::invokeMethod(
        this, [this, detail] { markDamaged(detail, true); }, Qt::QueuedConnection);
  });
}

void AppDatabase::awaitOpeningCheck() {
  if (openingCheck_) {
    checkFailure_ = openingCheck_->verdict();
    endOpeningCheck(false);
  }
  if (checkFailure_) std::rethrow_exception(checkFailure_);
}

void AppDatabase::endOpeningCheck(bool stopping) {
  if (!openingCheck_) return;
  if (!openingCheck_->end(stopping, &checkFailure_)) return;  // still going
  openingCheck_.reset();
  if (connection_) OpeningCheck::allowWrites(*connection_);
}

// ---- opening (worker thread) ----

namespace {

using K = BookOpenError::Kind;

// The book file as found before SQLite touches it.
struct FoundBook {
  QString file;  // absolute, native separators
  QFileInfo info;
  SideFiles sides;
  bool emptyOrMissing = false;  // a book not yet created
  QByteArray header;            // the first 100 bytes; empty when emptyOrMissing
};

FoundBook findBookFile(const QString& path) {
  if (path.isEmpty()) throw BookOpenError(K::io, "The documents folder is not available");
  FoundBook found;
  // Absolute: Debian's SQLite reads a name that starts with "file:" as a URI.
  found.file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  found.info = QFileInfo(found.file);
  if (found.info.exists() && !found.info.isFile()) {
    throw BookOpenError(K::io, "The place of the book file is taken by a folder");
  }
  // The book holds every party, bill and payment: no one else may read it, nor its side files,
  // whatever the umask they were made under. SQLite gives its journals the book's mode.
  for (const char* s : {"", "-journal", "-wal", "-shm"}) narrowToOwner(found.file + QLatin1String(s));
  found.sides = sideFilesOf(found.file);
  found.emptyOrMissing = !found.info.exists() || found.info.size() == 0;
  found.header = found.emptyOrMissing ? QByteArray() : leadingBytes(found.file, 100);
  if (!found.emptyOrMissing && found.header.isEmpty()) {
    throw BookOpenError(K::io, "The book file cannot be read");
  }
  return found;
}

bool hasSqliteHeader(const QByteArray& header) {
  return header.size() >= 16 && memcmp(header.constData(), kSqliteHeader, 16) == 0;
}

// The book is never in WAL mode, so a -wal beside a rollback-journal book is another's; and a
// journal of another page size cannot be the book's. Neither may reach SQLite: the safety copy
// goes back, the side file aside, and the opening fails.
void refuseForeignSideFile(const FoundBook& found, const QString& safety) {
  const QByteArray& header = found.header;
  const bool sqliteFile = hasSqliteHeader(header);
  const bool foreignWal = found.sides.wal && sqliteFile && header.size() >= 20 && header[18] == 1 && header[19] == 1;
  const bool foreignJournal =
      found.sides.journal && sqliteFile && header.size() >= 18 && journalOfAnotherPageSize(found.file, header);
  if (!foreignWal && !foreignJournal) return;
  BookOpenError e(K::strayJournal, "A side file beside the book belongs to another book");
  e.safetyCopy = safety.toStdString();
  try {
    e.setAside = putSafetyCopyBack(found.file, safety).toStdString();
  } catch (const std::exception& err) {
    qWarning("%s", err.what());
    throw BookOpenError(K::io,
                        "A side file beside the book belongs to another book, and it "
                        "could not be set aside");
  }
  qWarning("%s; set aside as %s", e.what(), e.setAside.c_str());
  throw e;
}

// Without a side file SQLite changes nothing of a file that is not a book; with one it might, so
// the safety copy comes first. Returns the copy's name; empty when none was needed.
QString keepSafetyCopyForSideFiles(const FoundBook& found) {
  if (!found.sides.any()) return {};
  if (found.emptyOrMissing) {
    // Side files of no book: SQLite would delete a journal beside an empty file.
    const QString aside = setSideFilesAside(found.file, DateTime::now());
    qWarning("Side files beside an empty or missing book were set aside as %s", aside.toUtf8().constData());
    return {};
  }
  QString safety;
  try {
    safety = keepSafetyCopy(found.file, DateTime::now());
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
    throw BookOpenError(K::io, "Could not keep a safety copy of the book before opening it");
  }
  qWarning("A side file lies beside the book; a safety copy was kept as %s", safety.toUtf8().constData());
  refuseForeignSideFile(found, safety);
  return safety;
}

std::unique_ptr<Connection> openBookConnection(const QString& file) {
  std::unique_ptr<Connection> c;
  try {
    // Only the worker thread ever touches this connection, so SQLite's own locking is not needed.
    c = Connection::open(file.toStdString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  } catch (const SqliteError& e) {
    throw wrappedOpenError(K::io, "Could not open the book file", e);
  }
  if (sqlite3_db_readonly(c->handle(), "main") == 1) {
    throw BookOpenError(K::readOnly, "The book file cannot be written");
  }
  // A reader of its own (the ledger's parallel load) may hold the file; a write waits for it
  // rather than failing.
  sqlite3_busy_timeout(c->handle(), 30000);
  return c;
}

// The first read of the file; throws SqliteError.
int readBookVersion(Connection& c) {
  // The book's own schema is the only one this connection runs; never trust another's.
  c.execute("PRAGMA trusted_schema = OFF");
  const SqlValue v = c.selectValue("PRAGMA user_version");
  return static_cast<int>(std::get<int64_t>(v));
}

BookOpenError unreadableBookError(const SqliteError& e) {
  const int primary = e.primaryCode();
  const K kind = primary == SQLITE_NOTADB ? K::notADatabase : primary == SQLITE_CORRUPT ? K::damaged : K::io;
  return wrappedOpenError(kind, "Could not read the book file", e);
}

void syncEveryCommit(Connection& c) {
  try {
    // A commit in rollback-journal mode is the journal's deletion: EXTRA syncs the folder after
    // it, so a save reported done is on the disk and no power cut brings the journal back to roll
    // it away. Set before anything is written, so the upgrade and every later job run with it.
    c.execute("PRAGMA synchronous = EXTRA");
  } catch (const SqliteError& e) {
    throw wrappedOpenError(checkFailureKind(e), "Could not set up the book file", e);
  }
}

void refuseUnknownVersion(int version, int current) {
  if (version > current) {
    throw BookOpenError(K::tooNew, "Downgrade from " + std::to_string(version) + " to " + std::to_string(current) +
                                       " was asked for, but steps can only upgrade");
  }
  if (version < 0) {
    throw BookOpenError(K::unknownMigration, "Unknown migration from " + std::to_string(version));
  }
}

// A current book missing a table or column would fail later reads, or take writes it cannot
// hold; refuse it before the first write.
void refuseSchemaDifferences(Connection& c, int current) {
  std::vector<std::string> problems;
  try {
    problems = schemaDifferences(c.handle(), current, true);
  } catch (const SqliteError& e) {
    throw wrappedOpenError(e.primaryCode() == SQLITE_NOTADB ? K::notADatabase : K::damaged,
                           "Could not read the book's tables", e);
  }
  if (problems.empty()) return;
  std::string all;
  for (const auto& p : problems) all += (all.empty() ? "" : "; ") + p;
  qWarning("The book's tables differ from version %d: %s", current, all.c_str());
  throw BookOpenError(K::damaged, "The book's tables are damaged or incomplete: " + all);
}

// Runs the creation of a new book, its failures as opening errors.
template <typename Create>
void creatingBook(Create&& create) {
  try {
    create();
  } catch (const BookOpenError&) {
    throw;
  } catch (const SqliteError& e) {
    const int primary = e.primaryCode();
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
      throw wrappedOpenError(K::notADatabase, "The book file is not a book", e);
    }
    throw wrappedOpenError(K::createFailed, "Could not create the book", e);
  } catch (const std::exception& e) {
    throw wrappedOpenError(K::createFailed, "Could not create the book", e);
  }
}

void upgradeToCurrent(Connection& c, int version, int current) {
  try {
    c.setForeignKeys(false);
    upgradeBook(c.handle(), version);
    if (c.inTransaction()) throw std::logic_error("an upgrade step left its transaction open");
    c.execute("PRAGMA user_version = " + std::to_string(current));
  } catch (const BookOpenError&) {
    throw;
  } catch (const std::exception& e) {
    throw wrappedOpenError(K::upgradeFailed, "Could not upgrade the book", e);
  }
  checkReferences(c, "Could not check the upgraded book");
}

void switchForeignKeysOn(Connection& c) {
  try {
    c.setForeignKeys(true);
  } catch (const SqliteError& e) {
    throw wrappedOpenError(K::io, "Could not switch foreign keys on", e);
  }
}

}  // namespace

void AppDatabase::openBook() {
  const FoundBook found = findBookFile(path_);
  const QString safety = keepSafetyCopyForSideFiles(found);
  if (safety.isEmpty() && !found.header.isEmpty() && (found.header.size() < 100 || !hasSqliteHeader(found.header))) {
    // SQLite reads a file shorter than its header as an empty database and would try to create
    // the book in it.
    throw BookOpenError(K::notADatabase, "The book file is not an SQLite database");
  }
  // Made here, not by SQLite, which would take the umask's mode; an empty file is a book not yet
  // created.
  if (found.emptyOrMissing && !found.info.exists()) createPrivateFileIfMissing(found.file);

  std::unique_ptr<Connection> c = openBookConnection(found.file);
  int version = 0;
  try {
    version = readBookVersion(*c);
  } catch (const SqliteError& e) {
    if (!safety.isEmpty()) checkAfterSideFile(c, found.file, safety, -1);
    throw unreadableBookError(e);
  }
  if (!safety.isEmpty()) checkAfterSideFile(c, found.file, safety, version);
  syncEveryCommit(*c);
  refuseUnknownVersion(version, schemaVersion);

  // Nothing is written before the whole file checks out: every page, and every index against its
  // table (which quick_check does not compare); then, below, the tables and in a current book
  // every reference. An older book's references are the upgrade's to repair; they are checked
  // once it is done. After a side file the same page check has just passed.
  const bool checkBeside = version == schemaVersion && safety.isEmpty();
  if (version > 0 && safety.isEmpty() && !checkBeside) checkPages(*c, "before opening");
  if (version == schemaVersion) {
    refuseSchemaDifferences(*c, schemaVersion);
    // Every page, index and reference, on connections of their own: the check of a large book
    // takes seconds, and its reads need not wait for it.
    if (checkBeside) startOpeningCheck(*c);
  }
  if (version == 0) {
    creatingBook([&] { createBook(*c); });
  } else if (version < schemaVersion) {
    upgradeToCurrent(*c, version, schemaVersion);
  }
  switchForeignKeysOn(*c);
  // What opening wrote is nobody's change to announce.
  c->dropPendingUpdates();
  c->takeCommittedUpdates();
  connection_ = std::move(c);
}

void AppDatabase::checkAfterSideFile(std::unique_ptr<Connection>& c, const QString& file, const QString& safety,
                                     int version) {
  std::string found;
  try {
    // Reading the version above let SQLite roll a hot journal back; nothing has been written.
    found = integrityProblems(*c, "PRAGMA integrity_check(10)");
    if (found.empty() && version == schemaVersion) {
      for (const auto& p : schemaDifferences(c->handle(), schemaVersion, true)) {
        found += (found.empty() ? "" : "; ") + p;
      }
    }
  } catch (const SqliteError& e) {
    found = e.what();
  }
  if (found.empty() && version >= 0) return;
  if (found.empty()) found = "the book could not be read";
  c.reset();
  qWarning("After the side file was rolled into the book it failed its check: %s", found.c_str());
  BookOpenError e(BookOpenError::Kind::strayJournal,
                  "A side file beside the book damaged it when it was applied; the book was put back "
                  "as it was found");
  e.safetyCopy = safety.toStdString();
  try {
    e.setAside = putSafetyCopyBack(file, safety).toStdString();
  } catch (const std::exception& err) {
    qWarning("%s", err.what());
    throw BookOpenError(BookOpenError::Kind::io,
                        "A side file damaged the book, and the safety copy could not be put back");
  }
  // Was the book as it was found intact? Then nothing was lost.
  try {
    auto check = Connection::open(file.toStdString(), SQLITE_OPEN_READONLY);
    e.bookIntact = integrityProblems(*check, "PRAGMA integrity_check(10)").empty();
  } catch (const SqliteError&) {
    e.bookIntact = false;
  }
  qWarning("The side file was set aside as %s; the book as found is %s", e.setAside.c_str(),
           e.bookIntact ? "intact" : "damaged too");
  throw e;
}

void AppDatabase::createBook(Connection& c) {
  // One transaction: a failure part-way leaves version 0 and no tables, so the next opening
  // creates the book from the start.
  Transaction t(c);
  for (const auto& e : bookSchema()) c.execute(e.sql);
  insertSeeds(c, seedItems_, 0);
  c.execute("INSERT INTO sync_state (id) VALUES (?)", {int64_t{1}});
  c.execute("DELETE FROM sync_outbox");
  c.execute("PRAGMA user_version = " + std::to_string(schemaVersion));
  t.commit();
}

}  // namespace kestrava
