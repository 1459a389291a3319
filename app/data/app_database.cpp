#include "data/app_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>

#include <mutex>

#include "data/book_errors.h"
#include "data/database_worker.h"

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

AppDatabase::AppDatabase(QObject* parent) : AppDatabase(defaultPath(), defaultSeedItems(), parent) {}

AppDatabase::AppDatabase(const QString& path, std::vector<SeedItem> seedItems, QObject* parent)
    : QObject(parent),
      path_(path),
      seedItems_(std::move(seedItems)),
      registry_(std::make_shared<Subscription::Registry>()) {
  ensureSqliteTempDirectory();
  worker_ = std::make_unique<DatabaseWorker>();
}

AppDatabase::~AppDatabase() {
  closing_ = true;
  registry_->watches.clear();
  // Jobs already sent still run; their answers find this object gone.
  if (worker_) worker_->stop();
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
    if (mode == JobMode::closing) {
      connection_.reset();
    } else {
      try {
        Connection& c = openedConnection();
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
      } catch (...) {
        error = std::current_exception();
      }
      if (connection_) updates = connection_->takeCommittedUpdates();
      if (!error) updates.insert(updates.end(), extra.begin(), extra.end());
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, updates = std::move(updates), error, done = std::move(done)] {
          if (self && !updates.empty()) self->announce(updates);
          done(error);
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
  auto task = run(std::move(job));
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

void AppDatabase::openBook() {
  using K = BookOpenError::Kind;
  if (path_.isEmpty()) throw BookOpenError(K::io, "The documents folder is not available");

  std::unique_ptr<Connection> c;
  try {
    // Only the worker thread ever touches this connection, so SQLite's own locking is not needed.
    c = Connection::open(path_.toStdString(),
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  } catch (const SqliteError& e) {
    throw wrapped(K::io, "Could not open the book file", e);
  }

  int version = 0;
  try {
    // The book's own schema is the only one this connection runs; never trust another's.
    c->execute("PRAGMA trusted_schema = OFF");
    const SqlValue v = c->selectValue("PRAGMA user_version");
    version = static_cast<int>(std::get<int64_t>(v));
  } catch (const SqliteError& e) {
    const int primary = e.primaryCode();
    const K kind = (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) ? K::notADatabase : K::io;
    throw wrapped(kind, "Could not read the book file", e);
  }

  if (version > schemaVersion) {
    throw BookOpenError(K::tooNew, "Downgrade from " + std::to_string(version) + " to " +
                                       std::to_string(schemaVersion) +
                                       " was asked for, but steps can only upgrade");
  }
  if (version < 0) {
    throw BookOpenError(K::unknownMigration, "Unknown migration from " + std::to_string(version));
  }

  if (version == 0) {
    try {
      createBook(*c);
    } catch (const BookOpenError&) {
      throw;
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
      JobMode::plain, {},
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

QCoro::Task<> AppDatabase::close() {
  if (closing_) co_return;
  registry_->watches.clear();
  try {
    JobAwaiter<void> awaiter(this, std::function<void(Connection&)>(), JobMode::closing, {});
    co_await awaiter;
  } catch (...) {
  }
  if (worker_) worker_->stop();
}

}  // namespace kestrava
