// The ledger holder on generated books: time to load, time from committing a new bill to the
// new LedgerState being published (for adds, edits and deletes of bills), and resident memory of the loaded book.
//   ledger_bench [1y|1y200|2.5y|5y]...   (default: 1y 5y)
#include <QCoreApplication>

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
    std::printf("[%s] loaded in %.1f ms: %zu bills, %zu lines, %zu payments, %zu rates; RSS %.1f MiB (+%.1f for the book)\n",
                name, book.loadMs(), s.bills().size(), s.trades().size(), s.payments().size(), s.rates().size(),
                book.rssLoadedMiB(), book.rssLoadedMiB() - book.rssBeforeMiB());
  }
  const double reportsMs = book.waitForReports();
  std::printf("[%s] balances and cost book handed to the loaded state %.1f ms after it was published; RSS %.1f MiB\n",
              name, reportsMs, rssMiB());

  const double plainMs = plainReadMs(book.path());
  std::printf("[%s] plain C read of the same tables %.1f ms; ledger load / plain read = %.2f (aim <= 1.5)\n", name,
              plainMs, plainMs > 0 ? book.loadMs() / plainMs : 0.0);

  const BillWrites writes = timeBillWrites(book, 15);
  const double lastMs = book.waitForReports();
  std::printf("[%s] balances and cost book handed to the state after the last delete %.1f ms later; RSS %.1f MiB, peak %.1f MiB\n",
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
