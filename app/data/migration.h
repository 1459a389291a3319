#pragma once
// Upgrade of an older book file to the current schema.
#include <sqlite3.h>

namespace kestrava {

inline constexpr int kBookSchemaVersion = 15;

// Brings the book on `db` from stored version `from` (1..14) to kBookSchemaVersion, one step at a
// time; each step and its user_version write commit together. Foreign keys must already be off.
// Throws BookOpenError (unknownMigration, upgradeFailed).
void upgradeBook(sqlite3* db, int from);

}  // namespace kestrava
