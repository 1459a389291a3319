/*
 * Holds one constant list of tables and finds entries in it by name with a linear walk, giving
 * either the entry or its position.
 */
#include "sync_tables.h"

namespace kestrava::service {

const std::vector<SyncTable>& syncTables() {
  // An entry's position is its sync index, so trades at 4 must follow items at 0 and bills at 3.
  static const std::vector<SyncTable> tables = {
      {"items", {}, {"code"}},
      {"parties", {}, {}},
      {"accounts", {}, {}},
      {"bills", {{"party_id", "parties"}}, {}},
      {"trades", {{"bill_id", "bills"}, {"item_id", "items"}}, {}},
      {"payments", {{"party_id", "parties"}, {"bill_id", "bills"}, {"account_id", "accounts"}}, {}},
      {"transfers", {{"from_account_id", "accounts"}, {"to_account_id", "accounts"}}, {}},
      {"expenses", {{"account_id", "accounts"}}, {}},
      {"cash_adds", {}, {}},
      {"stock_losses", {{"item_id", "items"}}, {}},
      {"cash_days", {}, {"date"}},
      {"account_balances", {{"account_id", "accounts"}}, {"account_id", "date"}},
      {"rates", {{"item_id", "items"}}, {}},
      {"shop_settings", {}, {}},
  };
  return tables;
}

const SyncTable* syncTable(const std::string& name) {
  // The pointer leads into the static list, so it stays good after the call.
  for (const auto& t : syncTables())
    if (t.name == name) return &t;
  return nullptr;
}

int syncIndex(const std::string& name) {
  const auto& tables = syncTables();
  for (size_t i = 0; i < tables.size(); ++i)
    if (tables[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace kestrava::service
