#pragma once
// When sync runs happen, and the sync status the screens show.
#include <QDateTime>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "logic/book_link_cubit.h"
#include "logic/state_holder.h"

namespace kestrava {

class AppDatabase;
class SyncEngine;

enum class SyncStatus { off, idle, syncing, failed };

struct SyncInfo {
  SyncStatus status = SyncStatus::off;
  std::optional<QDateTime> lastSynced;
  std::optional<QString> error;
  int waiting = 0;
  int refused = 0;
  bool operator==(const SyncInfo&) const = default;
};

class SyncCubit : public StateHolder<SyncInfo> {
  Q_OBJECT
 public:
  SyncCubit(AppDatabase* db, SyncEngine* engine, BookLinkCubit* link);

  // Not built yet: there is no sync engine, so this completes at once, runs nothing and the
  // status stays off.
  QCoro::Task<> syncNow();

 private:
  AppDatabase* db_;
  SyncEngine* engine_;
  BookLinkCubit* link_;
};

// True while the shop's book may still be on its way to this device.
bool waitingForShopBook(const BookLinkState& link, const SyncInfo& sync);

// Records `deviceId` in the book's sync state; a different stored id also asks for a full resync.
// As the first statement of a new database object it opens, creates or upgrades the book.
QCoro::Task<> checkSyncDevice(AppDatabase& db, QString deviceId);

}  // namespace kestrava
