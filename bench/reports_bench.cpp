// The book reports on generated books: party balances, the cost book, period summaries and the
// day book, each timed over the loaded ledger's live rows, and the whole set as the holder makes
// it after loading and after a save.
//   reports_bench [1y|1y200|2.5y|5y]... [--runs N] [--carried] [--first] [--serial]   (default:
//   1y 5y, 5 runs; for a profiler: --carried times only the reports after a save, --first only
//   the first reports after loading, --serial keeps every walk on one thread)
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/id_chunk_index.h"
#include "base/parallel_parts.h"
#include "bench_support.h"
#include "book_figures.h"
#include "book_generator.h"
#include "data/app_database.h"
#include "domain/cost_book.h"
#include "domain/day_book.h"
#include "domain/ledger_math.h"
#include "domain/party_ledger.h"
#include "domain/report_period.h"
#include "logic/ledger_cubit.h"
#include "logic/report_carry.h"
#include "support/row_list_edit.h"

using namespace kestrava;
using namespace kestrava::bench;
using kestrava::test::withChunk;

namespace {

// Runs `work` `runs` times and prints the median and the slowest run in milliseconds.
void timeIt(const char* book, const char* what, int runs, const std::function<size_t()>& work, double aimMs = 0) {
  printTiming(book, what, timeRuns(runs, work), aimMs);
}

// Party balances and the cost book carried from the state before to one changed by a save: a new
// bill at the end of the book, and an edit of a bill in the middle of it (a line's weight and the
// bill's round-off changed). The carried reports are checked against a full computation once.
void carriedReports(const char* name, const LedgerState& s, int runs) {
  if (s.bills().empty() || s.trades().empty()) return;
  const LedgerLists before = s.lists();
  // A new bill after the last one, with two lines, in a chunk of its own.
  LedgerLists added = before;
  {
    const Bill& last = s.bills().back();
    Bill b = last;
    b.id = "ffffffff-0000-7000-8000-000000000001";
    b.date = last.date.addMicroseconds(60'000'000);
    b.roundOff = -20;
    std::vector<Trade> lines;
    for (int i = 0; i < 2; ++i) {
      Trade t = s.trades().back();
      t.id = "ffffffff-0000-7000-8000-00000000001" + std::to_string(i);
      t.billId = b.id;
      t.quantity = 12.5 + i;
      lines.push_back(t);
    }
    added.bills = withChunk(before.bills, before.bills.chunks().size(), std::vector<Bill>{b});
    added.trades = withChunk(before.trades, before.trades.chunks().size(), lines);
  }
  // A bill half way through the book: its chunk remade with the bill's round-off and a line changed.
  LedgerLists edited = before;
  {
    const size_t at = before.trades.chunks().size() / 2;
    std::vector<Trade> chunk = *before.trades.chunks()[at];
    chunk.front().quantity += 1.5;
    const std::string billId = chunk.front().billId;
    edited.trades = withChunk(before.trades, at, chunk);
    for (size_t j = 0; j < before.bills.chunks().size(); ++j) {
      std::vector<Bill> bills = *before.bills.chunks()[j];
      auto it = std::find_if(bills.begin(), bills.end(), [&](const Bill& b) { return b.id == billId; });
      if (it == bills.end()) continue;
      it->roundOff += 7;
      edited.bills = withChunk(before.bills, j, bills);
      break;
    }
  }
  for (const auto& [what, next] : {std::pair<const char*, const LedgerLists*>{"new bill", &added},
                                   std::pair<const char*, const LedgerLists*>{"edit mid-book", &edited}}) {
    std::vector<double> ms;
    ReportCarry::Reports got;
    // Steady state: the carry has made a book of these lists and one of the changed lists.
    ReportCarry carry;
    carry.update(before);
    carry.update(*next);
    for (int i = 0; i < runs; ++i) {
      carry.update(before);
      QElapsedTimer t;
      t.start();
      got = carry.update(*next);
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    // The same figures as a full computation of the changed lists.
    const IdIndex<Paise> balances = partyBalances(next->parties, next->bills, next->trades, next->payments);
    const CostBook book = buildCostBook(next->items, next->bills, next->trades, next->losses);
    bool same = balances.size() == got.balances->size();
    for (size_t i = 0; same && i < balances.size(); ++i) same = balances.entries()[i] == got.balances->entries()[i];
    same =
        same && book.saleMargins.size() == got.book->saleMargins.size() && book.order.size() == got.book->order.size();
    for (size_t p = 0; same && p < next->trades.size(); ++p)
      same = book.saleMargins.hasAt(p) == got.book->saleMargins.hasAt(p) &&
             (!book.saleMargins.hasAt(p) || book.saleMargins.at(p) == got.book->saleMargins.at(p)) &&
             book.lineValues.at(p) == got.book->lineValues.at(p);
    for (size_t i = 0; same && i < book.positions.size(); ++i)
      same = book.positions.entries()[i].second.kg == got.book->positions.entries()[i].second.kg &&
             book.positions.entries()[i].second.value == got.book->positions.entries()[i].second.value;
    size_t owed = 0;
    for (const auto& c : got.book->checkpoints)
      for (const auto& it : c.items) owed += it.owed.size();
    std::printf("[%s] (%zu checkpoints holding %zu weights owed)\n", name, got.book->checkpoints.size(), owed);
    std::printf(
        "[%s] reports carried after a %-14s median %9.2f ms  max %9.2f ms  aim <= 100 ms: %s; %s a full computation\n",
        name, what, median, ms.back(), median <= 100 ? "met" : "missed", same ? "the same as" : "DIFFERENT from");
    // Memory: books carried one from another, all kept alive, as states and the holder keep the
    // last few; each costs what it does not share with the one before.
    {
      std::vector<ReportCarry::Reports> kept;
      const double rssBefore = rssMiB();
      for (int i = 0; i < 4; ++i) {
        kept.push_back(carry.update(before));
        kept.push_back(carry.update(*next));
      }
      std::printf("[%s]   8 more carried books kept alive: %.1f MiB resident more, %.1f MiB a book (%.0f MiB in all)\n",
                  name, rssMiB() - rssBefore, (rssMiB() - rssBefore) / 8, rssMiB());
    }
    // What the screens then ask of the new reports: the month's and all time's summaries and the
    // last day's book.
    {
      const LedgerState after(*next);
      after.adoptIdIndexes(idChunkIndexes(next->bills, s.billIdIndexes().get()), nullptr, nullptr);
      after.adoptReports(*next, got.balances, got.book);
      const DateTime lastDay = lastBillDay(after);
      const auto month = fullMonthOf(after);
      const Timing screens = timeRuns(runs, [&] {
        return after.periodSummary(month).items.size() + after.periodSummary(std::nullopt).items.size() +
               after.dayBookOn(lastDay).size();
      });
      std::printf(
          "[%s]   then the summaries (month, all) and the day book median %9.2f ms  max %9.2f ms: "
          "the whole set %.2f ms in the median\n",
          name, screens.median, screens.max, median + screens.median);
    }
  }
}

bool gCarriedOnly = false;  // --carried: only the reports after a save, for a profiler
bool gFirstOnly = false;    // --first: only the first reports after loading

void runOne(BookSize size, int runs) {
  LoadedLedger opened(size);
  const LedgerState s = opened.ledger().state();
  const char* name = nameOf(size);
  std::printf("[%s] %zu bills, %zu lines, %zu payments, %zu expenses, %zu losses\n", name, s.bills().size(),
              s.trades().size(), s.payments().size(), s.expenses().size(), s.losses().size());

  if (!gCarriedOnly) {
    // The first reports of the book, as the holder's reports thread makes them (the cost book
    // beside the balances), and what the screens then ask of them.
    std::vector<double> first, screens;
    for (int i = 0; i < runs; ++i) {
      ReportCarry carry;
      QElapsedTimer t;
      t.start();
      const ReportCarry::Reports made = carry.update(s.lists(), s.lineBillIndexes(), s.paymentBillIndexes());
      first.push_back(t.nsecsElapsed() / 1e6);
      const LedgerState fresh(s.lists());
      fresh.adoptIdIndexes(s.billIdIndexes(), nullptr, nullptr);  // as the holder's worker hands them over
      fresh.adoptReports(s.lists(), made.balances, made.book);
      const auto month = fullMonthOf(fresh);
      t.restart();
      const size_t n = fresh.periodSummary(month).items.size() + fresh.periodSummary(std::nullopt).items.size() +
                       fresh.dayBookOn(lastBillDay(fresh)).size();
      screens.push_back(t.nsecsElapsed() / 1e6);
      (void)n;
    }
    std::sort(first.begin(), first.end());
    std::sort(screens.begin(), screens.end());
    const double whole = first[first.size() / 2] + screens[screens.size() / 2];
    // Aimed at 100 ms on 8 cores and 300 ms on 2.
    const double aim = cores() <= 2 ? 300 : 100;
    std::printf(
        "[%s] first reports after loading (balances beside the cost book) median %9.2f ms  max %9.2f ms; "
        "then summaries and day book median %.2f ms: the whole set %.2f ms, aim <= %.0f ms: %s  [%s]\n",
        name, first[first.size() / 2], first.back(), screens[screens.size() / 2], whole, aim,
        whole <= aim ? "met" : "missed", qPrintable(machine()));
    // Memory: what the reports the holder keeps (its carry and the books) hold once made.
    const double rssBefore = rssMiB();
    {
      ReportCarry kept;
      const ReportCarry::Reports made = kept.update(s.lists());
      std::printf("[%s] resident with the first reports kept: %.0f MiB (%.0f MiB before them)\n", name, rssMiB(),
                  rssBefore);
    }
  }
  if (gFirstOnly) return;
  if (gCarriedOnly) {
    carriedReports(name, s, runs);
    return;
  }
  const DateTime lastDay = lastBillDay(s);
  printFullReports(name, timeFullReports(s, runs));
  // The summaries from a cost book handed in, as the reports thread makes them.
  // Makes its reports itself, as in timeFullReports, with the indexes the holder's worker hands over.
  const LedgerState own(s.lists());
  own.adoptBillIndexes(s.lineBillIndexes(), s.paymentBillIndexes());
  own.adoptIdIndexes(s.billIdIndexes(), nullptr, nullptr);
  const CostBook& costBook = own.costBook();
  const auto month = fullMonthOf(s);
  timeIt(
      name, "summarize (month)", runs,
      [&] { return summarize(s.items(), s.bills(), s.trades(), costBook, month, s.losses()).items.size(); },
      kMonthSummaryAimMs);
  timeIt(
      name, "summarize (all)", runs,
      [&] { return summarize(s.items(), s.bills(), s.trades(), costBook, std::nullopt, s.losses()).items.size(); },
      kFullReportAimMs);
  timeIt(name, "dayBook (last day)", runs, [&] { return own.dayBookOn(lastDay).size(); });
  timeIt(name, "dayBook (last day, bills walked)", runs, [&] {
    return dayBook(lastDay, s.accounts(), s.payments(), s.transfers(), s.expenses(), s.bills(), s.cashAdds()).size();
  });
  timeIt(name, "carriedCash (last day)", runs, [&] {
    return static_cast<size_t>(
        carriedCash(lastDay, s.cashDays(), s.payments(), s.transfers(), s.expenses(), s.cashAdds()).has_value());
  });
  if (!s.parties().empty()) {
    const Party& party = s.parties().front();
    timeIt(name, "partyStatement (month)", runs, [&] { return own.statementOf(party, month).lines.size(); });
    timeIt(name, "partyStatement (month, rows walked)", runs,
           [&] { return partyStatement(party, s.bills(), s.trades(), s.payments(), month).lines.size(); });
  }
  carriedReports(name, s, runs);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they are made
  std::vector<BookSize> sizes;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    BookSize size;
    if (sizeFromTag(a, size)) sizes.push_back(size);
    if (a == "--carried") gCarriedOnly = true;
    if (a == "--first") gFirstOnly = true;
    // Every walk on one thread, so that a profiler that follows one thread counts all the work.
    if (a == "--serial") setMinRowsPerPart(SIZE_MAX);
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  if (sizes.empty()) sizes = {BookSize::oneYear, BookSize::fiveYears};
  for (BookSize s : sizes) runOne(s, runs);
  return 0;
}
