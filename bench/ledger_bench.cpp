// The ledger holder on generated books: time to load, time from committing a new bill to the
// new LedgerState being published, and resident memory of the loaded book.
//   ledger_bench [1y|5y]...   (default: 1y 5y)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "book_generator.h"
#include "data/app_database.h"
#include "logic/ledger_cubit.h"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

// Resident set size in MiB, from /proc.
double rssMiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return -1;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

void runOne(BookSize size) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/book.sqlite");
  generateBookFile(size, path);
  AppDatabase db(path);
  const double before = rssMiB();
  QElapsedTimer load;
  load.start();
  LedgerCubit ledger(db);
  waitUntil([&] { return ledger.state().loaded(); });
  const double loadMs = load.nsecsElapsed() / 1e6;
  const double after = rssMiB();
  const LedgerState s = ledger.state();
  std::printf("[%s] loaded in %.1f ms: %zu bills, %zu lines, %zu payments, %zu rates; RSS %.1f MiB (+%.1f for the book)\n",
              nameOf(size), loadMs, s.bills().size(), s.trades().size(), s.payments().size(), s.rates().size(), after,
              after - before);

  const std::string item = s.items().front().id;
  std::vector<double> commitToPublish;
  std::vector<double> callToPublish;
  std::vector<double> firstLookUp;
  for (int i = 0; i < 15; ++i) {
    // A trader saves a bill every few seconds at most; let the last save's work settle first.
    {
      QEventLoop idle;
      QTimer::singleShot(300, &idle, &QEventLoop::quit);
      idle.exec();
    }
    const size_t had = ledger.state().bills().size();
    QElapsedTimer t;
    t.start();
    BillsCompanion header = BillsCompanion::insert(TradeKind::purchase, DateTime::now());
    const std::string id = await(ledger.addBill(header, {TradesCompanion::insert("", item, 10 + i, 2000)},
                                                {{kCashAccountId, 1000}}));
    const qint64 committed = t.nsecsElapsed();
    bool seen = false;
    qint64 published = 0;
    auto conn = QObject::connect(&ledger, &StateHolderBase::changed, [&] {
      if (!seen && ledger.state().bills().size() == had + 1) {
        seen = true;
        published = t.nsecsElapsed();
      }
    });
    waitUntil([&] { return seen; });
    QObject::disconnect(conn);
    commitToPublish.push_back((published - committed) / 1e6);
    callToPublish.push_back(published / 1e6);
    // What a save waits for next: the new state's lines of the bill (an index built once per state).
    QElapsedTimer look;
    look.start();
    const size_t lines = ledger.state().linesOf(id).size();
    firstLookUp.push_back(look.nsecsElapsed() / 1e6);
    if (lines != 1) std::printf("unexpected: %zu lines\n", lines);
  }
  std::printf("[%s] commit -> published state: median %.2f ms, p90 %.2f ms, max %.2f ms\n", nameOf(size),
              percentile(commitToPublish, 0.5), percentile(commitToPublish, 0.9),
              *std::max_element(commitToPublish.begin(), commitToPublish.end()));
  std::printf("[%s] addBill call -> published state: median %.2f ms, max %.2f ms\n", nameOf(size),
              percentile(callToPublish, 0.5), *std::max_element(callToPublish.begin(), callToPublish.end()));
  std::printf("[%s] first look-up of the bill's lines on the new state: median %.2f ms, max %.2f ms\n", nameOf(size),
              percentile(firstLookUp, 0.5), *std::max_element(firstLookUp.begin(), firstLookUp.end()));
  ledger.close();
  await(db.close());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<BookSize> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "1y") sizes.push_back(BookSize::oneYear);
    if (a == "5y") sizes.push_back(BookSize::fiveYears);
  }
  if (sizes.empty()) sizes = {BookSize::oneYear, BookSize::fiveYears};
  for (BookSize s : sizes) runOne(s);
  return 0;
}
