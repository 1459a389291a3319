#pragma once
// Whether a file's tables and columns are those of a schema version: a cheap look at
// sqlite_master and the tables' column lists, no page is read beyond them.
#include <sqlite3.h>

#include <string>
#include <vector>

namespace kestrava {

// One line per difference between the file on `db` and schema `version` (2..15): "no table
// items", "bills has no column visit_id", "bills.date is TEXT, not INTEGER", "bills has a column
// extra that the book does not". Empty when they agree, and for a version without a snapshot.
// `strict` also compares types and refuses extra columns; otherwise only the version's columns
// must be there. Throws SqliteError when SQLite cannot read the schema.
std::vector<std::string> schemaDifferences(sqlite3* db, int version, bool strict = true);

}  // namespace kestrava
