// The speed and memory figures over four book sizes (about 18k, 73k, 182k and 365k bills) and how
// each grows with the book: the full reports, the period summaries, saving, editing and undoing a
// bill, the first look-up after a save, the load against a plain C read of the same tables, and
// resident memory. Resident memory never shrinks, so every size is measured in a process of its
// own: the program runs itself once per size and repeat, then prints the medians over the repeats.
//   growth_bench [1y|1y200|2.5y|5y]... [--repeats R] [--runs N] [--rounds W]
//       (default: all four sizes, 3 repeats, 5 runs of each report, 10 rounds of writes)
//   growth_bench --size TAG [--runs N] [--rounds W] [--out FILE]   one size in this process
// KESTRAVA_BENCH_SMALL=1 keeps to the books of one year.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "book_figures.h"
#include "book_generator.h"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

// How a figure is expected to grow with the book.
enum class Expect {
  count,   // the book's size itself
  linear,  // at most in step with the bills
  flat,    // not with the book (a month, one bill's rows by key): judged over the books of 200 bills a day
};

struct Row {
  const char* key;
  const char* label;
  const char* unit;
  double aim;  // on the largest book measured; 0 for none
  Expect expect;
};

const Row kRows[] = {
    {"bills", "bills", "", 0, Expect::count},
    {"lines", "bill lines", "", 0, Expect::count},
    {"payments", "payments", "", 0, Expect::count},
    {"balances", "party balances, full", "ms", kFullReportAimMs, Expect::linear},
    {"billTotals", "bill totals, full", "ms", kFullReportAimMs, Expect::linear},
    {"costBook", "cost book, full", "ms", kFullReportAimMs, Expect::linear},
    {"monthSummary", "period summary, a whole month", "ms", kMonthSummaryAimMs, Expect::flat},
    {"allSummary", "period summary, all time", "ms", kFullReportAimMs, Expect::linear},
    {"save", "save a new bill: COMMIT -> published", "ms", 0, Expect::flat},
    {"edit", "edit a bill: COMMIT -> published", "ms", 16, Expect::flat},
    {"undo", "undo a bill: COMMIT -> published", "ms", 16, Expect::flat},
    {"firstLookUp", "first save after opening: look-up", "ms", 16, Expect::flat},
    {"carriedSave", "reports carried after a save", "ms", 100, Expect::linear},
    {"carriedEdit", "reports carried after an edit", "ms", 100, Expect::linear},
    {"load", "ledger loaded after start", "ms", 0, Expect::linear},
    {"plainRead", "plain C read of the same tables", "ms", 0, Expect::linear},
    {"loadRatio", "load / plain read", "x", 1.5, Expect::flat},
    {"rssLoaded", "resident memory, ledger loaded", "MiB", 400, Expect::linear},
    {"rssReports", "resident memory, with reports", "MiB", 0, Expect::linear},
    {"rssPeak", "resident memory, peak", "MiB", 0, Expect::linear},
};

using Figures = std::map<std::string, double>;

// Measures one size in this process and writes its figures to `out` as "key value" lines.
int measureOne(BookSize size, int runs, int rounds, const QString& out) {
  const char* name = nameOf(size);
  Figures f;
  LoadedLedger book(size);
  {
    const LedgerState s = book.ledger().state();
    f["bills"] = static_cast<double>(s.bills().size());
    f["lines"] = static_cast<double>(s.trades().size());
    f["payments"] = static_cast<double>(s.payments().size());
  }
  f["load"] = book.loadMs();
  f["rssLoaded"] = book.rssLoadedMiB();
  std::printf("[%s] loaded in %.1f ms: %.0f bills, %.0f lines, %.0f payments; RSS %.1f MiB\n", name, f["load"],
              f["bills"], f["lines"], f["payments"], f["rssLoaded"]);
  const double reportsMs = book.waitForReports();
  f["rssReports"] = rssMiB();
  std::printf("[%s] balances and cost book on the loaded state %.1f ms after it was published; RSS %.1f MiB\n", name,
              reportsMs, f["rssReports"]);
  f["plainRead"] = plainReadMs(book.path());
  f["loadRatio"] = f["plainRead"] > 0 ? f["load"] / f["plainRead"] : 0;
  std::printf("[%s] plain C read of the same tables %.1f ms; ledger load / plain read = %.2f\n", name, f["plainRead"],
              f["loadRatio"]);

  const FullReports r = timeFullReports(book.ledger().state(), runs);
  printFullReports(name, r);
  f["balances"] = r.balances.median;
  f["billTotals"] = r.billTotals.median;
  f["costBook"] = r.costBook.median;
  f["monthSummary"] = r.monthSummary.median;
  f["allSummary"] = r.allSummary.median;

  const BillWrites w = timeBillWrites(book, rounds);
  printBillWrites(name, w);
  f["save"] = median(w.adds.fromWorkerCommit);
  f["edit"] = median(w.edits.fromWorkerCommit);
  f["undo"] = median(w.deletes.fromWorkerCommit);
  f["firstLookUp"] = w.lookUps.empty() ? 0 : w.lookUps.front();
  f["carriedSave"] = median(w.adds.reports);
  f["carriedEdit"] = median(w.edits.reports);
  book.waitForReports();
  f["rssPeak"] = peakRssMiB();
  std::printf("[%s] RSS %.1f MiB, peak %.1f MiB\n", name, rssMiB(), f["rssPeak"]);

  if (out.isEmpty()) return w.unexpected == 0 ? 0 : 1;
  QFile file(out);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
    return 1;
  }
  for (const auto& [key, value] : f) file.write(QByteArray::fromStdString(key + ' ' + std::to_string(value) + '\n'));
  return w.unexpected == 0 ? 0 : 1;
}

Figures readFigures(const QString& path) {
  Figures f;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return f;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() == 2) f[parts[0].toStdString()] = parts[1].toDouble();
  }
  return f;
}

QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

// Runs this program on one size; false when the run failed.
bool runChild(const QStringList& args) {
  std::fflush(stdout);
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("KESTRAVA_BENCH_FRESH"));  // a measuring run copies the book made before
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(), args);
  if (!child.waitForFinished(-1)) return false;
  return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

std::string formatValue(double v, const char* unit) {
  char buf[32];
  if (unit[0] == '\0' || std::string(unit) == "MiB") {
    std::snprintf(buf, sizeof buf, unit[0] == '\0' ? "%.0f" : "%.1f", v);
  } else {
    std::snprintf(buf, sizeof buf, v < 10 ? "%.2f" : "%.1f", v);
  }
  return buf;
}

// The exponent k in figure ~ bills^k between two books; NaN where either figure is not positive.
double exponent(const Figures& a, const Figures& b, const char* key) {
  const double fa = a.at(key), fb = b.at(key), na = a.at("bills"), nb = b.at("bills");
  if (fa <= 0 || fb <= 0 || na <= 0 || nb <= na) return std::nan("");
  return std::log(fb / fa) / std::log(nb / na);
}

void printTables(const std::vector<BookSize>& sizes, const std::vector<Figures>& med, int repeats, int runs) {
  std::printf(
      "\nFigures per book size (Release; medians over %d processes per size, each report a median of %d runs,\n"
      "each write a median of the process's rounds; time in ms, memory in MiB)\n",
      repeats, runs);
  std::printf("%-38s %-4s", "what", "unit");
  for (BookSize s : sizes) std::printf(" %10s", tagOf(s));
  std::printf("   aim on %s\n", tagOf(sizes.back()));
  for (const Row& row : kRows) {
    std::printf("%-38s %-4s", row.label, row.unit);
    for (const Figures& f : med) std::printf(" %10s", formatValue(f.at(row.key), row.unit).c_str());
    if (row.aim > 0) {
      const double last = med.back().at(row.key);
      std::printf("   <= %s: %s", formatValue(row.aim, row.unit).c_str(),
                  last <= row.aim ? "met" : ("missed x" + formatValue(last / row.aim, "x")).c_str());
    }
    std::printf("\n");
  }

  // Growth: each figure over the smallest book's, beside the growth in bills; k is the exponent
  // in figure ~ bills^k (1 linear, 0 flat). Figures that should not grow with the book are judged
  // over the books of 200 bills a day, whose months and bills are alike.
  size_t busy = 0;
  while (busy < sizes.size() && shapeOf(sizes[busy]).billsPerDay != 200) ++busy;
  std::printf(
      "\nGrowth over the %s book (k: figure ~ bills^k from the smallest to the largest book; k200: the same over\n"
      "the books of 200 bills a day; at most linear: k <= 1.15; does not grow: k200 <= 0.25)\n",
      tagOf(sizes.front()));
  std::printf("%-38s", "what");
  for (BookSize s : sizes) std::printf(" %7s", tagOf(s));
  std::printf(" %7s %7s  verdict\n", "k", "k200");
  for (const Row& row : kRows) {
    std::printf("%-38s", row.label);
    const double first = med.front().at(row.key);
    for (const Figures& f : med) {
      if (first > 0) {
        std::printf(" %7.2f", f.at(row.key) / first);
      } else {
        std::printf(" %7s", "-");
      }
    }
    const double k = sizes.size() > 1 ? exponent(med.front(), med.back(), row.key) : std::nan("");
    const double k200 = busy + 1 < sizes.size() ? exponent(med[busy], med.back(), row.key) : std::nan("");
    std::printf(" %7.2f %7.2f", k, k200);
    double largest = 0;
    for (const Figures& f : med) largest = std::max(largest, f.at(row.key));
    std::string verdict;
    if (row.expect == Expect::linear && !std::isnan(k)) verdict = k <= 1.15 ? "at most linear" : "FASTER than linear";
    if (row.expect == Expect::flat && !std::isnan(k200))
      verdict = k200 <= 0.25 ? "does not grow" : "GROWS with the book";
    // Below a millisecond the clock and the caches weigh as much as the book.
    if (!verdict.empty() && std::string(row.unit) == "ms" && largest < 1) verdict += " (under 1 ms on every book)";
    std::printf("  %s\n", verdict.c_str());
  }
}

int drive(std::vector<BookSize> sizes, int repeats, int runs, int rounds) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("load average at the start: %s\n", qPrintable(loadAverage()));
  // Books not made yet are made first, each in a process of its own, so that no measured
  // process carries the generator's memory.
  for (BookSize s : sizes) {
    if (QFile::exists(cachedBookPath(s)) && !qEnvironmentVariableIsSet("KESTRAVA_BENCH_FRESH")) continue;
    std::printf("[%s] making the book (once; kept as %s)\n", nameOf(s), qPrintable(cachedBookPath(s)));
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--make"), QString::fromLatin1(tagOf(s))});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
      std::fprintf(stderr, "[%s] making the book failed\n", nameOf(s));
      return 1;
    }
  }
  QTemporaryDir dir;
  std::vector<std::vector<Figures>> all(sizes.size());
  // Sizes take turns, so a busy spell on the machine spreads over all of them.
  for (int r = 0; r < repeats; ++r) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      std::printf("== %s, run %d of %d\n", nameOf(sizes[i]), r + 1, repeats);
      const QString out = dir.filePath(QStringLiteral("%1-%2.txt").arg(i).arg(r));
      if (!runChild({QStringLiteral("--size"), QString::fromLatin1(tagOf(sizes[i])), QStringLiteral("--runs"),
                     QString::number(runs), QStringLiteral("--rounds"), QString::number(rounds),
                     QStringLiteral("--out"), out})) {
        std::fprintf(stderr, "[%s] the measuring run failed\n", nameOf(sizes[i]));
        return 1;
      }
      all[i].push_back(readFigures(out));
    }
  }
  std::vector<Figures> med(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    for (const Row& row : kRows) {
      std::vector<double> v;
      for (const Figures& f : all[i]) {
        const auto it = f.find(row.key);
        if (it != f.end()) v.push_back(it->second);
      }
      med[i][row.key] = median(v);
    }
  }
  printTables(sizes, med, repeats, runs);
  std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<BookSize> sizes;
  int repeats = 3, runs = 5, rounds = 10;
  QString one, make, out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    BookSize s;
    if (sizeFromTag(a, s)) {
      sizes.push_back(s);
    } else if (a == "--repeats" && hasValue) {
      repeats = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--runs" && hasValue) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--rounds" && hasValue) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--size" && hasValue) {
      one = QString::fromLocal8Bit(argv[++i]);
    } else if (a == "--make" && hasValue) {
      make = QString::fromLocal8Bit(argv[++i]);
    } else if (a == "--out" && hasValue) {
      out = QString::fromLocal8Bit(argv[++i]);
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
      return 2;
    }
  }
  BookSize size;
  if (!make.isEmpty()) {
    if (!sizeFromTag(make.toStdString(), size)) return 2;
    QTemporaryDir dir;
    generateBookFile(size, dir.filePath(QStringLiteral("book.sqlite")));
    return 0;
  }
  if (!one.isEmpty()) {
    if (!sizeFromTag(one.toStdString(), size)) {
      std::fprintf(stderr, "unknown book size: %s\n", qPrintable(one));
      return 2;
    }
    return measureOne(size, runs, rounds, out);
  }
  if (sizes.empty()) {
    for (BookSize s : kAllBookSizes) {
      if (std::getenv("KESTRAVA_BENCH_SMALL") == nullptr || shapeOf(s).days <= 365) sizes.push_back(s);
    }
  }
  // Smallest first: growth is measured from the smallest book.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return drive(sizes, repeats, runs, rounds);
}
