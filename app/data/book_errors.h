#pragma once
// Typed failures of opening, creating or upgrading a book file.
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
  };
  BookOpenError(Kind kind, std::string message, int sqliteCode = 0)
      : std::runtime_error(std::move(message)), kind_(kind), sqliteCode_(sqliteCode) {}
  Kind kind() const { return kind_; }
  int sqliteCode() const { return sqliteCode_; }

 private:
  Kind kind_;
  int sqliteCode_;
};

}  // namespace kestrava
