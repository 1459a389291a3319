#pragma once
// What one column declaration says, and the macros that turn a table's column list
// (domain/book_tables.h) into the fields and metadata of its row type and companion.
// Standard library only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/id.h"
#include "domain/date_time.h"
#include "domain/value.h"

namespace kestrava {

// How a column's value is stored and read back: text, integers and reals as they are, a boolean
// as 1/0, a date as whole seconds read back as local time, a stamp as UTC milliseconds, an
// enumeration by its value's name.
enum class ColumnKind { text, integer, real, boolean, date, stamp, enumeration };
// Filled in by the insert when the caller gives no value.
enum class ClientDefault { none, newId, nowMs };

// A column as declared: SQL name, the field it fills (also its report name in validation), type
// and rules. Empty sqlDefault/constraint mean none.
struct ColumnDecl {
  std::string_view name;
  std::string_view fieldName;
  std::string_view sqlType;  // TEXT, INTEGER or REAL
  ColumnKind kind;
  bool nullable;
  bool requiredOnInsert;
  ClientDefault clientDefault = ClientDefault::none;
  std::string_view sqlDefault = {};
  std::string_view constraint = {};

  // Stamp and enumeration columns are left to the database's own declarations.
  constexpr bool validated() const { return kind != ColumnKind::stamp && kind != ColumnKind::enumeration; }
};

// Column kinds as the declarations name them: the field's C++ type, the SQL type, the stored
// form and the client-side default.
namespace col {
struct Base {
  static constexpr bool kNullable = false;
  static constexpr ClientDefault kClientDefault = ClientDefault::none;
};
struct Text : Base {
  using Type = std::string;
  static constexpr ColumnKind kKind = ColumnKind::text;
  static constexpr std::string_view kSqlType = "TEXT";
};
struct Integer : Base {
  using Type = int64_t;
  static constexpr ColumnKind kKind = ColumnKind::integer;
  static constexpr std::string_view kSqlType = "INTEGER";
};
struct Real : Base {
  using Type = double;
  static constexpr ColumnKind kKind = ColumnKind::real;
  static constexpr std::string_view kSqlType = "REAL";
};
struct Bool : Base {
  using Type = bool;
  static constexpr ColumnKind kKind = ColumnKind::boolean;
  static constexpr std::string_view kSqlType = "INTEGER";
};
struct Date : Base {
  using Type = DateTime;
  static constexpr ColumnKind kKind = ColumnKind::date;
  static constexpr std::string_view kSqlType = "INTEGER";
};
struct Stamp : Base {
  using Type = DateTime;
  static constexpr ColumnKind kKind = ColumnKind::stamp;
  static constexpr std::string_view kSqlType = "INTEGER";
};
template <typename E>
struct Enum : Base {
  using Type = E;
  static constexpr ColumnKind kKind = ColumnKind::enumeration;
  static constexpr std::string_view kSqlType = "TEXT";
};
// An id, a reference to one or a revision: stored as text, held pooled (base/id.h).
struct IdText : Base {
  using Type = Id;
  static constexpr ColumnKind kKind = ColumnKind::text;
  static constexpr std::string_view kSqlType = "TEXT";
};
// A text most rows leave empty or share (a bill's note): pooled like an id, so it takes 8 bytes.
struct PooledText : IdText {};
// A book row's id: a new id when an insert gives none.
struct NewId : IdText {
  static constexpr ClientDefault kClientDefault = ClientDefault::newId;
};
// A change stamp: the current time when an insert gives none.
struct NowStamp : Stamp {
  static constexpr ClientDefault kClientDefault = ClientDefault::nowMs;
};
// The key of a single-row table; a row built in memory starts as that row.
struct SingleRowId : Integer {
  static constexpr int64_t kInitial = 1;
};
// Ids and instants have a state they never take, so their optional form is no larger than they are.
template <typename T>
struct NullableOf {
  using Type = std::optional<T>;
};
template <>
struct NullableOf<Id> {
  using Type = OptionalId;
};
template <>
struct NullableOf<DateTime> {
  using Type = OptionalDateTime;
};
template <typename K>
struct Null : K {
  using Type = typename NullableOf<typename K::Type>::Type;
  static constexpr bool kNullable = true;
};

// A companion (a partial row) keeps ids as plain text; only rows hold them pooled.
template <typename T>
struct CompanionField {
  using Type = T;
};
template <>
struct CompanionField<Id> {
  using Type = std::string;
};
template <>
struct CompanionField<OptionalId> {
  using Type = std::optional<std::string>;
};
template <>
struct CompanionField<OptionalDateTime> {
  using Type = std::optional<DateTime>;
};

// The value a field of a row built in memory starts with.
template <typename K>
typename K::Type initial() {
  if constexpr (requires { K::kInitial; })
    return K::kInitial;
  else
    return typename K::Type{};
}

// The mapping layer shows a field that clashes with its own member `tableName` as "tableName$".
constexpr std::string_view shownFieldName(std::string_view field) {
  return field == "tableName" ? std::string_view("tableName$") : field;
}

// Required on insert: not null, and nothing else fills it (no SQL default, no client-side
// default, not an INTEGER PRIMARY KEY that SQLite numbers itself).
template <typename K>
constexpr ColumnDecl declare(std::string_view name, std::string_view field, std::string_view sqlDefault,
                             std::string_view constraint) {
  const bool rowidKey = K::kSqlType == "INTEGER" && constraint.starts_with("PRIMARY KEY");
  const bool required = !K::kNullable && sqlDefault.empty() && K::kClientDefault == ClientDefault::none && !rowidKey;
  return ColumnDecl{name,     shownFieldName(field), K::kSqlType, K::kKind,  K::kNullable,
                    required, K::kClientDefault,     sqlDefault,  constraint};
}
template <typename Self, typename... T>
std::tuple<const T&...> tieFields(const T&... fields) {
  return std::tuple<const T&...>(fields...);
}
}  // namespace col

// ---- expansions of a column list X(field, "sql_name", Kind, "sql default", "constraint") ----

#define KESTRAVA_ROW_FIELD_(f, sql, K, def, cons) K::Type f = ::kestrava::col::initial<K>();
#define KESTRAVA_COMPANION_FIELD_(f, sql, K, def, cons) \
  ::kestrava::Value<typename ::kestrava::col::CompanionField<K::Type>::Type> f{};
#define KESTRAVA_FIELD_NAME_(f, sql, K, def, cons) ::kestrava::col::shownFieldName(#f),
#define KESTRAVA_COLUMN_NAME_(f, sql, K, def, cons) std::string_view(sql),
#define KESTRAVA_COLUMN_DECL_(f, sql, K, def, cons) ::kestrava::col::declare<K>(sql, #f, def, cons),
#define KESTRAVA_TIE_(f, sql, K, def, cons) , f
// One tie over all fields: `(~ , a , b)` drops its first element. The tie waits on a template
// parameter, so that the tuple types are made only in files that use fields(), not in every file
// that includes the row types (a tuple_cat of one tie per field cost seconds in each).
#define KESTRAVA_TIE_ALL_(first, ...) ::kestrava::col::tieFields<Self>(__VA_ARGS__)
#define KESTRAVA_APPLY_(macro, args) macro args

// The fields of a row type, one per column in column order, and what generic code needs of them:
// kTypeName, kFieldNames, kColumns and fields() (a tuple of references in field order).
#define KESTRAVA_ROW(TypeName, COLUMNS)                                                                     \
  COLUMNS(KESTRAVA_ROW_FIELD_)                                                                              \
  static constexpr std::string_view kTypeName = #TypeName;                                                  \
  static constexpr auto kFieldNames = std::to_array<std::string_view>({COLUMNS(KESTRAVA_FIELD_NAME_)});     \
  static constexpr auto kColumns = std::to_array<::kestrava::ColumnDecl>({COLUMNS(KESTRAVA_COLUMN_DECL_)}); \
  template <typename Self = void>                                                                           \
  auto fields() const {                                                                                     \
    return KESTRAVA_APPLY_(KESTRAVA_TIE_ALL_, (~COLUMNS(KESTRAVA_TIE_)));                                   \
  }

// The fields of a companion: a present/absent value per column, then `rowid` for a book table.
#define KESTRAVA_COMPANION_BODY_(Name, RowT, COLUMNS, ROWID_FIELD, ROWID_NAME, ROWID_TIE)                            \
  COLUMNS(KESTRAVA_COMPANION_FIELD_)                                                                                 \
  ROWID_FIELD                                                                                                        \
  using Row = RowT;                                                                                                  \
  static constexpr std::string_view kClassName = #Name;                                                              \
  static constexpr auto kFieldNames = std::to_array<std::string_view>({COLUMNS(KESTRAVA_FIELD_NAME_) ROWID_NAME});   \
  static constexpr auto kColumnNames = std::to_array<std::string_view>({COLUMNS(KESTRAVA_COLUMN_NAME_) ROWID_NAME}); \
  template <typename Self = void>                                                                                    \
  auto fields() const {                                                                                              \
    return KESTRAVA_APPLY_(KESTRAVA_TIE_ALL_, (~COLUMNS(KESTRAVA_TIE_) ROWID_TIE));                                  \
  }

#define KESTRAVA_ROWID_TIE_ , rowid
#define KESTRAVA_BOOK_COMPANION(Name, RowT, COLUMNS)                                \
  KESTRAVA_COMPANION_BODY_(Name, RowT, COLUMNS, ::kestrava::Value<int64_t> rowid{}; \
                           , std::string_view("rowid"), KESTRAVA_ROWID_TIE_)
#define KESTRAVA_SYNC_COMPANION(Name, RowT, COLUMNS) KESTRAVA_COMPANION_BODY_(Name, RowT, COLUMNS, , , )

}  // namespace kestrava
