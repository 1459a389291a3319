#pragma once
// Book rows as they travel to and from the shop's server: the tables in the order the server
// needs them (a table after every table it refers to), the wire row (one JSON member per
// declared column, keyed by the column's SQL name) and the one routine that writes a pulled row.
// The column lists come from the table declarations, so a new column travels without changes here.
#include <QByteArray>
#include <QJsonObject>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/sql_value.h"

namespace kestrava {

class AppDatabase;
class Connection;
struct TableDecl;

using WireRow = QJsonObject;
// Column name -> value to store, one entry per declared column, in declared order.
using LocalRow = std::vector<std::pair<std::string, SqlValue>>;

inline constexpr std::array<std::string_view, 14> kSyncOrder = {
    "items",    "parties",   "accounts",     "bills",     "trades",           "payments", "transfers",
    "expenses", "cash_adds", "stock_losses", "cash_days", "account_balances", "rates",    "shop_settings"};

// Position in kSyncOrder, or -1 for a name outside it.
int syncIndex(std::string_view table);

// A received row that does not fit its table's columns; nothing of it is written.
class WireRowError : public std::runtime_error {
 public:
  WireRowError(std::string table, std::string column, const std::string& why);
  const std::string& table() const { return table_; }
  const std::string& column() const { return column_; }

 private:
  std::string table_, column_;
};

namespace sync_rows {

// The declaration of a book table by SQL name; nullptr for any other name.
const TableDecl* bookTable(std::string_view table);

// The stored row as a wire row: stored values as they are, a boolean column as true/false.
WireRow toWire(const TableDecl& table, const ResultRow& stored);
// A received row as values to store: declared columns only, a missing member is NULL, a JSON
// boolean 1/0. Every value is checked against its column (type, NOT NULL, enumeration names);
// a mismatch throws WireRowError.
LocalRow fromWire(const TableDecl& table, const WireRow& wire);
// Compact JSON text of a wire row with its declared columns first, in declared order.
QByteArray wireText(const TableDecl& table, const WireRow& wire);
// The same text, appended to `out`.
void appendWireText(QByteArray& out, const TableDecl& table, const WireRow& wire);

// Worker side. Stored rows, live and deleted alike, ordered by id; with ids, in slices of 500.
std::vector<WireRow> wireRows(Connection& c, const TableDecl& table,
                              const std::optional<std::vector<std::string>>& ids = std::nullopt);
// Writes a pulled row over its table: clears what its unique keys would collide with among the
// other live rows, then inserts or updates by id. Call only while the applying marker is set.
// A local row that has to give way is changed, not removed (an item loses its code, a cash day
// or balance of the same day is marked deleted), stamped `nowMs` or later and queued in the
// outbox, so the server and the other devices learn it too; their ids are added to `changed`.
void writeServerRow(Connection& c, std::string_view table, const WireRow& wire, int64_t nowMs = 0,
                    std::vector<std::string>* changed = nullptr);
// Queues the stored row for the next push, with its current updated_at.
void queueRow(Connection& c, std::string_view table, const SqlValue& id);

}  // namespace sync_rows

// wireRows on the book's worker.
QCoro::Task<std::vector<WireRow>> wireRows(AppDatabase& db, std::string table,
                                           std::optional<std::vector<std::string>> ids = std::nullopt);

}  // namespace kestrava
