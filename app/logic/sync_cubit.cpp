#include "logic/sync_cubit.h"

#include "data/app_database.h"
#include "data/settings_rows.h"

namespace kestrava {

SyncCubit::SyncCubit(AppDatabase* db, SyncEngine* engine, BookLinkCubit* link)
    : StateHolder(SyncInfo{}), db_(db), engine_(engine), link_(link) {}

QCoro::Task<> SyncCubit::syncNow() {
  // Runs need an engine and a linked book; until then the status stays off.
  co_return;
}

bool waitingForShopBook(const BookLinkState& link, const SyncInfo& sync) {
  switch (link.status) {
    case LinkStatus::checking: return true;
    case LinkStatus::needsReplace: return !link.declined;
    case LinkStatus::linked: return !sync.lastSynced && sync.status != SyncStatus::failed;
    case LinkStatus::off:
    case LinkStatus::waiting: return false;
  }
  return false;
}

QCoro::Task<> checkSyncDevice(AppDatabase& db, QString deviceId) {
  // Named job and task: GCC 12 destroys temporaries of a co_await expression twice.
  auto job = [id = deviceId.toStdString()](Connection& c) { settings_rows::recordSyncDevice(c, id); };
  QCoro::Task<> task = db.transaction(std::move(job));
  co_await task;
}

}  // namespace kestrava
