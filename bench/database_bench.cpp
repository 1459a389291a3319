// Writes generated books through the typed write layer and reads every live row of every table
// back as typed rows; prints rows per second and read times.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "book_generator.h"
#include "data/app_database.h"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

// Every row of every table (live rows of the book tables), read whole into typed rows in one job.
int64_t readEverything(AppDatabase& db) {
  const AppDatabase* book = &db;
  auto job = [book](Connection& c) {
    int64_t n = 0;
    n += selectLiveRows(c, book->items).size();
    n += selectLiveRows(c, book->parties).size();
    n += selectLiveRows(c, book->bills).size();
    n += selectLiveRows(c, book->trades).size();
    n += selectLiveRows(c, book->accounts).size();
    n += selectLiveRows(c, book->payments).size();
    n += selectLiveRows(c, book->rates).size();
    n += selectLiveRows(c, book->transfers).size();
    n += selectLiveRows(c, book->expenses).size();
    n += selectLiveRows(c, book->cashDays).size();
    n += selectLiveRows(c, book->accountBalances).size();
    n += selectLiveRows(c, book->shopSettings).size();
    n += selectLiveRows(c, book->cashAdds).size();
    n += selectLiveRows(c, book->stockLosses).size();
    n += selectRows(c, book->syncOutbox).size();
    n += selectRows(c, book->syncState).size();
    n += selectRows(c, book->syncApplying).size();
    return n;
  };
  return await(db.run(job));
}

void runSize(BookSize size) {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath("kestrava.sqlite"));
  const GenerationStats stats = generateBookNow(db, size);
  std::printf("%s: wrote %lld rows (%lld bills) in %.2f s: %.0f rows/s\n", nameOf(size),
              static_cast<long long>(stats.rows), static_cast<long long>(stats.bills), stats.seconds,
              stats.rowsPerSecond());
  for (int round = 0; round < 2; ++round) {
    QElapsedTimer clock;
    clock.start();
    const int64_t rows = readEverything(db);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%s: read %lld live rows of every table as typed rows in %.3f s (%s)\n", nameOf(size),
                static_cast<long long>(rows), seconds, round == 0 ? "first read" : "warm");
  }
  QCoro::waitFor(db.close());  // close reports no failure

  // Opening the current book again: its tables and columns, every page and index and every
  // reference are checked before the first statement is answered.
  AppDatabase again(dir.filePath("kestrava.sqlite"));
  QElapsedTimer clock;
  clock.start();
  await(again.customSelect("SELECT 1"));
  const double openSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  QCoro::waitFor(again.close());
  // The two checks on their own, on a read-only connection.
  auto c = Connection::open(dir.filePath("kestrava.sqlite").toStdString(), SQLITE_OPEN_READONLY);
  clock.restart();
  const SqlValue integrity = c->selectValue("PRAGMA integrity_check(10)");
  const double integritySeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  clock.restart();
  const size_t dangling = c->select("PRAGMA foreign_key_check").size();
  const double referenceSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const auto* verdict = std::get_if<std::string>(&integrity);
  std::printf("%s: opening with every check %.3f s (integrity_check %.3f s: %s; foreign_key_check %.3f s: %zu rows)\n",
              nameOf(size), openSeconds, integritySeconds, verdict ? verdict->c_str() : "?", referenceSeconds,
              dangling);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // --small (or KESTRAVA_BENCH_SMALL=1) runs only the one-year book.
  const bool smallOnly = (argc > 1 && std::strcmp(argv[1], "--small") == 0) ||
                         qEnvironmentVariableIntValue("KESTRAVA_BENCH_SMALL") == 1;
  try {
    runSize(BookSize::oneYear);
    if (!smallOnly) runSize(BookSize::fiveYears);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
