#include "data/settings_rows.h"

#include "data/book_rows.h"
#include "data/seeds.h"

namespace kestrava::settings_rows {

std::optional<ShopSetting> readShopSettings(Connection& c) {
  auto rows = book_rows::select<ShopSetting>(c, "id = ?", {std::string(seed_ids::shopSettings)});
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

int64_t updateShopSettings(Connection& c, const ShopSettingsCompanion& row, int64_t stampMs) {
  ColumnMap cols = toColumns(row);
  std::vector<SqlValue> args;
  std::string sets;
  for (auto& [name, value] : cols) {
    if (name == "id" || name == "created_at" || name == "updated_at" || name == "rowid") continue;
    sets += name + " = ?, ";
    args.push_back(std::move(value));
  }
  sets += "updated_at = ?";
  args.push_back(stampMs);
  args.push_back(std::string(seed_ids::shopSettings));
  return c.execute("UPDATE shop_settings SET " + sets + " WHERE id = ?", args);
}

void recordSyncDevice(Connection& c, const std::string& deviceId) {
  const auto rows = c.select("SELECT device_id FROM sync_state WHERE id = 1");
  if (rows.empty()) {
    c.execute("INSERT INTO sync_state (id, device_id) VALUES (1, ?)", {SqlValue(deviceId)});
    return;
  }
  const auto it = rows.front().find("device_id");
  const SqlValue stored = it == rows.front().end() ? SqlValue() : it->second;
  if (const auto* text = std::get_if<std::string>(&stored)) {
    if (*text == deviceId) return;
    c.execute("UPDATE sync_state SET device_id = ?, needs_full_resync = 1 WHERE id = 1", {SqlValue(deviceId)});
  } else {
    c.execute("UPDATE sync_state SET device_id = ? WHERE id = 1", {SqlValue(deviceId)});
  }
}

}  // namespace kestrava::settings_rows
