// Writes generated books through the typed write layer and reads every live row of every table
// back as typed rows; prints rows per second and read times.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// What one small save costs at COMMIT with the book's synchronous setting (EXTRA: the folder is
// synced after the journal goes, so a reported save survives a power cut) against FULL.
void timeCommits(const QString& path, BookSize size) {
  AppDatabase db(path);
  await(db.customSelect("SELECT 1"));
  const auto rowids = await(db.customSelect("SELECT rowid FROM bills ORDER BY rowid LIMIT 81"));
  const char* modes[] = {"EXTRA", "FULL"};
  std::vector<double> ms[2];
  for (size_t i = 0; i < rowids.size(); ++i) {
    // The first save flushes what the file still had in the page cache, so it counts for neither;
    // the two settings then take turns, so both meet the same disk.
    const size_t mode = i % 2;
    await(db.customStatement(std::string("PRAGMA synchronous = ") + modes[mode]));
    const int64_t rowid = std::get<int64_t>(rowids[i].at("rowid"));
    // A new text each time: SQLite writes nothing for a row whose bytes stay the same.
    const std::string note = std::string("saved ") + std::to_string(i);
    QElapsedTimer clock;
    clock.start();
    auto job = [rowid, note](Connection& c) {
      c.execute("UPDATE bills SET note = ? WHERE rowid = ?", {SqlValue(note), SqlValue(rowid)});
    };
    await(db.transaction(std::move(job)));
    if (i > 0) ms[mode].push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  for (size_t mode = 0; mode < 2; ++mode) {
    std::printf("%s: one-bill save with synchronous = %s: median %.2f ms, max %.2f ms over %zu saves\n", nameOf(size),
                modes[mode], median(ms[mode]), *std::max_element(ms[mode].begin(), ms[mode].end()), ms[mode].size());
  }
  QCoro::waitFor(db.close());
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
  // The page check opening ran before the full one, for comparison.
  clock.restart();
  c->selectValue("PRAGMA quick_check(10)");
  const double quickSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  c.reset();
  const auto* verdict = std::get_if<std::string>(&integrity);
  std::printf(
      "%s: opening with every check %.3f s (integrity_check %.3f s: %s; foreign_key_check %.3f s: %zu rows;"
      " quick_check alone %.3f s)\n",
      nameOf(size), openSeconds, integritySeconds, verdict ? verdict->c_str() : "?", referenceSeconds, dangling,
      quickSeconds);
  timeCommits(dir.filePath("kestrava.sqlite"), size);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // --small (or KESTRAVA_BENCH_SMALL=1) runs only the one-year book.
  const bool smallOnly =
      (argc > 1 && std::strcmp(argv[1], "--small") == 0) || qEnvironmentVariableIntValue("KESTRAVA_BENCH_SMALL") == 1;
  try {
    runSize(BookSize::oneYear);
    if (!smallOnly) runSize(BookSize::fiveYears);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
