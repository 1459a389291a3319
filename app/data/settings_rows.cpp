/*
 * Reads and writes two rows found by fixed keys: the shop settings under their seed id and the
 * sync record under id 1. The functions run on the caller's connection and keep nothing between
 * calls.
 */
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
  args.reserve(cols.size() + 2);
  std::string sql = "UPDATE shop_settings SET ";
  for (auto& [name, value] : cols) {
    // updated_at is skipped because the stamp is appended below. With columns a and b present the
    // text becomes "SET a = ?, b = ?, updated_at = ? WHERE id = ?", and the arguments follow in
    // that order. With none present the row is still stamped.
    if (name == "id" || name == "created_at" || name == "updated_at" || name == "rowid") continue;
    sql += name;
    sql += " = ?, ";
    args.push_back(std::move(value));
  }
  sql += "updated_at = ? WHERE id = ?";
  args.emplace_back(std::in_place_type<int64_t>, stampMs);
  args.emplace_back(std::in_place_type<std::string>, seed_ids::shopSettings);
  return c.execute(sql, args);
}

bool namesSyncDevice(Connection& c, const std::string& deviceId) {
  const SqlValue stored = c.selectValue("SELECT device_id FROM sync_state WHERE id = 1");
  // A value that is not text, NULL included, counts as naming no device.
  const auto* text = std::get_if<std::string>(&stored);
  return text && *text == deviceId;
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
    // No device was named before, so the id is filled in without asking for a full resync.
    c.execute("UPDATE sync_state SET device_id = ? WHERE id = 1", {SqlValue(deviceId)});
  }
}

}  // namespace kestrava::settings_rows
