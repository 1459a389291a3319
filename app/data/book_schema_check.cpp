#include "data/book_schema_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "data/migration_schema.h"
#include "data/sqlite.h"

namespace kestrava {

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows query(sqlite3* db, const char* sql, const std::string* arg = nullptr) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    throw SqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  if (arg) sqlite3_bind_text(raw, 1, arg->data(), static_cast<int>(arg->size()), SQLITE_TRANSIENT);
  Rows out;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
      row.emplace_back(text ? text : "");
    }
    out.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) throw SqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  return out;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

}  // namespace

std::vector<std::string> schemaDifferences(sqlite3* db, int version, bool strict) {
  std::vector<std::string> out;
  if (version < 2 || version > 15) return out;
  std::set<std::string> tables;
  for (const auto& row : query(db, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
    tables.insert(row[0]);
  }
  for (const TableShape* shape : schemaSnapshot(version).tables()) {
    if (!tables.count(shape->name)) {
      out.push_back("no table " + shape->name);
      continue;
    }
    std::map<std::string, std::string> found;  // column -> declared type
    for (const auto& row :
         query(db, "SELECT name, type FROM pragma_table_info(?)", &shape->name)) {
      found[row[0]] = upper(row[1]);
    }
    for (const ColumnDef* col : shape->columns) {
      auto it = found.find(col->name);
      if (it == found.end()) {
        out.push_back(shape->name + " has no column " + col->name);
      } else {
        if (strict && it->second != col->type) {
          out.push_back(shape->name + "." + col->name + " is " +
                        (it->second.empty() ? std::string("untyped") : it->second) + ", not " +
                        col->type);
        }
        found.erase(it);
      }
    }
    if (strict) {
      for (const auto& [name, type] : found) {
        out.push_back(shape->name + " has a column " + name + " that the book does not");
      }
    }
  }
  return out;
}

}  // namespace kestrava
