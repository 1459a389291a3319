#pragma once
// Typed statements over one connection, built from the table descriptors: usable inside a
// database job (AppDatabase::run / transaction) on the worker. Every value is bound; table and
// column names come only from the descriptors; a WHERE or ORDER BY text is the caller's own code,
// never data.
#include <string>
#include <vector>

#include "data/companions.h"
#include "data/row_reading.h"
#include "data/sqlite.h"
#include "data/table_descriptors.h"

namespace kestrava {

// A row test written in code, with its values bound: {"deleted_at IS NULL AND party_id = ?", {id}}.
struct Where {
  std::string sql;
  std::vector<SqlValue> args;
};

inline Where whereId(const std::string& id) { return {"\"id\" = ?", {id}}; }
inline Where whereLive() { return {"\"deleted_at\" IS NULL", {}}; }

namespace statements {

inline std::string quotedName(std::string_view name) {
  std::string s = "\"";
  s += name;
  s += '"';
  return s;
}

std::string selectSql(const TableDescriptor& table, const Where& where, const std::string& orderBy);

// INSERT of the descriptor's insert columns (client defaults filled); answers the new rowid.
int64_t insertColumns(Connection& c, const TableDescriptor& table, const ColumnMap& given);
// INSERT ... ON CONFLICT (id) DO UPDATE SET every given column.
int64_t upsertColumns(Connection& c, const TableDescriptor& table, const ColumnMap& given);
// UPDATE ... SET the given columns WHERE ...; answers the rows changed (0 and no statement when
// nothing is given).
int64_t updateColumns(Connection& c, const TableDescriptor& table, const ColumnMap& set, const Where& where);

}  // namespace statements

// Throws InvalidDataError naming `value` unless `result` is valid; the text is made only then.
template <typename V>
void checkValid(const ValidationResult& result, const V& value) {
  if (!result.isValid()) ensureValid(result, toText(value));
}

// Every row of `table` passing `where`, read as typed rows.
template <typename D>
std::vector<typename D::Row> selectRows(Connection& c, const D& table, const Where& where = {},
                                        const std::string& orderBy = {}) {
  auto s = c.cached(statements::selectSql(table, where, orderBy));
  s->bindAll(where.args);
  std::vector<typename D::Row> out;
  while (s->step()) out.push_back(table.map(s->row()));
  return out;
}

// The rows whose deleted_at is NULL.
template <typename D>
std::vector<typename D::Row> selectLiveRows(Connection& c, const D& table, const std::string& orderBy = {}) {
  return selectRows(c, table, whereLive(), orderBy);
}

// Validated insert of a companion; answers the new rowid. Throws InvalidDataError before any SQL.
template <typename D, CompanionType C>
int64_t insertRow(Connection& c, const D& table, const C& companion) {
  checkValid(table.validateIntegrity(companion, true), companion);
  return statements::insertColumns(c, table, toColumns(companion));
}

// Validated insert, or, when a row with its id exists, a write of every present column.
template <typename D, CompanionType C>
int64_t insertOrUpdateRow(Connection& c, const D& table, const C& companion) {
  checkValid(table.validateIntegrity(companion, true), companion);
  return statements::upsertColumns(c, table, toColumns(companion));
}

// Whole-row replacement by id (UPDATE ... WHERE id = ?, never INSERT OR REPLACE); answers the
// rows changed (0 when no row has that id).
template <typename D, typename R>
int64_t replaceRow(Connection& c, const D& table, const R& row) {
  checkValid(table.validateIntegrity(row, true), row);
  ColumnMap all = row.toColumns(false);
  return statements::updateColumns(c, table, all, whereId(row.id));
}

// Partial update of the rows passing `where` with the present columns of `companion`.
template <typename D, CompanionType C>
int64_t updateRows(Connection& c, const D& table, const C& companion, const Where& where) {
  checkValid(table.validateIntegrity(companion, false), companion);
  return statements::updateColumns(c, table, toColumns(companion), where);
}

}  // namespace kestrava
