#include "data/migration_changer.h"

#include <algorithm>
#include <memory>

namespace kestrava {

namespace {

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

[[noreturn]] void fail(sqlite3* db, const std::string& sql) {
  throw SqliteStepError(sqlite3_errmsg(db), sqlite3_extended_errcode(db), sql);
}

// `args[0]` binds to parameter 1, and the count must match exactly, since SQLite would read an
// unbound parameter as NULL. Only the first statement in `sql` is compiled.
Stmt prepare(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& args) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    fail(db, sql);
  }
  Stmt stmt(raw);
  // SQLite reports success but gives no statement when the text is blank or only a comment.
  if (!raw) throw SqliteStepError("empty statement", SQLITE_MISUSE, sql);
  if (sqlite3_bind_parameter_count(raw) != static_cast<int>(args.size())) {
    throw SqliteStepError("wrong number of arguments", SQLITE_RANGE, sql);
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const int pos = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(args[i])) {
      rc = sqlite3_bind_null(raw, pos);
    } else if (const auto* n = std::get_if<int64_t>(&args[i])) {
      rc = sqlite3_bind_int64(raw, pos, *n);
    } else if (const auto* d = std::get_if<double>(&args[i])) {
      rc = sqlite3_bind_double(raw, pos, *d);
    } else {
      const std::string& s = std::get<std::string>(args[i]);
      rc = sqlite3_bind_text(raw, pos, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) fail(db, sql);
  }
  return stmt;
}

SqlValue columnValue(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_NULL:
      return std::monostate{};
    default: {
      // The text call comes first because it may convert the value, and the byte count must
      // describe the converted form. Blobs come this way too.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, i)));
    }
  }
}

bool pragmaOn(sqlite3* db, const char* name) { return queryInt(db, std::string("PRAGMA ") + name) != 0; }

}  // namespace

void execSql(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& args) {
  Stmt stmt = prepare(db, sql, args);
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail(db, sql);
}

std::vector<ResultRow> querySql(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& args) {
  Stmt stmt = prepare(db, sql, args);
  std::vector<ResultRow> rows;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    ResultRow row;
    const int n = sqlite3_column_count(stmt.get());
    for (int i = 0; i < n; ++i) row[sqlite3_column_name(stmt.get(), i)] = columnValue(stmt.get(), i);
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) fail(db, sql);
  return rows;
}

int64_t queryInt(sqlite3* db, const std::string& sql) {
  Stmt stmt = prepare(db, sql, {});
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW) return sqlite3_column_int64(stmt.get(), 0);
  if (rc == SQLITE_DONE) return 0;
  fail(db, sql);
}

void SchemaChanger::execute(const std::string& sql, const std::vector<SqlValue>& args) { execSql(db_, sql, args); }

std::vector<ResultRow> SchemaChanger::query(const std::string& sql, const std::vector<SqlValue>& args) {
  return querySql(db_, sql, args);
}

void SchemaChanger::createTable(const TableShape& shape) { execute(shape.createSql()); }

// SQLite puts the new column last, wherever it stands in `shape`, and on a table with rows it
// refuses NOT NULL without a non-null default.
void SchemaChanger::addColumn(const TableShape& shape, const ColumnDef& column) {
  execute("ALTER TABLE " + shape.name + " ADD COLUMN " + column.definition() + ";");
}

void SchemaChanger::create(const SchemaEntity& entity) {
  if (entity.kind == SchemaEntity::Kind::table) {
    createTable(*entity.table);
  } else {
    execute(entity.sql);
  }
}

void SchemaChanger::rebuildTable(const TableShape& shape, const std::map<std::string, SourceExpr>& sources,
                                 const std::vector<std::string>& newColumns) {
  const std::string& t = shape.name;
  const bool foreignKeys = pragmaOn(db_, "foreign_keys");
  const bool legacyAlter = pragmaOn(db_, "legacy_alter_table");
  const bool inTransaction = sqlite3_get_autocommit(db_) == 0;
  // Inside a transaction the foreign-key switch is a no-op, and dropping a referenced table with
  // enforcement on would delete through the references.
  if (foreignKeys && inTransaction) {
    throw SqliteStepError("rebuilding " + t + " needs foreign keys off inside a transaction", SQLITE_MISUSE);
  }
  // This has to come before the savepoint, which opens a transaction when none is running.
  if (foreignKeys) execute("PRAGMA foreign_keys = OFF;");

  const std::string savepoint = "rebuild_" + t;
  execute("SAVEPOINT " + savepoint + ";");
  bool legacySet = false;
  try {
    std::vector<std::string> kept;
    // Read before the drop, which deletes these entries. The indexes SQLite makes itself have NULL
    // for `sql` and are left out; the new table definition brings its own.
    for (const ResultRow& row : query("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?;", {t})) {
      const auto* type = std::get_if<std::string>(&row.at("type"));
      const auto* sql = std::get_if<std::string>(&row.at("sql"));
      if (type && sql && (*type == "trigger" || *type == "view" || *type == "index")) {
        kept.push_back(*sql);
      }
    }
    const std::string tmp = "tmp_for_copy_" + t;
    execute(shape.createSqlNamed(tmp));

    std::string targets;
    std::string exprs;
    std::vector<SqlValue> args;
    // Names and expressions grow in step, and arguments are added in column order, so they meet
    // their `?` marks from left to right. If `rate` has the source `rate * ?` with 100, the
    // columns id and rate give `(id, rate) SELECT id, rate * ?` with args {100}.
    for (const ColumnDef* col : shape.columns) {
      std::string expr;
      if (auto it = sources.find(col->name); it != sources.end()) {
        expr = it->second.sql;
        args.insert(args.end(), it->second.args.begin(), it->second.args.end());
      } else if (std::find(newColumns.begin(), newColumns.end(), col->name) != newColumns.end()) {
        // Left out of the INSERT, so the column's DEFAULT fills it.
        continue;
      } else {
        expr = col->name;
      }
      if (!targets.empty()) {
        targets += ", ";
        exprs += ", ";
      }
      targets += col->name;
      exprs += expr;
    }
    execute("INSERT INTO " + tmp + " (" + targets + ") SELECT " + exprs + " FROM " + t + ";", args);
    execute("DROP TABLE " + t);
    // In its default mode SQLite checks the whole schema during a rename and would fail on another
    // table's trigger that names the table just dropped.
    if (!legacyAlter) {
      execute("pragma legacy_alter_table = 1;");
      legacySet = true;
    }
    execute("ALTER TABLE " + tmp + " RENAME TO " + t);
    if (legacySet) {
      execute("pragma legacy_alter_table = 0;");
      legacySet = false;
    }
    // An index on a column that `shape` no longer has fails here and undoes the whole rebuild.
    for (const std::string& sql : kept) execute(sql);
    execute("RELEASE " + savepoint + ";");
  } catch (...) {
    if (legacySet) sqlite3_exec(db_, "pragma legacy_alter_table = 0;", nullptr, nullptr, nullptr);
    // Releasing a rolled-back outermost savepoint commits an empty write that still bumps the
    // file's change counters; a plain ROLLBACK leaves the file as it was.
    const std::string undo =
        inTransaction ? "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint + ";" : std::string("ROLLBACK");
    // Some errors, such as a full disk, can make SQLite end the transaction by itself; then there
    // is nothing to undo. sqlite3_exec is used because `undo` can hold two statements, and its
    // result is ignored so that the first error is the one rethrown.
    if (sqlite3_get_autocommit(db_) == 0) {
      sqlite3_exec(db_, undo.c_str(), nullptr, nullptr, nullptr);
    }
    // Comes after the rollback, because the switch has no effect inside a transaction.
    if (foreignKeys) sqlite3_exec(db_, "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
    throw;
  }
  if (foreignKeys) execute("PRAGMA foreign_keys = ON;");
}

}  // namespace kestrava
