// The book reports on generated books: party balances, the cost book, period summaries and the
// day book, each timed over the loaded ledger's live rows.
//   reports_bench [1y|5y]... [--runs N]   (default: 1y 5y, 5 runs)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "book_generator.h"
#include "data/app_database.h"
#include "domain/cost_book.h"
#include "domain/day_book.h"
#include "domain/ledger_math.h"
#include "domain/party_ledger.h"
#include "domain/report_period.h"
#include "logic/ledger_cubit.h"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

// Runs `work` `runs` times and prints the median and the slowest run in milliseconds.
void timeIt(const char* book, const char* what, int runs, const std::function<size_t()>& work, double aimMs = 0) {
  std::vector<double> ms;
  size_t result = 0;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    result = work();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("[%s] %-28s median %9.2f ms  max %9.2f ms  (%zu results)", book, what, ms[ms.size() / 2], ms.back(),
              result);
  if (aimMs > 0) std::printf("  aim <= %.0f ms: %s", aimMs, ms[ms.size() / 2] <= aimMs ? "met" : "missed");
  std::printf("\n");
}

void runOne(BookSize size, int runs) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/book.sqlite");
  generateBookFile(size, path);
  AppDatabase db(path);
  LedgerCubit ledger(db);
  waitUntil([&] { return ledger.state().loaded(); });
  const LedgerState s = ledger.state();
  const char* name = nameOf(size);
  std::printf("[%s] %zu bills, %zu lines, %zu payments, %zu expenses, %zu losses\n", name, s.bills().size(),
              s.trades().size(), s.payments().size(), s.expenses().size(), s.losses().size());

  // The last day that has bills, so the day reports have work to do.
  DateTime lastDay = DateTime::now();
  if (!s.bills().empty()) {
    lastDay = std::max_element(s.bills().begin(), s.bills().end(), [](const Bill& a, const Bill& b) {
                return a.date.isBefore(b.date);
              })->date;
  }

  timeIt(name, "partyBalances", runs, [&] {
    return partyBalances(s.parties(), s.bills(), s.trades(), s.payments()).size();
  }, 100);
  timeIt(name, "billTotals", runs, [&] { return billTotals(s.bills(), s.trades()).size(); }, 100);
  CostBook book;
  timeIt(name, "buildCostBook", runs, [&] {
    book = buildCostBook(s.items(), s.bills(), s.trades(), s.losses());
    return book.saleMargins.size();
  }, 100);
  const auto month = rangeFor(PeriodType::month, lastDay, std::nullopt);
  timeIt(name, "summarize (month)", runs, [&] {
    return summarize(s.items(), s.bills(), s.trades(), book, month, s.losses()).items.size();
  }, 50);
  timeIt(name, "summarize (all)", runs, [&] {
    return summarize(s.items(), s.bills(), s.trades(), book, std::nullopt, s.losses()).items.size();
  }, 100);
  // What a report screen pays on a state whose cost book is made already (once per state).
  s.costBook();
  timeIt(name, "state.periodSummary (month)", runs, [&] { return s.periodSummary(month).items.size(); }, 50);
  timeIt(name, "state.periodSummary (all)", runs, [&] { return s.periodSummary(std::nullopt).items.size(); }, 100);
  timeIt(name, "dayBook (last day)", runs, [&] {
    return dayBook(lastDay, s.accounts(), s.payments(), s.transfers(), s.expenses(), s.bills(), s.cashAdds()).size();
  });
  timeIt(name, "carriedCash (last day)", runs, [&] {
    return static_cast<size_t>(
        carriedCash(lastDay, s.cashDays(), s.payments(), s.transfers(), s.expenses(), s.cashAdds()).has_value());
  });
  if (!s.parties().empty()) {
    const Party& party = s.parties().front();
    timeIt(name, "partyStatement (month)", runs, [&] {
      return partyStatement(party, s.bills(), s.trades(), s.payments(), month).lines.size();
    });
  }
  ledger.close();
  await(db.close());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they are made
  std::vector<BookSize> sizes;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "1y") sizes.push_back(BookSize::oneYear);
    if (a == "5y") sizes.push_back(BookSize::fiveYears);
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  if (sizes.empty()) sizes = {BookSize::oneYear, BookSize::fiveYears};
  for (BookSize s : sizes) runOne(s, runs);
  return 0;
}
