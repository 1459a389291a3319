/*
 * Compares the tables and columns a file declares with the snapshot of one schema version and
 * collects a line per difference. It goes through the snapshot's tables, so an extra table in the
 * file is not reported, even when strict.
 */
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

std::string upper(std::string s) {
  // Taking unsigned char matters: toupper is undefined for negative char values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

}  // namespace

std::vector<std::string> schemaDifferences(sqlite3* db, int version, bool strict) {
  std::vector<std::string> out;
  // Versions 1 and 16, for example, give an empty list just as a match does.
  if (version < 2 || version > 15) return out;
  std::set<std::string> tables;
  for (const auto& row : textRows(db, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
    tables.insert(row[0]);
  }
  for (const TableShape* shape : schemaSnapshot(version).tables()) {
    if (!tables.count(shape->name)) {
      out.push_back("no table " + shape->name);
      continue;
    }
    std::map<std::string, std::string> found;  // column -> declared type
    for (const auto& row : textRows(db, "SELECT name, type FROM pragma_table_info(?)", &shape->name)) {
      found[row[0]] = upper(row[1]);
    }
    for (const ColumnDef* col : shape->columns) {
      auto it = found.find(col->name);
      if (it == found.end()) {
        out.push_back(shape->name + " has no column " + col->name);
      } else {
        // Only the file's type was put in upper case, so "integer" there matches a snapshot's
        // "INTEGER".
        if (strict && it->second != col->type) {
          out.push_back(shape->name + "." + col->name + " is " +
                        (it->second.empty() ? std::string("untyped") : it->second) + ", not " + col->type);
        }
        // Matched columns are dropped, which leaves just the extra ones for the strict pass below.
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
