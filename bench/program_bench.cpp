// The program as a trader starts it, on the five-year book: the start as the program makes it
// (preferences, device id, book, root), a stored session for a shop, the server offline. Once
// with the book synced (an empty outbox) and once with every row waiting in the outbox (a book
// never synced). Each run is a process of its own and reports:
//   - exec to the summary's figures on screen (the dashboard built with the ledger's reports);
//   - the longest stall of the interface thread during that load (an event-loop probe);
//   - the longest interface-thread stall around a save (from the write to the state with its
//     reports), over 50 saves, and their median;
//   - the interface thread's processor time per save, and over 50 more saves with the probe
//     stopped (its own wake-ups are not the program's work);
//   - resident memory after the first 50 saves, and its peak.
// The machine's load and cores are printed beside each figure.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <valgrind/callgrind.h>

#include "bench_support.h"
#include "book_figures.h"
#include "data/repositories/secure_token_storage.h"
#include "data/schema.h"
#include "logic/app_device_ids.h"
#include "logic/build_sync.h"
#include "logic/device_id.h"
#include "logic/ledger_cubit.h"
#include "logic/period_cubit.h"
#include "logic/preferences.h"
#include "logic/rates_prompt_cubit.h"
#include "logic/sync_cubit.h"
#include "root/kestrava_app.h"
#include "root/start_up.h"
#include "support/memory_secret_store.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/home_shell.h"
#include "ui/screens/dashboard_screen.h"
#include "ui/screens/day_book_screen.h"
#include "ui/screens/rates_screen.h"
#include "ui/screens/trades_screen.h"
#include "ui/theme.h"

using namespace kestrava;
using Clock = std::chrono::steady_clock;

namespace {

// KESTRAVA_BENCH_SAVES makes fewer (or more) saves, for a run under a profiler.
int saveCount() {
  return qEnvironmentVariableIsSet("KESTRAVA_BENCH_SAVES")
             ? std::max(1, qEnvironmentVariableIntValue("KESTRAVA_BENCH_SAVES"))
             : 50;
}

// KESTRAVA_BENCH_STACKS=<ms>: while the interface thread has been away from its event loop longer
// than that during the saves, its stack every 2 ms (on stderr, "stack:" then the frames), to find
// what a long stall runs or waits on.
namespace stacks {
std::atomic<int64_t> lastTick{0};  // steady-clock nanoseconds of the probe's last tick
std::atomic<bool> watching{false};
void onSignal(int) {
  void* frames[64];
  const int n = backtrace(frames, 64);
  static const char head[] = "stack:\n";
  (void)!write(2, head, sizeof head - 1);
  backtrace_symbols_fd(frames, n, 2);
}
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
void start() {
  const int ms = qEnvironmentVariableIntValue("KESTRAVA_BENCH_STACKS");
  if (ms <= 0) return;
  signal(SIGUSR2, onSignal);
  const pthread_t ui = pthread_self();
  std::thread([ui, ms] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (watching && nowNs() - lastTick > int64_t(ms) * 1000000) pthread_kill(ui, SIGUSR2);
    }
  }).detach();
}
}  // namespace stacks

// Ticks every millisecond on the interface thread; the longest gap between two ticks since the
// last reset is the longest time the thread did not get back to its event loop.
class StallProbe : public QObject {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      const auto now = Clock::now();
      longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
      last_ = now;
      stacks::lastTick = stacks::nowNs();
    });
    reset();
    // Under valgrind the probe's ticks, many more while the other threads crawl, would be most
    // of what the interface thread is counted for.
    // KESTRAVA_BENCH_NO_PROBE=1 leaves it off natively too, to see what its own wake-ups cost.
    if (!RUNNING_ON_VALGRIND && !qEnvironmentVariableIsSet("KESTRAVA_BENCH_NO_PROBE")) timer_.start();
  }
  void reset() {
    last_ = Clock::now();
    longest_ = 0;
  }
  void stop() { timer_.stop(); }
  // The longest gap so far, the one still open included.
  double longest() const {
    return std::max(longest_, std::chrono::duration<double, std::milli>(Clock::now() - last_).count());
  }

 private:
  QTimer timer_;
  Clock::time_point last_;
  double longest_ = 0;
};

// The interface thread's time on a processor and its time waiting for one (runnable, not
// running), in ms, from the scheduler's own count: a stall the thread spends waiting is the
// machine's load, not the program's work.
struct ThreadTimes {
  double running = 0, waiting = 0;
};
// A file of the interface thread's in /proc, empty where it cannot be read.
QByteArray threadFile(const char* name) {
  QFile f(QStringLiteral("/proc/thread-self/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
ThreadTimes threadTimes() {
  const QList<QByteArray> v = threadFile("schedstat").trimmed().split(' ');
  ThreadTimes t;
  if (v.size() >= 2) t = {v[0].toDouble() / 1e6, v[1].toDouble() / 1e6};
  return t;
}

// KESTRAVA_BENCH_PAINTS=1: which widgets were painted or laid out again during the saves, most
// first, to find what a save redraws.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint || e->type() == QEvent::LayoutRequest) {
      QString name = QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName();
      for (QObject* p = o->parent(); p && name.size() < 160; p = p->parent())
        if (!p->objectName().isEmpty()) {
          name += QStringLiteral(" in ") + p->objectName();
          break;
        }
      ++counts_[phase + (e->type() == QEvent::Paint ? QStringLiteral(" paint ") : QStringLiteral(" layout ")) + name];
    }
    return false;
  }
  QString phase = QStringLiteral("written");  // what the save reached: written, state, reports
  void print() const {
    std::vector<std::pair<int, QString>> v;
    for (auto it = counts_.begin(); it != counts_.end(); ++it) v.emplace_back(it.value(), it.key());
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < v.size() && i < 40; ++i)
      std::fprintf(stderr, "screens: %5d %s\n", v[i].first, qPrintable(v[i].second));
  }

 private:
  QHash<QString, int> counts_;
};

// The interface thread's user and kernel time in clock ticks, from /proc/thread-self/stat.
struct CpuTicks {
  double user = 0, kernel = 0;
};
CpuTicks cpuTicks() {
  CpuTicks t;
  const QByteArray all = threadFile("stat");
  if (all.isEmpty()) return t;
  // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th, stime the 15th.
  const QList<QByteArray> v = all.mid(all.lastIndexOf(')') + 2).split(' ');
  if (v.size() >= 13) t = {v[11].toDouble(), v[12].toDouble()};
  return t;
}

template <typename P>
void waitUntil(P pred) {
  // Sleeps until the next event (the probe ticks every millisecond), so the thread's processor
  // time is the program's, not this loop's.
  while (!pred()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Child: the program's start on the book in `folder`, then the saves.
int measure(int argc, char** argv, Clock::time_point t0, const QString& folder) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  theme::buildTheme(app);
  StallProbe probe;
  StartUp::Options options;
  options.preferencesFile = folder + QStringLiteral("/preferences.json");
  const QString book = folder + QStringLiteral("/kestrava.sqlite");
  options.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
  options.systemLanguage = QStringLiteral("en");
  options.makeServer = [](AppDeviceIds& ids) {
    auto secrets = std::make_unique<test::MemorySecretStore>();
    Session s;
    s.userId = QStringLiteral("bench-user");
    s.phone = QStringLiteral("+919800000000");
    s.accessToken = QStringLiteral("bench-access");
    s.accessExpiresAt = QDateTime::currentDateTime().addDays(30);
    s.refreshToken = QStringLiteral("bench-refresh");
    s.shopId = QStringLiteral("bench-shop");
    s.role = QStringLiteral("owner");
    SecureTokenStorage storage(*secrets);
    bench::await(storage.write(s));
    BuildSyncOptions o;
    o.config.baseUrl = QStringLiteral("https://127.0.0.1:9");  // nothing answers: offline
    o.secretStore = std::move(secrets);
    return buildSync(ids, std::move(o));
  };
  StartUp start(options);

  double summaryMs = -1, loadStall = 0;
  screens::DashboardScreen* dashboard = nullptr;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, &app, [&] {
    KestravaApp* root = start.root();
    if (!root || !root->generation() || !start.window()) return;
    if (!dashboard) {
      for (auto* d : start.window()->findChildren<screens::DashboardScreen*>())
        if (d->isVisible()) dashboard = d;
      if (!dashboard) return;
    }
    // The home shell shows the summary once the ledger is loaded (with its reports); its first
    // build has the figures.
    if (dashboard->builds() == 0 || !root->generation()->ledger().state().loaded()) return;
    start.window()->grab();
    summaryMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    loadStall = probe.longest();
    watch.stop();
    QCoreApplication::exit(0);
  });
  QObject::connect(&start, &StartUp::started, &app, [&] {
    if (KestravaApp* root = start.root()) root->generation()->ratesPrompt().markShown(QDateTime::currentDateTime());
    start.window()->resize(1280, 720);
  });
  QObject::connect(&start, &StartUp::failedToStart, &app, [] {
    std::fprintf(stderr, "start failed\n");
    QCoreApplication::exit(2);
  });
  watch.start();
  start.run();
  if (QApplication::exec() != 0 || summaryMs < 0) return 2;

  // KESTRAVA_BENCH_SCREEN=daybook or =rates makes the saves with that screen open (the summary
  // stays under the day book's sheet); =trades with the trades tab listing all time, each save
  // waiting until its list is made; =trades-day the same with the tab listing the book's last day;
  // =tour with every tab shown once before the summary.
  BookGeneration& gen = *start.root()->generation();
  const QByteArray screen = qgetenv("KESTRAVA_BENCH_SCREEN");
  screens::RebuildingPage* open = nullptr;
  screens::TradesScreen* trades = nullptr;
  if (screen == "trades" || screen == "trades-day") {
    if (screen == "trades") {
      gen.period().select(PeriodType::all);
    } else {
      // The generated book ends before today: its last day stands for the trader's day.
      DateTime last = gen.ledger().state().bills().front().date;
      for (const Bill& b : gen.ledger().state().bills())
        if (b.date.isAfter(last)) last = b.date;
      gen.period().setCustom(last, last);
    }
    if (auto* shell = start.window()->findChild<HomeShell*>()) shell->setCurrentTab(1);
    waitUntil([&] {
      return (trades = start.window()->findChild<screens::TradesScreen*>()) && trades->isVisible() &&
             !trades->filling();
    });
  } else if (screen == "tour") {
    // Each tab once, then the summary: what the pages left behind stays with the saves.
    if (auto* shell = start.window()->findChild<HomeShell*>()) {
      for (const int tab : {1, 2, 3, 4, 0}) {
        shell->setCurrentTab(tab);
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      }
    }
  } else if (screen == "daybook") {
    screens::showDayBook(start.window(), gen);
    waitUntil([&] { return (open = start.window()->findChild<screens::DayBookScreen*>()) && open->builds() > 0; });
  } else if (screen == "rates") {
    if (auto* shell = start.window()->findChild<HomeShell*>()) shell->setCurrentTab(4);
    waitUntil([&] { return (open = start.window()->findChild<screens::RatesScreen*>()) && open->builds() > 0; });
  }
  const int openBuilds = open ? open->builds() : 0;
  const int openUpdates = open ? open->inPlaceUpdates() : 0;
  const int dashboardBuilds = dashboard->builds(), dashboardUpdates = dashboard->inPlaceUpdates();
  LedgerCubit& ledger = gen.ledger();
  // Not a state kept across the saves: it would hold that state's reports and tables, which the
  // program itself lets go of.
  const std::string party = ledger.state().parties().front().id;
  const std::string item = ledger.state().items().front().id;
  // The new bill is looked for only when the state or its reports changed: a look-up on every
  // turn of the loop would be the bench's own stall, not the program's.
  bool changed = false;
  PaintCounter paints;
  QObject::connect(&ledger, &StateHolderBase::changed, &app, [&] {
    changed = true;
    paints.phase = QStringLiteral("state");
  });
  QObject::connect(&ledger, &LedgerCubit::reportsChanged, &app, [&] {
    changed = true;
    paints.phase = QStringLiteral("reports");
  });
  std::vector<double> stalls, running, waiting;
  stacks::start();
  stacks::lastTick = stacks::nowNs();
  stacks::watching = true;
  const int count = saveCount();
  const CpuTicks ticksBefore = cpuTicks();
  if (qEnvironmentVariableIsSet("KESTRAVA_BENCH_PAINTS")) app.installEventFilter(&paints);
  // Under callgrind (--instr-atstart=no) only the saves are counted, the start not.
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
  int made = 0;
  auto save = [&] {
    const int i = made++;
    paints.phase = QStringLiteral("written");
    BillsInsert opt;
    opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(party));
    const std::string id =
        bench::await(ledger.addBill(BillsCompanion::insert(TradeKind::purchase, DateTime::now(), opt),
                                    {TradesCompanion::insert(std::string(), item, 10.0 + i, 2500)}, {}));
    waitUntil(
        [&] { return std::exchange(changed, false) && ledger.state().bill(id) && ledger.state().reportsReady(); });
    if (trades) waitUntil([&] { return !trades->filling(); });
    // The screens' rebuilds of the new state run on the next turns.
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
  };
  for (int i = 0; i < count; ++i) {
    const ThreadTimes before = threadTimes();
    probe.reset();
    save();
    stalls.push_back(probe.longest());
    const ThreadTimes after = threadTimes();
    running.push_back(after.running - before.running);
    waiting.push_back(after.waiting - before.waiting);
    // KESTRAVA_BENCH_EACH=1: every save's figures, to find which save stalls and whether it ran
    // or waited meanwhile.
    if (qEnvironmentVariableIsSet("KESTRAVA_BENCH_EACH"))
      std::fprintf(stderr, "screens: save %2d stall %5.1f ms, on a processor %5.1f ms, waiting %5.1f ms\n", i,
                   stalls.back(), running.back(), waiting.back());
  }
  // As many saves again with the probe stopped: its thousand wake-ups a second cost the thread
  // processor time of their own (most of the figure above on a loaded machine), which the
  // program without the probe does not have.
  // Memory as after the first saves, before the second round.
  const double rss = bench::statusMiB("VmRSS:"), peak = bench::statusMiB("VmHWM:");
  std::vector<double> quiet;
  if (!RUNNING_ON_VALGRIND) {
    probe.stop();
    stacks::watching = false;
    for (int i = 0; i < count; ++i) {
      const ThreadTimes before = threadTimes();
      save();
      quiet.push_back(threadTimes().running - before.running);
    }
  } else {
    quiet = running;
  }
  CALLGRIND_DUMP_STATS_AT("saves");
  CALLGRIND_STOP_INSTRUMENTATION;
  // Which pages built anew and which took the change in place, and where the thread's processor
  // time went (user or kernel, in clock ticks of /proc), for the figures' reading.
  std::fprintf(stderr, "screens: summary %d builds, %d in place", dashboard->builds() - dashboardBuilds,
               dashboard->inPlaceUpdates() - dashboardUpdates);
  if (open)
    std::fprintf(stderr, "; %s %d builds, %d in place", screen.constData(), open->builds() - openBuilds,
                 open->inPlaceUpdates() - openUpdates);
  const CpuTicks ticks = cpuTicks();
  app.removeEventFilter(&paints);
  std::fprintf(stderr, "; the thread's time over the saves: user %.0f ms, kernel %.0f ms\n",
               (ticks.user - ticksBefore.user) * 1000.0 / sysconf(_SC_CLK_TCK),
               (ticks.kernel - ticksBefore.kernel) * 1000.0 / sysconf(_SC_CLK_TCK));
  paints.print();
  const bench::Figures saves = bench::figures(stalls);
  const double longestSave = *std::max_element(stalls.begin(), stalls.end());
  const bench::Figures run = bench::figures(running), wait = bench::figures(waiting);
  const bench::Figures calm = bench::figures(quiet);
  std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", summaryMs, loadStall, longestSave,
              saves.median, rss, peak, run.median, *std::max_element(running.begin(), running.end()), wait.median,
              *std::max_element(waiting.begin(), waiting.end()), calm.median,
              *std::max_element(quiet.begin(), quiet.end()));
  std::fflush(stdout);
  // KESTRAVA_BENCH_QUICK_EXIT ends the child here without freeing anything, so a heap profiler's
  // "leaked at exit" is what the program held after the saves.
  if (qEnvironmentVariableIsSet("KESTRAVA_BENCH_QUICK_EXIT")) std::_Exit(0);
  return 0;
}

// Every live row of the book waiting in the outbox, as in a book never synced.
void fillOutbox(const QString& path) {
  AppDatabase db(path);
  bench::await(db.transaction([](Connection& c) {
    for (const std::string& t : bookTableNames())
      c.execute("INSERT OR REPLACE INTO sync_outbox (table_name, row_id, changed_at) SELECT '" + t +
                "', id, updated_at FROM " + t);
  }));
  const int64_t n = std::get<int64_t>(
      bench::await(db.run([](Connection& c) { return c.selectValue("SELECT COUNT(*) FROM sync_outbox"); })));
  std::printf("  outbox filled: %lld entries\n", static_cast<long long>(n));
  bench::await(db.close());
}

}  // namespace

int main(int argc, char** argv) {
  const auto t0 = Clock::now();
  if (argc >= 3 && std::string(argv[1]) == "--measure") return measure(argc, argv, t0, QString::fromLocal8Bit(argv[2]));

  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QCoreApplication app(argc, argv);
  const int runs =
      qEnvironmentVariableIsSet("KESTRAVA_BENCH_RUNS") ? qEnvironmentVariableIntValue("KESTRAVA_BENCH_RUNS") : 2;
  const bench::BookSize size =
      std::getenv("KESTRAVA_BENCH_SMALL") ? bench::BookSize::oneYear : bench::BookSize::fiveYears;
  int status = 0;
  // KESTRAVA_BENCH_ONLY=synced or =outbox runs one of the two books.
  const QByteArray only = qgetenv("KESTRAVA_BENCH_ONLY");
  for (const bool fullOutbox : {false, true}) {
    if ((only == "synced" && fullOutbox) || (only == "outbox" && !fullOutbox)) continue;
    QTemporaryDir dir;
    const QString book = dir.path() + QStringLiteral("/kestrava.sqlite");
    bench::generateBookFile(size, book);
    if (fullOutbox) fillOutbox(book);
    {
      auto store = PreferencesStore::open(dir.path() + QStringLiteral("/preferences.json"));
      Preferences::settings(store).setString(QStringLiteral("locale"), QStringLiteral("en"));
      Preferences deviceView = Preferences::unprefixed(store);
      const QString id = deviceId(deviceView);
      store->flush();
      // The book already names this device, as after the program's first start on it.
      AppDatabase db(book);
      bench::await(checkSyncDevice(db, id));
      bench::await(db.close());
    }
    bench::flushToDisk(book);
    std::printf("%s book, %s:\n", bench::nameOf(size), fullOutbox ? "every row in the outbox" : "synced");
    for (int i = 0; i < runs; ++i) {
      QProcess child;
      child.setProcessChannelMode(QProcess::SeparateChannels);
      // KESTRAVA_BENCH_WRAP runs the child under a profiler, e.g. "valgrind --tool=callgrind
      // --instr-atstart=no --separate-threads=yes" or "heaptrack -o /tmp/x".
      QStringList command =
          QString::fromLocal8Bit(qgetenv("KESTRAVA_BENCH_WRAP")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      const bool wrapped = !command.isEmpty();
      command << QCoreApplication::applicationFilePath() << QStringLiteral("--measure") << dir.path();
      const QString program = command.takeFirst();
      child.start(program, command);
      if (!child.waitForFinished(wrapped ? -1 : 900000) || child.exitCode() != 0) {
        std::printf("  run %d failed: %s\n", i + 1, child.readAllStandardError().right(2000).constData());
        status = 1;
        continue;
      }
      double summary = 0, loadStall = 0, saveStall = 0, saveMedian = 0, rss = 0, peak = 0;
      double runMedian = 0, runMax = 0, waitMedian = 0, waitMax = 0, calmMedian = 0, calmMax = 0;
      // The figures are the child's last line (a wrapping tool may print before them).
      const QByteArray out = child.readAllStandardOutput().trimmed();
      std::sscanf(out.mid(out.lastIndexOf('\n') + 1).constData(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf",
                  &summary, &loadStall, &saveStall, &saveMedian, &rss, &peak, &runMedian, &runMax, &waitMedian,
                  &waitMax, &calmMedian, &calmMax);
      const QByteArray m = bench::machine().toUtf8();
      std::printf("  run %d: exec to summary figures %.0f ms (longest interface stall meanwhile %.0f ms)  [%s]\n",
                  i + 1, summary, loadStall, m.constData());
      std::printf("         interface stall around a save: longest %.1f ms, median %.1f ms over %d saves  [%s]\n",
                  saveStall, saveMedian, saveCount(), m.constData());
      std::printf(
          "         interface thread per save: on a processor median %.1f ms (most %.1f), waiting for one "
          "median %.1f ms (most %.1f)  [%s]\n",
          runMedian, runMax, waitMedian, waitMax, m.constData());
      std::printf(
          "         interface thread per save without the stall probe: on a processor median %.1f ms (most %.1f)"
          "  [%s]\n",
          calmMedian, calmMax, m.constData());
      const QByteArray err = child.readAllStandardError();
      for (const QByteArray& line : err.split('\n'))
        if (line.startsWith("screens: ")) std::printf("         %s\n", line.constData());
      // The stacks of KESTRAVA_BENCH_STACKS, whole, after the figures.
      if (qEnvironmentVariableIsSet("KESTRAVA_BENCH_STACKS"))
        std::fwrite(err.constData(), 1, size_t(err.size()), stdout);
      std::printf("         resident memory after %d saves %.0f MiB (peak %.0f MiB)  [%s]\n", saveCount(), rss, peak,
                  m.constData());
      std::fflush(stdout);
    }
  }
  return status;
}
