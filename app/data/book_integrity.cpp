/*
 * Runs SQLite's own checks over a book file and turns a bad outcome into a BookOpenError whose
 * kind tells the caller what went wrong. Two paths lead there: findings the check returns as rows
 * mean damaged, while an SqliteError thrown by the check itself is sorted by its primary code.
 * Broken references take a third way out, because in a linked book they are logged and the check
 * passes.
 */
#include "data/book_integrity.h"

#include <QtGlobal>

#include <variant>

namespace kestrava {

BookOpenError wrappedOpenError(BookOpenError::Kind kind, const std::string& what, const std::exception& e) {
  int code = 0;
  // The code stays 0 when the exception is not an SqliteError.
  if (auto* s = dynamic_cast<const SqliteError*>(&e)) code = s->code();
  return BookOpenError(kind, what + ": " + e.what(), code);
}

std::string integrityProblems(Connection& c, const char* pragma) {
  std::string out;
  for (const ResultRow& row : c.select(pragma)) {
    for (const auto& [name, value] : row) {
      // Only text values are looked at; the column names play no part.
      if (const auto* t = std::get_if<std::string>(&value)) {
        if (*t == "ok") continue;
        if (!out.empty()) out += "; ";
        out += *t;
      }
    }
  }
  return out;
}

// Codes without a case of their own, such as SQLITE_BUSY, count as io, so a file that is merely
// locked is not reported as damaged.
BookOpenError::Kind checkFailureKind(const SqliteError& e) {
  switch (e.primaryCode()) {
    case SQLITE_NOTADB:
      return BookOpenError::Kind::notADatabase;
    case SQLITE_CORRUPT:
      return BookOpenError::Kind::damaged;
    default:
      return BookOpenError::Kind::io;
  }
}

void checkPages(Connection& c, const char* when) {
  std::string found;
  try {
    // The 10 makes SQLite stop after ten problems, which bounds the message for a badly damaged
    // file.
    found = integrityProblems(c, "PRAGMA integrity_check(10)");
  } catch (const SqliteError& e) {
    throw wrappedOpenError(checkFailureKind(e), "Could not check the book file", e);
  }
  if (!found.empty()) {
    qWarning("The book file failed its check %s: %s", when, found.c_str());
    throw BookOpenError(BookOpenError::Kind::damaged, "The book file is damaged: " + found);
  }
}

void checkReferences(Connection& c, const std::string& failure) {
  std::string found;
  size_t count = 0;
  bool linked = false;
  try {
    for (const ResultRow& row : c.select("PRAGMA foreign_key_check")) {
      // Rows past the tenth are still counted but not described: 25 broken references give ten
      // descriptions and a count of 25.
      if (++count > 10) continue;
      auto text = [&row](const char* column) -> std::string {
        const auto it = row.find(column);
        if (it == row.end()) return "?";
        if (const auto* t = std::get_if<std::string>(&it->second)) return *t;
        // SQLite gives a null rowid for a row of a WITHOUT ROWID table, which ends up as "?".
        if (const auto* i = std::get_if<int64_t>(&it->second)) return std::to_string(*i);
        return "?";
      };
      if (!found.empty()) found += "; ";
      found += "row " + text("rowid") + " of " + text("table") + " refers to a missing row of " + text("parent");
    }
    if (count == 0) return;
    // Read inside the same try, so a failure here is wrapped like a failure of the check.
    linked = !std::holds_alternative<std::monostate>(c.selectValue("SELECT shop_id FROM sync_state WHERE id = 1"));
  } catch (const SqliteError& e) {
    throw wrappedOpenError(checkFailureKind(e), failure, e);
  }
  if (linked) {
    qWarning("%zu rows of the book refer to no row; its sync mends or notes them: %s", count, found.c_str());
    return;
  }
  qWarning("The book holds %zu rows that refer to no row: %s", count, found.c_str());
  throw BookOpenError(BookOpenError::Kind::damaged, "The book file is damaged: " + found);
}

}  // namespace kestrava
