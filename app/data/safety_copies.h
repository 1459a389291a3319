#pragma once
// The copies kept beside a book before it is opened: their free names, the side files found
// beside a book, and putting a copy back or setting stray side files aside.
#include <QString>

#include "domain/date_time.h"

namespace kestrava {

// A name in `folder` for a safety copy: stem + day + ext, else with the time added, else with a
// counter; the name and every side file or set-aside file of it are free, so no earlier copy is
// ever overwritten.
QString safetyCopyName(const QString& folder, const QString& stem, const QString& ext, const DateTime& now);

// What lay beside a book that was about to be opened.
struct SideFiles {
  bool journal = false;  // a -journal that SQLite may roll back
  bool wal = false;      // a -wal (with or without its -shm)
  bool any() const { return journal || wal; }
};
SideFiles sideFilesOf(const QString& databaseFile);

// Copies the book and each of its side files, as they lie, to a fresh safety name in the book's
// folder ("kestrava_before-open_<day>.db" and the same name with the side suffixes) and answers
// its path. Throws std::runtime_error when a copy cannot be made; nothing is left half-copied.
QString keepSafetyCopy(const QString& databaseFile, const DateTime& now);

// After a side file proved foreign: the book becomes the safety copy again, with no side file
// beside it, and the copied side files are renamed beside the safety copy so that nothing opens
// them (".set-aside-journal", ...). Answers the path of the journal (or wal) set aside. Throws
// std::runtime_error on a failing step.
QString putSafetyCopyBack(const QString& databaseFile, const QString& safetyCopy);

// Side files without their book, or beside an empty one, belong to nothing: they are moved aside
// under unique names so that SQLite neither deletes nor applies them. Answers the first new path.
QString setSideFilesAside(const QString& databaseFile, const DateTime& now);

}  // namespace kestrava
