#pragma once
// Typed reads and writes of the ledger's book rows on the worker's connection. Columns are
// named only from the fixed lists here; every value reaches SQL as a bound parameter.
#include <string>
#include <vector>

#include "domain/rows.h"
#include "domain/sql_value.h"
#include "data/sqlite.h"

namespace kestrava::ledger_rows {

// Table of each row type and its columns in row order.
template <typename R>
struct Table;

#define KESTRAVA_LEDGER_TABLE(Row, name)        \
  template <>                                   \
  struct Table<Row> {                           \
    static constexpr const char* kName = name;  \
    static const std::vector<std::string>& columns(); \
    static Row read(sqlite3_stmt* s);           \
    static std::vector<SqlValue> values(const Row& r); \
  };

KESTRAVA_LEDGER_TABLE(Item, "items")
KESTRAVA_LEDGER_TABLE(Party, "parties")
KESTRAVA_LEDGER_TABLE(Bill, "bills")
KESTRAVA_LEDGER_TABLE(Trade, "trades")
KESTRAVA_LEDGER_TABLE(Account, "accounts")
KESTRAVA_LEDGER_TABLE(Payment, "payments")
KESTRAVA_LEDGER_TABLE(MarketRate, "rates")
KESTRAVA_LEDGER_TABLE(Transfer, "transfers")
KESTRAVA_LEDGER_TABLE(Expense, "expenses")
KESTRAVA_LEDGER_TABLE(CashDay, "cash_days")
KESTRAVA_LEDGER_TABLE(AccountBalance, "account_balances")
KESTRAVA_LEDGER_TABLE(CashAdd, "cash_adds")
KESTRAVA_LEDGER_TABLE(StockLoss, "stock_losses")
KESTRAVA_LEDGER_TABLE(ShopSetting, "shop_settings")
#undef KESTRAVA_LEDGER_TABLE

// "a, b, c" of the table's columns.
template <typename R>
std::string columnList() {
  std::string s;
  for (const auto& c : Table<R>::columns()) {
    if (!s.empty()) s += ", ";
    s += c;
  }
  return s;
}

// Rows of a select over the table's columns; `where` and `order` are fixed SQL text of the
// caller (never data), the values are bound.
template <typename R>
std::vector<R> select(Connection& c, const std::string& where = "deleted_at IS NULL",
                      const std::vector<SqlValue>& args = {}, const std::string& order = {}) {
  std::string sql = "SELECT " + columnList<R>() + " FROM " + Table<R>::kName;
  if (!where.empty()) sql += " WHERE " + where;
  if (!order.empty()) sql += " ORDER BY " + order;
  Statement st = c.prepare(sql);
  st.bindAll(args);
  std::vector<R> out;
  while (st.step()) out.push_back(Table<R>::read(st.handle()));
  return out;
}

// Live rows with their rowids (the rowid read as the last column), in rowid order.
template <typename R>
std::vector<std::pair<int64_t, R>> selectKeyed(Connection& c) {
  const std::string sql = "SELECT " + columnList<R>() + ", rowid FROM " + Table<R>::kName +
                          " WHERE deleted_at IS NULL ORDER BY rowid";
  Statement st = c.prepare(sql);
  const int last = static_cast<int>(Table<R>::columns().size());
  std::vector<std::pair<int64_t, R>> out;
  while (st.step()) out.emplace_back(sqlite3_column_int64(st.handle(), last), Table<R>::read(st.handle()));
  return out;
}

// Inserts the whole row.
template <typename R>
void insert(Connection& c, const R& row) {
  const auto& cols = Table<R>::columns();
  std::string sql = std::string("INSERT INTO ") + Table<R>::kName + " (" + columnList<R>() + ") VALUES (";
  for (size_t i = 0; i < cols.size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  c.execute(sql, Table<R>::values(row));
}

// Inserts the whole row, or sets every column of the row with its id.
template <typename R>
void upsert(Connection& c, const R& row) {
  const auto& cols = Table<R>::columns();
  std::string sql = std::string("INSERT INTO ") + Table<R>::kName + " (" + columnList<R>() + ") VALUES (";
  for (size_t i = 0; i < cols.size(); ++i) sql += i ? ", ?" : "?";
  sql += ") ON CONFLICT(id) DO UPDATE SET ";
  for (size_t i = 1; i < cols.size(); ++i) sql += (i > 1 ? ", " : "") + cols[i] + " = excluded." + cols[i];
  c.execute(sql, Table<R>::values(row));
}

// Writes every column of the row by its id; `liveOnly` leaves a row deleted meanwhile alone.
// Answers the number of rows changed (0 when no row matched).
template <typename R>
int64_t updateWhole(Connection& c, const R& row, bool liveOnly) {
  const auto& cols = Table<R>::columns();
  std::string sql = std::string("UPDATE ") + Table<R>::kName + " SET ";
  for (size_t i = 1; i < cols.size(); ++i) sql += (i > 1 ? ", " : "") + cols[i] + " = ?";
  sql += " WHERE id = ?";
  if (liveOnly) sql += " AND deleted_at IS NULL";
  auto values = Table<R>::values(row);
  SqlValue id = values.front();
  values.erase(values.begin());
  values.push_back(id);
  return c.execute(sql, values);
}

// Sets deleted_at and updated_at to `stampMs` on the live rows passing `where`.
int64_t softDelete(Connection& c, const char* table, const std::string& where, std::vector<SqlValue> args,
                   int64_t stampMs);
// Whether a live row of `table` passes `where`.
bool any(Connection& c, const char* table, const std::string& where, const std::vector<SqlValue>& args);

// Stored forms.
SqlValue stamp(const DateTime& t);                  // whole UTC milliseconds
SqlValue stamp(const Nullable<DateTime>& t);
SqlValue entryDate(const DateTime& t);              // whole seconds
SqlValue text(const Nullable<std::string>& t);
SqlValue integer(const Nullable<int64_t>& v);

}  // namespace kestrava::ledger_rows
