#include "data/migration.h"

#include <string>

#include "data/book_errors.h"
#include "data/migration_dispatch.h"
#include "data/migration_steps.h"

namespace kestrava {

namespace {

void rollbackStep(sqlite3* db) {
  // Either statement fails harmlessly when SQLite has already rolled the transaction back.
  sqlite3_exec(db, "ROLLBACK TO upgrade_step", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "RELEASE upgrade_step", nullptr, nullptr, nullptr);
}

std::string stepText(int from) {
  return std::to_string(from) + " to " + std::to_string(from + 1);
}

}  // namespace

int migrationSteps(sqlite3* db, int from) {
  MigrationStep step = migrationStepFrom(from);
  if (!step) {
    throw BookOpenError(BookOpenError::Kind::unknownMigration,
                        "Unknown migration from " + std::to_string(from));
  }
  const SchemaSnapshot& target = schemaSnapshot(from + 1);
  SchemaChanger changer(db, target);
  step(changer, target);
  return from + 1;
}

void upgradeBook(sqlite3* db, int from) {
  if (kBookSchemaVersion < from) {
    throw BookOpenError(BookOpenError::Kind::tooNew,
                        "Downgrade from " + std::to_string(from) + " to " +
                            std::to_string(kBookSchemaVersion) +
                            " was asked for, but steps can only upgrade");
  }
  int current = from;
  while (current < kBookSchemaVersion) {
    // The step and its version write commit together, so a failed step leaves nothing behind
    // and the next opening starts again from the last completed version.
    try {
      execSql(db, "SAVEPOINT upgrade_step");
    } catch (const SqliteStepError& e) {
      throw BookOpenError(BookOpenError::Kind::upgradeFailed,
                          "Upgrade from " + stepText(current) + " failed: " + e.what(), e.code());
    }
    int next = current;
    try {
      next = migrationSteps(db, current);
      execSql(db, "PRAGMA user_version = " + std::to_string(next));
      execSql(db, "RELEASE upgrade_step");
    } catch (const BookOpenError&) {
      rollbackStep(db);
      throw;
    } catch (const SqliteStepError& e) {
      rollbackStep(db);
      throw BookOpenError(BookOpenError::Kind::upgradeFailed,
                          "Upgrade from " + stepText(current) + " failed: " + e.what(), e.code());
    } catch (const std::exception& e) {
      rollbackStep(db);
      throw BookOpenError(BookOpenError::Kind::upgradeFailed,
                          "Upgrade from " + stepText(current) + " failed: " + e.what());
    }
    // Running a step twice would, for some of them, change data twice (rupees to paise), so a
    // version that did not stick stops the upgrade.
    if (sqlite3_get_autocommit(db) != 0) {
      int64_t stored = -1;
      try {
        stored = queryInt(db, "PRAGMA user_version");
      } catch (const SqliteStepError&) {
      }
      if (stored != next) {
        throw BookOpenError(BookOpenError::Kind::upgradeFailed,
                            "Upgrade from " + stepText(current) +
                                " failed: the new version was not recorded");
      }
    }
    current = next;
  }
}

}  // namespace kestrava
