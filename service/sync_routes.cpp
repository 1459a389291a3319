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

QJsonObject verdict(const QString& table, const QString& id, const QString& status) {
  return {{"table", table}, {"id", id}, {"status", status}};
}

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
  std::set<std::pair<std::string, std::string>> incoming;
  for (const auto& t : req.value->tables)
    for (const auto& row : t.rows) incoming.insert({t.table.toStdString(), row.value("id").toString().toStdString()});
  for (const auto& t : req.value->tables) {
    const auto* table = syncTable(t.table.toStdString());
    if (!table) continue;
    for (const auto& row : t.rows)
      for (const auto& ref : table->references) {
        const auto v = row.value(QString::fromStdString(ref.column));
        if (!v.isString()) continue;
        const auto target = v.toString().toStdString();
        if (incoming.count({ref.table, target}) || store_.rowExists(shopId, ref.table, target)) continue;
        return Reply::error(409, "missing_reference", {{"table", t.table},
                                                       {"id", row.value("id").toString()},
                                                       {"field", QString::fromStdString(ref.column)}});
      }
  }

  QJsonArray results;
  kestrava::Transaction tx(store_.db());
  for (const auto& t : req.value->tables) {
    const auto tableName = t.table.toStdString();
    const auto* table = syncTable(tableName);
    for (const auto& row : t.rows) {
      const auto id = row.value("id").toString();
      const auto stored = store_.row(shopId, tableName, id.toStdString());
      if (auto forced = faults_.forRow(t.table, id)) {
        auto o = verdict(t.table, id, forced->verdictStatus);
        if (!forced->reason.isEmpty()) o.insert("reason", forced->reason);
        if (forced->rowGiven && forced->row.isObject())
          o.insert("row", forced->row);
        else if (forced->rowGiven && forced->row.isNull())
          o.insert("row", QJsonValue());
        else if (stored && (!forced->rowGiven || forced->row.toString() == QLatin1String("server")))
          o.insert("row", parseStored(stored->body));
        results.append(o);
        continue;
      }
      if (!table) {
        auto o = verdict(t.table, id, "rejected");
        o.insert("reason", "unknown_table");
        results.append(o);
        continue;
      }
      const auto updatedAt = *jsonInteger(row.value("updated_at"));
      if (stored && updatedAt <= stored->updatedAt) {
        const auto serverRow = parseStored(stored->body);
        // The same row again (a retry after a lost answer) is simply applied.
        if (updatedAt == stored->updatedAt && serverRow == row) {
          results.append(verdict(t.table, id, "applied"));
        } else {
          auto o = verdict(t.table, id, "stale");
          o.insert("row", serverRow);
          results.append(o);
        }
        continue;
      }
      const auto key = uniqueKey(table, row);
      if (key) {
        if (auto clash = store_.rowByKey(shopId, tableName, *key, id.toStdString())) {
          auto o = verdict(t.table, id, "rejected");
          o.insert("reason", "duplicate");
          o.insert("row", parseStored(clash->body));
          results.append(o);
          continue;
        }
      }
      store_.putRow(shopId, tableName, id.toStdString(),
                    QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString(), updatedAt, key);
      results.append(verdict(t.table, id, "applied"));
    }
  }
  tx.commit();
  return Reply::json(200, {{"results", results}});
}

}  // namespace kestrava::service
