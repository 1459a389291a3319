/*
 * Wraps an SQLite handle so that SQL is prepared, bound, stepped and released through C++ objects,
 * with failures thrown as SqliteError. execute, select and selectValue share one path: borrow a
 * cached statement through a Lease, bind all values, step, hand it back. While a step runs,
 * SQLite's update hook notes touched tables in pending_; afterStep then moves them to committed_
 * once the connection is back in autocommit. Transaction relies on this, since its COMMIT goes
 * through execute while its rollback drops the pending set. Statements and transactions keep a
 * plain pointer or reference to their Connection, so it must outlive their use.
 */
#include "data/sqlite.h"

#include <utility>

#include "data/logging.h"

namespace kestrava {

// ---- Statement ----

Statement::Statement(Connection& connection, const std::string& sql) : connection_(&connection) {
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail);
  if (rc != SQLITE_OK) connection.fail(rc);
  // Blank or comment-only SQL prepares with SQLITE_OK but yields no statement, so the return code
  // alone does not catch it.
  if (!stmt_) throw SqliteError(SQLITE_MISUSE, "empty SQL statement");
  // One statement per call: trailing text would otherwise be dropped without a word.
  while (tail && *tail && (*tail == ' ' || *tail == '\n' || *tail == '\t' || *tail == ';')) ++tail;
  // "SELECT 1; " gets here with nothing left and passes, while "SELECT 1; SELECT 2" stops at the
  // second S and throws. The statement is finalized by hand because a destructor does not run for
  // an object whose constructor throws.
  if (tail && *tail) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw SqliteError(SQLITE_MISUSE, "more than one SQL statement in one call");
  }
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The source is left with a null handle, so its destructor does not finalize the statement a
// second time.
Statement::Statement(Statement&& o) noexcept : connection_(o.connection_), stmt_(std::exchange(o.stmt_, nullptr)) {}

Statement& Statement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(value)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (auto* i = std::get_if<int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else {
    const auto& s = std::get<std::string>(value);
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the value may go away right after the
    // call. Passing the length keeps zero bytes inside the text.
    rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) connection_->fail(rc);
  return *this;
}

Statement& Statement::bindAll(const std::vector<SqlValue>& values) {
  const int expected = sqlite3_bind_parameter_count(stmt_);
  if (static_cast<int>(values.size()) != expected)
    throw SqliteError(SQLITE_RANGE, "statement takes " + std::to_string(expected) + " values, " +
                                        std::to_string(values.size()) + " given");
  // SQLite numbers parameters from 1, so values[0] goes to parameter 1.
  for (size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i) + 1, values[i]);
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  // Runs for failures too, before the throw below, so that writes noted by a failed autocommit
  // statement are forgotten.
  connection_->afterStep(rc);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The step's own error code and message; reset so the statement can be finalized cleanly.
  const int code = sqlite3_extended_errcode(connection_->handle());
  // Copied into a string because SQLite owns the message buffer and later calls on the connection
  // may overwrite it.
  const std::string message = sqlite3_errmsg(connection_->handle());
  sqlite3_reset(stmt_);
  throw SqliteError(code, message);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bound values, so they need clearing separately.
  sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::columnName(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  return n ? n : "";
}

SqlValue Statement::column(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt_, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, i);
    case SQLITE_NULL:
      return std::monostate{};
    default: {  // TEXT, and BLOB read as its bytes
      // The pointer is fetched before the byte count, the order SQLite advises. A zero-length BLOB
      // gives a null pointer, which becomes an empty string.
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
      const int n = sqlite3_column_bytes(stmt_, i);
      return std::string(p ? p : "", p ? static_cast<size_t>(n) : 0);
    }
  }
}

ResultRow Statement::row() const {
  ResultRow r;
  const int n = columnCount();
  // When two columns share a name the later one wins: "SELECT 1 AS a, 2 AS a" leaves a single
  // entry, a = 2.
  for (int i = 0; i < n; ++i) r.insert_or_assign(columnName(i), column(i));
  return r;
}

std::vector<ResultRow> Statement::rows() {
  std::vector<ResultRow> out;
  while (step()) out.push_back(row());
  return out;
}

// ---- Connection ----

std::unique_ptr<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  // The URI bit is masked out even if the caller's flags contain it.
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags & ~SQLITE_OPEN_URI, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and that handle holds the
    // detailed error; it is null only when none could be allocated. Code and message are taken
    // before the handle is closed.
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw SqliteError(code, message + " (" + path + ")");
  }
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db));
}

Connection::Connection(sqlite3* db) : db_(db) {
  // Both hooks keep this raw pointer, so the object must stay at one address for as long as they
  // are registered.
  sqlite3_update_hook(db_, &Connection::onUpdate, this);
  sqlite3_rollback_hook(db_, &Connection::onRollback, this);
}

Connection::Lease::Lease(Connection& c, const std::string& sql) : c_(c), sql_(sql) {
  auto it = c_.cache_.find(sql_);
  if (it != c_.cache_.end() && !it->second.empty()) {
    // The statement leaves the cache while leased, so a nested lease of the same SQL gets another
    // one instead of rebinding a statement that is still running.
    stmt_ = std::move(it->second.back());
    it->second.pop_back();
    --c_.cachedCount_;
  } else {
    stmt_ = std::make_unique<Statement>(c_, sql_);
  }
}

Connection::Lease::~Lease() {
  if (!stmt_) return;
  stmt_->reset();
  // A bounded cache: the book runs a few dozen distinct statements over and over.
  if (c_.cachedCount_ >= 256) {
    // At 256 the whole cache goes, and the statement returned below makes the count 1. Statements
    // out on lease are not in the cache and are unaffected.
    c_.cache_.clear();
    c_.cachedCount_ = 0;
  }
  c_.cache_[sql_].push_back(std::move(stmt_));
  ++c_.cachedCount_;
}

Connection::~Connection() {
  // Cached statements are finalized first, because sqlite3_close_v2 keeps the database open until
  // its last statement is gone.
  cache_.clear();
  sqlite3_update_hook(db_, nullptr, nullptr);
  sqlite3_rollback_hook(db_, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

void Connection::fail(int rc) const {
  const int code = sqlite3_extended_errcode(db_);
  // rc is the fallback for a call that failed without recording an error on the handle.
  throw SqliteError(code != SQLITE_OK ? code : rc, sqlite3_errmsg(db_));
}

int64_t Connection::execute(const std::string& sql, const std::vector<SqlValue>& args) {
  Lease s(*this, sql);
  s->bindAll(args);
  s->run();
  return changes();
}

std::vector<ResultRow> Connection::select(const std::string& sql, const std::vector<SqlValue>& args) {
  Lease s(*this, sql);
  s->bindAll(args);
  return s->rows();
}

SqlValue Connection::selectValue(const std::string& sql, const std::vector<SqlValue>& args) {
  Lease s(*this, sql);
  s->bindAll(args);
  if (!s->step()) return std::monostate{};
  SqlValue v = s->column(0);
  // Steps on to the end so that afterStep sees SQLITE_DONE; without it, an autocommit "INSERT ...
  // RETURNING" would not have its table reported as committed. The value is copied beforehand, as
  // stepping invalidates the current row.
  s->run();
  return v;
}

int64_t Connection::changes() const { return sqlite3_changes64(db_); }
int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

void Connection::setForeignKeys(bool on) {
  if (inTransaction()) throw SqliteError(SQLITE_MISUSE, "foreign keys cannot be switched inside a transaction");
  execute(on ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
  if (foreignKeys() != on)
    throw SqliteError(SQLITE_ERROR, std::string("foreign keys did not switch ") + (on ? "on" : "off"));
}

bool Connection::foreignKeys() {
  const SqlValue v = selectValue("PRAGMA foreign_keys");
  const auto* i = std::get_if<int64_t>(&v);
  return i && *i != 0;
}

std::vector<TableUpdate> Connection::takeCommittedUpdates() {
  std::vector<TableUpdate> out(committed_.begin(), committed_.end());
  committed_.clear();
  return out;
}

// Inside a transaction this does nothing and pending_ keeps growing. After BEGIN and INSERT, the
// COMMIT step ends with autocommit on and SQLITE_DONE, which moves the INSERT's table to
// committed_.
void Connection::afterStep(int rc) {
  if (!inTransaction()) {
    // Autocommit: a finished statement has committed its writes; a failed one has rolled back.
    if (rc == SQLITE_DONE) committed_.insert(pending_.begin(), pending_.end());
    // A row in hand means the statement is still running, so its writes stay pending until it
    // finishes or fails.
    if (rc != SQLITE_ROW) pending_.clear();
  }
}

// SQLite calls this from within sqlite3_step, where the hook must not modify the connection, so it
// only records the table. The set folds equal entries into one.
void Connection::onUpdate(void* self, int op, const char* /*dbName*/, const char* table, sqlite3_int64) {
  auto* c = static_cast<Connection*>(self);
  UpdateKind kind = op == SQLITE_INSERT   ? UpdateKind::insert
                    : op == SQLITE_UPDATE ? UpdateKind::update
                                          : UpdateKind::remove;
  c->pending_.insert(TableUpdate{table, kind});
}

void Connection::onRollback(void* self) { static_cast<Connection*>(self)->pending_.clear(); }

// ---- Transaction ----

Transaction::Transaction(Connection& c, Mode mode) : c_(c) {
  // If BEGIN throws, the object was never constructed and no rollback follows. SQLite refuses
  // BEGIN inside an open transaction, so these do not nest.
  c_.execute(mode == Mode::immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (open_) {
    try {
      rollback();
    } catch (const std::exception& e) {
      // SQLite rolls back on its own when the connection closes.
      qCWarning(lcData, "rolling back an abandoned transaction: %s", e.what());
    } catch (...) {
      qCWarning(lcData, "rolling back an abandoned transaction failed");
    }
  }
}

void Transaction::commit() {
  try {
    c_.execute("COMMIT");
    // Cleared only after COMMIT succeeds; otherwise the rollback in the handler would return at
    // once and leave the transaction open.
    open_ = false;
  } catch (...) {
    // A refused COMMIT (a deferred foreign key, say) leaves the transaction open.
    rollback();
    throw;
  }
}

void Transaction::rollback() {
  if (!open_) return;
  // Cleared first, so that after a failed commit the destructor does not roll back again.
  open_ = false;
  // SQLite may have ended the transaction itself after certain errors, such as a full disk, and
  // ROLLBACK would then be an error.
  if (c_.inTransaction()) {
    sqlite3_exec(c_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  c_.dropPendingUpdates();
}

std::vector<std::vector<std::string>> textRows(sqlite3* db, const char* sql, const std::string* arg) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    throw SqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }
  // Owns the statement from here on, so the throw after the loop still finalizes it.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  if (arg) sqlite3_bind_text(raw, 1, arg->data(), static_cast<int>(arg->size()), SQLITE_TRANSIENT);
  std::vector<std::vector<std::string>> out;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
      row.emplace_back(text ? text : "");
    }
    out.push_back(std::move(row));
  }
  // The loop ends on any code but SQLITE_ROW; this tells a finished query from one that broke off
  // partway.
  if (rc != SQLITE_DONE) throw SqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  return out;
}

}  // namespace kestrava
