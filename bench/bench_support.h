#pragma once
// Small helpers the benchmark programs share: wait for a task or a condition on the event loop,
// write a generated book to a file, and sum up timings.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QThread>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "book_generator.h"
#include "data/app_database.h"
#include "support/await_task.h"

namespace kestrava::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Figures {
  double median = 0, p99 = 0;
};

// The cores this process may run on (fewer under taskset).
inline int cores() {
  int n = QThread::idealThreadCount();
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  return n;
}

// The machine's load averages and the cores this process may run on, printed beside a figure.
inline QString machine() {
  QFile f(QStringLiteral("/proc/loadavg"));
  QString load = QStringLiteral("?");
  if (f.open(QIODevice::ReadOnly)) load = QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
  return QStringLiteral("load %1, %2 cores").arg(load).arg(cores());
}

// A field of /proc/self/status in MiB ("VmRSS:", "VmHWM:"); -1 where there is none.
inline double statusMiB(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.startsWith(field)) continue;
    return line.mid(static_cast<int>(std::strlen(field))).trimmed().split(' ').front().toDouble() / 1024.0;
  }
  return -1;
}

// Starts the peak resident memory (VmHWM) again from the current one.
inline void resetPeakMemory() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The median and the 99th percentile of the timings (nearest rank); `ms` must not be empty.
inline Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))]; };
  return {at(0.5), at(0.99)};
}

// Runs the event loop until the task is done; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> task) {
  return test::wait(std::move(task));
}

template <typename P>
void waitUntil(P pred) {
  while (!pred()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Where a generated book of `size` is kept, beside the program.
inline QString cachedBookPath(BookSize size) {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/generated-") + QString::number(shapeOf(size).days) +
         QStringLiteral("d-") + QString::number(shapeOf(size).billsPerDay) + QStringLiteral("bpd.sqlite");
}

// Writes the file's dirty pages out now: a fresh copy of a large book would otherwise be flushed
// by the first COMMIT on it, which then measures the copy rather than the program.
inline void flushToDisk(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return;
  ::fsync(f.handle());
}

// Generates a book of `size` into `path` and closes it again, printing what was written. The
// book is kept beside the program (the same seed makes the same book) and copied from there on
// later runs; KESTRAVA_BENCH_FRESH=1 makes it again.
inline void generateBookFile(BookSize size, const QString& path) {
  const QString cached = cachedBookPath(size);
  if (!qEnvironmentVariableIsSet("KESTRAVA_BENCH_FRESH") && QFile::exists(cached)) {
    QFile::remove(path);
    if (QFile::copy(cached, path)) {
      flushToDisk(path);
      std::printf("[%s] book copied from %s\n", nameOf(size), qPrintable(cached));
      return;
    }
  }
  {
    AppDatabase gen(path);
    const GenerationStats g = generateBookNow(gen, size);
    std::printf("[%s] generated %lld rows (%lld bills) in %.1f s\n", nameOf(size), static_cast<long long>(g.rows),
                static_cast<long long>(g.bills), g.seconds);
    await(gen.close());
  }
  const QString part = cached + QStringLiteral(".part");
  QFile::remove(part);
  if (QFile::copy(path, part)) {
    QFile::remove(cached);
    QFile::rename(part, cached);
  }
}

}  // namespace kestrava::bench
