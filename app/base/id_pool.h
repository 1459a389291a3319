#pragma once
// Letting a closed book's ids go. The pool's entries (base/id.h) stay put while any Id of them
// may be read; these two let the application root free the texts pooled for one book once the
// book is closed with everything that held its ids.

namespace kestrava {

// Remembers where the pool stands now.
void markIdPool();
// Frees every text pooled since the mark and gives their numbers out again. Only for when no Id,
// view or number of those texts is left anywhere: the application root calls it between closing
// one book (with every holder, snapshot and thread that read it) and opening the next.
void releaseIdsSinceMark();

}  // namespace kestrava
