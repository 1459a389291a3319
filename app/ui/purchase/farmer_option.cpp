/*
 * Turns a search text into the list of choices for the party field, reading the parties and
 * changing nothing.
 */
#include "ui/purchase/farmer_option.h"

#include <algorithm>

namespace kestrava {

namespace {

QString lower(const std::string& s) { return QString::fromStdString(s).toLower(); }

}  // namespace

std::vector<FarmerOption> farmerOptions(const RowList<Party>& parties, const QString& query) {
  const QString q = query.trimmed();
  const QString key = q.toLower();
  std::vector<const Party*> matches;
  bool exact = false;
  for (const Party& p : parties) {
    const QString name = lower(p.name);
    // An empty query is contained in every name, so it matches all parties.
    if (name.contains(key) || lower(p.place).contains(key)) {
      matches.push_back(&p);
      if (name == key) exact = true;
    }
  }
  // Stable, so parties with equal names keep their given order.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const Party* a, const Party* b) { return lower(a->name) < lower(b->name); });
  std::vector<FarmerOption> out;
  // Cut after sorting. The exact flag was set from all matches, so a namesake beyond the eighth
  // still suppresses the new name.
  for (size_t i = 0; i < matches.size() && i < 8; ++i) out.push_back({*matches[i], std::nullopt});
  if (!exact) out.push_back({std::nullopt, q});
  out.push_back({});
  return out;
}

}  // namespace kestrava
