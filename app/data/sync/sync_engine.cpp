#include "data/sync/sync_engine.h"

#include <QDateTime>

#include <map>
#include <set>

#include "data/app_database.h"
#include "data/table_descriptors.h"

namespace kestrava {

namespace {

const std::string kSameShop = " WHERE id = 1 AND shop_id IS ?";

SqlValue shopValue(const std::optional<std::string>& shop) { return shop ? SqlValue(*shop) : SqlValue(); }

// The run belongs to the shop it started for: once the book was handed to another shop, nothing
// more of this run may land in it.
void checkShop(Connection& c, const std::optional<std::string>& shop) {
  const auto n = c.selectValue("SELECT COUNT(*) FROM sync_state" + kSameShop, {shopValue(shop)});
  if (std::get<int64_t>(n) != 1) throw ApiException(QStringLiteral("shop_changed"));
}

void setApplying(Connection& c, bool on) {
  if (on) {
    c.execute("INSERT INTO sync_applying (id) VALUES (1)");
  } else {
    c.execute("DELETE FROM sync_applying WHERE true");
  }
}

std::optional<int64_t> outboxStamp(Connection& c, const std::string& table, const std::string& id) {
  const SqlValue v =
      c.selectValue("SELECT changed_at FROM sync_outbox WHERE table_name = ? AND row_id = ?", {table, id});
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  return std::nullopt;
}

// Rows of other tables that point at `from` now point at `to`, and go to the server again so it
// learns the same (the applying marker keeps the triggers quiet, so they are queued here).
void repointChildren(Connection& c, std::string_view parent, const std::string& from, const std::string& to,
                     int64_t now, std::set<std::string>& touched) {
  const std::string ref = "REFERENCES " + std::string(parent) + " (id)";
  for (std::string_view table : kSyncOrder) {
    const TableDecl* decl = sync_rows::bookTable(table);
    for (const ColumnDecl& col : decl->columns) {
      if (col.constraint.find(ref) == std::string_view::npos) continue;
      const std::string t(table), column(col.name);
      for (const ResultRow& r : c.select("SELECT id FROM " + t + " WHERE " + column + " = ?", {from})) {
        const SqlValue id = r.at("id");
        c.execute("UPDATE " + t + " SET " + column + " = ?, updated_at = MAX(updated_at + 1, ?) WHERE id = ?",
                  {to, now, id});
        c.execute(
            "INSERT INTO sync_outbox (table_name, row_id, changed_at) SELECT ?, id, updated_at FROM " + t +
                " WHERE id = ? ON CONFLICT (table_name, row_id) DO UPDATE SET changed_at = excluded.changed_at",
            {t, id});
        touched.insert(t);
      }
    }
  }
}

struct BatchOutcome {
  int refused = 0;
  std::vector<RefusedRow> refusedRows;
  std::set<std::string> touched;
};

BatchOutcome applyPushResults(Connection& c, const std::optional<std::string>& shop, const PushBatch& batch,
                              const std::vector<PushResult>& results, int64_t now) {
  checkShop(c, shop);
  std::map<std::pair<std::string, std::string>, const PushRow*> pushed;
  for (const PushRow& r : batch.rows) pushed[{r.table, r.id}] = &r;
  BatchOutcome out;
  setApplying(c, true);
  for (const PushResult& res : results) {
    const auto it = pushed.find({res.table.toStdString(), res.id.toStdString()});
    if (it == pushed.end()) continue;
    const PushRow& row = *it->second;
    // Changed again after it was read for this push: the newer version goes next time.
    const auto stamp = outboxStamp(c, row.table, row.id);
    if (stamp && *stamp != row.updatedAt) continue;
    const std::string status = res.status.toStdString();
    const std::string deleteSql = "DELETE FROM " + row.table + " WHERE id = ?";
    if (status == "stale") {
      if (res.row) {
        sync_rows::writeServerRow(c, row.table, *res.row);
      } else {
        c.execute(deleteSql, {row.id});
      }
    } else if (status == "rejected" && res.reason == QStringLiteral("duplicate") && res.row) {
      c.execute(deleteSql, {row.id});
      sync_rows::writeServerRow(c, row.table, *res.row);
      const QJsonValue serverId = res.row->value(QStringLiteral("id"));
      if (serverId.isString() && serverId.toString().toStdString() != row.id)
        repointChildren(c, row.table, row.id, serverId.toString().toStdString(), now, out.touched);
    } else if (status == "rejected") {
      ++out.refused;
      out.refusedRows.push_back({row.table, row.id, res.reason ? res.reason->toStdString() : std::string()});
    } else if (status != "applied") {
      // A verdict this program does not know: keep the row queued rather than lose the change.
      continue;
    }
    if (status != "applied") out.touched.insert(row.table);
    c.execute("DELETE FROM sync_outbox WHERE table_name = ? AND row_id = ? AND changed_at = ?",
              {row.table, row.id, row.updatedAt});
  }
  setApplying(c, false);
  return out;
}

std::set<std::string> applyPage(Connection& c, const std::optional<std::string>& shop, const SyncPage& page,
                                int64_t now) {
  checkShop(c, shop);
  setApplying(c, true);
  std::set<std::string> told;
  for (std::string_view table : kSyncOrder) {
    for (const auto& [name, rows] : page.rows) {
      if (name.toStdString() != table) continue;
      std::set<std::string> waiting;
      for (const ResultRow& r : c.select("SELECT row_id FROM sync_outbox WHERE table_name = ?", {std::string(table)}))
        if (const auto* id = std::get_if<std::string>(&r.at("row_id"))) waiting.insert(*id);
      for (const WireRow& row : rows) {
        const QJsonValue id = row.value(QStringLiteral("id"));
        if (id.isString() && waiting.count(id.toString().toStdString())) continue;
        sync_rows::writeServerRow(c, table, row);
      }
      told.insert(std::string(table));
    }
  }
  c.execute("UPDATE sync_state SET cursor = ?, last_pull_at = ?" + kSameShop, {page.nextCursor, now, shopValue(shop)});
  setApplying(c, false);
  return told;
}

void tell(AppDatabase& db, const std::set<std::string>& tables) {
  if (tables.empty()) return;
  std::vector<TableUpdate> updates;
  for (const auto& t : tables) updates.push_back(TableUpdate{t, std::nullopt});
  db.notifyUpdates(updates);
}

bool hasRows(const SyncPage& page) {
  for (const auto& [name, rows] : page.rows)
    if (!rows.empty()) return true;
  return false;
}

}  // namespace

SyncEngine::SyncEngine(AppDatabase& db, SyncApi& api, Options options)
    : db_(db), api_(api), options_(std::move(options)) {
  if (!options_.clock) options_.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QCoro::Task<SyncEngine::State> SyncEngine::readState() {
  auto job = [](Connection& c) {
    const auto rows = c.select("SELECT shop_id, cursor, needs_full_resync FROM sync_state WHERE id = 1");
    if (rows.empty()) throw std::runtime_error("The book has no sync state");
    State s;
    if (const auto* shop = std::get_if<std::string>(&rows.front().at("shop_id"))) s.shopId = *shop;
    if (const auto* cur = std::get_if<int64_t>(&rows.front().at("cursor"))) s.cursor = *cur;
    const auto* flag = std::get_if<int64_t>(&rows.front().at("needs_full_resync"));
    s.full = flag && *flag != 0;
    return s;
  };
  auto task = db_.run(std::move(job));
  co_return co_await std::move(task);
}

QCoro::Task<> SyncEngine::setFlag(const std::optional<std::string>& shopId, bool full) {
  auto job = [shop = shopId, full](Connection& c) {
    c.execute("UPDATE sync_state SET needs_full_resync = ?" + kSameShop, {int64_t(full ? 1 : 0), shopValue(shop)});
  };
  auto task = db_.run(std::move(job));
  co_await std::move(task);
}

QCoro::Task<> SyncEngine::foreignKeys(bool on) {
  auto job = [on](Connection& c) { c.setForeignKeys(on); };
  auto task = db_.run(std::move(job));
  co_await std::move(task);
}

QCoro::Task<SyncReport> SyncEngine::sync() {
  const State start = co_await readState();
  if (start.full) {
    auto job = [shop = start.shopId](Connection& c) {
      checkShop(c, shop);
      c.execute("DELETE FROM sync_outbox WHERE true");
    };
    auto task = db_.run(std::move(job));
    co_await std::move(task);
  }
  co_await foreignKeys(false);
  SyncReport report;
  std::exception_ptr failure;
  try {
    co_await run(start, report);
  } catch (...) {
    failure = std::current_exception();
  }
  co_await foreignKeys(true);
  if (failure) std::rethrow_exception(failure);
  if (start.full) co_await setFlag(start.shopId, false);
  co_return report;
}

QCoro::Task<> SyncEngine::run(const State& start, SyncReport& report) {
  std::exception_ptr pushFailure;
  bool missingReference = false;
  try {
    const std::vector<PushRow> rows = co_await rowsToPush(db_, start.full);
    for (const PushBatch& batch : packPushes(rows, options_.pushLimit)) {
      const std::vector<PushResult> results = co_await api_.push(batch.body());
      auto job = [shop = start.shopId, &batch, &results, now = options_.clock()](Connection& c) {
        return applyPushResults(c, shop, batch, results, now);
      };
      auto task = db_.transaction(std::move(job));
      BatchOutcome outcome = co_await std::move(task);
      tell(db_, outcome.touched);
      report.refused += outcome.refused;
      for (auto& r : outcome.refusedRows) report.refusedRows.push_back(std::move(r));
    }
  } catch (const ApiException& e) {
    missingReference = e.code() == QStringLiteral("missing_reference");
    pushFailure = std::current_exception();
  } catch (...) {
    pushFailure = std::current_exception();
  }
  // A coroutine cannot suspend inside a handler, so the flag is written here.
  if (missingReference) co_await setFlag(start.shopId, true);
  if (pushFailure) std::rethrow_exception(pushFailure);
  {
    auto job = [shop = start.shopId, full = start.full, now = options_.clock()](Connection& c) {
      checkShop(c, shop);
      c.execute("UPDATE sync_state SET last_push_at = ?" + kSameShop, {now, shopValue(shop)});
      if (full) c.execute("UPDATE sync_state SET cursor = 0" + kSameShop, {shopValue(shop)});
    };
    auto task = db_.run(std::move(job));
    co_await std::move(task);
  }
  co_await pull(start);
  auto check = [](Connection& c) { return !c.select("PRAGMA foreign_key_check").empty(); };
  auto checkTask = db_.run(std::move(check));
  if (co_await std::move(checkTask)) {
    co_await setFlag(start.shopId, true);
    throw ApiException(QStringLiteral("broken_links"));
  }
}

QCoro::Task<> SyncEngine::pull(const State& start) {
  int64_t cursor = (co_await readState()).cursor;
  for (int pages = 0;; ++pages) {
    // A server that says "more" for ever would keep the run going without end.
    if (pages >= options_.maxPages) throw ApiException(QStringLiteral("bad_response"));
    SyncPage page;
    std::exception_ptr pullFailure;
    bool ahead = false;
    try {
      page = co_await api_.pull(cursor, options_.pageSize);
    } catch (const ApiException& e) {
      ahead = e.code() == QStringLiteral("cursor_ahead");
      pullFailure = std::current_exception();
    }
    if (ahead) co_await setFlag(start.shopId, true);
    if (pullFailure) std::rethrow_exception(pullFailure);
    // A page must move the cursor on, or the next request would ask for the same rows again.
    if (page.nextCursor < cursor || ((page.hasMore || hasRows(page)) && page.nextCursor == cursor))
      throw ApiException(QStringLiteral("bad_response"), 200);
    auto job = [shop = start.shopId, &page, now = options_.clock()](Connection& c) {
      return applyPage(c, shop, page, now);
    };
    auto task = db_.transaction(std::move(job));
    const std::set<std::string> told = co_await std::move(task);
    tell(db_, told);
    cursor = page.nextCursor;
    if (!page.hasMore) break;
  }
}

}  // namespace kestrava
