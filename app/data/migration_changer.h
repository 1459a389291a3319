#pragma once
// Schema operations of the upgrade steps on an open connection: create a table, add a column,
// create a trigger or index, rebuild a table; plus plain statements with bound arguments.
#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/migration_schema.h"
#include "domain/sql_value.h"

namespace kestrava {

// A failing SQLite statement: SQLite's message and extended result code. The statement itself is
// kept apart (`sql`), for the log only.
class SqliteStepError : public std::runtime_error {
 public:
  SqliteStepError(std::string message, int code, std::string sql = {})
      : std::runtime_error(std::move(message)), code_(code), sql_(std::move(sql)) {}
  int code() const { return code_; }
  const std::string& sql() const { return sql_; }

 private:
  int code_;
  std::string sql_;
};

// An SQL expression over the old table, with the values bound to its parameters.
struct SourceExpr {
  std::string sql;
  std::vector<SqlValue> args;
};

class SchemaChanger {
 public:
  SchemaChanger(sqlite3* db, const SchemaSnapshot& snapshot) : db_(db), snapshot_(snapshot) {}

  const SchemaSnapshot& snapshot() const { return snapshot_; }
  sqlite3* db() const { return db_; }

  void createTable(const TableShape& shape);
  void addColumn(const TableShape& shape, const ColumnDef& column);
  void create(const SchemaEntity& entity);
  // Create-copy-drop-rename into `shape`. A column with an entry in `sources` is filled from it;
  // one in `newColumns` without a source takes its default; any other is copied by name. The
  // table's own indexes, triggers and views are made again from their stored SQL.
  void rebuildTable(const TableShape& shape, const std::map<std::string, SourceExpr>& sources = {},
                    const std::vector<std::string>& newColumns = {});

  // Plain statements with positional arguments.
  void execute(const std::string& sql, const std::vector<SqlValue>& args = {});
  std::vector<ResultRow> query(const std::string& sql, const std::vector<SqlValue>& args = {});

 private:
  sqlite3* db_;
  const SchemaSnapshot& snapshot_;
};

// Runs `sql` (one statement) with `args`; throws SqliteStepError on failure.
void execSql(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& args = {});
std::vector<ResultRow> querySql(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& args = {});
int64_t queryInt(sqlite3* db, const std::string& sql);

}  // namespace kestrava
