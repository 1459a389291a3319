/*
 * Measures how fast a generated book loads, reports and takes writes, and prints the figures.
 * LoadedLedger opens the book and waits for its load; timeFullReports then computes reports from a
 * state, while timeBillWrites sends bills through the holder and notes when each write is
 * committed, published and followed by its reports. Timings are gathered as lists of milliseconds,
 * which percentile and maxOf sum up. Waits on the ledger run the calling thread's event loop,
 * since its changes are delivered there.
 */
#include "book_figures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include <sqlite3.h>

#include "bench_support.h"
#include "domain/cost_book.h"
#include "domain/ledger_math.h"
#include "domain/party_ledger.h"
#include "domain/report_period.h"

namespace kestrava::bench {

namespace {

// Nearest rank: of 10 values, p = 0.5 gives index 5 and p = 0.9 gives 8.6, cut to index 8. With
// two values the median is the larger one. `v` is a copy, so sorting leaves the caller's list in
// the order it was measured.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

double plainReadOnce(const QString& path) {
  sqlite3* db = nullptr;
  // SQLite can hand back a handle even when opening fails, so it is closed on this path too. The
  // -1 tells plainReadMs to ignore the run.
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  static const char* const tables[] = {
      "items",     "parties",  "bills",     "trades",           "payments",  "rates",       "accounts",
      "transfers", "expenses", "cash_days", "account_balances", "cash_adds", "stock_losses"};
  // Started after the open and read before the close, so the figure covers preparing and stepping
  // the statements alone.
  QElapsedTimer t;
  t.start();
  size_t bytes = 0;
  int64_t sum = 0;
  for (const char* table : tables) {
    const std::string sql = std::string("SELECT * FROM ") + table + " WHERE deleted_at IS NULL";
    sqlite3_stmt* st = nullptr;
    // A table whose statement cannot be prepared is left out, and the time then covers the
    // remaining ones.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER:
            sum += sqlite3_column_int64(st, c);
            break;
          case SQLITE_FLOAT:
            sum += static_cast<int64_t>(sqlite3_column_double(st, c));
            break;
          case SQLITE_TEXT: {
            const unsigned char* text = sqlite3_column_text(st, c);
            // The text is fetched before its length is asked for, so the byte count refers to the
            // UTF-8 form just produced.
            bytes += static_cast<size_t>(sqlite3_column_bytes(st, c)) + (text ? 0 : 1);
            break;
          }
          default:
            break;
        }
      }
    }
    sqlite3_finalize(st);
  }
  const double ms = t.nsecsElapsed() / 1e6;
  sqlite3_close(db);
  if (bytes == 0 && sum == 42) std::printf(" ");  // keeps the reads
  return ms;
}

// Lets the event loop run for `ms`.
void idleFor(int ms) {
  QEventLoop idle;
  QTimer::singleShot(ms, &idle, &QEventLoop::quit);
  idle.exec();
}

}  // namespace

double rssMiB() { return statusMiB("VmRSS:"); }
double peakRssMiB() { return statusMiB("VmHWM:"); }

double plainReadMs(const QString& path, int runs) {
  // Stays at -1 until a run succeeds: runs of 40, -1 and 35 ms give 35, and if all fail the result
  // is -1.
  double best = -1;
  for (int i = 0; i < std::max(1, runs); ++i) {
    const double ms = plainReadOnce(path);
    if (ms >= 0 && (best < 0 || ms < best)) best = ms;
  }
  return best;
}

Timing timeRuns(int runs, const std::function<size_t()>& work) {
  std::vector<double> ms;
  Timing out;
  for (int i = 0; i < std::max(1, runs); ++i) {
    QElapsedTimer t;
    t.start();
    out.results = work();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  out.median = median(ms);
  out.max = maxOf(ms);
  return out;
}

void printTiming(const char* book, const char* what, const Timing& t, double aimMs) {
  std::printf("[%s] %-28s median %9.2f ms  max %9.2f ms  (%zu results)", book, what, t.median, t.max, t.results);
  // The median decides whether the aim is met; a slow single run shows in the maximum without
  // changing the verdict.
  if (aimMs > 0) std::printf("  aim <= %.0f ms: %s", aimMs, t.median <= aimMs ? "met" : "missed");
  std::printf("\n");
}

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

DateTime lastBillDay(const LedgerState& s) {
  if (s.bills().empty()) return DateTime::now();
  // Scans the whole list, so the bills need not be in date order.
  return std::max_element(s.bills().begin(), s.bills().end(),
                          [](const Bill& a, const Bill& b) { return a.date.isBefore(b.date); })
      ->date;
}

std::optional<DateRange> fullMonthOf(const LedgerState& s) {
  // No month is longer than 31 days, so this step always leaves the latest bill's month: 20 May
  // goes back to 19 April, and April is reported.
  return rangeFor(PeriodType::month, lastBillDay(s).addDays(-31), std::nullopt);
}

FullReports timeFullReports(const LedgerState& s, int runs) {
  FullReports r;
  r.balances = timeRuns(runs, [&] { return partyBalances(s.parties(), s.bills(), s.trades(), s.payments()).size(); });
  r.billTotals = timeRuns(runs, [&] { return billTotals(s.bills(), s.trades()).size(); });
  r.costBook =
      timeRuns(runs, [&] { return buildCostBook(s.items(), s.bills(), s.trades(), s.losses()).saleMargins.size(); });
  // A report screen asks the state, whose cost book is made once per state. The holder's state
  // waits for its reports thread, which a bench without an event loop never hears from: a state
  // of the same lists makes them itself.
  const LedgerState own(s.lists());
  // The result is dropped on purpose: the call makes the state's cost book now, so that its cost
  // does not land in the first summary timed below.
  own.costBook();
  const auto month = fullMonthOf(own);
  r.monthSummary = timeRuns(runs, [&] { return own.periodSummary(month).items.size(); });
  r.allSummary = timeRuns(runs, [&] { return own.periodSummary(std::nullopt).items.size(); });
  return r;
}

void printFullReports(const char* book, const FullReports& r) {
  printTiming(book, "partyBalances", r.balances, kFullReportAimMs);
  printTiming(book, "billTotals", r.billTotals, kFullReportAimMs);
  printTiming(book, "buildCostBook", r.costBook, kFullReportAimMs);
  printTiming(book, "state.periodSummary (month)", r.monthSummary, kMonthSummaryAimMs);
  printTiming(book, "state.periodSummary (all)", r.allSummary, kFullReportAimMs);
}

LoadedLedger::LoadedLedger(BookSize size) {
  path_ = dir_.path() + QStringLiteral("/book.sqlite");
  generateBookFile(size, path_);
  db_ = std::make_unique<AppDatabase>(path_);
  // Memory is read after the book is generated and the database object made, so the difference to
  // rssLoaded_ is what the holder's load added.
  rssBefore_ = rssMiB();
  QElapsedTimer load;
  load.start();
  ledger_ = std::make_unique<LedgerCubit>(*db_);
  waitUntil([&] { return ledger_->state().loaded(); });
  loadMs_ = load.nsecsElapsed() / 1e6;
  rssLoaded_ = rssMiB();
}

LoadedLedger::~LoadedLedger() {
  try {
    // The holder works on the database, so it closes first. An exception leaving a destructor
    // would end the program, so a failed close is printed instead.
    ledger_->close();
    await(db_->close());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "closing the book failed: %s\n", e.what());
  }
}

double LoadedLedger::waitForReports() {
  QElapsedTimer t;
  t.start();
  // Party balances and the cost book are made on a thread of the holder's once a state is out.
  while (!ledger_->state().reportsReady()) idleFor(1);
  return t.nsecsElapsed() / 1e6;
}

BillWrites timeBillWrites(LoadedLedger& book, int rounds) {
  LedgerCubit& ledger = book.ledger();
  AppDatabase& db = book.db();
  // A copy from before the writes, so the bill positions picked below stay put while the ledger's
  // own state moves on.
  const LedgerState s = ledger.state();
  BillWrites out;
  if (s.items().empty() || s.bills().empty()) return out;
  const std::string item(s.items().front().id);

  // Runs one write and adds one entry to each list in `times`. The connection is made before the
  // write starts so its change cannot be missed, and only the first change is timed.
  auto timeWrite = [&](WriteTimes& times, auto start) {
    // A trader saves a bill every few seconds at most; the last write's work settles first.
    idleFor(300);
    bool seen = false;
    qint64 published = 0;
    QElapsedTimer t;
    auto conn = QObject::connect(&ledger, &StateHolderBase::changed, [&] {
      if (!seen) {
        seen = true;
        published = t.nsecsElapsed();
      }
    });
    // Atomic because the database's worker sets it while this thread reads it.
    std::atomic<qint64> committed{0};
    t.start();
    auto write = start();
    // A job queued right behind the write's runs when its COMMIT has returned.
    auto mark = db.run([&t, &committed](Connection&) { committed = t.nsecsElapsed(); });
    await(std::move(write));
    const qint64 returned = t.nsecsElapsed();
    // Awaited before `committed` is read, and also because the queued job holds references to `t`
    // and `committed`, which must outlive it.
    await(std::move(mark));
    waitUntil([&] { return seen; });
    // The slot refers to locals of this call, so it must be gone before they are.
    QObject::disconnect(conn);
    book.waitForReports();
    // With COMMIT at 9 ms, the state at 12 and the call's return at 11, the entries are 3, 1 and
    // 12. The state may come out while the call is still being awaited, and then fromCallReturn is
    // negative.
    times.reports.push_back((t.nsecsElapsed() - published) / 1e6);
    times.fromWorkerCommit.push_back((published - committed.load()) / 1e6);
    times.fromCallReturn.push_back((published - returned) / 1e6);
    times.fromCall.push_back(published / 1e6);
  };

  // Spreads the picks over the book: 1000 bills and 20 rounds give a stride of 20, with edits at
  // 20, 60, 100 and deletes at 40, 80, up to 800. The highest index is 2 * rounds * stride, so the
  // book needs more than 2 * rounds bills.
  const size_t stride = std::max<size_t>(1, s.bills().size() / (2 * static_cast<size_t>(rounds) + 10));
  for (int i = 0; i < rounds; ++i) {
    BillsCompanion header = BillsCompanion::insert(TradeKind::purchase, DateTime::now());
    std::string id;
    // This lambda is a coroutine and reaches its captures through the lambda object, which
    // timeWrite keeps in `start` until the write has been awaited. `id` is therefore set by the
    // time the look-up uses it.
    timeWrite(out.adds, [&]() -> QCoro::Task<> {
      auto task = ledger.addBill(header, {TradesCompanion::insert("", item, 10 + i, 2000)}, {{kCashAccountId, 1000}});
      id = std::string(co_await std::move(task));
    });
    // What a save waits for next: the new state's lines of the bill.
    QElapsedTimer look;
    look.start();
    const size_t lines = ledger.state().linesOf(id).size();
    out.lookUps.push_back(look.nsecsElapsed() / 1e6);
    if (lines != 1) ++out.unexpected;

    // Edits take odd multiples of the stride and deletes even ones, so no bill is picked twice.
    const Bill edited = s.bills()[(2 * i + 1) * stride];
    const std::string editedId(edited.id);
    timeWrite(out.edits, [&] {
      return ledger.replaceBill(
          edited, {TradesCompanion::insert("", item, 5, 1000), TradesCompanion::insert("", item, 7, 1100)},
          {{kCashAccountId, 500}});
    });
    // The edit replaced the bill's lines with two, so any other count means the published state
    // does not show it.
    if (ledger.state().linesOf(editedId).size() != 2) ++out.unexpected;
    const std::string gone(s.bills()[(2 * i + 2) * stride].id);
    timeWrite(out.deletes, [&] { return ledger.deleteBill(gone); });
    if (!ledger.state().linesOf(gone).empty()) ++out.unexpected;
  }
  return out;
}

void printBillWrites(const char* book, const BillWrites& w) {
  auto report = [&](const char* what, const WriteTimes& times) {
    std::printf("[%s] %s: worker COMMIT -> published median %.2f ms, p90 %.2f ms, max %.2f ms\n", book, what,
                percentile(times.fromWorkerCommit, 0.5), percentile(times.fromWorkerCommit, 0.9),
                maxOf(times.fromWorkerCommit));
    std::printf(
        "[%s] %s: call returned -> published median %.2f ms, max %.2f ms; call -> published median %.2f ms, max %.2f "
        "ms\n",
        book, what, percentile(times.fromCallReturn, 0.5), maxOf(times.fromCallReturn), percentile(times.fromCall, 0.5),
        maxOf(times.fromCall));
    std::printf(
        "[%s] %s: published -> balances and cost book on the state median %.2f ms, max %.2f ms (aim <= 100 ms: %s)\n",
        book, what, percentile(times.reports, 0.5), maxOf(times.reports),
        percentile(times.reports, 0.5) <= 100 ? "met" : "missed");
  };
  report("addBill", w.adds);
  report("replaceBill", w.edits);
  report("deleteBill", w.deletes);
  // The front entry is the first save after opening, as the list is still in the order of the
  // rounds.
  std::printf(
      "[%s] look-up of the new bill's lines on the state after its save: first after opening %.2f ms, median %.2f ms, "
      "max %.2f ms\n",
      book, w.lookUps.empty() ? 0.0 : w.lookUps.front(), percentile(w.lookUps, 0.5), maxOf(w.lookUps));
  if (w.unexpected > 0) std::printf("[%s] unexpected: %d writes did not show on the state\n", book, w.unexpected);
}

}  // namespace kestrava::bench
