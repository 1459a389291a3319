/*
 * Passes the database object's own task straight to the caller.
 */
#include "data/book_reads.h"

#include "data/app_database.h"

namespace kestrava {

QCoro::Task<bool> bookHasData(AppDatabase& db, bool settings) { return db.bookHasData(settings); }

}  // namespace kestrava
