/*
 * Translates book rows between stored SQLite values and JSON in both directions, writes them as
 * text and applies rows received from the server. Both directions walk a table's declared columns,
 * and textOf supplies the member names and the upsert statement, built once and shared. A received
 * row passes through fromWire, which checks it in full before writeServerRow changes anything;
 * local rows that would break a unique key then give way, and the upsert runs last. Outgoing rows
 * are read by readWire and turned into text by appendWireText. The coroutine at the end runs the
 * read as a job of the database object.
 */
#include "data/sync/sync_rows.h"

#include "data/sync/row_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "data/app_database.h"
#include "data/remote/json_writer.h"
#include "data/table_descriptors.h"
#include "domain/book_tables.h"
#include "domain/rows.h"

namespace kestrava {

// A linear search whose result is the array index, so "items" gives 0 and "shop_settings" gives
// 13.
int syncIndex(std::string_view table) {
  for (size_t i = 0; i < kSyncOrder.size(); ++i)
    if (kSyncOrder[i] == table) return static_cast<int>(i);
  return -1;
}

// The base class is initialised first, so the message is built while both strings are still whole;
// only afterwards are they moved into the members.
WireRowError::WireRowError(std::string table, std::string column, const std::string& why)
    : std::runtime_error("Row of " + table + ", column " + column + ": " + why),
      table_(std::move(table)),
      column_(std::move(column)) {}

namespace {

// Whether `text` names a value of the enumeration stored in that column (derived from the
// declarations, so a new enumeration column is checked too).
template <typename K>
bool enumNameFits(const std::string& text) {
  // Decided at compile time, so enumFromName is instantiated for enumeration columns only; text
  // for a column of another kind passes.
  if constexpr (K::kKind == ColumnKind::enumeration) {
    try {
      (void)enumFromName<typename K::Type>(text);
      return true;
    } catch (const std::invalid_argument&) {
      // An unknown name arrives as std::invalid_argument and becomes a plain false; other
      // exceptions pass through to the caller.
      return false;
    }
  } else {
    return true;
  }
}

#define KESTRAVA_ENUM_CHECK_(f, sql, K, def, cons) \
  if (column == sql) return enumNameFits<K>(text);
#define KESTRAVA_ENUM_TABLE_(RowT, CompanionT, Desc, declFn, sqlName, COLUMNS) \
  if (table == sqlName) {                                                      \
    COLUMNS(KESTRAVA_ENUM_CHECK_)                                              \
    return true;                                                               \
  }

// The table list expands to a chain of name comparisons, each holding a chain over that table's
// columns, which leads from run-time names to the right enumNameFits<K>. A table or column outside
// the list gives true, so the result means something only for declared names.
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
  // An integer held as such is taken without passing through a double, which would lose digits
  // above 2^53: 9007199254740993 would come back as 9007199254740992.
  if (var.typeId() == QMetaType::LongLong) return var.toLongLong();
  const double d = v.toDouble();
  // 2^63 itself does not fit; everything below it that is whole does.
  if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
    return std::nullopt;
  // The range check above makes this cast well defined. 3.0 gives 3, while 3.5 has already been
  // turned away.
  return static_cast<int64_t>(d);
}

QJsonValue storedToJson(const ColumnDecl& c, const SqlValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return QJsonValue(QJsonValue::Null);
  // Tested before the general number cases, or a boolean column would travel as 1 or 0. Text found
  // in such a column falls through and is sent as text.
  if (c.kind == ColumnKind::boolean) {
    if (const auto* i = std::get_if<int64_t>(&v)) return QJsonValue(*i != 0);
    if (const auto* d = std::get_if<double>(&v)) return QJsonValue(*d != 0.0);
  }
  if (const auto* i = std::get_if<int64_t>(&v)) return QJsonValue(static_cast<qint64>(*i));
  if (const auto* d = std::get_if<double>(&v)) return QJsonValue(*d);
  return QJsonValue(QString::fromStdString(std::get<std::string>(v)));
}

SqlValue wireToLocal(const TableDecl& t, const ColumnDecl& c, const QJsonValue& in) {
  // Declared to return SqlValue though it always throws, so that callers can write "return
  // fail(...)" in a function that returns a value.
  auto fail = [&](const std::string& why) -> SqlValue {
    throw WireRowError(std::string(t.name), std::string(c.name), why);
  };
  // A missing member reads as undefined and is treated like an explicit null: it is stored as NULL
  // if the column allows that and refused otherwise.
  if (in.isNull() || in.isUndefined()) {
    if (!c.nullable) return fail("must not be null");
    return SqlValue();
  }
  // A JSON boolean stands for 1 or 0, whatever the column.
  const QJsonValue v = in.isBool() ? QJsonValue(in.toBool() ? 1 : 0) : in;
  // A JSON boolean has become a number by now, so a text column refuses it. The enumeration check
  // sits in this branch because enumerations are checked by name.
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
  // Columns that are neither TEXT nor REAL must hold a whole number. For a boolean column 1, 1.0
  // and true all give 1, while 2 is refused.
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

// What every row of a table needs again and again, made once: the member names, as keys and as
// quoted JSON, and the upsert statement.
struct TableText {
  // The declaration's address is what textOf searches by.
  const TableDecl* decl = nullptr;
  // Same order as decl->columns, as is quoted, so one index serves all three.
  std::vector<QString> keys;
  std::vector<QByteArray> quoted;  // "name":
  std::string upsert;
};

// Returns a reference into a list that lives until the program ends and is not changed after the
// first call builds it. Tables without the bookTable flag are left out, and asking for one throws.
const TableText& textOf(const TableDecl& table) {
  static const std::vector<TableText> all = [] {
    std::vector<TableText> out;
    for (const TableDecl* d : allTableDecls()) {
      if (!d->bookTable) continue;
      TableText t;
      t.decl = d;
      std::vector<std::string> names, marks, sets;
      for (const ColumnDecl& c : d->columns) {
        t.keys.push_back(QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size())));
        t.quoted.push_back('"' + QByteArray(c.name.data(), static_cast<qsizetype>(c.name.size())) + "\":");
        const std::string k(c.name);
        names.push_back(k);
        marks.emplace_back("?");
        // The id is the conflict target and already equal on both sides, so it is not assigned
        // again.
        if (k != "id") sets.push_back(k + " = excluded." + k);
      }
      // With columns id and name in table t this gives "INSERT INTO t (id, name) VALUES (?, ?) ON
      // CONFLICT (id) DO UPDATE SET name = excluded.name". The marks follow declared order, the
      // order in which writeServerRow binds its values.
      t.upsert = "INSERT INTO " + std::string(d->name) + " (" + joined(names, ", ") + ") VALUES (" +
                 joined(marks, ", ") + ") ON CONFLICT (id) DO UPDATE SET " + joined(sets, ", ");
      out.push_back(std::move(t));
    }
    return out;
  }();
  // Compared by address, so callers must pass the declaration that allTableDecls lists; a copy
  // with the same name is not found.
  for (const TableText& t : all)
    if (t.decl == &table) return t;
  throw WireRowError(std::string(table.name), "", "not a book table");
}

// Copies unescaped stretches in one go instead of byte by byte. `plain` is the start of the
// stretch not yet written: for a"b the quote at index 1 flushes "a", sets plain to 2 and writes
// the escape, and the append after the loop adds "b".
void appendQuoted(QByteArray& out, const QString& s) {
  const QByteArray u = s.toUtf8();
  out += '"';
  qsizetype plain = 0;
  for (qsizetype i = 0; i < u.size(); ++i) {
    const auto ch = static_cast<unsigned char>(u[i]);
    // Bytes of multi-byte UTF-8 characters are 0x80 or above, so they pass unchanged.
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    out.append(u.constData() + plain, i - plain);
    plain = i + 1;
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static const char hex[] = "0123456789abcdef";
        const char esc[] = {'\\', 'u', '0', '0', hex[ch >> 4], hex[ch & 0xf]};
        out.append(esc, 6);
      }
    }
  }
  out.append(u.constData() + plain, u.size() - plain);
  out += '"';
}

void appendJson(QByteArray& out, const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool:
      out += v.toBool() ? "true" : "false";
      return;
    case QJsonValue::Double: {
      // Whole numbers as integers (exact for all of int64), anything else in the shortest form
      // that reads back to the same double.
      const qint64 i = v.toInteger(0);
      // Room for the longest outcome: 20 characters for an int64, 24 for a double in shortest
      // form.
      char buf[32];
      std::to_chars_result r;
      // toInteger returns its argument when the value is not a whole number in range. Two
      // different defaults tell that apart from a real 0 or 1: 5 gives 5 and 5, while 2.5 gives 0
      // and 1.
      if (i == v.toInteger(1)) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(i));
      } else {
        const double d = v.toDouble();
        if (!std::isfinite(d)) {
          out += "null";
          return;
        }
        r = std::to_chars(buf, buf + sizeof buf, d);
      }
      // to_chars writes no terminating zero, so the length comes from the end pointer.
      out.append(buf, r.ptr - buf);
      return;
    }
    case QJsonValue::String:
      appendQuoted(out, v.toString());
      return;
    case QJsonValue::Array:
      out += QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
      return;
    case QJsonValue::Object:
      out += QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
      return;
    default:
      out += "null";
  }
}

}  // namespace

namespace sync_rows {

const TableDecl* bookTable(std::string_view table) {
  for (const TableDecl* d : allTableDecls())
    if (d->bookTable && d->name == table) return d;
  return nullptr;
}

WireRow toWire(const TableDecl& table, const ResultRow& stored) {
  const TableText& text = textOf(table);
  WireRow out;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDecl& c = table.columns[i];
    // A column missing from the stored row is sent as null, so the wire row has a member for each
    // declared column.
    const auto it = stored.find(std::string(c.name));
    out.insert(text.keys[i], storedToJson(c, it == stored.end() ? SqlValue() : it->second));
  }
  return out;
}

LocalRow fromWire(const TableDecl& table, const WireRow& wire) {
  const TableText& text = textOf(table);
  LocalRow out;
  out.reserve(table.columns.size());
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDecl& c = table.columns[i];
    out.emplace_back(std::string(c.name), wireToLocal(table, c, wire.value(text.keys[i])));
  }
  return out;
}

void appendWireText(QByteArray& out, const TableDecl& table, const WireRow& wire) {
  const TableText& text = textOf(table);
  out += '{';
  bool first = true;
  // Counts the declared columns present in the row; a smaller number than wire.size() means it
  // also carries other members.
  qsizetype declared = 0;
  for (size_t i = 0; i < text.keys.size(); ++i) {
    const auto it = wire.constFind(text.keys[i]);
    if (it == wire.constEnd()) continue;
    ++declared;
    if (!first) out += ',';
    first = false;
    out += text.quoted[i];
    appendJson(out, it.value());
  }
  if (declared < wire.size()) {
    // Undeclared members are kept, after the declared ones and in the object's own key order.
    // Their names have no prepared text, so they are quoted here.
    for (auto it = wire.constBegin(); it != wire.constEnd(); ++it) {
      if (std::find(text.keys.begin(), text.keys.end(), it.key()) != text.keys.end()) continue;
      if (!first) out += ',';
      first = false;
      appendQuoted(out, it.key());
      out += ':';
      appendJson(out, it.value());
    }
  }
  out += '}';
}

QByteArray wireText(const TableDecl& table, const WireRow& wire) {
  QByteArray out;
  appendWireText(out, table, wire);
  return out;
}

namespace {

// Rows of one query as wire rows, read by column position (no name lookups per row).
void readWire(Connection& c, const TableDecl& table, const std::string& sql, const std::vector<SqlValue>& args,
              std::vector<WireRow>& out) {
  const TableText& text = textOf(table);
  auto st = c.cached(sql);
  st->bindAll(args);
  // Maps each declared column to its position in the result, once per query. A column the result
  // lacks stays at -1 and is read as null.
  std::vector<int> at(table.columns.size(), -1);
  for (int i = 0; i < st->columnCount(); ++i) {
    const std::string name = st->columnName(i);
    for (size_t k = 0; k < table.columns.size(); ++k)
      if (table.columns[k].name == name) at[k] = i;
  }
  while (st->step()) {
    WireRow w;
    for (size_t k = 0; k < table.columns.size(); ++k)
      w.insert(text.keys[k], storedToJson(table.columns[k], at[k] < 0 ? SqlValue() : st->column(at[k])));
    out.push_back(std::move(w));
  }
}

}  // namespace

std::vector<WireRow> wireRows(Connection& c, const TableDecl& table,
                              const std::optional<std::vector<std::string>>& ids) {
  std::vector<WireRow> out;
  const std::string name(table.name);
  if (!ids) {
    readWire(c, table, "SELECT * FROM " + name + " ORDER BY id", {}, out);
    return out;
  }
  constexpr size_t kSlice = 500;
  // Keeps the number of bound values per statement at 500 or fewer: 1200 ids give slices of 500,
  // 500 and 200. Rows are sorted within a slice, not across slices, and an empty id list runs no
  // query.
  for (size_t from = 0; from < ids->size(); from += kSlice) {
    const size_t to = std::min(ids->size(), from + kSlice);
    std::vector<std::string> marks(to - from, "?");
    std::vector<SqlValue> args;
    for (size_t i = from; i < to; ++i) args.emplace_back((*ids)[i]);
    readWire(c, table, "SELECT * FROM " + name + " WHERE id IN (" + joined(marks, ", ") + ") ORDER BY id", args, out);
  }
  return out;
}

// The SELECT takes updated_at from the stored row, so call this after the row has been changed. An
// id without a row queues nothing, and a row already queued keeps its single entry with a newer
// stamp.
void queueRow(Connection& c, std::string_view table, const SqlValue& id) {
  const std::string t(table);
  c.execute("INSERT INTO sync_outbox (table_name, row_id, changed_at) SELECT ?, id, updated_at FROM " + t +
                " WHERE id = ? ON CONFLICT (table_name, row_id) DO UPDATE SET changed_at = excluded.changed_at",
            {t, id});
}

void writeServerRow(Connection& c, std::string_view tableName, const WireRow& wire, int64_t nowMs,
                    std::vector<std::string>* changed) {
  const TableDecl* table = bookTable(tableName);
  if (!table) throw WireRowError(std::string(tableName), "", "not a book table");
  // Converted before the first statement, so a row that does not fit throws with nothing written.
  const LocalRow row = fromWire(*table, wire);
  auto value = [&](std::string_view column) -> const SqlValue& {
    for (const auto& [k, v] : row)
      if (k == column) return v;
    throw WireRowError(std::string(tableName), std::string(column), "not a column");
  };
  const SqlValue& id = value("id");
  if (!std::holds_alternative<std::string>(id)) throw WireRowError(std::string(tableName), "id", "must be text");
  // A row that arrives deleted skips the search for clashes, which looks among live rows only.
  const bool live = std::holds_alternative<std::monostate>(value("deleted_at"));
  if (live) {
    const std::string t(tableName);
    std::string where;
    std::vector<SqlValue> keys;
    for (std::string_view column : uniqueKey(tableName)) {
      // A null takes no part in the key: such a row clashes with none.
      if (std::holds_alternative<std::monostate>(value(column))) {
        where.clear();
        break;
      }
      where += (where.empty() ? "" : " AND ") + std::string(column) + " = ?";
      keys.push_back(value(column));
    }
    // An item gives up its code only; a day's row of the same key is marked deleted.
    const std::string change = tableName == "items" ? "code = NULL" : "deleted_at = ?1";
    if (!where.empty()) {
      // Bound last, for "id <> ?", which keeps the row's own earlier version from counting as a
      // clash.
      keys.push_back(id);
      for (const ResultRow& r :
           c.select("SELECT id FROM " + t + " WHERE " + where + " AND id <> ? AND deleted_at IS NULL", keys)) {
        const SqlValue other = r.at("id");
        // The numbered marks let ?1 serve both the deletion stamp and the time. MAX makes
        // updated_at grow even if the clock is behind: a stored 100 becomes 101 with nowMs 50, and
        // 500 with nowMs 500.
        c.execute("UPDATE " + t + " SET " + change + ", updated_at = MAX(updated_at + 1, ?1) WHERE id = ?2",
                  {nowMs, other});
        // Has to follow the UPDATE, because queueRow copies the new updated_at.
        queueRow(c, t, other);
        if (changed) changed->push_back(std::get<std::string>(other));
      }
    }
  }
  // Runs after the clashing rows have given way, since ON CONFLICT (id) handles a clash of ids but
  // not one of another unique key.
  auto upsert = c.cached(textOf(*table).upsert);
  int index = 0;
  for (const auto& [k, v] : row) upsert->bind(++index, v);
  upsert->run();
}

}  // namespace sync_rows

// Table and ids are taken by value, so they live in the coroutine frame across the suspension; db
// is a reference and has to outlive the task. An unknown table's exception reaches the caller on
// awaiting.
QCoro::Task<std::vector<WireRow>> wireRows(AppDatabase& db, std::string table,
                                           std::optional<std::vector<std::string>> ids) {
  const TableDecl* decl = sync_rows::bookTable(table);
  if (!decl) throw WireRowError(table, "", "not a book table");
  if (ids && ids->empty()) co_return std::vector<WireRow>{};
  // Captures the declaration as a pointer, which stays valid because declarations are
  // function-local statics.
  auto job = [decl, ids = std::move(ids)](Connection& c) { return sync_rows::wireRows(c, *decl, ids); };
  auto task = db.run(std::move(job));
  co_return co_await std::move(task);
}

}  // namespace kestrava
