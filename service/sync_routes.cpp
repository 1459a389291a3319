// The shop book's change log: pull pages by cursor, push rows and answer a verdict on each.
#include <QJsonDocument>

#include <map>
#include <set>

#include "service.h"
#include "sync_tables.h"

namespace kestrava::service {

namespace {

QJsonObject parseStored(const std::string& body) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// The text of a row's unique key, or none when the row is deleted or a key column is null.
std::optional<std::string> uniqueKey(const SyncTable* table, const QJsonObject& row) {
  if (!table || table->uniqueKey.empty()) return std::nullopt;
  const auto deleted = row.value("deleted_at");
  if (!deleted.isUndefined() && !deleted.isNull()) return std::nullopt;
  std::string key;
  for (const auto& column : table->uniqueKey) {
    const auto v = row.value(QString::fromStdString(column));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    // Compact JSON of the value keeps 5 and "5" apart.
    key += QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
    key += '\x1f';
  }
  return key;
}

// A JSON string literal of `s`.
void appendQuoted(QByteArray& out, const QString& s) {
  const QByteArray u = s.toUtf8();
  out += '"';
  for (const char ch : u) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
      out.append(esc, 6);
    } else {
      out += ch;
    }
  }
  out += '"';
}

// The answer's list of verdicts, written as it goes: stored rows are compact JSON already and go
// into it as they are.
class Verdicts {
 public:
  Verdicts() { text_ = R"({"results":[)"; }
  // `row`: JSON text of the row, empty for none.
  void add(const QString& table, const QString& id, const QString& status, const QString& reason = {},
           const QByteArray& row = {}) {
    if (count_++) text_ += ',';
    text_ += R"({"table":)";
    appendQuoted(text_, table);
    text_ += R"(,"id":)";
    appendQuoted(text_, id);
    text_ += R"(,"status":)";
    appendQuoted(text_, status);
    if (!reason.isEmpty()) {
      text_ += R"(,"reason":)";
      appendQuoted(text_, reason);
    }
    if (!row.isEmpty()) {
      text_ += R"(,"row":)";
      text_ += row;
    }
    text_ += '}';
  }
  Reply reply() { return Reply{200, "application/json", text_ + "]}", {}}; }

 private:
  QByteArray text_;
  int count_ = 0;
};

}  // namespace

void Service::addSyncRoutes() {
  router_.add("GET", "/v1/sync/pull", [this](const Request& r, const QStringList&) { return pull(r); });
  router_.add("POST", "/v1/sync/push", [this](const Request& r, const QStringList&) { return push(r); });
}

Reply Service::pull(const Request& r) {
  auto who = shopCaller(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  const auto& shop = std::get<ShopCaller>(who).shop;
  auto q = parsePullQuery(r.query);
  if (!q.ok()) return badRequest(q.error);
  if (q.value->cursor > shop.seq) return Reply::error(409, "cursor_ahead", {{"last", static_cast<qint64>(shop.seq)}});

  const auto rows = store_.rowsAfter(shop.id, q.value->cursor, q.value->limit);
  // Tables in sync order, rows in change order within each. The stored bodies are compact JSON
  // already, so the answer is put together from them as they are.
  std::map<int, std::pair<std::string, QByteArray>> grouped;
  for (const auto& row : rows) {
    const int index = syncIndex(row.table);
    if (index < 0) continue;
    auto& slot = grouped[index];
    if (slot.first.empty()) {
      slot.first = row.table;
    } else {
      slot.second += ',';
    }
    slot.second += QByteArray::fromStdString(row.body);
  }
  QByteArray body = R"({"rows":{)";
  bool firstTable = true;
  for (const auto& [index, table] : grouped) {
    if (!firstTable) body += ',';
    firstTable = false;
    body += '"' + QByteArray::fromStdString(table.first) + R"(":[)" + table.second + ']';
  }
  const qint64 next = rows.empty() ? static_cast<qint64>(q.value->cursor) : static_cast<qint64>(rows.back().seq);
  body += R"(},"next_cursor":)" + QByteArray::number(next) + R"(,"has_more":)" +
          (store_.hasRowsAfter(shop.id, next) ? "true" : "false") + '}';
  return Reply{200, "application/json", body, {}};
}

Reply Service::push(const Request& r) {
  auto who = shopCaller(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  const auto shopId = std::get<ShopCaller>(who).shop.id;
  auto req = parsePushRequest(r.body);
  if (!req.ok()) return badRequest(req.error);

  // Every reference must point at a row the shop has or that comes in this request; otherwise
  // nothing of the request is applied.
  std::set<std::pair<std::string, std::string>> incoming, known;
  for (const auto& t : req.value->tables)
    for (const auto& row : t.rows) incoming.insert({t.table.toStdString(), row.value("id").toString().toStdString()});
  for (const auto& t : req.value->tables) {
    const auto* table = syncTable(t.table.toStdString());
    if (!table) continue;
    std::vector<QString> columns;
    for (const auto& ref : table->references) columns.push_back(QString::fromStdString(ref.column));
    for (const auto& row : t.rows)
      for (size_t i = 0; i < table->references.size(); ++i) {
        const auto& ref = table->references[i];
        const auto v = row.value(columns[i]);
        if (!v.isString()) continue;
        std::pair<std::string, std::string> target{ref.table, v.toString().toStdString()};
        if (incoming.count(target) || known.count(target)) continue;
        if (store_.rowExists(shopId, target.first, target.second)) {
          known.insert(std::move(target));
          continue;
        }
        return Reply::error(409, "missing_reference",
                            {{"table", t.table}, {"id", row.value("id").toString()}, {"field", columns[i]}});
      }
  }

  Verdicts results;
  kestrava::Transaction tx(store_.db());
  // The shop's change sequence, counted here and stored once with the request's rows.
  const int64_t firstSeq = store_.shop(shopId)->seq;
  int64_t seq = firstSeq;
  for (const auto& t : req.value->tables) {
    const auto tableName = t.table.toStdString();
    const auto* table = syncTable(tableName);
    for (const auto& row : t.rows) {
      const auto id = row.value("id").toString();
      const auto stored = store_.row(shopId, tableName, id.toStdString());
      if (auto forced = faults_.forRow(t.table, id)) {
        QByteArray given;
        if (forced->rowGiven && forced->row.isObject())
          given = QJsonDocument(forced->row.toObject()).toJson(QJsonDocument::Compact);
        else if (forced->rowGiven && forced->row.isNull())
          given = "null";
        else if (stored && (!forced->rowGiven || forced->row.toString() == QLatin1String("server")))
          given = QByteArray::fromStdString(stored->body);
        results.add(t.table, id, forced->verdictStatus, forced->reason, given);
        continue;
      }
      if (!table) {
        results.add(t.table, id, "rejected", "unknown_table");
        continue;
      }
      const auto updatedAt = *jsonInteger(row.value("updated_at"));
      if (stored && updatedAt <= stored->updatedAt) {
        // The same row again (a retry after a lost answer) is simply applied.
        if (updatedAt == stored->updatedAt && parseStored(stored->body) == row) {
          results.add(t.table, id, "applied");
        } else {
          results.add(t.table, id, "stale", {}, QByteArray::fromStdString(stored->body));
        }
        continue;
      }
      const auto key = uniqueKey(table, row);
      if (key) {
        if (auto clash = store_.rowByKey(shopId, tableName, *key, id.toStdString())) {
          results.add(t.table, id, "rejected", "duplicate", QByteArray::fromStdString(clash->body));
          continue;
        }
      }
      store_.putRowAt(shopId, tableName, id.toStdString(),
                      QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString(), updatedAt, key, ++seq);
      results.add(t.table, id, "applied");
    }
  }
  if (seq != firstSeq) store_.setSeq(shopId, seq);
  tx.commit();
  return results.reply();
}

}  // namespace kestrava::service
