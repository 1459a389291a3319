// The trades screen and the parties screen on a generated book: open to first paint (the screen
// made over the loaded ledger, laid out and painted once, with its rows) and one scroll step of the list
// (a wheel's three rows moved and the list repainted). The trades screen is timed for the periods
// today, this month and all time. Prints the median and the 99th percentile.
// KESTRAVA_BENCH_SMALL=1 uses only the one-year book, KESTRAVA_BENCH_LARGE_ONLY=1 only the five-year one.
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_app.h"
#include "logic/period_cubit.h"
#include "ui/screens/parties_screen.h"
#include "ui/screens/trades_screen.h"

using namespace kestrava;
using namespace kestrava::screens;
using bench::Clock;
using bench::Figures;
using bench::figures;
using bench::msSince;

namespace {

// Makes the screen in `host`, shows it and paints it once; answers the time and the screen.
template <typename Screen>
double openOnce(QWidget* host, const std::function<Screen*()>& make, Screen** out) {
  const auto t0 = Clock::now();
  Screen* s = make();
  host->layout()->addWidget(s);
  s->show();
  QCoreApplication::processEvents();  // layout requests
  s->repaint();
  const double ms = msSince(t0);
  *out = s;
  return ms;
}

// On a long book the trades screen picks and orders its bills on another thread: the time from
// there until its first rows are painted, and the longest turn of the event loop meanwhile (the
// interface thread's own share).
struct Listed {
  double ms = 0;
  double longestTurn = 0;
};
Listed untilListed(QWidget* screen) {
  Listed l;
  auto* t = qobject_cast<TradesScreen*>(screen);
  if (!t) return l;
  const auto t0 = Clock::now();
  while (t->filling() && t->model()->rowCount() == 0) {
    const auto s0 = Clock::now();
    QCoreApplication::processEvents();
    l.longestTurn = std::max(l.longestTurn, msSince(s0));
  }
  // The list's layout for its new rows, then its paint.
  const auto s0 = Clock::now();
  QCoreApplication::processEvents();
  t->repaint();
  l.longestTurn = std::max(l.longestTurn, msSince(s0));
  l.ms = msSince(t0);
  return l;
}

// One wheel step (three rows of the delegate's height) down, and the list painted; at the end of
// the list it starts again from the top (untimed).
std::vector<double> scrollSteps(QListView* list, int n) {
  std::vector<double> ms;
  QScrollBar* bar = list->verticalScrollBar();
  const int step = std::max(1, list->sizeHintForRow(0)) * 3;
  for (int i = 0; i < n; ++i) {
    if (bar->value() + step > bar->maximum()) {
      bar->setValue(0);
      list->viewport()->repaint();
    }
    const auto t0 = Clock::now();
    bar->setValue(bar->value() + step);
    list->viewport()->repaint();
    ms.push_back(msSince(t0));
  }
  return ms;
}

// A long period lists its newest rows at once and makes the older ones in steps between events:
// the time until the whole list is made, the longest step, and a key press (Down, then a
// repaint) between the steps.
void timeFill(const char* book, BookGeneration& gen, QWidget* host) {
  gen.period().select(PeriodType::all);
  QCoreApplication::processEvents();
  TradesScreen* t = nullptr;
  openOnce<TradesScreen>(
      host, [&] { return new TradesScreen(gen); }, &t);
  QListView* list = t->list();
  list->setFocus();
  list->setCurrentIndex(list->model()->index(0, 0));
  std::vector<double> keys, steps;
  const auto t0 = Clock::now();
  while (t->filling()) {
    const auto k0 = Clock::now();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &down);
    list->viewport()->repaint();
    keys.push_back(msSince(k0));
    const auto s0 = Clock::now();
    QCoreApplication::processEvents();
    steps.push_back(msSince(s0));
  }
  const double whole = msSince(t0);
  if (!keys.empty()) {
    const Figures k = figures(keys);
    const Figures s = figures(steps);
    std::printf(
        "[%s] trades screen, all time: whole list of %d rows made in %.0f ms; steps between events: median %.2f ms, "
        "max %.2f ms; a key press meanwhile: median %.2f ms, p99 %.2f ms (n=%zu)\n",
        book, list->model()->rowCount(), whole, s.median, *std::max_element(steps.begin(), steps.end()), k.median,
        k.p99, keys.size());
  }
  if (list->model()->rowCount() > 0) {
    const Figures s = figures(scrollSteps(list, 300));
    std::printf("[%s] trades screen, all time, whole list: one scroll step: median %.2f ms, p99 %.2f ms (n=300)\n",
                book, s.median, s.p99);
  }
  std::fflush(stdout);
  delete t;
  QCoreApplication::processEvents();
}

template <typename Screen>
void timeScreen(const char* book, const char* what, QWidget* host, int opens, const std::function<Screen*()>& make,
                const std::function<QListView*(Screen*)>& listOf) {
  std::vector<double> openMs, turnMs;
  Screen* last = nullptr;
  for (int i = 0; i < opens; ++i) {
    if (last) {
      delete last;
      last = nullptr;
      QCoreApplication::processEvents();
    }
    const double made = openOnce<Screen>(host, make, &last);
    const Listed listed = untilListed(last);
    openMs.push_back(made + listed.ms);
    turnMs.push_back(std::max(made, listed.longestTurn));
  }
  QListView* list = listOf(last);
  const int rows = list->model()->rowCount();
  const Figures o = figures(openMs);
  const Figures turns = figures(turnMs);
  std::printf(
      "[%s] %s: %d rows; open to first paint of its rows: median %.2f ms, p99 %.2f ms; the interface thread's "
      "longest turn meanwhile: median %.2f ms, p99 %.2f ms (n=%d)\n",
      book, what, rows, o.median, o.p99, turns.median, turns.p99, opens);
  if (rows > 0 && list->isVisible()) {
    const Figures s = figures(scrollSteps(list, 300));
    std::printf("[%s] %s: one scroll step: median %.2f ms, p99 %.2f ms (n=300)\n", book, what, s.median, s.p99);
  }
  std::fflush(stdout);
  delete last;
  QCoreApplication::processEvents();
}

void run(bench::BookSize size) {
  bench::OpenedBook opened(size);
  BookGeneration& gen = opened.generation();
  std::printf("[%s] ledger loaded in %.0f ms (%zu bills, %zu parties)\n", bench::nameOf(size), opened.loadMs(),
              gen.ledger().state().bills().size(), gen.ledger().state().parties().size());

  // The app's own screens are hidden, so their lists do no layout while the figures are taken.
  opened.window().hide();
  // A window of the size of the app's first window, holding one screen at a time.
  QWidget host;
  host.setObjectName(QStringLiteral("benchHost"));
  auto* l = new QVBoxLayout(&host);
  l->setContentsMargins(0, 0, 0, 0);
  host.resize(1280, 720);
  host.show();
  QCoreApplication::processEvents();

  // The snapshot's lazy look-ups (bill totals, balances) are made once by the first screen that
  // reads them; open the screens once untimed so every figure is of a warm snapshot.
  {
    gen.period().select(PeriodType::all);
    QCoreApplication::processEvents();
    TradesScreen* t = nullptr;
    const double tradesMs = openOnce<TradesScreen>(
        &host, [&] { return new TradesScreen(gen); }, &t);
    const Listed listed = untilListed(t);
    PartiesScreen* p = nullptr;
    const double partiesMs = openOnce<PartiesScreen>(
        &host, [&] { return new PartiesScreen(gen); }, &p);
    std::printf(
        "[%s] first opens on a fresh snapshot (its look-ups made): trades screen: made and painted in %.2f ms, "
        "rows painted %.0f ms later (the per-bill tables made on another thread meanwhile; the longest turn "
        "of the loop %.2f ms); parties screen %.2f ms\n",
        bench::nameOf(size), tradesMs, listed.ms, listed.longestTurn, partiesMs);
    delete t;
    delete p;
    QCoreApplication::processEvents();
  }
  const char* name = bench::nameOf(size);
  // The generated book ends before today: its last day and its last 31 days stand for "today"
  // and "this month".
  DateTime last = gen.ledger().state().bills().front().date;
  for (const Bill& b : gen.ledger().state().bills())
    if (b.date.isAfter(last)) last = b.date;
  const DateTime monthStart =
      DateTime::fromMicros(last.microsecondsSinceEpoch() - int64_t{30} * 86400 * 1000000, false);
  const struct {
    PeriodType type;
    const char* what;
    int opens;
  } periods[] = {{PeriodType::today, "trades screen, the book's last day", 50},
                 {PeriodType::month, "trades screen, the book's last 31 days", 30},
                 {PeriodType::all, "trades screen, all time", 20}};
  for (const auto& p : periods) {
    if (p.type == PeriodType::today)
      gen.period().setCustom(last, last);
    else if (p.type == PeriodType::month)
      gen.period().setCustom(monthStart, last);
    else
      gen.period().select(PeriodType::all);
    QCoreApplication::processEvents();
    timeScreen<TradesScreen>(
        name, p.what, &host, p.opens, [&] { return new TradesScreen(gen); }, [](TradesScreen* t) { return t->list(); });
  }
  timeScreen<PartiesScreen>(
      name, "parties screen", &host, 50, [&] { return new PartiesScreen(gen); },
      [](PartiesScreen* t) { return t->list(); });
  timeFill(name, gen, &host);
}

}  // namespace

int main(int argc, char** argv) { return bench::runOnBooks(argc, argv, run); }
