// The ledger holder on generated books: time to load, time from committing a new bill to the
// new LedgerState being published (for adds, edits and deletes of bills), and resident memory of the loaded book.
//   ledger_bench [1y|5y]...   (default: 1y 5y)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <sqlite3.h>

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

// Milliseconds to read the live rows of the thirteen tables the ledger holds with the SQLite C API
// alone, every value fetched as its own type: the floor a load is measured against.
double plainRead(const QString& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  static const char* const tables[] = {"items",    "parties",  "bills",     "trades",           "payments",
                                       "rates",    "accounts", "transfers", "expenses",         "cash_days",
                                       "account_balances",     "cash_adds", "stock_losses"};
  QElapsedTimer t;
  t.start();
  size_t bytes = 0;
  int64_t sum = 0;
  for (const char* table : tables) {
    const std::string sql = std::string("SELECT * FROM ") + table + " WHERE deleted_at IS NULL";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
          case SQLITE_FLOAT: sum += static_cast<int64_t>(sqlite3_column_double(st, c)); break;
          case SQLITE_TEXT: {
            const unsigned char* text = sqlite3_column_text(st, c);
            bytes += static_cast<size_t>(sqlite3_column_bytes(st, c)) + (text ? 0 : 1);
            break;
          }
          default: break;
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

void waitUntilReady(LedgerCubit& ledger) {
  while (!ledger.state().reportsReady()) {
    QEventLoop wait;
    QTimer::singleShot(1, &wait, &QEventLoop::quit);
    wait.exec();
  }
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
  {
    // A line, a payment and a bill found by id, as the screens do on a tap, from the indexes the
    // worker built; against one walk of the lines.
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
      found += (s.trade(lineIds[i]) != nullptr) + (s.payment(paymentIds[i]) != nullptr) + (s.bill(billIds[i]) != nullptr);
    const double perLookUp = lineIds.empty() ? 0 : t.nsecsElapsed() / 1e3 / (3.0 * lineIds.size());
    t.restart();
    const Trade* walked = nullptr;
    if (!lineIds.empty())
      for (const Trade& line : s.trades())
        if (line.id == lineIds.back()) walked = &line;
    std::printf("[%s] look-up by id (line, payment, bill): %.1f us each, %zu of %zu found; one walk of the lines %.1f ms%s\n",
                nameOf(size), perLookUp, found, 3 * lineIds.size(), t.nsecsElapsed() / 1e6, walked ? "" : " ");
  }
  {
    // Party balances and the cost book are made on a thread of the holder's once a state is out.
    QElapsedTimer r;
    r.start();
    waitUntilReady(ledger);
    std::printf("[%s] balances and cost book handed to the loaded state %.1f ms after it was published; RSS %.1f MiB\n",
                nameOf(size), r.nsecsElapsed() / 1e6, rssMiB());
  }

  const double plainMs = std::min(plainRead(path), plainRead(path));
  std::printf("[%s] plain C read of the same tables %.1f ms; ledger load / plain read = %.2f (aim <= 1.5)\n",
              nameOf(size), plainMs, plainMs > 0 ? loadMs / plainMs : 0.0);

  const std::string item = s.items().front().id;
  // One write through the holder, timed three ways: from the call, from the call's return on
  // the user-interface thread, and from COMMIT returning on the worker (a job queued right behind
  // the write's runs then), each to the first state published after it.
  struct Times {
    std::vector<double> fromWorkerCommit, fromCallReturn, fromCall, reports;
  };
  auto timeWrite = [&](Times& times, auto start) {
    // A trader saves a bill every few seconds at most; let the last write's work settle first.
    {
      QEventLoop idle;
      QTimer::singleShot(300, &idle, &QEventLoop::quit);
      idle.exec();
    }
    bool seen = false;
    qint64 published = 0;
    QElapsedTimer t;
    auto conn = QObject::connect(&ledger, &StateHolderBase::changed, [&] {
      if (!seen) {
        seen = true;
        published = t.nsecsElapsed();
      }
    });
    std::atomic<qint64> committed{0};
    t.start();
    auto write = start();
    auto mark = db.run([&t, &committed](Connection&) { committed = t.nsecsElapsed(); });
    await(std::move(write));
    const qint64 returned = t.nsecsElapsed();
    await(std::move(mark));
    waitUntil([&] { return seen; });
    QObject::disconnect(conn);
    // Party balances and the cost book of the new state, carried from the state before's.
    waitUntilReady(ledger);
    times.reports.push_back((t.nsecsElapsed() - published) / 1e6);
    times.fromWorkerCommit.push_back((published - committed.load()) / 1e6);
    times.fromCallReturn.push_back((published - returned) / 1e6);
    times.fromCall.push_back(published / 1e6);
  };
  auto report = [&](const char* what, const Times& times) {
    auto max = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("[%s] %s: worker COMMIT -> published median %.2f ms, p90 %.2f ms, max %.2f ms\n", nameOf(size), what,
                percentile(times.fromWorkerCommit, 0.5), percentile(times.fromWorkerCommit, 0.9),
                max(times.fromWorkerCommit));
    std::printf("[%s] %s: call returned -> published median %.2f ms, max %.2f ms; call -> published median %.2f ms, max %.2f ms\n",
                nameOf(size), what, percentile(times.fromCallReturn, 0.5), max(times.fromCallReturn),
                percentile(times.fromCall, 0.5), max(times.fromCall));
    std::printf("[%s] %s: published -> balances and cost book on the state median %.2f ms, max %.2f ms (aim <= 100 ms: %s)\n",
                nameOf(size), what, percentile(times.reports, 0.5), max(times.reports),
                percentile(times.reports, 0.5) <= 100 ? "met" : "missed");
  };

  Times adds, edits, deletes;
  std::vector<double> firstLookUp;
  const size_t stride = std::max<size_t>(1, s.bills().size() / 40);
  for (int i = 0; i < 15; ++i) {
    BillsCompanion header = BillsCompanion::insert(TradeKind::purchase, DateTime::now());
    std::string id;
    timeWrite(adds, [&]() -> QCoro::Task<> {
      auto task = ledger.addBill(header, {TradesCompanion::insert("", item, 10 + i, 2000)}, {{kCashAccountId, 1000}});
      id = co_await std::move(task);
    });
    // What a save waits for next: the new state's lines of the bill.
    QElapsedTimer look;
    look.start();
    const size_t lines = ledger.state().linesOf(id).size();
    firstLookUp.push_back(look.nsecsElapsed() / 1e6);
    if (lines != 1) std::printf("unexpected: %zu lines\n", lines);

    // An edit of an older bill, and the undo of another (both spread over the book).
    const Bill edited = s.bills()[(2 * i + 1) * stride];
    timeWrite(edits, [&] {
      return ledger.replaceBill(edited, {TradesCompanion::insert("", item, 5, 1000), TradesCompanion::insert("", item, 7, 1100)},
                                {{kCashAccountId, 500}});
    });
    if (ledger.state().linesOf(edited.id).size() != 2) std::printf("unexpected: the edit did not show\n");
    const std::string gone = s.bills()[(2 * i + 2) * stride].id;
    timeWrite(deletes, [&] { return ledger.deleteBill(gone); });
    if (!ledger.state().linesOf(gone).empty()) std::printf("unexpected: the deleted bill still shows\n");
  }
  {
    QElapsedTimer r;
    r.start();
    waitUntilReady(ledger);
    std::printf("[%s] balances and cost book handed to the state after the last delete %.1f ms later; RSS %.1f MiB\n",
                nameOf(size), r.nsecsElapsed() / 1e6, rssMiB());
  }
  report("addBill", adds);
  report("replaceBill", edits);
  report("deleteBill", deletes);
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
