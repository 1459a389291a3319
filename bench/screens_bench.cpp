// Open-to-first-paint of each book screen (summary, day book, bank balance dialog, stock, rates)
// and a period change on the summary, in a generated book. Prints the median and the 99th
// percentile. KESTRAVA_BENCH_SMALL=1 uses only the one-year book, KESTRAVA_BENCH_LARGE_ONLY=1
// only the five-year one.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_app.h"
#include "logic/period_cubit.h"
#include "ui/overlay_host.h"
#include "ui/screens/dashboard_screen.h"
#include "ui/screens/day_book_screen.h"
#include "ui/screens/rates_screen.h"
#include "ui/screens/stock_screen.h"

using namespace kestrava;
using bench::Clock;
using bench::msSince;

namespace {

void drain() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// A screen made, placed over the window, built, laid out and painted; then thrown away (untimed).
double timedOpen(QWidget* window, const std::function<QWidget*()>& make) {
  const auto t0 = Clock::now();
  QWidget* s = make();
  s->setParent(window);
  s->setGeometry(window->rect());
  s->show();
  drain();
  s->repaint();
  const double ms = msSince(t0);
  delete s;
  drain();
  return ms;
}

// An overlay opened by a task, until its content is visible and the window painted; then closed.
template <typename W>
double timedOverlay(QWidget* window, const std::function<QCoro::Task<>()>& open) {
  const auto t0 = Clock::now();
  std::optional<QCoro::Task<>> task(open());
  W* w = nullptr;
  bench::waitUntil([&] {
    QCoreApplication::processEvents();
    w = window->findChild<W*>();
    return w && w->isVisible();
  });
  drain();
  window->repaint();
  const double ms = msSince(t0);
  for (Overlay* o : openOverlays(window)) o->dismiss();
  bench::waitUntil([&] {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return openOverlays(window).isEmpty() && !window->findChild<W*>();
  });
  task.reset();
  return ms;
}

void print(bench::BookSize size, const char* what, const std::vector<double>& ms) {
  const bench::Figures f = bench::figures(ms);
  std::printf("[%s] %s: median %.2f ms, p99 %.2f ms (n=%zu)\n", bench::nameOf(size), what, f.median, f.p99, ms.size());
  std::fflush(stdout);
}

void run(bench::BookSize size) {
  bench::OpenedBook opened(size);
  BookGeneration& gen = opened.generation();
  std::printf("[%s] ledger loaded in %.0f ms; %zu rates, %zu transfers, %zu losses\n", bench::nameOf(size),
              opened.loadMs(), gen.ledger().state().rates().size(), gen.ledger().state().transfers().size(),
              gen.ledger().state().losses().size());
  drain();
  QWidget* window = &opened.window();
  const int n = 30;

  // The summary over the whole book: every exchange and loss of five years in its lists.
  gen.period().select(PeriodType::all);
  drain();
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) ms.push_back(timedOpen(window, [&] { return new screens::DashboardScreen(gen); }));
  print(size, "summary (all time) open to first paint", ms);

  // A period change on an open summary: the new figures built and painted.
  {
    auto* d = new screens::DashboardScreen(gen, window);
    d->setGeometry(window->rect());
    d->show();
    drain();
    // A range never shown before: the book summed for it.
    ms.clear();
    const DateTime today = DateTime::now();
    for (int i = 0; i < 30; ++i) {
      const DateTime first = DateTime::localFromMillis(today.millisecondsSinceEpoch() - int64_t(i + 40) * 7 * 86400000);
      const DateTime last = DateTime::localFromMillis(first.millisecondsSinceEpoch() + int64_t(6) * 86400000);
      const auto t0 = Clock::now();
      gen.period().setCustom(first, last);
      drain();
      d->repaint();
      ms.push_back(msSince(t0));
    }
    print(size, "summary change to a new week range, to repaint", ms);
    // The period bar's periods, each shown before on this snapshot.
    const PeriodType cycle[] = {PeriodType::month, PeriodType::week, PeriodType::all, PeriodType::today};
    for (PeriodType p : cycle) {
      gen.period().select(p);
      drain();
    }
    ms.clear();
    for (int i = 0; i < 100; ++i) {
      const auto t0 = Clock::now();
      gen.period().select(cycle[i % 4]);
      drain();
      d->repaint();
      ms.push_back(msSince(t0));
    }
    print(size, "summary change between the bar's periods, to repaint", ms);
    delete d;
    drain();
  }

  ms.clear();
  for (int i = 0; i < n; ++i)
    ms.push_back(timedOverlay<screens::DayBookScreen>(
        window, [&]() -> QCoro::Task<> { return screens::showDayBookPage(window, gen); }));
  print(size, "day book open to first paint", ms);

  std::string bank;
  for (const Account& a : gen.ledger().state().accounts())
    if (a.id != kCashAccountId) bank = a.id;
  if (!bank.empty()) {
    ms.clear();
    for (int i = 0; i < n; ++i)
      ms.push_back(timedOverlay<screens::BalanceDialog>(window, [&]() -> QCoro::Task<> {
        return screens::showBalanceDialog(window, gen, bank, QDateTime::currentDateTime());
      }));
    print(size, "bank balance dialog open to first paint", ms);
  }

  ms.clear();
  for (int i = 0; i < n; ++i) ms.push_back(timedOpen(window, [&] { return new screens::StockScreen(gen); }));
  print(size, "stock open to first paint", ms);

  ms.clear();
  for (int i = 0; i < n; ++i) ms.push_back(timedOpen(window, [&] { return new screens::RatesScreen(gen); }));
  print(size, "rates open to first paint", ms);
}

}  // namespace

int main(int argc, char** argv) { return bench::runOnBooks(argc, argv, run); }
