#pragma once
// Shapes of the book's tables, triggers and indexes at every schema version from 2 to 15, as the
// upgrade steps create, extend and rebuild them.
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// One column as written into a table definition: name, type and the text after the type.
struct ColumnDef {
  std::string name;
  std::string type;        // INTEGER, TEXT or REAL
  std::string constraint;  // "NOT NULL DEFAULT 0", "NULL REFERENCES parties(id)", or empty

  bool nullable() const;
  // The column clause: name, type and (when present) the constraint text.
  std::string definition() const;
};

struct TableShape {
  std::string name;  // SQL name
  std::vector<const ColumnDef*> columns;
  std::vector<std::string> constraints;  // "PRIMARY KEY(id)" and the like

  // The column of that SQL name; throws std::out_of_range when the shape has none.
  const ColumnDef& column(std::string_view sqlName) const;
  // "CREATE TABLE IF NOT EXISTS name (...);"
  std::string createSql() const;
  std::string createSqlNamed(std::string_view tableName) const;
};

struct SchemaEntity {
  enum class Kind { table, trigger, index };
  Kind kind;
  std::string name;
  const TableShape* table = nullptr;  // for tables
  std::string sql;                    // for triggers and indexes: the statement text
};

// The whole schema of one version: its tables, triggers and indexes in creation order.
class SchemaSnapshot {
 public:
  int version() const { return version_; }
  const std::vector<SchemaEntity>& entities() const { return entities_; }
  std::vector<const TableShape*> tables() const;
  std::vector<const SchemaEntity*> triggers() const;
  std::vector<const SchemaEntity*> indexes() const;

  // A table by its SQL name (`cash_days`) or its lower camel case name (`cashDays`); throws
  // std::out_of_range when the version has no such table.
  const TableShape& table(std::string_view name) const;
  // A trigger or index by name; throws std::out_of_range when absent.
  const SchemaEntity& entity(std::string_view name) const;

 private:
  friend const SchemaSnapshot& schemaSnapshot(int version);
  int version_ = 0;
  std::vector<SchemaEntity> entities_;
};

// The snapshot of `version` (2..15); throws std::out_of_range for any other version.
const SchemaSnapshot& schemaSnapshot(int version);

// The outbox trigger of a book table, in the live schema's statement text.
std::string outboxTriggerSql(std::string_view table, bool onInsert);

// lower camel case of an SQL name: cash_days -> cashDays.
std::string lowerCamel(std::string_view sqlName);

}  // namespace kestrava
