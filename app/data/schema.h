#pragma once
// The book's schema at the current version: table, trigger and index statements in creation
// order, and the rules that widen a set of written tables before watchers hear of it.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrava {

// Named apart from the upgrade snapshots' SchemaEntity (data/migration_schema.h), which carries
// table shapes; this one is the plain statement text of the live schema.
struct BookSchemaEntity {
  enum class Kind { table, trigger, index } kind;
  std::string name;
  std::string sql;
};

// The 48 entities of a current book in creation order: the three sync tables, each book table
// followed by its two outbox triggers (those of accounts after those of rates), the indexes last.
const std::vector<BookSchemaEntity>& bookSchema();

// The 14 book tables (those with id and change stamps), in creation order.
const std::vector<std::string>& bookTableNames();

// The 17 tables, in creation order.
const std::vector<std::string>& allTableNames();

bool isBookTable(const std::string& table);

// The statement text as sqlite_master keeps it: without IF NOT EXISTS and without the final ';'.
std::string normalisedSchemaSql(const std::string& sql);

enum class UpdateKind { insert, update, remove };

// One announced write: a table and, optionally, what kind of write (none means any).
struct TableUpdate {
  std::string table;
  std::optional<UpdateKind> kind;

  friend bool operator==(const TableUpdate&, const TableUpdate&) = default;
  friend auto operator<=>(const TableUpdate&, const TableUpdate&) = default;
};

// Inserts and updates of a book table reach sync_outbox through its triggers, which the write
// itself does not name: every such update (or one without a kind) also announces an insert into
// sync_outbox. Deletes and writes to the sync tables add nothing.
std::set<TableUpdate> applyAnnouncementRules(const std::vector<TableUpdate>& updates);

// The table names of a set of updates.
std::set<std::string> tablesOf(const std::set<TableUpdate>& updates);

}  // namespace kestrava
