/*
 * Reads one column of the statement's current row, testing the stored type before the value is
 * fetched, since fetching may convert it.
 */
#include "data/book_rows.h"

namespace kestrava::book_rows::detail {

namespace {
[[noreturn]] void wrongKind(sqlite3_stmt* s, int i, const char* what) {
  throw std::runtime_error(std::string("column ") + sqlite3_column_name(s, i) + " is not " + what);
}
}  // namespace

std::string textAt(sqlite3_stmt* s, int i) { return std::string(textViewAt(s, i)); }

std::string_view textViewAt(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) != SQLITE_TEXT) wrongKind(s, i, "text");
  // The text is fetched before its byte count, so the count is that of the UTF-8 form.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s, i)));
}

Id idAt(sqlite3_stmt* s, int i) {
  thread_local Id last[32];
  const std::string_view text = textViewAt(s, i);
  // Columns 32 apart, such as 1 and 33, share a slot; the comparison below turns that into an
  // extra look-up, not a wrong id.
  Id& cached = last[static_cast<unsigned>(i) % 32];
  if (cached.view() != text) cached = Id(text);
  return cached;
}

int64_t integerAt(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) != SQLITE_INTEGER) wrongKind(s, i, "an integer");
  return sqlite3_column_int64(s, i);
}

double realAt(sqlite3_stmt* s, int i) {
  const int t = sqlite3_column_type(s, i);
  // REAL columns keep whole values as integers when written as such.
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) wrongKind(s, i, "a number");
  return sqlite3_column_double(s, i);
}

}  // namespace kestrava::book_rows::detail
