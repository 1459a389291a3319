#pragma once
// Generates large books through the book's own typed write layer, for benchmarks: bills of one to
// four lines with their payments, parties, expenses, transfers, cash additions, stock losses,
// cash days and daily rates, written day by day in large transactions.
#include <cstdint>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "data/app_database.h"

namespace kestrava::bench {

enum class BookSize {
  oneYear,          // 365 days at 50 bills a day
  oneYearBusy,      // 365 days at 200 bills a day
  twoAndHalfYears,  // 912 days at 200 bills a day
  fiveYears,        // 1825 days at 200 bills a day
};

// Every size, smallest first.
inline constexpr BookSize kAllBookSizes[] = {BookSize::oneYear, BookSize::oneYearBusy, BookSize::twoAndHalfYears,
                                             BookSize::fiveYears};

struct BookShape {
  int days = 365;
  int billsPerDay = 50;
  int daysPerTransaction = 7;
  uint32_t seed = 1;  // same seed, same book
};

BookShape shapeOf(BookSize size);
const char* nameOf(BookSize size);
// A short name for command lines ("1y", "1y200", "2.5y", "5y"), and back; false for an unknown one.
const char* tagOf(BookSize size);
bool sizeFromTag(std::string_view tag, BookSize& size);

struct GenerationStats {
  int64_t rows = 0;  // book rows written (the outbox entries the triggers add not counted)
  int64_t bills = 0;
  double seconds = 0;
  double rowsPerSecond() const { return seconds > 0 ? rows / seconds : 0; }
};

// Writes the book into `db`, which should be a new book (its seed rows are used).
QCoro::Task<GenerationStats> generateBook(AppDatabase& db, BookShape shape);
QCoro::Task<GenerationStats> generateBook(AppDatabase& db, BookSize size);

// The same, waiting on the event loop (needs a QCoreApplication).
GenerationStats generateBookNow(AppDatabase& db, BookSize size);
GenerationStats generateBookNow(AppDatabase& db, BookShape shape);

}  // namespace kestrava::bench
