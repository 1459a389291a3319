#pragma once
// Typed reads and writes of whole book rows on the worker's connection, by position. Table and
// column names come only from the table declarations (domain/book_tables.h); every value reaches
// SQL as a bound parameter.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/companions.h"
#include "data/record_ids.h"
#include "data/sqlite.h"
#include "domain/rows.h"
#include "domain/sql_value.h"

namespace kestrava::book_rows {

// The SQL name of a row type's or companion's table.
template <typename T>
struct TableName;
#define KESTRAVA_TABLE_NAME_(RowT, CompanionT, Name, declFn, sqlName, ...) \
  template <>                                                              \
  struct TableName<RowT> {                                                 \
    static constexpr std::string_view kName = sqlName;                     \
  };                                                                       \
  template <>                                                              \
  struct TableName<CompanionT> {                                           \
    static constexpr std::string_view kName = sqlName;                     \
  };
KESTRAVA_BOOK_TABLES(KESTRAVA_TABLE_NAME_)
#undef KESTRAVA_TABLE_NAME_

template <typename T>
std::string tableName() {
  return std::string(TableName<T>::kName);
}

// "a, b, c" of the table's columns.
template <typename R>
const std::string& columnList() {
  static const std::string list = [] {
    std::string s;
    for (const ColumnDecl& c : R::kColumns) {
      if (!s.empty()) s += ", ";
      s += c.name;
    }
    return s;
  }();
  return list;
}

namespace detail {
// Column readers by position. A column holding a value of the wrong kind fails the read rather
// than being coerced silently.
std::string textAt(sqlite3_stmt* s, int i);
// The text of the column, valid until the statement steps again.
std::string_view textViewAt(sqlite3_stmt* s, int i);
// The pooled id of the column's text. Rows that repeat the previous row's reference (the lines
// and payments of one bill) reuse its id without a pool look-up.
Id idAt(sqlite3_stmt* s, int i);
int64_t integerAt(sqlite3_stmt* s, int i);
double realAt(sqlite3_stmt* s, int i);

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <typename T>
inline constexpr bool kIsOptional<SlimOptional<T>> = true;

template <typename T>
T valueAt(sqlite3_stmt* s, int i, ColumnKind kind) {
  if constexpr (kIsOptional<T>) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return valueAt<typename T::value_type>(s, i, kind);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return textAt(s, i);
  } else if constexpr (std::is_same_v<T, Id>) {
    return idAt(s, i);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return integerAt(s, i);
  } else if constexpr (std::is_same_v<T, double>) {
    return realAt(s, i);
  } else if constexpr (std::is_same_v<T, bool>) {
    return integerAt(s, i) != 0;
  } else if constexpr (std::is_same_v<T, DateTime>) {
    const int64_t v = integerAt(s, i);
    return kind == ColumnKind::date ? DateTime::localFromSeconds(v) : DateTime::utcFromMillis(v);
  } else {
    static_assert(std::is_enum_v<T>, "no reader for this field type");
    return enumFromName<T>(textViewAt(s, i));
  }
}
}  // namespace detail

// The row whose columns, in column order, start at result column `first`.
template <typename R>
R readAt(sqlite3_stmt* s, int first = 0) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    using Fields = decltype(std::declval<const R&>().fields());
    return R{detail::valueAt<std::remove_cvref_t<std::tuple_element_t<I, Fields>>>(s, first + static_cast<int>(I),
                                                                                   R::kColumns[I].kind)...};
  }
  (std::make_index_sequence<R::kColumns.size()>());
}

// The stored value of every column, in column order.
template <typename R>
std::vector<SqlValue> valuesOf(const R& r) {
  std::vector<SqlValue> out;
  out.reserve(R::kColumns.size());
  size_t i = 0;
  std::apply([&](const auto&... f) { (out.push_back(storedValue(R::kColumns[i++].kind, f)), ...); }, r.fields());
  return out;
}

// Rows of a select over the table's columns; `where` and `order` are fixed SQL text of the
// caller in data/ (never data), the values are bound.
template <typename R>
std::vector<R> select(Connection& c, const std::string& where = "deleted_at IS NULL",
                      const std::vector<SqlValue>& args = {}, const std::string& order = {}) {
  std::string sql = "SELECT " + columnList<R>() + " FROM " + tableName<R>();
  if (!where.empty()) sql += " WHERE " + where;
  if (!order.empty()) sql += " ORDER BY " + order;
  Statement st = c.prepare(sql);
  st.bindAll(args);
  std::vector<R> out;
  while (st.step()) out.push_back(readAt<R>(st.handle()));
  return out;
}

// Live rows with their rowids (the rowid read as the last column), in rowid order.
template <typename R>
std::vector<std::pair<int64_t, R>> selectKeyed(Connection& c) {
  const std::string sql =
      "SELECT " + columnList<R>() + ", rowid FROM " + tableName<R>() + " WHERE deleted_at IS NULL ORDER BY rowid";
  Statement st = c.prepare(sql);
  const int last = static_cast<int>(R::kColumns.size());
  std::vector<std::pair<int64_t, R>> out;
  while (st.step()) out.emplace_back(sqlite3_column_int64(st.handle(), last), readAt<R>(st.handle()));
  return out;
}

// Inserts the whole row.
template <typename R>
void insert(Connection& c, const R& row) {
  std::string sql = "INSERT INTO " + tableName<R>() + " (" + columnList<R>() + ") VALUES (";
  for (size_t i = 0; i < R::kColumns.size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  c.execute(sql, valuesOf(row));
}

// Inserts the whole row, or sets every column of the row with its id.
template <typename R>
void upsert(Connection& c, const R& row) {
  const auto& cols = R::kColumns;
  std::string sql = "INSERT INTO " + tableName<R>() + " (" + columnList<R>() + ") VALUES (";
  for (size_t i = 0; i < cols.size(); ++i) sql += i ? ", ?" : "?";
  sql += ") ON CONFLICT(id) DO UPDATE SET ";
  for (size_t i = 1; i < cols.size(); ++i) {
    if (i > 1) sql += ", ";
    sql += std::string(cols[i].name) + " = excluded." + std::string(cols[i].name);
  }
  c.execute(sql, valuesOf(row));
}

// Writes every column of the row by its id; `liveOnly` leaves a row deleted meanwhile alone.
// Answers the number of rows changed (0 when no row matched).
template <typename R>
int64_t updateWhole(Connection& c, const R& row, bool liveOnly) {
  const auto& cols = R::kColumns;
  std::string sql = "UPDATE " + tableName<R>() + " SET ";
  for (size_t i = 1; i < cols.size(); ++i) {
    if (i > 1) sql += ", ";
    sql += std::string(cols[i].name) + " = ?";
  }
  sql += " WHERE id = ?";
  if (liveOnly) sql += " AND deleted_at IS NULL";
  auto values = valuesOf(row);
  std::rotate(values.begin(), values.begin() + 1, values.end());  // the id goes last
  return c.execute(sql, values);
}

// Inserts a partial row; an absent id gets a new id, absent stamps the given time, every other
// absent column its table default.
template <CompanionType C>
void insertCompanion(Connection& c, const C& row, int64_t stampMs) {
  ColumnMap cols = toColumns(row);
  if (!findColumn(cols, "id")) cols.insert(cols.begin(), {"id", newId()});
  if (!findColumn(cols, "created_at")) cols.emplace_back("created_at", stampMs);
  if (!findColumn(cols, "updated_at")) cols.emplace_back("updated_at", stampMs);
  std::string names;
  std::string marks;
  std::vector<SqlValue> values;
  for (auto& [name, value] : cols) {
    if (!values.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += name;
    marks += "?";
    values.push_back(std::move(value));
  }
  c.execute("INSERT INTO " + tableName<C>() + " (" + names + ") VALUES (" + marks + ")", values);
}

// Sets deleted_at and updated_at to `stampMs` on the live rows of R's table passing `where`.
template <typename R>
int64_t softDelete(Connection& c, const std::string& where, std::vector<SqlValue> args, int64_t stampMs) {
  std::vector<SqlValue> all{stampMs, stampMs};
  all.insert(all.end(), args.begin(), args.end());
  return c.execute(
      "UPDATE " + tableName<R>() + " SET deleted_at = ?, updated_at = ? WHERE deleted_at IS NULL AND (" + where + ")",
      all);
}

// Whether a live row of R's table passes `where`.
template <typename R>
bool any(Connection& c, const std::string& where, const std::vector<SqlValue>& args) {
  const auto rows = c.select(
      "SELECT 1 AS found FROM " + tableName<R>() + " WHERE deleted_at IS NULL AND (" + where + ") LIMIT 1", args);
  return !rows.empty();
}

}  // namespace kestrava::book_rows
