#pragma once
// Table descriptors: what the typed query layer knows of each table (names, columns in order,
// primary key), and how its rows are read and its writes validated.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "data/companions.h"
#include "data/row_reading.h"
#include "domain/rows.h"

namespace kestrava {

class AppDatabase;

// ColumnKind, ClientDefault and ColumnDecl: domain/columns.h.

// A column of one descriptor, qualified by the descriptor's aliased name.
struct Column {
  const ColumnDecl* decl = nullptr;
  std::string tableName;

  std::string_view name() const { return decl->name; }
  // "excluded"."date"
  std::string qualifiedName() const;
  friend bool operator==(const Column& a, const Column& b) { return a.decl == b.decl && a.tableName == b.tableName; }
};

struct TableDecl {
  std::string_view name;
  std::string_view rowTypeName;
  std::vector<ColumnDecl> columns;
  std::vector<std::string_view> primaryKey;
  bool bookTable;                         // carries id and the change stamps
  std::string_view tableConstraint = {};  // after the last column; empty for none
};

class TableDescriptor {
 public:
  virtual ~TableDescriptor() = default;

  const AppDatabase* attachedDatabase() const { return db_; }
  const std::optional<std::string>& alias() const { return alias_; }
  // The alias when there is one, else the table name.
  const std::string& aliasedName() const { return aliasedName_; }
  // Always the table's SQL name.
  std::string_view actualTableName() const { return decl_->name; }
  const TableDecl& decl() const { return *decl_; }
  bool isBookTable() const { return decl_->bookTable; }

  // The column objects in column order.
  const std::vector<Column>& columns() const { return columns_; }
  std::vector<std::string> columnNames() const;
  // nullptr when the table has no such column.
  const Column* column(std::string_view sqlName) const;
  // A new set on each call: id, or table_name then row_id for the outbox.
  std::vector<Column> primaryKey() const;
  // The deleted_at column of a book table; nullptr for the sync tables.
  const Column* deletedAt() const { return column("deleted_at"); }

  // A new descriptor of the same class and database under `alias`.
  virtual std::unique_ptr<TableDescriptor> createAlias(const std::string& alias) const = 0;

  // Validation over a value's column map (nulls of nullable fields left out).
  ValidationResult validateColumns(const ColumnMap& map, bool isInserting = false) const;

  // The columns an insert writes, in column order: the given value, else the client-side default
  // (a fresh newId for id, the current time for created_at and updated_at), else nothing (the SQL
  // default applies).
  ColumnMap insertColumns(const ColumnMap& given) const;

  // Same class, same aliased name, same database object.
  bool operator==(const TableDescriptor& o) const;
  size_t hash() const;

 protected:
  TableDescriptor(const TableDecl& decl, const AppDatabase* db, std::optional<std::string> alias);

 private:
  const TableDecl* decl_;
  const AppDatabase* db_;
  std::optional<std::string> alias_;
  std::string aliasedName_;
  std::vector<Column> columns_;
};

// The typed face of one table: its row type R and companion C (void for the outbox).
template <typename Self, typename R, typename C>
class TypedTable : public TableDescriptor {
 public:
  using Row = R;
  using Companion = C;

  // Reads a whole row; throws RowReadError, std::invalid_argument or std::range_error.
  R map(const ResultRow& row, const std::optional<std::string>& tablePrefix = std::nullopt) const {
    return readRow<R>(row, tablePrefix);
  }
  // The row reader as a function value bound to this descriptor.
  std::function<R(const ResultRow&, const std::optional<std::string>&)> mapper() const {
    return [](const ResultRow& row, const std::optional<std::string>& p) { return readRow<R>(row, p); };
  }

  template <typename V = C>
  requires(!std::is_void_v<V>) ValidationResult validateIntegrity(const V& companion, bool isInserting = false)
  const { return validateColumns(toColumns(companion, true), isInserting); }
  ValidationResult validateIntegrity(const R& row, bool isInserting = false) const requires requires(const R& r) {
    r.toColumns(true);
  }
  { return validateColumns(row.toColumns(true), isInserting); }

  std::unique_ptr<TableDescriptor> createAlias(const std::string& alias) const override {
    return std::make_unique<Self>(attachedDatabase(), alias);
  }
  Self aliased(const std::string& alias) const { return Self(attachedDatabase(), alias); }

 protected:
  TypedTable(const TableDecl& decl, const AppDatabase* db, std::optional<std::string> alias)
      : TableDescriptor(decl, db, std::move(alias)) {}
};

#define KESTRAVA_DECL_FN_(RowT, CompanionT, Name, declFn, ...) const TableDecl& declFn();
KESTRAVA_BOOK_TABLES(KESTRAVA_DECL_FN_)
KESTRAVA_SYNC_TABLES(KESTRAVA_DECL_FN_)
#undef KESTRAVA_DECL_FN_

// The seventeen table declarations: the fourteen book tables in schema order, then sync_outbox,
// sync_state and sync_applying.
const std::vector<const TableDecl*>& allTableDecls();

#define KESTRAVA_TABLE_(RowT, CompanionT, Name, declFn, ...)                              \
  class Name : public TypedTable<Name, RowT, CompanionT> {                                \
   public:                                                                                \
    explicit Name(const AppDatabase* db, std::optional<std::string> alias = std::nullopt) \
        : TypedTable(declFn(), db, std::move(alias)) {}                                   \
  };
KESTRAVA_BOOK_TABLES(KESTRAVA_TABLE_)
KESTRAVA_SYNC_TABLES(KESTRAVA_TABLE_)
#undef KESTRAVA_TABLE_

// Descriptor class of a row type or of a companion type, for generic code:
// TableOf<Item>::type and TableOf<ItemsCompanion>::type are both ItemsTable.
template <typename T>
struct TableOf;
#define KESTRAVA_TABLE_OF_(RowT, CompanionT, Name, ...) \
  template <>                                           \
  struct TableOf<RowT> {                                \
    using type = Name;                                  \
  };                                                    \
  template <>                                           \
  struct TableOf<CompanionT> {                          \
    using type = Name;                                  \
  };
KESTRAVA_BOOK_TABLES(KESTRAVA_TABLE_OF_)
KESTRAVA_TABLE_OF_(SyncStateRow, SyncStateCompanion, SyncState)
KESTRAVA_TABLE_OF_(SyncApplyingData, SyncApplyingCompanion, SyncApplying)
#undef KESTRAVA_TABLE_OF_
template <>
struct TableOf<OutboxEntry> {
  using type = SyncOutbox;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::TableDescriptor> {
  size_t operator()(const kestrava::TableDescriptor& t) const noexcept { return t.hash(); }
};
