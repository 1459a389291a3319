// The ledger holder on generated books: time to load, time from committing a new bill to the
// new LedgerState being published (for adds, edits and deletes of bills), and resident memory of the loaded book.
//   ledger_bench [1y|1y200|2.5y|5y]...   (default: 1y 5y)
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "book_figures.h"
#include "book_generator.h"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

void runOne(BookSize size) {
  const char* name = nameOf(size);
  LoadedLedger book(size);
  {
    const LedgerState s = book.ledger().state();
    std::printf(
        "[%s] loaded in %.1f ms: %zu bills, %zu lines, %zu payments, %zu rates; RSS %.1f MiB (+%.1f for the book)\n",
        name, book.loadMs(), s.bills().size(), s.trades().size(), s.payments().size(), s.rates().size(),
        book.rssLoadedMiB(), book.rssLoadedMiB() - book.rssBeforeMiB());
  }
  {
    // A line, a payment and a bill found by id, as the screens do on a tap, from the indexes the
    // worker built; against one walk of the lines.
    const LedgerState s = book.ledger().state();
    std::vector<std::string> lineIds, paymentIds, billIds;
    const size_t n = s.trades().size(), m = s.payments().size(), b = s.bills().size();
    for (size_t i = 0; i < 1000 && n && m && b; ++i) {
      lineIds.push_back(s.trades()[(i * 7919) % n].id);
      paymentIds.push_back(s.payments()[(i * 7919) % m].id);
      billIds.push_back(s.bills()[(i * 7919) % b].id);
    }
    QElapsedTimer t;
    t.start();
    size_t found = 0;
    for (size_t i = 0; i < lineIds.size(); ++i)
      found +=
          (s.trade(lineIds[i]) != nullptr) + (s.payment(paymentIds[i]) != nullptr) + (s.bill(billIds[i]) != nullptr);
    const double perLookUp = lineIds.empty() ? 0 : t.nsecsElapsed() / 1e3 / (3.0 * lineIds.size());
    t.restart();
    const Trade* walked = nullptr;
    if (!lineIds.empty())
      for (const Trade& line : s.trades())
        if (line.id == lineIds.back()) walked = &line;
    std::printf(
        "[%s] look-up by id (line, payment, bill): %.1f us each, %zu of %zu found; one walk of the lines %.1f ms%s\n",
        name, perLookUp, found, 3 * lineIds.size(), t.nsecsElapsed() / 1e6, walked ? "" : " ");
  }
  const double reportsMs = book.waitForReports();
  std::printf("[%s] balances and cost book handed to the loaded state %.1f ms after it was published; RSS %.1f MiB\n",
              name, reportsMs, rssMiB());

  const double plainMs = plainReadMs(book.path());
  std::printf("[%s] plain C read of the same tables %.1f ms; ledger load / plain read = %.2f (aim <= 1.5)\n", name,
              plainMs, plainMs > 0 ? book.loadMs() / plainMs : 0.0);

  const BillWrites writes = timeBillWrites(book, 15);
  const double lastMs = book.waitForReports();
  std::printf(
      "[%s] balances and cost book handed to the state after the last delete %.1f ms later; RSS %.1f MiB, peak %.1f "
      "MiB\n",
      name, lastMs, rssMiB(), peakRssMiB());
  printBillWrites(name, writes);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<BookSize> sizes;
  for (int i = 1; i < argc; ++i) {
    BookSize s;
    if (sizeFromTag(argv[i], s)) sizes.push_back(s);
  }
  if (sizes.empty()) sizes = {BookSize::oneYear, BookSize::fiveYears};
  for (BookSize s : sizes) runOne(s);
  return 0;
}
