#include "data/sync/push_plan.h"

#include <QJsonValue>

#include <algorithm>
#include <map>
#include <set>

#include "data/app_database.h"
#include "data/table_descriptors.h"

namespace kestrava {

PushBody PushBatch::body() const {
  PushBody out;
  for (std::string_view table : kSyncOrder) {
    std::vector<WireRow> list;
    for (const PushRow& r : rows)
      if (r.table == table) list.push_back(r.wire);
    if (!list.empty()) out.emplace_back(std::string(table), std::move(list));
  }
  return out;
}

namespace {

std::vector<PushRow> collect(Connection& c, bool full) {
  std::map<std::string, std::vector<std::string>> waiting;
  if (!full) {
    for (const ResultRow& e : c.select("SELECT table_name, row_id FROM sync_outbox")) {
      const auto t = e.find("table_name");
      const auto id = e.find("row_id");
      if (t == e.end() || id == e.end()) continue;
      const auto* tn = std::get_if<std::string>(&t->second);
      const auto* rid = std::get_if<std::string>(&id->second);
      if (tn && rid) waiting[*tn].push_back(*rid);
    }
  }
  std::vector<PushRow> out;
  for (std::string_view table : kSyncOrder) {
    const TableDecl* decl = sync_rows::bookTable(table);
    std::vector<WireRow> rows;
    if (full) {
      rows = sync_rows::wireRows(c, *decl);
    } else {
      const auto it = waiting.find(std::string(table));
      if (it == waiting.end()) continue;
      rows = sync_rows::wireRows(c, *decl, it->second);
      std::set<std::string> found;
      for (const WireRow& r : rows) found.insert(r.value(QStringLiteral("id")).toString().toStdString());
      for (const std::string& id : it->second)
        if (!found.count(id))
          c.execute("DELETE FROM sync_outbox WHERE table_name = ? AND row_id = ?", {std::string(table), id});
    }
    for (WireRow& r : rows) {
      PushRow p;
      p.table = std::string(table);
      p.id = r.value(QStringLiteral("id")).toString().toStdString();
      p.updatedAt = r.value(QStringLiteral("updated_at")).toInteger();
      p.wire = std::move(r);
      out.push_back(std::move(p));
    }
  }
  return out;
}

}  // namespace

QCoro::Task<std::vector<PushRow>> rowsToPush(AppDatabase& db, bool full) {
  auto job = [full](Connection& c) { return collect(c, full); };
  auto task = db.run(std::move(job));
  co_return co_await std::move(task);
}

std::string unitOf(const PushRow& row) {
  if (row.table == "bills") return "bill:" + row.id;
  if (row.table == "trades" || row.table == "payments") {
    const QJsonValue bill = row.wire.value(QStringLiteral("bill_id"));
    if (bill.isString()) return "bill:" + bill.toString().toStdString();
  }
  return row.table + ":" + row.id;
}

std::vector<PushBatch> packPushes(const std::vector<PushRow>& rows, int limit) {
  struct Unit {
    int rank;
    std::vector<const PushRow*> rows;
  };
  std::vector<Unit> units;
  std::map<std::string, size_t> byKey;
  for (const PushRow& r : rows) {
    const std::string key = unitOf(r);
    auto [it, added] = byKey.emplace(key, units.size());
    if (added) units.push_back(Unit{syncIndex(r.table), {}});
    Unit& u = units[it->second];
    u.rank = std::min(u.rank, syncIndex(r.table));
    u.rows.push_back(&r);
  }
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.rank < b.rank; });
  std::vector<PushBatch> out;
  PushBatch current;
  for (const Unit& u : units) {
    if (!current.rows.empty() && current.rows.size() + u.rows.size() > static_cast<size_t>(limit)) {
      out.push_back(std::move(current));
      current = PushBatch{};
    }
    for (const PushRow* r : u.rows) current.rows.push_back(*r);
  }
  if (!current.rows.empty()) out.push_back(std::move(current));
  return out;
}

}  // namespace kestrava
