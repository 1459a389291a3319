#pragma once
// A thin RAII layer over the SQLite C API: connection, statement with its binder, transaction.
// Values always reach SQL as bound parameters. A connection remembers which tables its writes
// touched (trigger writes included) and hands them over only once they are committed.
#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/schema.h"
#include "domain/sql_value.h"

namespace kestrava {

// A failed SQLite call: SQLite's message and its extended result code.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }                // extended result code
  int primaryCode() const { return code_ & 0xff; }  // SQLITE_CONSTRAINT, SQLITE_NOTADB, ...

 private:
  int code_;
};

class Connection;

class Statement {
 public:
  Statement(Connection& connection, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&&) = delete;

  // Binds one value to the 1-based parameter `index`.
  Statement& bind(int index, const SqlValue& value);
  // Binds `values` to parameters 1..n; refuses a count that differs from the statement's.
  Statement& bindAll(const std::vector<SqlValue>& values);

  // Steps once: true when a row is ready, false when done. Throws SqliteError.
  bool step();
  // Runs to completion, ignoring any rows.
  void run();
  void reset();

  int columnCount() const;
  std::string columnName(int i) const;
  SqlValue column(int i) const;
  // The current row as column name -> value.
  ResultRow row() const;
  // Every remaining row.
  std::vector<ResultRow> rows();

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  Connection* connection_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Sequential binder: `Binder(stmt) << 1 << "x" << std::monostate{}`.
class Binder {
 public:
  explicit Binder(Statement& s) : s_(s) {}
  Binder& operator<<(const SqlValue& v) {
    s_.bind(++index_, v);
    return *this;
  }

 private:
  Statement& s_;
  int index_ = 0;
};

class Connection {
 public:
  // Opens `path` read-write, creating it when missing; no URI parsing. Throws SqliteError.
  static std::unique_ptr<Connection> open(const std::string& path,
                                          int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }

  Statement prepare(const std::string& sql) { return Statement(*this, sql); }

  // A prepared statement borrowed from the connection's cache (made when none is free) and given
  // back, reset and unbound, when the lease ends.
  class Lease {
   public:
    Lease(Connection& c, const std::string& sql);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Statement& operator*() { return *stmt_; }
    Statement* operator->() { return stmt_.get(); }

   private:
    Connection& c_;
    std::string sql_;
    std::unique_ptr<Statement> stmt_;
  };
  Lease cached(const std::string& sql) { return Lease(*this, sql); }
  // One statement with bound values; returns the number of rows it changed.
  int64_t execute(const std::string& sql, const std::vector<SqlValue>& args = {});
  // One statement with bound values; returns its rows.
  std::vector<ResultRow> select(const std::string& sql, const std::vector<SqlValue>& args = {});
  // The first column of the first row (null when there is none).
  SqlValue selectValue(const std::string& sql, const std::vector<SqlValue>& args = {});

  int64_t changes() const;
  int64_t lastInsertRowId() const;
  bool inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

  // Sets PRAGMA foreign_keys and reads it back; refuses to run inside a transaction, where
  // SQLite would silently ignore it.
  void setForeignKeys(bool on);
  bool foreignKeys();

  // Tables whose writes have been committed since the last call, with the kind of write.
  std::vector<TableUpdate> takeCommittedUpdates();
  // Forgets writes not yet committed (after a rollback).
  void dropPendingUpdates() { pending_.clear(); }

  // Called by Statement after each step.
  void afterStep(int rc);

  [[noreturn]] void fail(int rc) const;

 private:
  explicit Connection(sqlite3* db);
  static void onUpdate(void* self, int op, const char* dbName, const char* table, sqlite3_int64);
  static void onRollback(void* self);

  sqlite3* db_;
  std::unordered_map<std::string, std::vector<std::unique_ptr<Statement>>> cache_;
  size_t cachedCount_ = 0;
  std::set<TableUpdate> pending_;
  std::set<TableUpdate> committed_;
};

// Every row of `sql` on a raw handle, each column as text (null as empty), with `arg` bound to
// the one parameter when given: for reading a file's own schema and checks. Throws SqliteError.
std::vector<std::vector<std::string>> textRows(sqlite3* db, const char* sql, const std::string* arg = nullptr);

// BEGIN on construction (IMMEDIATE for writers), ROLLBACK on destruction unless committed.
class Transaction {
 public:
  enum class Mode { deferred, immediate };
  explicit Transaction(Connection& c, Mode mode = Mode::immediate);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // COMMIT; on failure the transaction is rolled back and the error thrown.
  void commit();
  void rollback();

 private:
  Connection& c_;
  bool open_ = true;
};

}  // namespace kestrava
