/*
 * Writes the first rows of a book: the given items, the Cash account and the shop settings. Item
 * codes are turned into fixed ids through seedItemId, and rows are built in memory before the
 * first insert. No transaction is started here, so a caller that wants all rows or none has to
 * provide one.
 */
#include "data/seeds.h"

#include <stdexcept>

#include "data/app_database_statements.h"
#include "data/sqlite.h"

namespace kestrava {

std::optional<std::string> seedItemId(const std::string& code) {
  static const std::vector<std::pair<std::string, std::string>> ids = {
      {"CC", seed_ids::itemCC}, {"CS", seed_ids::itemCS}, {"GA", seed_ids::itemGA},
      {"RA", seed_ids::itemRA}, {"DA", seed_ids::itemDA}, {"BP", seed_ids::itemBP},
  };
  for (const auto& [c, id] : ids)
    if (c == code) return id;
  return std::nullopt;
}

// The code CS has a fixed id but is not in this list; a caller may still pass an item with it to
// insertSeeds.
const std::vector<SeedItem>& defaultSeedItems() {
  static const std::vector<SeedItem> items = {
      {"Coconut", "തേങ്ങ", "CC"},          {"Dry arecanut", "ഉണക്ക അടക്ക", "DA"}, {"Ripe arecanut", "പഴുത്ത അടക്ക", "RA"},
      {"Raw arecanut", "പച്ച അടക്ക", "GA"}, {"Black pepper", "കുരുമുളക്", "BP"},
  };
  return items;
}

void insertSeeds(Connection& c, const std::vector<SeedItem>& items, int64_t settingsStamp) {
  std::vector<ItemsCompanion> rows;
  // Stamping with the epoch instead of the current time gives the same seed rows in each book,
  // whenever it was made.
  const DateTime zero = DateTime::utcFromMillis(0);
  for (const auto& item : items) {
    auto id = seedItemId(item.code);
    if (!id) throw std::invalid_argument("Seed item " + item.code + " has no fixed id");
    ItemsInsert opt;
    opt.id = *id;
    opt.createdAt = zero;
    opt.updatedAt = zero;
    opt.code = Nullable<std::string>(item.code);
    rows.push_back(ItemsCompanion::insert(item.nameEn, item.nameMl, opt));
  }
  const ItemsTable itemsTable(nullptr);
  for (const auto& row : rows) insertRow(c, itemsTable, row);

  AccountsInsert cash;
  cash.id = std::string(seed_ids::cashAccount);
  cash.createdAt = zero;
  cash.updatedAt = zero;
  insertRow(c, AccountsTable(nullptr), AccountsCompanion::insert("Cash", AccountKind::cash, cash));

  ShopSettingsInsert settings;
  settings.id = std::string(seed_ids::shopSettings);
  settings.createdAt = zero;
  // Just updated_at takes the caller's stamp; with the default of 0 it equals created_at.
  settings.updatedAt = DateTime::utcFromMillis(settingsStamp);
  insertRow(c, ShopSettingsTable(nullptr), ShopSettingsCompanion::insert(settings));
}

}  // namespace kestrava
