/*
 * Turns a table descriptor and a column map into one SQL statement with positional marks, then
 * runs it on the caller's connection. Column names pass through a lookup in the descriptor, while
 * values travel apart in an argument list whose order must match the marks. Nothing here opens a
 * transaction, so grouping several writes is left to the caller.
 */
#include "data/app_database_statements.h"

namespace kestrava::statements {

namespace {

std::string tableName(const TableDescriptor& table) { return quotedName(table.actualTableName()); }

// Names only from the descriptor: a column the table does not have is refused, so no text of a
// column map ever reaches the SQL unchecked.
const ColumnDecl& checkedColumn(const TableDescriptor& table, const std::string& name) {
  const Column* col = table.column(name);
  if (!col) {
    throw std::invalid_argument("Table " + std::string(table.actualTableName()) + " has no column " + name);
  }
  return *col->decl;
}

}  // namespace

// Only the text is built: the caller must bind where.args itself, as selectRows does. An empty
// test selects every row, deleted ones included.
std::string selectSql(const TableDescriptor& table, const Where& where, const std::string& orderBy) {
  std::string sql = "SELECT * FROM " + tableName(table);
  if (!where.sql.empty()) sql += " WHERE " + where.sql;
  if (!orderBy.empty()) sql += " ORDER BY " + orderBy;
  return sql;
}

namespace {

// Appends one value per mark in the same pass, so args must arrive empty for the positions to
// agree.
std::string insertHead(const TableDescriptor& table, const ColumnMap& columns, std::vector<SqlValue>& args) {
  if (columns.empty()) return "INSERT INTO " + tableName(table) + " DEFAULT VALUES";
  std::string names, marks;
  for (const auto& [name, value] : columns) {
    const ColumnDecl& decl = checkedColumn(table, name);
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += quotedName(decl.name);
    marks += "?";
    args.push_back(value);
  }
  return "INSERT INTO " + tableName(table) + " (" + names + ") VALUES (" + marks + ")";
}

}  // namespace

int64_t insertColumns(Connection& c, const TableDescriptor& table, const ColumnMap& given) {
  std::vector<SqlValue> args;
  const std::string sql = insertHead(table, table.insertColumns(given), args);
  c.execute(sql, args);
  return c.lastInsertRowId();
}

int64_t upsertColumns(Connection& c, const TableDescriptor& table, const ColumnMap& given) {
  std::vector<SqlValue> args;
  std::string sql = insertHead(table, table.insertColumns(given), args);
  std::string set;
  // Walks the given columns, not the filled ones: a default added for the insert must not
  // overwrite what an existing row holds.
  for (const auto& [name, value] : given) {
    const ColumnDecl& decl = checkedColumn(table, name);
    if (decl.name == "id") continue;
    if (!set.empty()) set += ", ";
    set += quotedName(decl.name) + " = excluded." + quotedName(decl.name);
  }
  // With only an id given there is nothing to set, and an existing row stays as it is.
  sql += set.empty() ? " ON CONFLICT (\"id\") DO NOTHING" : " ON CONFLICT (\"id\") DO UPDATE SET " + set;
  c.execute(sql, args);
  return c.lastInsertRowId();
}

int64_t updateColumns(Connection& c, const TableDescriptor& table, const ColumnMap& set, const Where& where) {
  if (set.empty()) return 0;
  std::vector<SqlValue> args;
  std::string assignments;
  for (const auto& [name, value] : set) {
    const ColumnDecl& decl = checkedColumn(table, name);
    if (!assignments.empty()) assignments += ", ";
    assignments += quotedName(decl.name) + " = ?";
    args.push_back(value);
  }
  std::string sql = "UPDATE " + tableName(table) + " SET " + assignments;
  if (!where.sql.empty()) sql += " WHERE " + where.sql;
  // The test's values follow the assigned ones, as its marks do: SET "name" = ? WHERE "id" = ?
  // binds the name, then the id.
  args.insert(args.end(), where.args.begin(), where.args.end());
  return c.execute(sql, args);
}

}  // namespace kestrava::statements
