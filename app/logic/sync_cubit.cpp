#include "logic/sync_cubit.h"

#include "data/app_database.h"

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
  auto job = [id = deviceId.toStdString()](Connection& c) {
    const auto rows = c.select("SELECT device_id FROM sync_state WHERE id = 1");
    if (rows.empty()) {
      c.execute("INSERT INTO sync_state (id, device_id) VALUES (1, ?)", {SqlValue(id)});
      return;
    }
    const auto it = rows.front().find("device_id");
    const SqlValue stored = it == rows.front().end() ? SqlValue() : it->second;
    if (const auto* text = std::get_if<std::string>(&stored)) {
      if (*text == id) return;
      c.execute("UPDATE sync_state SET device_id = ?, needs_full_resync = 1 WHERE id = 1", {SqlValue(id)});
    } else {
      c.execute("UPDATE sync_state SET device_id = ? WHERE id = 1", {SqlValue(id)});
    }
  };
  QCoro::Task<> task = db.transaction(std::move(job));
  co_await task;
}

}  // namespace kestrava
