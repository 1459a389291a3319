#pragma once
// When sync runs happen, and the sync status the screens show. Sync is on exactly while the book
// is linked to the selected shop; then a run starts every period, a short delay after new outbox
// entries, on linking, on resume and on "Sync now", never two at once.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/database_subscription.h"
#include "data/sync/sync_book_reads.h"
#include "data/sync/sync_engine.h"
#include "logic/book_link_cubit.h"
#include "logic/holder_timers.h"
#include "logic/state_holder.h"

namespace kestrava {

enum class SyncStatus { off, idle, syncing, failed };

struct SyncInfo {
  SyncStatus status = SyncStatus::off;
  std::optional<QDateTime> lastSynced;
  std::optional<QString> error;
  int waiting = 0;
  int refused = 0;
  bool operator==(const SyncInfo&) const = default;
};

// The end of one run (and the runs it owes), shared by everyone who waits for it.
class SyncRunFlight : public QObject {
  Q_OBJECT
 public:
  bool done() const { return done_; }
  void finish() {
    done_ = true;
    emit finished();
  }
 signals:
  void finished();

 private:
  bool done_ = false;
};

// Waits until `flight` (may be null) has ended.
QCoro::Task<> waitForRun(std::shared_ptr<SyncRunFlight> flight);

class SyncCubit : public StateHolder<SyncInfo> {
  Q_OBJECT
 public:
  struct Options {
    std::chrono::milliseconds delay{10000};    // after new outbox entries
    std::chrono::milliseconds period{300000};  // between runs while linked
    std::shared_ptr<HolderTimers> timers;      // null: the event loop's
  };

  // The engine is shared with the run in progress, so a run outlives a holder closed under it.
  // Without an engine sync stays off.
  SyncCubit(AppDatabase* db, std::shared_ptr<SyncEngine> engine, BookLinkCubit* link, Options options);
  SyncCubit(AppDatabase* db, std::shared_ptr<SyncEngine> engine, BookLinkCubit* link)
      : SyncCubit(db, std::move(engine), link, Options{}) {}
  ~SyncCubit() override;

  // Completes when the run in progress, and any further run it owes, has ended; at once when sync
  // is off. Never fails: the outcome is in the state.
  QCoro::Task<> syncNow();
  // The application came back to the front.
  void resumed();
  // The run in progress, or null.
  std::shared_ptr<SyncRunFlight> runInProgress() const { return run_; }
  // Rows the server refused in the runs of this holder, oldest first.
  const std::vector<RefusedRow>& refusedRows() const { return refusedRows_; }

  void close() override;

 private:
  void onLink(const BookLinkState& link);
  QCoro::Task<> turnOn(int token);
  // An announcement of the outbox.
  void onOutbox(const std::set<std::string>& tables);
  // Counts the outbox entries on the database worker; one count at a time, a change announced
  // meanwhile is counted after it.
  QCoro::Task<> countOutbox();
  QCoro::Task<> loop(std::shared_ptr<SyncRunFlight> flight);
  QCoro::Task<std::optional<QDateTime>> readLastPull();
  bool off() const { return isClosed() || state().status == SyncStatus::off; }

  AppDatabase* db_;
  std::shared_ptr<SyncEngine> engine_;
  BookLinkCubit* link_;
  Options options_;
  QMetaObject::Connection linkConnection_;
  DatabaseSubscription outbox_;
  std::unique_ptr<HolderTimer> oneShot_;
  std::unique_ptr<HolderTimer> periodic_;
  // The outbox as last counted.
  std::optional<OutboxCount> outboxSeen_;
  bool counting_ = false;
  bool countAgain_ = false;
  std::shared_ptr<SyncRunFlight> run_;
  bool again_ = false;
  // Raised on every turn on or off, so a late read of the sync state cannot turn sync on again.
  int linkToken_ = 0;
  bool turningOn_ = false;
  // The shop sync is on for.
  std::optional<QString> shop_;
  std::vector<RefusedRow> refusedRows_;
};

// True while the shop's book may still be on its way to this device.
bool waitingForShopBook(const BookLinkState& link, const SyncInfo& sync);

// Records `deviceId` in the book's sync state; a different stored id also asks for a full resync.
// As the first statement of a new database object it opens, creates or upgrades the book.
QCoro::Task<> checkSyncDevice(AppDatabase& db, QString deviceId);

}  // namespace kestrava
