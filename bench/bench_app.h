#pragma once
// The set-up of the benchmarks that time the app's own screens: a generated book opened in the
// whole app, and the programs' common start.
#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "bench_support.h"
#include "logic/auth_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/rates_prompt_cubit.h"
#include "root/kestrava_app.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/theme.h"

namespace kestrava::bench {

// A generated book of `size` in a temporary folder, opened by the whole app in a 1280x720 window:
// English, the rates prompt already shown today, signed in to a shop, and the ledger loaded.
class OpenedBook {
 public:
  explicit OpenedBook(BookSize size) {
    const QString book = dir_.path() + QStringLiteral("/kestrava.sqlite");
    generateBookFile(size, book);
    KestravaApp::Options o;
    o.store = PreferencesStore::open(dir_.path() + QStringLiteral("/prefs/preferences.json"));
    o.database = std::make_unique<AppDatabase>(book);
    o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
    o.systemLanguage = QStringLiteral("en");
    app_ = std::make_unique<KestravaApp>(std::move(o));
    app_->window().resize(1280, 720);
    app_->window().show();
    BookGeneration& gen = generation();
    gen.ratesPrompt().markShown(QDateTime::currentDateTime());
    gen.locale().choose(QStringLiteral("en"));
    Session s;
    s.shopId = QStringLiteral("bench-shop");
    gen.auth().publish(AuthState{false, s});
    const auto loadStart = Clock::now();
    waitUntil([&] { return gen.ledger().state().loaded(); });
    loadMs_ = msSince(loadStart);
  }

  KestravaApp& app() { return *app_; }
  AppWindow& window() { return app_->window(); }
  BookGeneration& generation() { return *app_->generation(); }
  // From signing in to the loaded ledger.
  double loadMs() const { return loadMs_; }

 private:
  QTemporaryDir dir_;  // outlives the app and its book
  std::unique_ptr<KestravaApp> app_;
  double loadMs_ = 0;
};

// The programs' main: an offscreen application (unless QT_QPA_PLATFORM says otherwise) with the
// app's theme, then `run` on the one-year book and on the five-year one.
// KESTRAVA_BENCH_SMALL=1 runs only the one-year book, KESTRAVA_BENCH_LARGE_ONLY=1 only the
// five-year one (for profiling).
template <typename Run>
int runOnBooks(int argc, char** argv, Run run) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication qapp(argc, argv);
  theme::buildTheme(qapp);
  const bool small = std::getenv("KESTRAVA_BENCH_SMALL") != nullptr;
  const bool largeOnly = std::getenv("KESTRAVA_BENCH_LARGE_ONLY") != nullptr;
  if (!largeOnly) run(BookSize::oneYear);
  if (!small) run(BookSize::fiveYears);
  return 0;
}

}  // namespace kestrava::bench
