/*
 * Builds the one shared declaration of each table and implements the descriptors that give it an
 * alias and a database. The table-list macros generate a function per table holding a static
 * TableDecl, and allTableDecls gathers their addresses. A descriptor keeps pointers into its
 * declaration and answers column lookups, checks values before a write and fills in client-side
 * defaults from it. Identity rests on class, aliased name and database object, and the hash is
 * built to agree with that.
 */
#include "data/table_descriptors.h"

#include "data/record_ids.h"

namespace kestrava {

namespace {

// Copies the row type's column array into a vector, so that TableDecl can hold column lists of any
// length.
template <typename R>
std::vector<ColumnDecl> columnsOf() {
  return std::vector<ColumnDecl>(R::kColumns.begin(), R::kColumns.end());
}

// The key of a sync table: its column declared PRIMARY KEY, else the columns the table
// constraint "PRIMARY KEY(a, b)" names.
template <typename R>
std::vector<std::string_view> syncKeyOf(std::string_view tableConstraint) {
  std::vector<std::string_view> key;
  // A column's own PRIMARY KEY clause wins; the table constraint is parsed only if no column has
  // one.
  for (const ColumnDecl& c : R::kColumns)
    if (c.constraint.starts_with("PRIMARY KEY")) key.push_back(c.name);
  if (!key.empty()) return key;
  // For "PRIMARY KEY(a, b)" this leaves "a, b", which the loop splits into "a" and "b", dropping
  // the space after the comma. Without a bracket, npos + 1 wraps to 0 and the whole text is kept,
  // so an empty constraint gives an empty key. The names are views into the constraint, which must
  // outlive them.
  std::string_view names = tableConstraint.substr(tableConstraint.find('(') + 1);
  names = names.substr(0, names.find(')'));
  while (!names.empty()) {
    const size_t comma = names.find(',');
    key.push_back(names.substr(0, comma));
    if (comma == std::string_view::npos) break;
    names = names.substr(comma + 1);
    while (names.starts_with(' ')) names.remove_prefix(1);
  }
  return key;
}

}  // namespace

// The static gives each table one object with a fixed address, created on first use. Code
// elsewhere compares declarations by address and keeps pointers to them, so callers should hold
// the reference, not a copy.
#define KESTRAVA_BOOK_DECL_(RowT, CompanionT, Name, declFn, sqlName, COLUMNS)                                    \
  const TableDecl& declFn() {                                                                                    \
    static const TableDecl s{sqlName, RowT::kTypeName, columnsOf<RowT>(), {"id"}, true, "PRIMARY KEY (\"id\")"}; \
    return s;                                                                                                    \
  }
#define KESTRAVA_SYNC_DECL_(RowT, CompanionT, Name, declFn, sqlName, COLUMNS, constraint)              \
  const TableDecl& declFn() {                                                                          \
    static const TableDecl s{sqlName, RowT::kTypeName, columnsOf<RowT>(), syncKeyOf<RowT>(constraint), \
                             false,   constraint};                                                     \
    return s;                                                                                          \
  }
KESTRAVA_BOOK_TABLES(KESTRAVA_BOOK_DECL_)
KESTRAVA_SYNC_TABLES(KESTRAVA_SYNC_DECL_)
#undef KESTRAVA_BOOK_DECL_
#undef KESTRAVA_SYNC_DECL_

const std::vector<const TableDecl*>& allTableDecls() {
// Turns each list entry into a call whose address is taken, with a trailing comma, so the two
// lists join into one initialiser: book tables first, then sync tables.
#define KESTRAVA_DECL_ADDRESS_(RowT, CompanionT, Name, declFn, ...) &declFn(),
  static const std::vector<const TableDecl*> all = {KESTRAVA_BOOK_TABLES(KESTRAVA_DECL_ADDRESS_)
                                                        KESTRAVA_SYNC_TABLES(KESTRAVA_DECL_ADDRESS_)};
#undef KESTRAVA_DECL_ADDRESS_
  return all;
}

// ---- descriptors ----

std::string Column::qualifiedName() const { return "\"" + tableName + "\".\"" + std::string(decl->name) + "\""; }

TableDescriptor::TableDescriptor(const TableDecl& decl, const AppDatabase* db, std::optional<std::string> alias)
    : decl_(&decl), db_(db), alias_(std::move(alias)) {
  aliasedName_ = alias_ ? *alias_ : std::string(decl.name);
  columns_.reserve(decl.columns.size());
  // Each Column points into decl.columns, so the declaration must outlive the descriptor and its
  // column vector must not change.
  for (const ColumnDecl& c : decl.columns) columns_.push_back(Column{&c, aliasedName_});
}

std::vector<std::string> TableDescriptor::columnNames() const {
  std::vector<std::string> out;
  out.reserve(columns_.size());
  for (const Column& c : columns_) out.emplace_back(c.name());
  return out;
}

// The pointer leads into this descriptor's own columns and is valid only as long as the descriptor
// lives.
const Column* TableDescriptor::column(std::string_view sqlName) const {
  for (const Column& c : columns_)
    if (c.name() == sqlName) return &c;
  return nullptr;
}

std::vector<Column> TableDescriptor::primaryKey() const {
  std::vector<Column> out;
  // The lookup result is dereferenced directly, so every name in a declaration's primaryKey must
  // also be one of its columns.
  for (std::string_view k : decl_->primaryKey) out.push_back(*column(k));
  return out;
}

// Gathers all problems instead of stopping at the first, under the field name rather than the SQL
// name. A null in a column that is not nullable is reported for inserts and updates alike; an
// absent column is reported only on insert, and only if it is required there.
ValidationResult TableDescriptor::validateColumns(const ColumnMap& map, bool isInserting) const {
  ValidationResult result;
  for (const Column& c : columns_) {
    const ColumnDecl& s = *c.decl;
    if (!s.validated()) continue;
    if (const SqlValue* v = findColumn(map, s.name)) {
      if (!s.nullable && std::holds_alternative<std::monostate>(*v))
        result.add(std::string(s.fieldName), ValidationReason::null);
    } else if (isInserting && s.requiredOnInsert) {
      result.add(std::string(s.fieldName), ValidationReason::missing);
    }
  }
  return result;
}

ColumnMap TableDescriptor::insertColumns(const ColumnMap& given) const {
  ColumnMap out;
  for (const Column& c : columns_) {
    const ColumnDecl& s = *c.decl;
    // A given value wins over the default even when it is null. Entries of `given` that match no
    // column are not carried over.
    if (const SqlValue* v = findColumn(given, s.name)) {
      out.emplace_back(std::string(s.name), *v);
    } else if (s.clientDefault == ClientDefault::newId) {
      out.emplace_back(std::string(s.name), newId());
    } else if (s.clientDefault == ClientDefault::nowMs) {
      out.emplace_back(std::string(s.name), nowMs());
    }
  }
  return out;
}

bool TableDescriptor::operator==(const TableDescriptor& o) const {
  // typeid looks at the dynamic class, so two tables under the same alias still differ; databases
  // are compared by address.
  return typeid(*this) == typeid(o) && aliasedName_ == o.aliasedName_ && db_ == o.db_;
}

size_t TableDescriptor::hash() const {
  size_t seed = std::hash<std::string>()(aliasedName_);
  // The table name stands in for the class compared above. Descriptors of one class share a
  // declaration, so equal ones hash alike.
  seed = seed * 31 + std::hash<std::string_view>()(decl_->name);
  seed = seed * 31 + std::hash<const void*>()(db_);
  return seed;
}

}  // namespace kestrava
