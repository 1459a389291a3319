#pragma once
// Typed failures of opening, creating or upgrading a book file. Their texts name what failed in
// plain words and never carry SQL; the statements go to the log.
#include <stdexcept>
#include <string>

namespace kestrava {

class BookOpenError : public std::runtime_error {
 public:
  enum class Kind {
    notADatabase,      // the file is not an SQLite database (or unreadable)
    tooNew,            // user_version above the current schema
    unknownMigration,  // no step for the stored version
    upgradeFailed,     // an upgrade step failed; the file keeps its last completed version
    createFailed,      // creating a new book failed; nothing of it is left
    io,                // the file or its folder could not be reached
    damaged,           // a book whose tables or pages are damaged or missing; nothing is written to it
    readOnly,          // the book file cannot be written
    strayJournal,      // a journal beside the book did not belong to it; it was set aside
  };
  BookOpenError(Kind kind, std::string message, int sqliteCode = 0)
      : std::runtime_error(std::move(message)), kind_(kind), sqliteCode_(sqliteCode) {}
  Kind kind() const { return kind_; }
  int sqliteCode() const { return sqliteCode_; }

  // strayJournal: the copy of the book and its side file kept before opening, where the side file
  // now lies, and whether the book was put back intact (false: it was damaged before).
  std::string safetyCopy;
  std::string setAside;
  bool bookIntact = true;

 private:
  Kind kind_;
  int sqliteCode_;
};

}  // namespace kestrava
