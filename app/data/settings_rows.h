#pragma once
// Job bodies for the single-row tables: the shop settings row and the sync device record.
#include <cstdint>
#include <optional>
#include <string>

#include "data/companions.h"
#include "data/sqlite.h"
#include "domain/rows.h"

namespace kestrava::settings_rows {

// The shop settings row, live or not; none when the book has lost it.
std::optional<ShopSetting> readShopSettings(Connection& c);
// Writes the companion's present columns (never id or created_at) into the shop settings row and
// stamps updated_at with `stampMs`; answers the number of rows changed (0 when there is none).
int64_t updateShopSettings(Connection& c, const ShopSettingsCompanion& row, int64_t stampMs);

// Whether sync_state already names this device (nothing for recordSyncDevice to write).
bool namesSyncDevice(Connection& c, const std::string& deviceId);
// Records this device in sync_state: a book that last synced as another device needs a full
// resync; a book without sync bookkeeping gets its row.
void recordSyncDevice(Connection& c, const std::string& deviceId);

}  // namespace kestrava::settings_rows
