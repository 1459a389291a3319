#pragma once
// What the party field offers for a search: matching parties, the typed name as a new party, or
// walk-in. Plain values, shared by the purchase form's list and the keypad's party sheet.
#include <QString>

#include <optional>
#include <vector>

#include "base/row_list.h"
#include "domain/rows.h"

namespace kestrava {

// One entry of the party list: a party, a new name to add as a party, or walk-in (neither).
struct FarmerOption {
  std::optional<Party> party;
  std::optional<QString> newName;
  bool isWalkIn() const { return !party && !newName; }
};

// The first 8 parties whose name or place contains the query (ignoring case), by name; then the
// new name unless a party is named exactly so; then walk-in.
std::vector<FarmerOption> farmerOptions(const RowList<Party>& parties, const QString& query);

}  // namespace kestrava
