#include "data/migration.h"

#include <QtGlobal>

#include <string>

#include "data/book_errors.h"
#include "data/migration_dispatch.h"
#include "data/migration_steps.h"

namespace kestrava {

namespace {

// The step's savepoint is the outermost level: ROLLBACK TO followed by RELEASE would commit an
// empty write that bumps the header's change counters, so a failed opening would change the file.
void rollbackStep(sqlite3* db) {
  if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::string stepText(int from) { return std::to_string(from) + " to " + std::to_string(from + 1); }

// The statement goes to the log; the error keeps SQLite's sentence only.
// `firstStep`: no step of this opening has completed, so the file is still as it was found.
BookOpenError stepFailed(int from, const std::string& why, int code, const std::string& sql, bool firstStep) {
  const std::string message = "Upgrade from " + stepText(from) + " failed: " + why;
  if (sql.empty()) {
    qWarning("%s", message.c_str());
  } else {
    qWarning("%s (while running: %s)", message.c_str(), sql.c_str());
  }
  // A damaged file is no fault of the step: it is told apart so the page can say so (and that
  // nothing was written, which holds only before the first step completed).
  const int primary = code & 0xff;
  const bool damaged = firstStep && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
  return BookOpenError(damaged ? BookOpenError::Kind::damaged : BookOpenError::Kind::upgradeFailed, message, code);
}

}  // namespace

int migrationSteps(sqlite3* db, int from) {
  MigrationStep step = migrationStepFrom(from);
  if (!step) {
    throw BookOpenError(BookOpenError::Kind::unknownMigration, "Unknown migration from " + std::to_string(from));
  }
  const SchemaSnapshot& target = schemaSnapshot(from + 1);
  SchemaChanger changer(db, target);
  step(changer, target);
  return from + 1;
}

void upgradeBook(sqlite3* db, int from) {
  if (kBookSchemaVersion < from) {
    throw BookOpenError(BookOpenError::Kind::tooNew, "Downgrade from " + std::to_string(from) + " to " +
                                                         std::to_string(kBookSchemaVersion) +
                                                         " was asked for, but steps can only upgrade");
  }
  int current = from;
  while (current < kBookSchemaVersion) {
    // The step and its version write commit together, so a failed step leaves nothing behind
    // and the next opening starts again from the last completed version.
    if (sqlite3_get_autocommit(db) == 0) {
      throw BookOpenError(BookOpenError::Kind::upgradeFailed,
                          "Upgrade from " + stepText(current) + " failed: a transaction is open");
    }
    try {
      execSql(db, "SAVEPOINT upgrade_step");
    } catch (const SqliteStepError& e) {
      throw stepFailed(current, e.what(), e.code(), e.sql(), current == from);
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
      throw stepFailed(current, e.what(), e.code(), e.sql(), current == from);
    } catch (const std::exception& e) {
      rollbackStep(db);
      throw stepFailed(current, e.what(), 0, {}, current == from);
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
                            "Upgrade from " + stepText(current) + " failed: the new version was not recorded");
      }
    }
    current = next;
  }
}

}  // namespace kestrava
