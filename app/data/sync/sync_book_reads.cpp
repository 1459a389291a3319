/*
 * Turns stored sync state into plain values for callers. Two coroutines each run one query and
 * finish, while the watch hands its callback a fresh list for each result. Absent or wrongly typed
 * values become nullopt, zero or empty text instead of errors.
 */
#include "data/sync/sync_book_reads.h"

#include <string>
#include <variant>

#include "data/app_database.h"

namespace kestrava {

namespace {
// A missing column, a NULL and a non-text value all come back as empty text, so callers cannot
// tell them apart.
std::string textOf(const ResultRow& r, const char* column) {
  const auto it = r.find(column);
  if (it == r.end()) return {};
  if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
  return {};
}
}  // namespace

QCoro::Task<std::optional<int64_t>> readLastPullAt(AppDatabase& db) {
  auto read = db.customSelect("SELECT last_pull_at FROM sync_state WHERE id = 1");
  const std::vector<ResultRow> rows = co_await std::move(read);
  if (rows.empty()) co_return std::nullopt;
  const auto it = rows.front().find("last_pull_at");
  if (it == rows.front().end()) co_return std::nullopt;
  // A NULL last_pull_at holds no int64_t and falls through to nullopt.
  if (const auto* ms = std::get_if<int64_t>(&it->second)) co_return *ms;
  co_return std::nullopt;
}

QCoro::Task<OutboxCount> countOutboxEntries(AppDatabase& db) {
  auto job = db.read([](Connection& c) {
    // One statement gives both numbers, so they agree: rowids 3, 7 and 9 give entries 3 and top 9.
    const std::vector<ResultRow> rows =
        c.select("SELECT COUNT(*) AS entries, COALESCE(MAX(rowid), 0) AS top FROM sync_outbox");
    OutboxCount n;
    if (!rows.empty()) {
      if (const auto* v = std::get_if<int64_t>(&rows.front().at("entries"))) n.entries = *v;
      if (const auto* v = std::get_if<int64_t>(&rows.front().at("top"))) n.top = *v;
    }
    return n;
  });
  co_return co_await std::move(job);
}

AppDatabase::Subscription watchBrokenRows(AppDatabase& db,
                                          std::function<void(const std::vector<SyncProblemRow>&)> callback) {
  // Until the first run makes the table the query fails: no rows.
  return db.watchQuery(
      {kSyncProblemsTable},
      "SELECT table_name, row_id, reason FROM sync_problems WHERE kind = 'broken' ORDER BY table_name, row_id", {},
      [callback = std::move(callback)](const AppDatabase::QueryResult& result) {
        std::vector<SyncProblemRow> rows;
        rows.reserve(result.rows.size());
        for (const ResultRow& r : result.rows)
          rows.push_back({textOf(r, "table_name"), textOf(r, "row_id"), textOf(r, "reason")});
        // The callback runs even for an empty list, and must copy what it keeps: rows dies when
        // this lambda returns.
        callback(rows);
      });
}

}  // namespace kestrava
