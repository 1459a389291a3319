#pragma once
// Measurements the benchmark programs share: resident memory, the plain C read a load is held
// against, a generated book opened by the ledger holder, repeated timings of the full reports,
// and bill writes through the holder timed to the state they publish.
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "book_generator.h"
#include "data/app_database.h"
#include "domain/report_period.h"
#include "logic/ledger_cubit.h"

namespace kestrava::bench {

// Resident set now and its high-water mark, in MiB, from /proc (-1 where it cannot be read).
double rssMiB();
double peakRssMiB();

// Milliseconds to read the live rows of the tables the ledger holds with the SQLite C API alone,
// every value fetched as its own type: the floor a load is measured against. The best of `runs`.
double plainReadMs(const QString& path, int runs = 2);

struct Timing {
  double median = 0, max = 0;
  size_t results = 0;  // what the last run returned, to show it did the work
};

// Runs `work` `runs` times (at least once).
Timing timeRuns(int runs, const std::function<size_t()>& work);

// "[book] what  median … max … (n results)", and whether the median meets `aimMs` when one is given.
void printTiming(const char* book, const char* what, const Timing& t, double aimMs = 0);

// The median of `v`, 0 for none.
double median(std::vector<double> v);

// The day of the latest bill (now for a book without bills), so day and month reports have work.
DateTime lastBillDay(const LedgerState& s);

// A whole month of bills: the month before the latest bill's, which may have begun a day before it.
std::optional<DateRange> fullMonthOf(const LedgerState& s);

// The reports computed whole from a state's rows, and the period summaries a report screen
// asks of a state whose cost book is made already.
struct FullReports {
  Timing balances, billTotals, costBook, monthSummary, allSummary;
};
inline constexpr double kFullReportAimMs = 100;
inline constexpr double kMonthSummaryAimMs = 50;

FullReports timeFullReports(const LedgerState& s, int runs);
void printFullReports(const char* book, const FullReports& r);

// A generated book copied into a temporary folder and opened by the ledger holder; the load is
// timed from the holder's start to its loaded state, resident memory taken before and after.
class LoadedLedger {
 public:
  explicit LoadedLedger(BookSize size);
  ~LoadedLedger();
  LoadedLedger(const LoadedLedger&) = delete;
  LoadedLedger& operator=(const LoadedLedger&) = delete;

  AppDatabase& db() { return *db_; }
  LedgerCubit& ledger() { return *ledger_; }
  const QString& path() const { return path_; }
  double loadMs() const { return loadMs_; }
  double rssBeforeMiB() const { return rssBefore_; }
  double rssLoadedMiB() const { return rssLoaded_; }

  // Waits until the current state has its balances and cost book; the milliseconds waited.
  double waitForReports();

 private:
  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<LedgerCubit> ledger_;
  double loadMs_ = 0, rssBefore_ = 0, rssLoaded_ = 0;
};

// One kind of write, each timed to the first state published after it three ways: from COMMIT
// returning on the worker, from the call's return on this thread, and from the call; then from
// that state to its carried balances and cost book.
struct WriteTimes {
  std::vector<double> fromWorkerCommit, fromCallReturn, fromCall, reports;
};

struct BillWrites {
  WriteTimes adds, edits, deletes;
  // The new bill's lines looked up on the state after each save; the first is the first save after opening.
  std::vector<double> lookUps;
  int unexpected = 0;  // writes whose result did not show on the state
};

// `rounds` rounds of a new bill, an edit of an older bill and the delete of another (both spread
// over the book), with a pause before each write as a trader's pace leaves.
BillWrites timeBillWrites(LoadedLedger& book, int rounds);
void printBillWrites(const char* book, const BillWrites& w);

}  // namespace kestrava::bench
