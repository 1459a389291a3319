#pragma once
// The shop book's tables as the service sees them: sync order, references and the keys that are
// unique among live rows. Rows themselves are stored as JSON, so no column list is needed here.
#include <string>
#include <vector>

namespace kestrava::service {

struct Reference {
  std::string column;
  std::string table;
};

struct SyncTable {
  std::string name;
  std::vector<Reference> references;
  // Columns that together are unique among live rows; empty when the table has no such key.
  // A row with a null in any of them takes no part in the key.
  std::vector<std::string> uniqueKey;
};

// The fourteen tables in sync order (every table after the tables it refers to).
const std::vector<SyncTable>& syncTables();
// The table of that name, or nullptr.
const SyncTable* syncTable(const std::string& name);
// Position in the sync order; -1 for an unknown table.
int syncIndex(const std::string& name);

}  // namespace kestrava::service
