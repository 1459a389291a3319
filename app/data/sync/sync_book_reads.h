#pragma once
// What the sync's holder and its line read of the book besides a run: when the last pull ended,
// how long the outbox is, and the rows the sync keeps back.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/database_subscription.h"
#include "data/sync/sync_engine.h"

namespace kestrava {

class AppDatabase;

// When the last pull ended (ms since the epoch), or nothing when no pull has.
QCoro::Task<std::optional<int64_t>> readLastPullAt(AppDatabase& db);

struct OutboxCount {
  int64_t entries = 0;
  int64_t top = 0;  // the highest rowid, 0 when the outbox is empty
  bool operator==(const OutboxCount&) const = default;
};
// Counted on the worker, where the rows are: a long outbox (a book never synced) costs the
// interface thread nothing.
QCoro::Task<OutboxCount> countOutboxEntries(AppDatabase& db);

// The broken rows the sync keeps back, by table and id, now and after every write to the
// problem table. Until the first run makes that table there are none.
[[nodiscard]] DatabaseSubscription watchBrokenRows(AppDatabase& db,
                                                   std::function<void(const std::vector<SyncProblemRow>&)> callback);

}  // namespace kestrava
