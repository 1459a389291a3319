#pragma once
// One sync run between this book and the shop's book on the server: push the changed rows in
// batches and apply the verdict on each, pull the shop's changes page by page from the stored
// cursor, then check every reference in the book. Everything a later run needs lives in the
// sync state row, the outbox and the problem rows; the engine keeps nothing in memory between
// runs.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/sync/push_plan.h"
#include "data/sync/sync_api.h"

namespace kestrava {

class AppDatabase;

// A row the last runs could not settle with the server.
struct SyncProblemRow {
  std::string table;
  std::string id;
  // Refused rows: the server's reason (empty when it gave none). Broken rows: "no <table> row".
  std::string reason;
  bool operator==(const SyncProblemRow&) const = default;
};
using RefusedRow = SyncProblemRow;

struct SyncReport {
  // Rows the server refused in this run; they leave the outbox and go again once they change. A
  // row whose verdict came with a row of another id counts too (reason "bad_response", once for
  // each version of it), but stays queued: nothing of that verdict was written.
  int refused = 0;
  std::vector<SyncProblemRow> refusedRows;
  // Rows whose references point at no row, even after the whole shop book was pulled again.
  // They are kept out of full pushes and no further full resync is asked for on their account;
  // each goes to the server again once its reference is whole.
  std::vector<SyncProblemRow> brokenRows;
};

// The book's table of rows the sync could not settle (kind "refused" or "broken", table name,
// row id, reason, the row's updated_at when it was noted). Announced to watchers when it changes.
inline constexpr const char* kSyncProblemsTable = "sync_problems";

// Refused rows still as they were refused (a row changed since counts no more): the sync line's
// count.
QCoro::Task<int> refusedRowCount(AppDatabase& db);
QCoro::Task<std::vector<SyncProblemRow>> refusedRows(AppDatabase& db);

class SyncEngine {
 public:
  // Milliseconds since the epoch.
  using Clock = std::function<int64_t()>;
  // Whether the shop the run started for is still the one this book syncs with.
  using StillCurrent = std::function<bool()>;
  struct Options {
    int pushLimit = kPushLimit;
    int pageSize = kPullPageLimit;
    // A server that keeps saying "has_more" is not followed past this many pages in one run.
    int maxPages = 100000;
    Clock clock;  // empty: the system clock
  };

  SyncEngine(AppDatabase& db, SyncApi& api) : SyncEngine(db, api, Options{}) {}
  SyncEngine(AppDatabase& db, SyncApi& api, Options options);

  // One run for the shop `shopId`, the shop the book is linked to:
  //
  //   co_await engine.sync(shopId, [link, shopId] { return link still shows shopId, linked; });
  //
  // `stillCurrent` (empty: always true) is asked on this thread before every write of the run;
  // the book's own shop id is checked inside each write transaction as well. Once either says
  // the shop changed, the run writes nothing more and fails with ApiException "shop_changed"
  // (nothing went wrong: the caller drops it quietly and runs again for the new shop).
  //
  // Other failures: the ApiException of a failed call, ApiException "broken_links",
  // "bad_response" for a pull that does not move on or a server that never ends its pages, or a
  // database error (a pulled row that does not fit its table). Foreign keys are back on by then.
  QCoro::Task<SyncReport> sync(QString shopId, StillCurrent stillCurrent = {});

 private:
  struct Run {
    std::string shopId;
    StillCurrent stillCurrent;
    int64_t cursor = 0;
    bool full = false;
    void check() const;
  };
  QCoro::Task<> setFlag(const Run& run, bool full);
  QCoro::Task<> body(Run& run, SyncReport& report);
  QCoro::Task<> push(Run& run, SyncReport& report);
  QCoro::Task<bool> pushOnce(Run& run, SyncReport& report, bool full);
  QCoro::Task<> pull(Run& run);
  static QCoro::Task<> settle(QCoro::Task<SyncPage> task);
  QCoro::Task<> checkReferences(Run& run, SyncReport& report);
  QCoro::Task<> foreignKeys(bool on);

  AppDatabase& db_;
  SyncApi& api_;
  Options options_;
};

}  // namespace kestrava
