#pragma once
// The upgrade dispatcher: one step for a stored version.
#include <sqlite3.h>

namespace kestrava {

// Runs the step from `from` (1..14) to `from` + 1 against the snapshot of `from` + 1 and returns
// the new version. It neither records the version nor opens a transaction (upgradeBook does).
// Throws BookOpenError unknownMigration ("Unknown migration from N") for any other version, and
// the step's own error when a statement fails.
int migrationSteps(sqlite3* db, int from);

}  // namespace kestrava
