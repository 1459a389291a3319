#pragma once
// The whole-file checks of a book: every page and index, and every reference. Opening runs them
// before anything is written, or beside the first reads of a current book (opening_check.h).
#include <exception>
#include <string>

#include "data/book_errors.h"
#include "data/sqlite.h"

namespace kestrava {

// A BookOpenError of `kind` saying `what`, with the failure's own words and SQLite code.
BookOpenError wrappedOpenError(BookOpenError::Kind kind, const std::string& what, const std::exception& e);

// What a check failing with `e` says of the file: not a database, damaged, or not readable.
BookOpenError::Kind checkFailureKind(const SqliteError& e);

// The lines of `pragma` (an integrity_check or quick_check) other than "ok", joined; empty for a
// file that passed.
std::string integrityProblems(Connection& c, const char* pragma);

// Throws BookOpenError damaged when a page or an index of the book fails its whole-file check.
void checkPages(Connection& c, const char* when);

// Throws BookOpenError damaged when a row of a book never linked to a shop refers to no row. A
// linked book's pull can stop between its pages and leave such rows for its next run to mend or
// note in sync_problems, so there they are only logged.
void checkReferences(Connection& c, const std::string& failure);

}  // namespace kestrava
