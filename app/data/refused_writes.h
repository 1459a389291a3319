#pragma once
// What a failed write says about the row, for callers above data/ that never see SQLite.
#include <exception>

namespace kestrava {

// Whether `error` is a write the book refused by one of its constraints (a unique index, a
// NOT NULL or CHECK column): the row clashes with what the book holds.
bool refusedByConstraint(std::exception_ptr error);

}  // namespace kestrava
