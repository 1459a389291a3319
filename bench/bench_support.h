#pragma once
// Small helpers the benchmark programs share: wait for a task or a condition on the event loop,
// and write a generated book to a file.
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <cstdio>
#include <utility>

#include <qcoro/qcorotask.h>

#include "book_generator.h"
#include "data/app_database.h"
#include "support/await_task.h"

namespace kestrava::bench {

// Runs the event loop until the task is done; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> task) {
  return test::wait(std::move(task));
}

template <typename P>
void waitUntil(P pred) {
  while (!pred()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Generates a book of `size` into `path` and closes it again, printing what was written.
inline void generateBookFile(BookSize size, const QString& path) {
  AppDatabase gen(path);
  const GenerationStats g = generateBookNow(gen, size);
  std::printf("[%s] generated %lld rows (%lld bills) in %.1f s\n", nameOf(size), static_cast<long long>(g.rows),
              static_cast<long long>(g.bills), g.seconds);
  await(gen.close());
}

}  // namespace kestrava::bench
