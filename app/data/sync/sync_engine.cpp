#include "data/sync/sync_engine.h"

#include <QDateTime>

#include <map>
#include <set>

#include "data/app_database.h"
#include "data/sync/row_keys.h"
#include "data/table_descriptors.h"

namespace kestrava {

namespace {

using RowKey = std::pair<std::string, std::string>;  // table, id

const std::string kSameShop = " WHERE id = 1 AND shop_id IS ?";

const char* const kProblemsSchema =
    "CREATE TABLE IF NOT EXISTS sync_problems (kind TEXT NOT NULL, table_name TEXT NOT NULL, row_id TEXT NOT NULL,"
    " reason TEXT NOT NULL, changed_at INTEGER NOT NULL, PRIMARY KEY (kind, table_name, row_id))";

void ensureProblems(Connection& c) { c.execute(kProblemsSchema); }

// The run belongs to the shop it started for: once the book was handed to another shop, nothing
// more of this run may land in it.
void checkShop(Connection& c, const std::string& shop) {
  const auto n = c.selectValue("SELECT COUNT(*) FROM sync_state" + kSameShop, {shop});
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

// Columns of book tables that refer to `parent`, as (table, column).
const std::vector<std::pair<std::string, std::string>>& referencesTo(std::string_view parent) {
  static const auto all = [] {
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> out;
    for (std::string_view table : kSyncOrder) {
      for (const ColumnDecl& col : sync_rows::bookTable(table)->columns) {
        for (std::string_view p : kSyncOrder) {
          if (col.constraint.find("REFERENCES " + std::string(p) + " (id)") != std::string_view::npos)
            out[std::string(p)].emplace_back(std::string(table), std::string(col.name));
        }
      }
    }
    return out;
  }();
  static const std::vector<std::pair<std::string, std::string>> none;
  const auto it = all.find(parent);
  return it == all.end() ? none : it->second;
}

// Rows that point at `from` point at `to` now, stamped and queued so the server learns the same
// (the applying marker keeps the triggers quiet).
void repointChildren(Connection& c, std::string_view parent, const std::string& from, const std::string& to,
                     int64_t now, std::set<std::string>& touched, std::set<RowKey>& requeued) {
  for (const auto& [t, column] : referencesTo(parent)) {
    for (const ResultRow& r : c.select("SELECT id FROM " + t + " WHERE " + column + " = ?", {from})) {
      const SqlValue id = r.at("id");
      c.execute("UPDATE " + t + " SET " + column + " = ?, updated_at = MAX(updated_at + 1, ?) WHERE id = ?",
                {to, now, id});
      sync_rows::queueRow(c, t, id);
      touched.insert(t);
      requeued.insert({t, std::get<std::string>(id)});
    }
  }
}

// Every row whose reference points at no row, and every row that refers to such a row, with why.
std::map<RowKey, std::string> brokenRows(Connection& c) {
  std::map<RowKey, std::string> out;
  std::vector<RowKey> work;
  for (const ResultRow& r : c.select("PRAGMA foreign_key_check")) {
    const auto* table = std::get_if<std::string>(&r.at("table"));
    const auto* parent = std::get_if<std::string>(&r.at("parent"));
    if (!table || !parent || syncIndex(*table) < 0) continue;
    const SqlValue id = c.selectValue("SELECT id FROM " + *table + " WHERE rowid = ?", {r.at("rowid")});
    const auto* text = std::get_if<std::string>(&id);
    if (!text) continue;
    if (out.emplace(RowKey{*table, *text}, "no " + *parent + " row").second) work.push_back({*table, *text});
  }
  while (!work.empty()) {
    const RowKey k = work.back();
    work.pop_back();
    for (const auto& [t, column] : referencesTo(k.first)) {
      for (const ResultRow& r : c.select("SELECT id FROM " + t + " WHERE " + column + " = ?", {k.second})) {
        const auto* id = std::get_if<std::string>(&r.at("id"));
        if (id && out.emplace(RowKey{t, *id}, "refers to a broken " + k.first + " row").second)
          work.push_back({t, *id});
      }
    }
  }
  return out;
}

std::set<RowKey> notedBroken(Connection& c) {
  std::set<RowKey> out;
  for (const ResultRow& r : c.select("SELECT table_name, row_id FROM sync_problems WHERE kind = 'broken'"))
    out.insert({std::get<std::string>(r.at("table_name")), std::get<std::string>(r.at("row_id"))});
  return out;
}

void note(Connection& c, const char* kind, const std::string& table, const std::string& id, const std::string& reason,
          int64_t stamp) {
  c.execute(
      "INSERT INTO sync_problems (kind, table_name, row_id, reason, changed_at) VALUES (?, ?, ?, ?, ?)"
      " ON CONFLICT (kind, table_name, row_id) DO UPDATE SET reason = excluded.reason, changed_at = "
      "excluded.changed_at",
      {std::string(kind), table, id, reason, stamp});
}

std::vector<SyncProblemRow> asRows(const std::map<RowKey, std::string>& m) {
  std::vector<SyncProblemRow> out;
  for (const auto& [k, why] : m) out.push_back({k.first, k.second, why});
  return out;
}

struct BatchOutcome {
  std::vector<SyncProblemRow> refusedRows;
  std::set<std::string> touched;
  // Rows this answer changed and queued again (re-pointed, or giving way to the server's row).
  std::set<RowKey> requeued;
};

// The reason noted for a row whose verdict came with a row of another id.
const std::string kBadVerdict = "bad_response";

bool rowIdIs(const WireRow& row, const std::string& id) {
  const QJsonValue v = row.value(QStringLiteral("id"));
  return v.isString() && v.toString().toStdString() == id;
}

// A duplicate's row is the pushed row itself, or a row of another id holding the same unique key
// among live rows. A table without such a key (parties, bills) can have no duplicate under
// another id: taking one would merge the pushed row into an unrelated one.
bool sameKeyElsewhere(const PushRow& pushed, const WireRow& server) {
  const QJsonValue id = server.value(QStringLiteral("id"));
  if (!id.isString()) return false;
  if (id.toString().toStdString() == pushed.id) return true;
  const auto theirs = sync_rows::uniqueKeyOf(pushed.table, server);
  return theirs && theirs == sync_rows::uniqueKeyOf(pushed.table, pushed.wire);
}

// A verdict whose row is not the row it answers for: writing it would replace some other row of
// the table. Nothing of it is written and the entry stays queued; the row counts as refused, once
// for each version of it, until a push settles it.
void refuseBadVerdict(Connection& c, const PushRow& row, BatchOutcome& out) {
  const bool noted = !c.select(
                           "SELECT 1 FROM sync_problems WHERE kind = 'refused' AND table_name = ? AND row_id = ?"
                           " AND reason = ? AND changed_at = ?",
                           {row.table, row.id, kBadVerdict, row.updatedAt})
                          .empty();
  if (noted) return;
  note(c, "refused", row.table, row.id, kBadVerdict, row.updatedAt);
  out.refusedRows.push_back({row.table, row.id, kBadVerdict});
}

void writeAndNote(Connection& c, const std::string& table, const WireRow& row, int64_t now, BatchOutcome& out) {
  std::vector<std::string> changed;
  sync_rows::writeServerRow(c, table, row, now, &changed);
  for (auto& id : changed) out.requeued.insert({table, std::move(id)});
}

BatchOutcome applyPushResults(Connection& c, const std::string& shop, const PushBatch& batch,
                              const std::vector<PushResult>& results, int64_t now) {
  checkShop(c, shop);
  std::map<RowKey, const PushRow*> pushed;
  for (const PushRow& r : batch.rows) pushed[{r.table, r.id}] = &r;
  BatchOutcome out;
  // The marker goes in before the first write to a book table only: an answer that changes no
  // row (every row applied, nothing waiting) then writes nothing and costs no commit to disk.
  bool applying = false;
  auto marked = [&c, &applying] {
    if (!applying) setApplying(c, true);
    applying = true;
  };
  for (const PushResult& res : results) {
    const auto it = pushed.find({res.table.toStdString(), res.id.toStdString()});
    if (it == pushed.end()) continue;
    const PushRow& row = *it->second;
    // Changed again after it was read for this push: the newer version goes next time.
    const auto stamp = outboxStamp(c, row.table, row.id);
    if (stamp && *stamp != row.updatedAt) continue;
    const std::string status = res.status.toStdString();
    const bool duplicate = status == "rejected" && res.reason == QStringLiteral("duplicate") && res.row;
    // A "stale" row under another id would replace some other row of the table; only a
    // "duplicate" brings the server's row for the same key under an id of its own.
    const bool badRow = res.row && ((status == "stale" && !rowIdIs(*res.row, row.id)) ||
                                    (duplicate && !sameKeyElsewhere(row, *res.row)));
    if (badRow) {
      refuseBadVerdict(c, row, out);
      continue;
    }
    if (status != "applied") marked();
    if (status == "stale") {
      if (res.row) {
        writeAndNote(c, row.table, *res.row, now, out);
      } else {
        c.execute("DELETE FROM " + row.table + " WHERE id = ?", {row.id});
      }
    } else if (duplicate) {
      const QJsonValue serverId = res.row->value(QStringLiteral("id"));
      if (serverId.isString() && serverId.toString().toStdString() != row.id) {
        // The server keeps its own row for this key. The local one is marked deleted rather
        // than removed, so that a server that had it under its earlier key learns it is gone,
        // and whatever pointed at it points at the server's row.
        c.execute("UPDATE " + row.table +
                      " SET deleted_at = COALESCE(deleted_at, ?1), updated_at = MAX(updated_at + 1, ?1) WHERE id = ?2",
                  {now, row.id});
        sync_rows::queueRow(c, row.table, row.id);
        out.requeued.insert({row.table, row.id});
        writeAndNote(c, row.table, *res.row, now, out);
        repointChildren(c, row.table, row.id, serverId.toString().toStdString(), now, out.touched, out.requeued);
      } else {
        writeAndNote(c, row.table, *res.row, now, out);
      }
    } else if (status == "rejected") {
      const std::string reason = res.reason ? res.reason->toStdString() : std::string();
      out.refusedRows.push_back({row.table, row.id, reason});
      note(c, "refused", row.table, row.id, reason, row.updatedAt);
    } else if (status != "applied") {
      // A verdict this program does not know: keep the row queued rather than lose the change.
      continue;
    }
    if (status != "rejected" || res.reason == QStringLiteral("duplicate"))
      c.execute("DELETE FROM sync_problems WHERE kind = 'refused' AND table_name = ? AND row_id = ?",
                {row.table, row.id});
    if (status != "applied") out.touched.insert(row.table);
    c.execute("DELETE FROM sync_outbox WHERE table_name = ? AND row_id = ? AND changed_at = ?",
              {row.table, row.id, row.updatedAt});
  }
  if (applying) setApplying(c, false);
  if (!out.refusedRows.empty()) out.touched.insert(kSyncProblemsTable);
  return out;
}

std::set<std::string> applyPage(Connection& c, const std::string& shop, const SyncPage& page, int64_t now) {
  checkShop(c, shop);
  setApplying(c, true);
  std::set<std::string> told;
  for (std::string_view table : kSyncOrder) {
    for (const auto& [name, rows] : page.rows) {
      if (name.toStdString() != table) continue;
      std::set<std::string> waiting;
      for (const ResultRow& r : c.select("SELECT row_id FROM sync_outbox WHERE table_name = ?", {std::string(table)}))
        if (const auto* id = std::get_if<std::string>(&r.at("row_id"))) waiting.insert(*id);
      static const QString idKey = QStringLiteral("id");
      for (const WireRow& row : rows) {
        if (!waiting.empty()) {
          const QJsonValue id = row.value(idKey);
          if (id.isString() && waiting.count(id.toString().toStdString())) continue;
        }
        sync_rows::writeServerRow(c, table, row, now);
      }
      told.insert(std::string(table));
    }
  }
  c.execute("UPDATE sync_state SET cursor = ?, last_pull_at = ?" + kSameShop, {page.nextCursor, now, shop});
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

std::string refusedStillSql() {
  std::string sql;
  for (std::string_view t : kSyncOrder) {
    if (!sql.empty()) sql += " UNION ALL ";
    const std::string name(t);
    sql += "SELECT p.table_name, p.row_id, p.reason FROM sync_problems p JOIN " + name +
           " r ON r.id = p.row_id AND r.updated_at = p.changed_at WHERE p.kind = 'refused' AND p.table_name = '" +
           name + "'";
  }
  return sql;
}

}  // namespace

QCoro::Task<int> refusedRowCount(AppDatabase& db) {
  auto job = [](Connection& c) {
    ensureProblems(c);
    return static_cast<int>(std::get<int64_t>(c.selectValue("SELECT COUNT(*) FROM (" + refusedStillSql() + ")")));
  };
  auto task = db.run(std::move(job));
  co_return co_await std::move(task);
}

QCoro::Task<std::vector<SyncProblemRow>> refusedRows(AppDatabase& db) {
  auto job = [](Connection& c) {
    ensureProblems(c);
    std::vector<SyncProblemRow> out;
    for (const ResultRow& r : c.select(refusedStillSql() + " ORDER BY 1, 2"))
      out.push_back({std::get<std::string>(r.at("table_name")), std::get<std::string>(r.at("row_id")),
                     std::get<std::string>(r.at("reason"))});
    return out;
  };
  auto task = db.run(std::move(job));
  co_return co_await std::move(task);
}

void SyncEngine::Run::check() const {
  if (stillCurrent && !stillCurrent()) throw ApiException(QStringLiteral("shop_changed"));
}

SyncEngine::SyncEngine(AppDatabase& db, SyncApi& api, Options options)
    : db_(db), api_(api), options_(std::move(options)) {
  if (!options_.clock) options_.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QCoro::Task<> SyncEngine::setFlag(const Run& run, bool full) {
  run.check();
  auto job = [shop = run.shopId, full](Connection& c) {
    c.execute("UPDATE sync_state SET needs_full_resync = ?" + kSameShop, {int64_t(full ? 1 : 0), shop});
  };
  auto task = db_.run(std::move(job));
  co_await std::move(task);
}

QCoro::Task<> SyncEngine::foreignKeys(bool on) {
  auto job = [on](Connection& c) { c.setForeignKeys(on); };
  auto task = db_.run(std::move(job));
  co_await std::move(task);
}

QCoro::Task<SyncReport> SyncEngine::sync(QString shopId, StillCurrent stillCurrent) {
  Run run{shopId.toStdString(), std::move(stillCurrent)};
  run.check();
  {
    auto job = [shop = run.shopId](Connection& c) {
      checkShop(c, shop);
      ensureProblems(c);
      const auto rows = c.select("SELECT cursor, needs_full_resync FROM sync_state WHERE id = 1");
      const auto* flag = std::get_if<int64_t>(&rows.front().at("needs_full_resync"));
      const bool full = flag && *flag != 0;
      if (full) c.execute("DELETE FROM sync_outbox WHERE true");
      return full;
    };
    auto task = db_.transaction(std::move(job));
    run.full = co_await std::move(task);
  }
  co_await foreignKeys(false);
  SyncReport report;
  std::exception_ptr failure;
  try {
    co_await body(run, report);
  } catch (...) {
    failure = std::current_exception();
  }
  co_await foreignKeys(true);
  if (failure) std::rethrow_exception(failure);
  if (run.full) co_await setFlag(run, false);
  co_return report;
}

QCoro::Task<> SyncEngine::body(Run& run, SyncReport& report) {
  std::exception_ptr pushFailure;
  bool missingReference = false;
  try {
    co_await push(run, report);
  } catch (const ApiException& e) {
    missingReference = e.code() == QStringLiteral("missing_reference");
    pushFailure = std::current_exception();
  } catch (...) {
    pushFailure = std::current_exception();
  }
  // A coroutine cannot suspend inside a handler, so the flag is written here.
  if (missingReference) co_await setFlag(run, true);
  if (pushFailure) std::rethrow_exception(pushFailure);
  run.check();
  {
    auto job = [shop = run.shopId, full = run.full, now = options_.clock()](Connection& c) {
      checkShop(c, shop);
      c.execute("UPDATE sync_state SET last_push_at = ?" + kSameShop, {now, shop});
      if (full) c.execute("UPDATE sync_state SET cursor = 0" + kSameShop, {shop});
    };
    auto task = db_.run(std::move(job));
    co_await std::move(task);
  }
  co_await pull(run);
  co_await checkReferences(run, report);
}

QCoro::Task<> SyncEngine::push(Run& run, SyncReport& report) {
  bool again = co_await pushOnce(run, report, run.full);
  // Rows an answer changed (re-pointed, or giving way to the server's row) go in the same run,
  // so the other devices learn them from the next pull and not one run later.
  for (int pass = 0; again && pass < 2; ++pass) again = co_await pushOnce(run, report, false);
}

QCoro::Task<bool> SyncEngine::pushOnce(Run& run, SyncReport& report, bool full) {
  bool requeued = false;
  // Rows that point at nothing would make every push fail "missing_reference". A full run keeps
  // them (and what refers to them) back and notes them; ordinary runs keep back those noted.
  // Held rows stay queued: a pull then never writes the server's copy over a local change of
  // one, and the change goes once its references are whole.
  run.check();
  auto keepBack = [shop = run.shopId, full, now = options_.clock()](Connection& c) {
    checkShop(c, shop);
    std::set<RowKey> held;
    if (full) {
      c.execute("DELETE FROM sync_problems WHERE kind = 'broken'");
      for (const auto& [k, why] : brokenRows(c)) {
        note(c, "broken", k.first, k.second, why, now);
        sync_rows::queueRow(c, k.first, k.second);
        held.insert(k);
      }
    } else {
      held = notedBroken(c);
    }
    return held;
  };
  auto keepTask = db_.transaction(std::move(keepBack));
  const std::set<RowKey> held = co_await std::move(keepTask);
  if (!held.empty()) tell(db_, {kSyncProblemsTable});
  // The plan holds the rows' keys only; each batch's rows are read just before it goes, so a row
  // an earlier answer changed goes as it is then.
  auto planJob = [full, held, limit = options_.pushLimit](Connection& c) {
    return PushPlan::read(c, full, held, limit);
  };
  auto planTask = db_.run(std::move(planJob));
  const PushPlan plan = co_await std::move(planTask);
  for (size_t i = 0; i < plan.size(); ++i) {
    run.check();
    auto readJob = [&plan, i](Connection& c) { return plan.batch(c, i); };
    auto readTask = db_.run(std::move(readJob));
    const PushBatch batch = co_await std::move(readTask);
    if (batch.rows.empty()) continue;
    run.check();
    const std::vector<PushResult> results = co_await api_.push(batch.body(), QString::fromStdString(run.shopId));
    run.check();
    auto job = [shop = run.shopId, &batch, &results, now = options_.clock()](Connection& c) {
      return applyPushResults(c, shop, batch, results, now);
    };
    auto task = db_.transaction(std::move(job));
    BatchOutcome outcome = co_await std::move(task);
    tell(db_, outcome.touched);
    report.refused += static_cast<int>(outcome.refusedRows.size());
    for (auto& r : outcome.refusedRows) report.refusedRows.push_back(std::move(r));
    requeued = requeued || !outcome.requeued.empty();
  }
  co_return requeued;
}

QCoro::Task<> SyncEngine::pull(Run& run) {
  auto readCursor = [](Connection& c) {
    return std::get<int64_t>(c.selectValue("SELECT cursor FROM sync_state WHERE id = 1"));
  };
  auto cursorTask = db_.run(std::move(readCursor));
  int64_t cursor = co_await std::move(cursorTask);
  // The next page is asked for as soon as this one has come and been checked, and travels while
  // this one is written; pages are still written one after the other, in order.
  std::optional<QCoro::Task<SyncPage>> next;
  for (int pages = 0;; ++pages) {
    // A server that says "more" for ever would keep the run going without end.
    if (pages >= options_.maxPages) throw ApiException(QStringLiteral("bad_response"), 200);
    SyncPage page;
    std::exception_ptr pullFailure;
    bool ahead = false;
    try {
      if (next) {
        QCoro::Task<SyncPage> task = std::move(*next);
        next.reset();
        page = co_await std::move(task);
      } else {
        run.check();
        QCoro::Task<SyncPage> task = api_.pull(cursor, options_.pageSize, QString::fromStdString(run.shopId));
        page = co_await std::move(task);
      }
    } catch (const ApiException& e) {
      ahead = e.code() == QStringLiteral("cursor_ahead");
      pullFailure = std::current_exception();
    } catch (...) {
      pullFailure = std::current_exception();
    }
    if (ahead) co_await setFlag(run, true);
    if (pullFailure) std::rethrow_exception(pullFailure);
    // A page must move the cursor on, or the next request would ask for the same rows again.
    if (page.nextCursor < cursor || ((page.hasMore || hasRows(page)) && page.nextCursor == cursor))
      throw ApiException(QStringLiteral("bad_response"), 200);
    run.check();
    if (page.hasMore && pages + 1 < options_.maxPages)
      next.emplace(api_.pull(page.nextCursor, options_.pageSize, QString::fromStdString(run.shopId)));
    std::exception_ptr applyFailure;
    std::set<std::string> told;
    try {
      auto job = [shop = run.shopId, &page, now = options_.clock()](Connection& c) {
        return applyPage(c, shop, page, now);
      };
      auto task = db_.transaction(std::move(job));
      told = co_await std::move(task);
    } catch (...) {
      applyFailure = std::current_exception();
    }
    if (applyFailure) {
      // The page asked for meanwhile is not written; its call is let finish before the run ends.
      if (next) co_await settle(std::move(*next));
      std::rethrow_exception(applyFailure);
    }
    tell(db_, told);
    cursor = page.nextCursor;
    if (!page.hasMore) break;
  }
}

QCoro::Task<> SyncEngine::settle(QCoro::Task<SyncPage> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

QCoro::Task<> SyncEngine::checkReferences(Run& run, SyncReport& report) {
  run.check();
  struct Found {
    std::map<RowKey, std::string> broken;
    bool fresh = false;  // broken rows not noted before
    bool changed = false;
  };
  auto job = [shop = run.shopId, full = run.full, now = options_.clock()](Connection& c) {
    checkShop(c, shop);
    Found f;
    f.broken = brokenRows(c);
    const std::set<RowKey> noted = notedBroken(c);
    // Noted rows that are whole again go to the server after all.
    for (const RowKey& k : noted) {
      if (f.broken.count(k)) continue;
      c.execute("DELETE FROM sync_problems WHERE kind = 'broken' AND table_name = ? AND row_id = ?",
                {k.first, k.second});
      sync_rows::queueRow(c, k.first, k.second);
      f.changed = true;
    }
    for (const auto& [k, why] : f.broken) {
      if (noted.count(k)) continue;
      if (full) {
        // The whole shop book was just pulled: another full run would find the same.
        note(c, "broken", k.first, k.second, why, now);
        f.changed = true;
      } else {
        f.fresh = true;
      }
    }
    return f;
  };
  auto task = db_.transaction(std::move(job));
  const Found found = co_await std::move(task);
  if (found.changed) tell(db_, {kSyncProblemsTable, "sync_outbox"});
  if (found.fresh) {
    co_await setFlag(run, true);
    throw ApiException(QStringLiteral("broken_links"));
  }
  report.brokenRows = asRows(found.broken);
}

}  // namespace kestrava
