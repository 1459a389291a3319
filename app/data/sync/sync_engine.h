#pragma once
// One sync run between this book and the shop's book on the server: push the changed rows in
// batches and apply the verdict on each, pull the shop's changes page by page from the stored
// cursor, then check every reference in the book. Everything a later run needs lives in the
// sync state row and the outbox; the engine keeps nothing in memory between runs.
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

// A pushed row the server refused; it leaves the outbox and is sent again once it changes.
struct RefusedRow {
  std::string table;
  std::string id;
  std::string reason;  // empty when the server gave none
  bool operator==(const RefusedRow&) const = default;
};

struct SyncReport {
  int refused = 0;
  std::vector<RefusedRow> refusedRows;
};

class SyncEngine {
 public:
  // Milliseconds since the epoch.
  using Clock = std::function<int64_t()>;
  struct Options {
    int pushLimit = kPushLimit;
    int pageSize = 500;
    // A server that keeps saying "has_more" is not followed past this many pages in one run.
    int maxPages = 100000;
    Clock clock;  // empty: the system clock
  };

  SyncEngine(AppDatabase& db, SyncApi& api) : SyncEngine(db, api, Options{}) {}
  SyncEngine(AppDatabase& db, SyncApi& api, Options options);

  // Fails with the ApiException of a failed call, ApiException "broken_links", "bad_response"
  // for a pull that does not move on, "shop_changed" when the book was given to another shop
  // during the run, or a database error; foreign keys are always back on by then.
  QCoro::Task<SyncReport> sync();

 private:
  struct State {
    std::optional<std::string> shopId;
    int64_t cursor = 0;
    bool full = false;
  };
  QCoro::Task<State> readState();
  QCoro::Task<> setFlag(const std::optional<std::string>& shopId, bool full);
  QCoro::Task<> run(const State& start, SyncReport& report);
  QCoro::Task<> pull(const State& start);
  QCoro::Task<> foreignKeys(bool on);

  AppDatabase& db_;
  SyncApi& api_;
  Options options_;
};

}  // namespace kestrava
