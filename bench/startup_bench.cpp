// Time from process start to the first frame, and to the loaded ledger, on generated books.
// The parent generates each book once, then starts itself per run so every run is a new process.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "book_generator.h"
#include "data/app_database.h"
#include "logic/ledger_cubit.h"
#include "root/kestrava_app.h"
#include "root/start_up.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/theme.h"

using namespace kestrava;
using Clock = std::chrono::steady_clock;

namespace {

// One program plays two roles, picked in main by the --measure argument. The parent writes a
// generated book into a temporary folder and starts its own executable on that folder several
// times, reading two numbers from each child's standard output. In the child, StartUp's signals
// and the ledger's changed signal fill in the two moments, and the event loop ends once both are
// known. The folder layout, the output format and the exit codes are the contract between the two
// processes.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Child: start the application on the given book and report the two moments.
int measure(int argc, char** argv, Clock::time_point t0, const QString& folder) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  theme::buildTheme(app);
  StartUp::Options options;
  options.preferencesFile = folder + QStringLiteral("/preferences.json");
  const QString book = folder + QStringLiteral("/kestrava.sqlite");
  options.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
  options.systemLanguage = QStringLiteral("en");
  StartUp start(options);

  // -1 means not yet measured. Both callers of finishIfDone may run it early, and nothing is
  // printed until both values are zero or more.
  double firstFrame = -1, ledgerLoaded = -1;
  auto finishIfDone = [&] {
    if (firstFrame >= 0 && ledgerLoaded >= 0) {
      std::printf("%.1f %.1f\n", firstFrame, ledgerLoaded);
      std::fflush(stdout);
      QCoreApplication::exit(0);
    }
  };
  QObject::connect(&start, &StartUp::started, &app, [&] {
    // The first frame after the start: paint the window now, as the screen would.
    if (auto* w = start.window()) w->grab();
    // Read after grab() has rendered the window, so the painting is part of the figure.
    firstFrame = msSince(t0);
    LedgerCubit& ledger = start.root()->generation()->ledger();
    // lp keeps the ledger's address by value, because the local reference is gone when a later
    // signal runs this lambda.
    auto check = [&, lp = &ledger] {
      if (ledgerLoaded < 0 && lp->state().loaded()) {
        ledgerLoaded = msSince(t0);
        finishIfDone();
      }
    };
    QObject::connect(&ledger, &LedgerCubit::changed, &app, check);
    // The ledger may have finished loading before the connection was made, so its state is also
    // looked at once directly.
    check();
    finishIfDone();
  });
  QObject::connect(&start, &StartUp::failedToStart, &app, [] {
    std::fprintf(stderr, "start failed\n");
    QCoreApplication::exit(2);
  });
  QTimer::singleShot(600000, &app, [] { QCoreApplication::exit(3); });
  start.run();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  const auto t0 = Clock::now();
  if (argc >= 3 && std::string(argv[1]) == "--measure") return measure(argc, argv, t0, QString::fromLocal8Bit(argv[2]));

  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QCoreApplication app(argc, argv);
  const int runs = 5;
  for (auto size : {bench::BookSize::oneYear, bench::BookSize::fiveYears}) {
    QTemporaryDir dir;
    {
      // The inner block destroys this database object before a child process opens the same file.
      AppDatabase db(dir.path() + QStringLiteral("/kestrava.sqlite"));
      bench::generateBookNow(db, size);
    }
    std::printf("%s book:\n", bench::nameOf(size));
    for (int i = 0; i < runs; ++i) {
      QProcess child;
      child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), dir.path()});
      if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::printf("  run %d failed: %s\n", i + 1, child.readAllStandardError().constData());
        continue;
      }
      double frame = 0, loaded = 0;
      std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf", &frame, &loaded);
      std::printf("  run %d: first frame %.1f ms, ledger loaded %.1f ms\n", i + 1, frame, loaded);
    }
  }
  return 0;
}
