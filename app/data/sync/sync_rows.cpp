#include "data/sync/sync_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

#include "data/app_database.h"
#include "data/table_descriptors.h"
#include "domain/book_tables.h"
#include "domain/rows.h"
#include "data/remote/json_writer.h"

namespace kestrava {

int syncIndex(std::string_view table) {
  for (size_t i = 0; i < kSyncOrder.size(); ++i)
    if (kSyncOrder[i] == table) return static_cast<int>(i);
  return -1;
}

WireRowError::WireRowError(std::string table, std::string column, const std::string& why)
    : std::runtime_error("Row of " + table + ", column " + column + ": " + why),
      table_(std::move(table)), column_(std::move(column)) {}

namespace {

// Whether `text` names a value of the enumeration stored in that column (derived from the
// declarations, so a new enumeration column is checked too).
template <typename K>
bool enumNameFits(const std::string& text) {
  if constexpr (K::kKind == ColumnKind::enumeration) {
    try {
      (void)enumFromName<typename K::Type>(text);
      return true;
    } catch (const std::invalid_argument&) {
      return false;
    }
  } else {
    return true;
  }
}

#define KESTRAVA_ENUM_CHECK_(f, sql, K, def, cons) \
  if (column == sql) return enumNameFits<K>(text);
#define KESTRAVA_ENUM_TABLE_(RowT, CompanionT, Desc, declFn, sqlName, COLUMNS) \
  if (table == sqlName) {                                                     \
    COLUMNS(KESTRAVA_ENUM_CHECK_)                                             \
    return true;                                                              \
  }

bool enumFits(std::string_view table, std::string_view column, const std::string& text) {
  KESTRAVA_BOOK_TABLES(KESTRAVA_ENUM_TABLE_)
  return true;
}

#undef KESTRAVA_ENUM_TABLE_
#undef KESTRAVA_ENUM_CHECK_

// A JSON number that is a whole number SQLite can hold as an integer.
std::optional<int64_t> wholeNumber(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const QVariant var = v.toVariant();
  if (var.typeId() == QMetaType::LongLong) return var.toLongLong();
  const double d = v.toDouble();
  // 2^63 itself does not fit; everything below it that is whole does.
  if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
    return std::nullopt;
  return static_cast<int64_t>(d);
}

QJsonValue storedToJson(const ColumnDecl& c, const SqlValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return QJsonValue(QJsonValue::Null);
  if (c.kind == ColumnKind::boolean) {
    if (const auto* i = std::get_if<int64_t>(&v)) return QJsonValue(*i != 0);
    if (const auto* d = std::get_if<double>(&v)) return QJsonValue(*d != 0.0);
  }
  if (const auto* i = std::get_if<int64_t>(&v)) return QJsonValue(static_cast<qint64>(*i));
  if (const auto* d = std::get_if<double>(&v)) return QJsonValue(*d);
  return QJsonValue(QString::fromStdString(std::get<std::string>(v)));
}

SqlValue wireToLocal(const TableDecl& t, const ColumnDecl& c, const QJsonValue& in) {
  const std::string table(t.name), column(c.name);
  auto fail = [&](const std::string& why) -> SqlValue { throw WireRowError(table, column, why); };
  if (in.isNull() || in.isUndefined()) {
    if (!c.nullable) return fail("must not be null");
    return SqlValue();
  }
  // A JSON boolean stands for 1 or 0, whatever the column.
  const QJsonValue v = in.isBool() ? QJsonValue(in.toBool() ? 1 : 0) : in;
  if (c.sqlType == "TEXT") {
    if (!v.isString()) return fail("must be text");
    std::string text = v.toString().toStdString();
    if (c.kind == ColumnKind::enumeration && !enumFits(t.name, c.name, text)) return fail("unknown value " + text);
    if (c.name == "id" && text.empty()) return fail("must not be empty");
    return SqlValue(std::move(text));
  }
  if (c.sqlType == "REAL") {
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return fail("must be a number");
    return SqlValue(v.toDouble());
  }
  const auto whole = wholeNumber(v);
  if (!whole) return fail("must be a whole number");
  if (c.kind == ColumnKind::boolean && *whole != 0 && *whole != 1) return fail("must be true or false");
  return SqlValue(*whole);
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

namespace sync_rows {

const TableDecl* bookTable(std::string_view table) {
  for (const TableDecl* d : allTableDecls())
    if (d->bookTable && d->name == table) return d;
  return nullptr;
}

WireRow toWire(const TableDecl& table, const ResultRow& stored) {
  WireRow out;
  for (const ColumnDecl& c : table.columns) {
    const auto it = stored.find(std::string(c.name));
    out.insert(QString::fromUtf8(c.name.data(), c.name.size()),
               storedToJson(c, it == stored.end() ? SqlValue() : it->second));
  }
  return out;
}

LocalRow fromWire(const TableDecl& table, const WireRow& wire) {
  LocalRow out;
  out.reserve(table.columns.size());
  for (const ColumnDecl& c : table.columns) {
    const QJsonValue v = wire.value(QString::fromUtf8(c.name.data(), c.name.size()));
    out.emplace_back(std::string(c.name), wireToLocal(table, c, v));
  }
  return out;
}

QByteArray wireText(const TableDecl& table, const WireRow& wire) {
  QByteArray body;
  auto add = [&](const QString& key, const QJsonValue& v) {
    if (!body.isEmpty()) body += ',';
    const QByteArray one = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    body += JsonObjectWriter::quote(key) + ':' + one.mid(1, one.size() - 2);
  };
  for (const ColumnDecl& c : table.columns) {
    const QString key = QString::fromUtf8(c.name.data(), c.name.size());
    if (wire.contains(key)) add(key, wire.value(key));
  }
  for (auto it = wire.begin(); it != wire.end(); ++it) {
    const std::string k = it.key().toStdString();
    bool declared = false;
    for (const ColumnDecl& c : table.columns) declared = declared || c.name == k;
    if (!declared) add(it.key(), it.value());
  }
  return "{" + body + "}";
}

std::vector<WireRow> wireRows(Connection& c, const TableDecl& table, const std::optional<std::vector<std::string>>& ids) {
  std::vector<WireRow> out;
  const std::string name(table.name);
  if (!ids) {
    for (const ResultRow& r : c.select("SELECT * FROM " + name + " ORDER BY id")) out.push_back(toWire(table, r));
    return out;
  }
  constexpr size_t kSlice = 500;
  for (size_t from = 0; from < ids->size(); from += kSlice) {
    const size_t to = std::min(ids->size(), from + kSlice);
    std::vector<std::string> marks(to - from, "?");
    std::vector<SqlValue> args;
    for (size_t i = from; i < to; ++i) args.emplace_back((*ids)[i]);
    const std::string sql = "SELECT * FROM " + name + " WHERE id IN (" + joined(marks, ", ") + ") ORDER BY id";
    for (const ResultRow& r : c.select(sql, args)) out.push_back(toWire(table, r));
  }
  return out;
}

void writeServerRow(Connection& c, std::string_view tableName, const WireRow& wire) {
  const TableDecl* table = bookTable(tableName);
  if (!table) throw WireRowError(std::string(tableName), "", "not a book table");
  const LocalRow row = fromWire(*table, wire);
  auto value = [&](std::string_view column) -> const SqlValue& {
    for (const auto& [k, v] : row)
      if (k == column) return v;
    throw WireRowError(std::string(tableName), std::string(column), "not a column");
  };
  const SqlValue& id = value("id");
  if (!std::holds_alternative<std::string>(id)) throw WireRowError(std::string(tableName), "id", "must be text");
  const bool live = std::holds_alternative<std::monostate>(value("deleted_at"));
  if (live) {
    if (tableName == "items" && !std::holds_alternative<std::monostate>(value("code"))) {
      c.execute("UPDATE items SET code = NULL WHERE code = ? AND id <> ? AND deleted_at IS NULL", {value("code"), id});
    } else if (tableName == "cash_days") {
      c.execute("DELETE FROM cash_days WHERE date = ? AND id <> ? AND deleted_at IS NULL", {value("date"), id});
    } else if (tableName == "account_balances") {
      c.execute("DELETE FROM account_balances WHERE account_id = ? AND date = ? AND id <> ? AND deleted_at IS NULL",
                {value("account_id"), value("date"), id});
    }
  }
  std::vector<std::string> names, marks, sets;
  std::vector<SqlValue> args;
  for (const auto& [k, v] : row) {
    names.push_back(k);
    marks.emplace_back("?");
    if (k != "id") sets.push_back(k + " = excluded." + k);
    args.push_back(v);
  }
  const std::string sql = "INSERT INTO " + std::string(tableName) + " (" + joined(names, ", ") + ") VALUES (" +
                          joined(marks, ", ") + ") ON CONFLICT (id) DO UPDATE SET " + joined(sets, ", ");
  c.cached(sql)->bindAll(args).run();
}

}  // namespace sync_rows

QCoro::Task<std::vector<WireRow>> wireRows(AppDatabase& db, std::string table,
                                           std::optional<std::vector<std::string>> ids) {
  const TableDecl* decl = sync_rows::bookTable(table);
  if (!decl) throw WireRowError(table, "", "not a book table");
  if (ids && ids->empty()) co_return std::vector<WireRow>{};
  auto job = [decl, ids = std::move(ids)](Connection& c) { return sync_rows::wireRows(c, *decl, ids); };
  auto task = db.run(std::move(job));
  co_return co_await std::move(task);
}

}  // namespace kestrava
