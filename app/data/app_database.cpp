#include "data/app_database.h"
#include "data/live_databases.h"

#include <atomic>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "data/backup_files.h"
#include "data/book_errors.h"
#include "data/book_schema_check.h"
#include "data/database_worker.h"
#include "data/logging.h"

namespace kestrava {

void ensureSqliteTempDirectory() {
  static std::once_flag once;
  std::call_once(once, [] {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (dir.isEmpty()) return;
    const QByteArray path = QDir::toNativeSeparators(dir).toUtf8();
    sqlite3_temp_directory = sqlite3_mprintf("%s", path.constData());
  });
}

// ---- watchers ----

struct AppDatabase::Subscription::Registry {
  struct Watch {
    std::set<std::string> tables;
    std::function<void(const std::set<std::string>&)> onTables;  // table watchers
    bool isQuery = false;
    std::string sql;
    std::vector<SqlValue> args;
    std::function<void(const QueryResult&)> onRows;  // watched queries
  };
  std::map<uint64_t, std::shared_ptr<Watch>> watches;
  uint64_t nextId = 1;
};

AppDatabase::Subscription::Subscription(Subscription&& o) noexcept
    : registry_(std::move(o.registry_)), id_(std::exchange(o.id_, 0)) {}

AppDatabase::Subscription& AppDatabase::Subscription::operator=(Subscription&& o) noexcept {
  if (this != &o) {
    cancel();
    registry_ = std::move(o.registry_);
    id_ = std::exchange(o.id_, 0);
  }
  return *this;
}

AppDatabase::Subscription::~Subscription() { cancel(); }

void AppDatabase::Subscription::cancel() {
  if (auto r = registry_.lock()) r->watches.erase(id_);
  registry_.reset();
  id_ = 0;
}

bool AppDatabase::Subscription::active() const {
  auto r = registry_.lock();
  return r && r->watches.contains(id_);
}

// ---- construction ----

QString AppDatabase::defaultPath() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) return {};
  return QDir::toNativeSeparators(QDir(docs).filePath(QStringLiteral("kestrava.sqlite")));
}

namespace {
std::atomic<int>& liveDatabases() {
  static std::atomic<int> n{0};
  return n;
}
}  // namespace

AppDatabase::AppDatabase(QObject* parent) : AppDatabase(defaultPath(), defaultSeedItems(), parent) {}

AppDatabase::AppDatabase(const QString& path, std::vector<SeedItem> seedItems, QObject* parent)
    : QObject(parent),
      path_(path),
      seedItems_(std::move(seedItems)),
      registry_(std::make_shared<Subscription::Registry>()) {
  ensureSqliteTempDirectory();
  worker_ = std::make_unique<DatabaseWorker>();
  liveDatabases().fetch_add(1);
}

int liveAppDatabases() { return liveDatabases().load(); }

AppDatabase::~AppDatabase() {
  liveDatabases().fetch_sub(1);
  closing_ = true;
  registry_->watches.clear();
  // Jobs already sent still run; their answers find this object gone.
  if (worker_) worker_->stop();
  endOpeningCheck(true);
  connection_.reset();
}

// ---- jobs ----

bool AppDatabase::enqueue(std::function<void(Connection&)> body, JobMode mode,
                          std::vector<TableUpdate> extra,
                          std::function<void(std::exception_ptr)> done) {
  if (closing_ || !worker_) return false;
  Q_ASSERT(QCoreApplication::instance());
  QPointer<AppDatabase> self(this);
  const bool posted = worker_->post([this, self, body = std::move(body), mode,
                                     extra = std::move(extra), done = std::move(done)]() mutable {
    std::exception_ptr error;
    std::vector<TableUpdate> updates;
    std::string damage;
    bool atOpening = false;
    if (mode == JobMode::closing) {
      endOpeningCheck(true);
      connection_.reset();
    } else {
      try {
        // A damaged book is not written to again, nor read: its answers cannot be trusted.
        if (damaged_->load()) {
          throw BookOpenError(BookOpenError::Kind::damaged, "The book file is damaged");
        }
        Connection& c = openedConnection();
        if (mode != JobMode::read) {
          awaitOpeningCheck();
        } else if (openingCheck_) {
          endOpeningCheck(false);
        }
        // The check may have found damage meanwhile.
        if (damaged_->load()) {
          throw BookOpenError(BookOpenError::Kind::damaged, "The book file is damaged");
        }
        if (mode == JobMode::transaction) {
          Transaction t(c);
          body(c);
          t.commit();
        } else {
          body(c);
          if (c.inTransaction()) {
            sqlite3_exec(c.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            c.dropPendingUpdates();
            throw std::logic_error("a database job left its transaction open");
          }
        }
      } catch (const BookOpenError& e) {
        error = std::current_exception();
        // Opening found the file damaged: it stays damaged for every later statement.
        if (e.kind() == BookOpenError::Kind::damaged && !damaged_->load()) {
          damaged_->store(true);
          damage = e.what();
          atOpening = true;
        }
      } catch (const SqliteError& e) {
        error = std::current_exception();
        if (e.primaryCode() == SQLITE_CORRUPT || e.primaryCode() == SQLITE_NOTADB) {
          damaged_->store(true);
          damage = e.what();
        }
      } catch (...) {
        error = std::current_exception();
      }
      if (connection_) updates = connection_->takeCommittedUpdates();
      if (!error) updates.insert(updates.end(), extra.begin(), extra.end());
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, updates = std::move(updates), error, damage = std::move(damage), atOpening,
         done = std::move(done)] {
          if (self && !updates.empty()) self->announce(updates);
          if (self && !damage.empty()) self->markDamaged(damage, atOpening);
          // A caller whose database went meanwhile hears so, instead of going on with it.
          done(self ? error : std::make_exception_ptr(DatabaseClosedError()));
        },
        Qt::QueuedConnection);
  });
  if (posted && mode == JobMode::closing) closing_ = true;
  return posted;
}

QCoro::Task<std::vector<ResultRow>> AppDatabase::customSelect(std::string sql,
                                                              std::vector<SqlValue> args) {
  // Lambdas are named before co_await: GCC 12 destroys a lambda temporary in it twice.
  auto job = [sql = std::move(sql), args = std::move(args)](Connection& c) {
    return c.select(sql, args);
  };
  auto task = read(std::move(job));
  co_return co_await std::move(task);
}

QCoro::Task<int64_t> AppDatabase::customStatement(std::string sql, std::vector<SqlValue> args,
                                                  std::vector<TableUpdate> announce) {
  auto job = [sql = std::move(sql), args = std::move(args)](Connection& c) {
    return c.execute(sql, args);
  };
  auto task = run(std::move(job), std::move(announce));
  co_return co_await std::move(task);
}

// ---- opening (worker thread) ----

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

BookOpenError wrapped(BookOpenError::Kind kind, const std::string& what, const std::exception& e) {
  int code = 0;
  if (auto* s = dynamic_cast<const SqliteError*>(&e)) code = s->code();
  return BookOpenError(kind, what + ": " + e.what(), code);
}

}  // namespace

namespace {

// The first bytes of every SQLite database file.
const char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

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

std::string quickOrIntegrity(Connection& c, const char* pragma) {
  std::string out;
  for (const ResultRow& row : c.select(pragma)) {
    for (const auto& [name, value] : row) {
      if (const auto* t = std::get_if<std::string>(&value)) {
        if (*t == "ok") continue;
        if (!out.empty()) out += "; ";
        out += *t;
      }
    }
  }
  return out;
}

BookOpenError::Kind checkFailureKind(const SqliteError& e) {
  switch (e.primaryCode()) {
    case SQLITE_NOTADB: return BookOpenError::Kind::notADatabase;
    case SQLITE_CORRUPT: return BookOpenError::Kind::damaged;
    default: return BookOpenError::Kind::io;
  }
}

// Throws BookOpenError damaged when a page or an index of the book fails its whole-file check.
void checkPages(Connection& c, const char* when) {
  std::string found;
  try {
    found = quickOrIntegrity(c, "PRAGMA integrity_check(10)");
  } catch (const SqliteError& e) {
    throw wrapped(checkFailureKind(e), "Could not check the book file", e);
  }
  if (!found.empty()) {
    qWarning("The book file failed its check %s: %s", when, found.c_str());
    throw BookOpenError(BookOpenError::Kind::damaged, "The book file is damaged: " + found);
  }
}

// Throws BookOpenError damaged when a row of a book never linked to a shop refers to no row. A
// linked book's pull can stop between its pages and leave such rows for its next run to mend or
// note in sync_problems, so there they are only logged.
void checkReferences(Connection& c, const std::string& failure) {
  std::string found;
  size_t count = 0;
  bool linked = false;
  try {
    for (const ResultRow& row : c.select("PRAGMA foreign_key_check")) {
      if (++count > 10) continue;
      auto text = [&row](const char* column) -> std::string {
        const auto it = row.find(column);
        if (it == row.end()) return "?";
        if (const auto* t = std::get_if<std::string>(&it->second)) return *t;
        if (const auto* i = std::get_if<int64_t>(&it->second)) return std::to_string(*i);
        return "?";
      };
      if (!found.empty()) found += "; ";
      found += "row " + text("rowid") + " of " + text("table") + " refers to a missing row of " + text("parent");
    }
    if (count == 0) return;
    linked = !std::holds_alternative<std::monostate>(c.selectValue("SELECT shop_id FROM sync_state WHERE id = 1"));
  } catch (const SqliteError& e) {
    throw wrapped(checkFailureKind(e), failure, e);
  }
  if (linked) {
    qWarning("%zu rows of the book refer to no row; its sync mends or notes them: %s", count, found.c_str());
    return;
  }
  qWarning("The book holds %zu rows that refer to no row: %s", count, found.c_str());
  throw BookOpenError(BookOpenError::Kind::damaged, "The book file is damaged: " + found);
}

}  // namespace

// ---- the opening's check beside the first reads ----

struct AppDatabase::OpeningCheck {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  bool stopping = false;
  std::vector<sqlite3*> handles;  // the check's open connections, for an interrupt
  std::exception_ptr failure;     // the first part that failed
  std::vector<std::thread> parts;
};

namespace {

// While the check runs, the book connection takes reads only: its temporary tables may change,
// the book may not.
int refuseBookWrites(void*, int action, const char* first, const char* second, const char* database,
                     const char*) {
  const bool temporary = database && std::strcmp(database, "temp") == 0;
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      // A temporary trigger on a book table is asked as a write of the book's schema table; a
      // change of the book's schema itself is refused by its own action below.
      if (first && (sqlite3_stricmp(first, "sqlite_master") == 0 || sqlite3_stricmp(first, "sqlite_temp_master") == 0))
        return SQLITE_OK;
      return temporary ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
      return temporary ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA: {
      // Pragmas that change the file when given a value.
      static const char* const writing[] = {"user_version", "application_id", "schema_version", "journal_mode",
                                            "page_size", "auto_vacuum", "incremental_vacuum", "writable_schema"};
      if (!second || !first) return SQLITE_OK;
      for (const char* w : writing)
        if (sqlite3_stricmp(first, w) == 0) return SQLITE_DENY;
      return SQLITE_OK;
    }
    default:
      return SQLITE_OK;
  }
}

}  // namespace

namespace {
std::mutex checkHoldMutex;
std::function<void()> checkHold;
}  // namespace

void AppDatabase::setOpeningCheckHold(std::function<void()> hold) {
  std::lock_guard lock(checkHoldMutex);
  checkHold = std::move(hold);
}

void AppDatabase::startOpeningCheck(Connection& c) {
  auto check = std::make_shared<OpeningCheck>();
  const std::string file = sqlite3_db_filename(c.handle(), "main");
  auto damaged = damaged_;
  // One part each: the pages and indexes, and the references; both on the book as it is now.
  auto part = [this, check, file, damaged](bool references) {
    std::exception_ptr failure;
    try {
      std::function<void()> hold;
      {
        std::lock_guard lock(checkHoldMutex);
        hold = checkHold;
      }
      if (hold) hold();
      auto conn = Connection::open(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
      sqlite3_busy_timeout(conn->handle(), 30000);
      {
        std::lock_guard lock(check->mutex);
        if (check->stopping) return;
        check->handles.push_back(conn->handle());
      }
      try {
        if (references) {
          checkReferences(*conn, "Could not check the book file");
        } else {
          checkPages(*conn, "on opening");
        }
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard lock(check->mutex);
      std::erase(check->handles, conn->handle());
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(check->mutex);
    // An interrupted check (the book is closing) found nothing.
    if (check->stopping) failure = nullptr;
    if (failure && !check->failure) {
      check->failure = failure;
      try {
        std::rethrow_exception(failure);
      } catch (const BookOpenError& e) {
        if (e.kind() == BookOpenError::Kind::damaged && !damaged->exchange(true)) {
          // The object outlives this thread: its destructor joins it before QObject's drops
          // the posted call.
          QMetaObject::invokeMethod(this, [this, detail = std::string(e.what())] { markDamaged(detail, true); },
                                    Qt::QueuedConnection);
        }
      } catch (...) {
      }
    }
    if (--check->running == 0) check->ended.notify_all();
  };
  sqlite3_set_authorizer(c.handle(), refuseBookWrites, nullptr);
  check->running = 2;
  try {
    check->parts.emplace_back(part, false);
    check->parts.emplace_back(part, true);
  } catch (const std::system_error&) {
    // No thread to be had: what has none is run here, before anything else.
    if (check->parts.empty()) part(false);
    part(true);
  }
  openingCheck_ = std::move(check);
}

void AppDatabase::awaitOpeningCheck() {
  if (openingCheck_) {
    {
      std::unique_lock lock(openingCheck_->mutex);
      openingCheck_->ended.wait(lock, [this] { return openingCheck_->running == 0; });
      checkFailure_ = openingCheck_->failure;
    }
    endOpeningCheck(false);
  }
  if (checkFailure_) std::rethrow_exception(checkFailure_);
}

void AppDatabase::endOpeningCheck(bool stopping) {
  if (!openingCheck_) return;
  {
    std::lock_guard lock(openingCheck_->mutex);
    if (!stopping && openingCheck_->running > 0) return;  // still going
    if (!stopping) checkFailure_ = openingCheck_->failure;
    openingCheck_->stopping = openingCheck_->running > 0;
    for (sqlite3* h : openingCheck_->handles) sqlite3_interrupt(h);
  }
  for (std::thread& t : openingCheck_->parts) t.join();
  openingCheck_.reset();
  if (connection_) sqlite3_set_authorizer(connection_->handle(), nullptr, nullptr);
}

void AppDatabase::openBook() {
  using K = BookOpenError::Kind;
  if (path_.isEmpty()) throw BookOpenError(K::io, "The documents folder is not available");
  // Absolute: Debian's SQLite reads a name that starts with "file:" as a URI.
  const QString file = QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath());
  const QFileInfo info(file);
  if (info.exists() && !info.isFile()) {
    throw BookOpenError(K::io, "The place of the book file is taken by a folder");
  }
  const SideFiles sides = sideFilesOf(file);
  const bool emptyOrMissing = !info.exists() || info.size() == 0;
  const QByteArray header = emptyOrMissing ? QByteArray() : leadingBytes(file, 100);
  if (!emptyOrMissing && header.isEmpty()) {
    throw BookOpenError(K::io, "The book file cannot be read");
  }

  // Without a side file SQLite changes nothing of a file that is not a book; with one it might,
  // so the safety copy comes first. An empty file is a book not yet created.
  QString safety;
  if (sides.any()) {
    if (emptyOrMissing) {
      // Side files of no book: SQLite would delete a journal beside an empty file.
      const QString aside = setSideFilesAside(file, DateTime::now());
      qWarning("Side files beside an empty or missing book were set aside as %s",
               aside.toUtf8().constData());
    } else {
      try {
        safety = keepSafetyCopy(file, DateTime::now());
      } catch (const std::exception& e) {
        qWarning("%s", e.what());
        throw BookOpenError(K::io, "Could not keep a safety copy of the book before opening it");
      }
      qWarning("A side file lies beside the book; a safety copy was kept as %s",
               safety.toUtf8().constData());
      const bool sqliteFile =
          header.size() >= 16 && memcmp(header.constData(), kSqliteHeader, 16) == 0;
      // The book is never in WAL mode, so a -wal beside a rollback-journal book is another's; and
      // a journal of another page size cannot be the book's. Neither may reach SQLite.
      const bool foreignWal = sides.wal && sqliteFile && header.size() >= 20 &&
                              header[18] == 1 && header[19] == 1;
      const bool foreignJournal = sides.journal && sqliteFile && header.size() >= 18 &&
                                  journalOfAnotherPageSize(file, header);
      if (foreignWal || foreignJournal) {
        BookOpenError e(K::strayJournal, "A side file beside the book belongs to another book");
        e.safetyCopy = safety.toStdString();
        try {
          e.setAside = putSafetyCopyBack(file, safety).toStdString();
        } catch (const std::exception& err) {
          qWarning("%s", err.what());
          throw BookOpenError(K::io, "A side file beside the book belongs to another book, and it "
                                     "could not be set aside");
        }
        qWarning("%s; set aside as %s", e.what(), e.setAside.c_str());
        throw e;
      }
    }
  }
  if (safety.isEmpty() && !header.isEmpty() &&
      (header.size() < 100 || memcmp(header.constData(), kSqliteHeader, 16) != 0)) {
    // SQLite reads a file shorter than its header as an empty database and would try to create
    // the book in it.
    throw BookOpenError(K::notADatabase, "The book file is not an SQLite database");
  }

  std::unique_ptr<Connection> c;
  try {
    // Only the worker thread ever touches this connection, so SQLite's own locking is not needed.
    c = Connection::open(file.toStdString(),
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  } catch (const SqliteError& e) {
    throw wrapped(K::io, "Could not open the book file", e);
  }
  if (sqlite3_db_readonly(c->handle(), "main") == 1) {
    throw BookOpenError(K::readOnly, "The book file cannot be written");
  }
  // A reader of its own (the ledger's parallel load) may hold the file; a write waits for it
  // rather than failing.
  sqlite3_busy_timeout(c->handle(), 30000);

  int version = 0;
  try {
    // The book's own schema is the only one this connection runs; never trust another's.
    c->execute("PRAGMA trusted_schema = OFF");
    const SqlValue v = c->selectValue("PRAGMA user_version");
    version = static_cast<int>(std::get<int64_t>(v));
  } catch (const SqliteError& e) {
    if (!safety.isEmpty()) checkAfterSideFile(c, file, safety, -1);
    const int primary = e.primaryCode();
    const K kind = primary == SQLITE_NOTADB ? K::notADatabase
                   : primary == SQLITE_CORRUPT ? K::damaged
                                               : K::io;
    throw wrapped(kind, "Could not read the book file", e);
  }
  if (!safety.isEmpty()) checkAfterSideFile(c, file, safety, version);
  try {
    // A commit in rollback-journal mode is the journal's deletion: EXTRA syncs the folder after
    // it, so a save reported done is on the disk and no power cut brings the journal back to roll
    // it away. Set before anything is written, so the upgrade and every later job run with it.
    c->execute("PRAGMA synchronous = EXTRA");
  } catch (const SqliteError& e) {
    throw wrapped(checkFailureKind(e), "Could not set up the book file", e);
  }

  if (version > schemaVersion) {
    throw BookOpenError(K::tooNew, "Downgrade from " + std::to_string(version) + " to " +
                                       std::to_string(schemaVersion) +
                                       " was asked for, but steps can only upgrade");
  }
  if (version < 0) {
    throw BookOpenError(K::unknownMigration, "Unknown migration from " + std::to_string(version));
  }

  // Nothing is written before the whole file checks out: every page, and every index against its
  // table (which quick_check does not compare); then, below, the tables and in a current book
  // every reference. An older book's references are the upgrade's to repair; they are checked
  // once it is done. After a side file the same page check has just passed.
  const bool checkBeside = version == schemaVersion && safety.isEmpty();
  if (version > 0 && safety.isEmpty() && !checkBeside) checkPages(*c, "before opening");

  if (version == schemaVersion) {
    // A current book missing a table or column would fail later reads, or take writes it cannot
    // hold; refuse it before the first write.
    std::vector<std::string> problems;
    try {
      problems = schemaDifferences(c->handle(), schemaVersion, true);
    } catch (const SqliteError& e) {
      throw wrapped(e.primaryCode() == SQLITE_NOTADB ? K::notADatabase : K::damaged,
                    "Could not read the book's tables", e);
    }
    if (!problems.empty()) {
      std::string all;
      for (const auto& p : problems) all += (all.empty() ? "" : "; ") + p;
      qWarning("The book's tables differ from version %d: %s", schemaVersion, all.c_str());
      throw BookOpenError(K::damaged, "The book's tables are damaged or incomplete: " + all);
    }
    // Every page, index and reference, on connections of their own: the check of a large book
    // takes seconds, and its reads need not wait for it.
    if (checkBeside) startOpeningCheck(*c);
  }

  if (version == 0) {
    try {
      createBook(*c);
    } catch (const BookOpenError&) {
      throw;
    } catch (const SqliteError& e) {
      const int primary = e.primaryCode();
      if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        throw wrapped(K::notADatabase, "The book file is not a book", e);
      }
      throw wrapped(K::createFailed, "Could not create the book", e);
    } catch (const std::exception& e) {
      throw wrapped(K::createFailed, "Could not create the book", e);
    }
  } else if (version < schemaVersion) {
    try {
      c->setForeignKeys(false);
      upgradeBook(c->handle(), version);
      if (c->inTransaction()) throw std::logic_error("an upgrade step left its transaction open");
      c->execute("PRAGMA user_version = " + std::to_string(schemaVersion));
    } catch (const BookOpenError&) {
      throw;
    } catch (const std::exception& e) {
      throw wrapped(K::upgradeFailed, "Could not upgrade the book", e);
    }
    checkReferences(*c, "Could not check the upgraded book");
  }

  try {
    c->setForeignKeys(true);
  } catch (const SqliteError& e) {
    throw wrapped(K::io, "Could not switch foreign keys on", e);
  }
  // What opening wrote is nobody's change to announce.
  c->dropPendingUpdates();
  c->takeCommittedUpdates();
  connection_ = std::move(c);
}

void AppDatabase::checkAfterSideFile(std::unique_ptr<Connection>& c, const QString& file,
                                     const QString& safety, int version) {
  std::string found;
  try {
    // Reading the version above let SQLite roll a hot journal back; nothing has been written.
    found = quickOrIntegrity(*c, "PRAGMA integrity_check(10)");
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
    e.bookIntact = quickOrIntegrity(*check, "PRAGMA integrity_check(10)").empty();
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

// ---- watchers (UI thread) ----

void AppDatabase::notifyUpdates(const std::vector<TableUpdate>& updates) {
  if (!updates.empty()) announce(updates);
}

void AppDatabase::announce(const std::vector<TableUpdate>& updates) {
  const std::set<std::string> tables = tablesOf(applyAnnouncementRules(updates));
  std::vector<uint64_t> hits;
  for (const auto& [id, w] : registry_->watches) {
    for (const auto& t : w->tables) {
      if (tables.contains(t)) {
        hits.push_back(id);
        break;
      }
    }
  }
  QPointer<AppDatabase> self(this);
  auto registry = registry_;
  for (uint64_t id : hits) {
    if (!self) return;
    auto it = registry->watches.find(id);
    if (it == registry->watches.end()) continue;  // cancelled by an earlier callback
    auto watch = it->second;
    if (watch->isQuery) {
      rerunQuery(id);
    } else {
      watch->onTables(tables);
    }
  }
}

void AppDatabase::rerunQuery(uint64_t id) {
  auto it = registry_->watches.find(id);
  if (it == registry_->watches.end()) return;
  auto watch = it->second;
  auto rows = std::make_shared<std::vector<ResultRow>>();
  std::weak_ptr<Subscription::Registry> registry = registry_;
  enqueue(
      [rows, sql = watch->sql, args = watch->args](Connection& c) { *rows = c.select(sql, args); },
      JobMode::read, {},
      [rows, registry, id](std::exception_ptr error) {
        auto r = registry.lock();
        if (!r) return;
        auto found = r->watches.find(id);
        if (found == r->watches.end()) return;
        auto watch = found->second;  // keeps the callback alive while it runs
        QueryResult result;
        if (error) {
          result.error = error;
        } else {
          result.rows = std::move(*rows);
        }
        watch->onRows(result);
      });
}

AppDatabase::Subscription AppDatabase::onTablesUpdated(
    std::set<std::string> tables, std::function<void(const std::set<std::string>&)> callback) {
  auto w = std::make_shared<Subscription::Registry::Watch>();
  w->tables = std::move(tables);
  w->onTables = std::move(callback);
  const uint64_t id = registry_->nextId++;
  registry_->watches.emplace(id, w);
  return Subscription(registry_, id);
}

AppDatabase::Subscription AppDatabase::watchQuery(std::set<std::string> tables, std::string sql,
                                                  std::vector<SqlValue> args,
                                                  std::function<void(const QueryResult&)> callback) {
  auto w = std::make_shared<Subscription::Registry::Watch>();
  w->tables = std::move(tables);
  w->isQuery = true;
  w->sql = std::move(sql);
  w->args = std::move(args);
  w->onRows = std::move(callback);
  const uint64_t id = registry_->nextId++;
  registry_->watches.emplace(id, w);
  rerunQuery(id);
  return Subscription(registry_, id);
}

// ---- whole book ----

std::vector<const TableDescriptor*> AppDatabase::allTables() const {
  return {&syncOutbox, &syncState, &syncApplying, &items,    &parties,         &bills,
          &trades,     &accounts,  &payments,     &rates,    &transfers,       &expenses,
          &cashDays,   &accountBalances, &shopSettings, &cashAdds, &stockLosses};
}

std::vector<const TableDescriptor*> AppDatabase::bookTables() const {
  std::vector<const TableDescriptor*> out;
  for (const TableDescriptor* t : allTables())
    if (t->isBookTable()) out.push_back(t);
  return out;
}

const TableDescriptor* AppDatabase::bookTable(std::string_view sqlName) const {
  for (const TableDescriptor* t : bookTables())
    if (t->actualTableName() == sqlName) return t;
  return nullptr;
}

QCoro::Task<bool> AppDatabase::bookHasData(bool settings) {
  std::string sql = "SELECT ";
  bool first = true;
  for (const auto& table : bookTableNames()) {
    if (!settings && table == "shop_settings") continue;
    if (!first) sql += " OR ";
    first = false;
    sql += "EXISTS (SELECT 1 FROM " + table + " WHERE updated_at > 0)";
  }
  sql += " AS has";
  auto task = customSelect(std::move(sql));
  const auto rows = co_await std::move(task);
  if (rows.empty()) co_return false;
  const auto it = rows.front().find("has");
  if (it == rows.front().end()) co_return false;
  const auto* v = std::get_if<int64_t>(&it->second);
  co_return v && *v != 0;
}

QCoro::Task<> AppDatabase::emptyBookFor(std::string shopId) {
  std::vector<TableUpdate> everyBookTable;
  for (const auto& t : bookTableNames()) everyBookTable.push_back(TableUpdate{t, std::nullopt});
  const auto seeds = seedItems_;
  auto job = [shopId = std::move(shopId), seeds](Connection& c) {
    c.execute("PRAGMA defer_foreign_keys = ON");
    c.execute("INSERT INTO sync_applying (id) VALUES (?)", {int64_t{1}});
    // Table names come from the schema, never from data.
    for (const auto& table : bookTableNames()) c.execute("DELETE FROM " + table);
    insertSeeds(c, seeds, 1);
    c.execute("DELETE FROM sync_outbox");
    c.execute("DELETE FROM sync_applying");
    c.execute(
        "UPDATE sync_state SET shop_id = ?, cursor = 0, last_push_at = NULL, "
        "last_pull_at = NULL, needs_full_resync = 0",
        {shopId});
  };
  auto task = transaction(std::move(job), std::move(everyBookTable));
  co_await std::move(task);
}

// ---- damage (UI thread) ----

void AppDatabase::markDamaged(const std::string& detail, bool atOpening) {
  damaged_->store(true);
  if (!damageDetail_.empty()) return;
  damageDetail_ = detail;
  damagedAtOpening_ = atOpening;
  qWarning("The book file is damaged; nothing more is written to it: %s", detail.c_str());
  emit damageFound();
}

QCoro::Task<> AppDatabase::close() {
  if (closing_) co_return;
  registry_->watches.clear();
  try {
    JobAwaiter<void> awaiter(this, std::function<void(Connection&)>(), JobMode::closing, {});
    co_await awaiter;
  } catch (const std::exception& e) {
    qCWarning(lcData, "closing the book: %s", e.what());
  } catch (...) {
    qCWarning(lcData, "closing the book failed");
  }
  if (worker_) worker_->stop();
}

}  // namespace kestrava
