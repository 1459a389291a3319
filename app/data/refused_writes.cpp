/*
 * Rethrows a stored error to learn its type, telling SQLite's constraint refusals from all other
 * failures.
 */
#include "data/refused_writes.h"

#include "data/sqlite.h"

namespace kestrava {

bool refusedByConstraint(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const SqliteError& e) {
    return e.primaryCode() == SQLITE_CONSTRAINT;
  } catch (...) {
  }
  return false;
}

}  // namespace kestrava
