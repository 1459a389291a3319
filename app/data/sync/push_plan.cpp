/*
 * Decides which book rows go to the server and groups them into batches that keep each bill whole.
 * PushPlan::read collects only keys, from the outbox or from whole tables, and packByUnits turns
 * them into lists of indexes; PushPlan::batch later loads the rows behind one list. packPushes
 * applies the same packing to rows already in memory. PushBatch::body then regrouping a batch by
 * table gives the request its sync order, which the packing alone does not ensure row by row.
 */
#include "data/sync/push_plan.h"

#include <QJsonValue>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "data/app_database.h"
#include "data/sqlite.h"
#include "data/table_descriptors.h"

namespace kestrava {

PushBody PushBatch::body() const {
  PushBody out;
  // Units mix tables within a batch, so the rows are gathered again table by table; tables without
  // rows are left out.
  for (std::string_view table : kSyncOrder) {
    std::vector<WireRow> list;
    for (const PushRow& r : rows)
      if (r.table == table) list.push_back(r.wire);
    if (!list.empty()) out.emplace_back(std::string(table), std::move(list));
  }
  return out;
}

std::string unitOf(const PushRow& row) {
  if (row.table == "bills") return "bill:" + row.id;
  if (row.table == "trades" || row.table == "payments") {
    // A trade with bill_id "b1" belongs to "bill:b1"; with a null or missing bill_id, trade "t1"
    // gets "trades:t1" and travels alone.
    const QJsonValue bill = row.wire.value(QStringLiteral("bill_id"));
    if (bill.isString()) return "bill:" + bill.toString().toStdString();
  }
  return row.table + ":" + row.id;
}

namespace {

// The packing rule over any list of rows: a unit is a bill with its lines and payments, or one row
// on its own; units go in the order of their first table in sync order (else as they came), and
// a batch closes before a unit that would take it past `limit` rows. `unitOf(i)` answers the
// row's unit key, or none for a row of its own; `rankOf(i)` its table's place in sync order.
template <typename K, typename UnitOf, typename RankOf>
std::vector<std::vector<uint32_t>> packByUnits(size_t n, UnitOf unitOf, RankOf rankOf, int limit) {
  struct Unit {
    int rank;
    std::vector<uint32_t> rows;
  };
  std::vector<Unit> units;
  std::unordered_map<K, uint32_t> byKey;
  for (size_t i = 0; i < n; ++i) {
    const int rank = rankOf(i);
    const std::optional<K> key = unitOf(i);
    uint32_t u;
    if (key) {
      // The first row of a key opens a unit at the next index; later rows with that key find the
      // same index, even if other rows lie between them.
      auto [it, added] = byKey.emplace(*key, static_cast<uint32_t>(units.size()));
      if (added) units.push_back(Unit{rank, {}});
      u = it->second;
    } else {
      u = static_cast<uint32_t>(units.size());
      units.push_back(Unit{rank, {}});
    }
    // The unit takes the lowest rank among its rows, whichever of them came first.
    units[u].rank = std::min(units[u].rank, rank);
    units[u].rows.push_back(static_cast<uint32_t>(i));
  }
  byKey = {};
  // The sort must be stable so that units of equal rank keep the order in which they came.
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.rank < b.rank; });
  std::vector<std::vector<uint32_t>> out;
  std::vector<uint32_t> current;
  for (Unit& u : units) {
    // With a limit of 500, 498 rows waiting and a unit of 3, the batch closes at 498 because 501
    // is too many. The check for an empty batch lets a unit of 600 in whole, and the next unit
    // then closes it.
    if (!current.empty() && current.size() + u.rows.size() > static_cast<size_t>(limit)) {
      out.push_back(std::move(current));
      current = {};
    }
    current.insert(current.end(), u.rows.begin(), u.rows.end());
    u.rows = {};
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool billRows(std::string_view table) { return table == "trades" || table == "payments"; }

}  // namespace

std::vector<PushBatch> packPushes(const std::vector<PushRow>& rows, int limit) {
  auto unit = [&](size_t i) -> std::optional<std::string> {
    const std::string u = unitOf(rows[i]);
    // Only bill units need a shared key; any other row is a unit of its own, so it gets none.
    if (u.rfind("bill:", 0) == 0) return u;
    return std::nullopt;
  };
  auto rank = [&](size_t i) { return syncIndex(rows[i].table); };
  std::vector<PushBatch> out;
  for (const auto& batch : packByUnits<std::string>(rows.size(), unit, rank, limit)) {
    PushBatch b;
    b.rows.reserve(batch.size());
    for (uint32_t i : batch) b.rows.push_back(rows[i]);
    out.push_back(std::move(b));
  }
  return out;
}

PushPlan PushPlan::read(Connection& c, bool full, const std::set<std::pair<std::string, std::string>>& held,
                        int limit) {
  PushPlan plan;
  plan.full_ = full;
  for (size_t t = 0; t < kSyncOrder.size(); ++t) {
    const std::string table(kSyncOrder[t]);
    const bool ofBill = billRows(table);
    if (!full) {
      // Entries whose row is gone have nothing to send.
      c.execute("DELETE FROM sync_outbox WHERE table_name = ? AND row_id NOT IN (SELECT id FROM " + table + ")",
                {table});
    }
    // Table and column names cannot be bound as parameters, so they are joined into the SQL; the
    // names come from kSyncOrder.
    const std::string columns = ofBill ? "r.id, r.bill_id" : "r.id";
    const std::string sql = full ? "SELECT " + columns + " FROM " + table + " r ORDER BY r.id"
                                 : "SELECT " + columns + " FROM " + table +
                                       " r JOIN sync_outbox o ON o.table_name = ? AND o.row_id = r.id ORDER BY r.id";
    Statement st(c, sql);
    // The full query has no parameter, and binding one there would throw.
    if (!full) st.bind(1, SqlValue(table));
    auto text = [&st](int col) {
      const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), col));
      return chars ? std::string_view(chars, size_t(sqlite3_column_bytes(st.handle(), col))) : std::string_view();
    };
    while (st.step()) {
      Key k;
      k.table = static_cast<uint8_t>(t);
      k.id = Id(text(0));
      if (table == "bills")
        k.bill = k.id;
      else if (ofBill)
        k.bill = Id(text(1));
      // A held row is skipped but its outbox entry stays, so a later ordinary run can still pick
      // it up.
      if (!held.empty() && held.count({table, std::string(k.id.view())})) continue;
      plan.keys_.push_back(k);
    }
  }
  plan.keys_.shrink_to_fit();
  auto unit = [&](size_t i) -> std::optional<Id> {
    const Key& k = plan.keys_[i];
    // Empty for tables outside the bill group, and for a line or payment without a bill.
    if (k.bill.empty()) return std::nullopt;
    return k.bill;
  };
  auto rank = [&](size_t i) { return static_cast<int>(plan.keys_[i].table); };
  plan.batches_ = packByUnits<Id>(plan.keys_.size(), unit, rank, limit);
  return plan;
}

PushBatch PushPlan::batch(Connection& c, size_t i) const {
  // at() throws std::out_of_range when i is not below size().
  const std::vector<uint32_t>& at = batches_.at(i);
  std::map<uint8_t, std::vector<std::string>> idsOf;
  // Grouping the ids by table lets wireRows be called once per table instead of once per row.
  for (uint32_t k : at) idsOf[keys_[k].table].push_back(std::string(keys_[k].id.view()));
  std::map<std::pair<uint8_t, std::string>, WireRow> found;
  for (auto& [t, ids] : idsOf) {
    // Each table in the plan needs a bookTable entry, as the result is dereferenced below.
    const std::string table(kSyncOrder[t]);
    for (WireRow& w : sync_rows::wireRows(c, *sync_rows::bookTable(table), ids))
      found.emplace(std::pair(t, w.value(QStringLiteral("id")).toString().toStdString()), std::move(w));
  }
  PushBatch out;
  out.rows.reserve(at.size());
  for (uint32_t k : at) {
    const Key& key = keys_[k];
    const std::string table(kSyncOrder[key.table]);
    std::string id(key.id.view());
    // Looking rows up by table and id restores the plan's order, whatever order wireRows returned
    // them in.
    auto it = found.find({key.table, id});
    if (it == found.end()) {
      // Gone since the plan was made: nothing to send, nothing left waiting.
      if (!full_) c.execute("DELETE FROM sync_outbox WHERE table_name = ? AND row_id = ?", {table, id});
      continue;
    }
    PushRow r;
    r.table = table;
    r.id = std::move(id);
    // Must be read before the next line moves the wire row away.
    r.updatedAt = it->second.value(QStringLiteral("updated_at")).toInteger();
    r.wire = std::move(it->second);
    out.rows.push_back(std::move(r));
  }
  // Can hold fewer rows than planned, or none when all of them have gone.
  return out;
}

}  // namespace kestrava
