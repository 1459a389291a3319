#pragma once
// Long walks over the book split into parts run on a few threads. Each part writes only its own
// places; the caller merges in list order, so results do not depend on how the work was split.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrava {

namespace parallel_detail {
inline std::atomic<size_t>& minRowsPerPart() {
  static std::atomic<size_t> rows{32768};
  return rows;
}
}  // namespace parallel_detail

// Rows below which a walk is not split further; tests lower it to split small books.
inline size_t minRowsPerPart() { return parallel_detail::minRowsPerPart().load(std::memory_order_relaxed); }
inline void setMinRowsPerPart(size_t rows) {
  parallel_detail::minRowsPerPart().store(std::max<size_t>(1, rows), std::memory_order_relaxed);
}

// At least a few, so that a book split into parts is split alike on any machine.
inline size_t partThreads() {
  static const size_t n = std::clamp<size_t>(std::thread::hardware_concurrency(), 4, 8);
  return n;
}

// How many parts `rows` rows are worth splitting into.
inline size_t partsFor(size_t rows) {
  return std::clamp<size_t>(rows / minRowsPerPart(), 1, partThreads());
}

// The rows [begin, end) of part `i` of `parts` over `rows` rows.
struct PartRange {
  size_t begin;
  size_t end;
};
inline PartRange partRange(size_t rows, size_t parts, size_t i) {
  return {rows * i / parts, rows * (i + 1) / parts};
}

// Runs f(0) .. f(parts - 1), the first on this thread; rethrows the first failure once all ended.
// Without threads to be had the parts run here, one after another.
template <typename F>
void runParts(size_t parts, F&& f) {
  if (parts <= 1) {
    if (parts == 1) f(size_t{0});
    return;
  }
  std::vector<std::exception_ptr> failed(parts);
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  size_t started = 1;
  try {
    for (; started < parts; ++started)
      threads.emplace_back([&failed, &f, started] {
        try {
          f(started);
        } catch (...) {
          failed[started] = std::current_exception();
        }
      });
  } catch (const std::system_error&) {
    // Fewer threads than parts: the rest run below.
  }
  try {
    f(size_t{0});
  } catch (...) {
    failed[0] = std::current_exception();
  }
  for (size_t i = started; i < parts; ++i) {
    try {
      f(i);
    } catch (...) {
      failed[i] = std::current_exception();
    }
  }
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

// Runs f(begin, end) over `rows` rows split into parts.
template <typename F>
void forRowParts(size_t rows, F&& f) {
  const size_t parts = partsFor(rows);
  runParts(parts, [&](size_t i) {
    const PartRange r = partRange(rows, parts, i);
    f(r.begin, r.end);
  });
}

}  // namespace kestrava
