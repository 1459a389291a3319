#pragma once
// Long walks over the book split into parts run on a few threads. Each part writes only its own
// places; the caller merges in list order, so results do not depend on how the work was split.
// Our own pool rather than TBB (Debian's libtbb-dev): its gain is under a millisecond a walk (see
// the file's end), and the Windows build's prefix would need TBB cross-built for that.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

namespace kestrava {

namespace parallel_parts_detail {
inline std::atomic<size_t>& minRowsPerPart() {
  static std::atomic<size_t> rows{32768};
  return rows;
}
}  // namespace parallel_parts_detail

// Rows below which a walk is not split further; tests lower it to split small books.
inline size_t minRowsPerPart() { return parallel_parts_detail::minRowsPerPart().load(std::memory_order_relaxed); }
inline void setMinRowsPerPart(size_t rows) {
  parallel_parts_detail::minRowsPerPart().store(std::max<size_t>(1, rows), std::memory_order_relaxed);
}

// Parts a long walk is split into at most: at least a few, so that a book is split alike on
// small and large machines and the split paths run everywhere. How many threads work them is
// walkThreads()'s to say.
size_t maxParts();

// The cores this process may use, and the threads that work a walk at most, its caller included
// (why so many: base/parallel_parts.cpp).
size_t usableCores();
size_t walkThreads();

// How many parts `rows` rows are worth splitting into.
inline size_t partsFor(size_t rows) { return std::clamp<size_t>(rows / minRowsPerPart(), 1, maxParts()); }

// The rows [begin, end) of part `i` of `parts` over `rows` rows.
struct PartRange {
  size_t begin;
  size_t end;
};
inline PartRange partRange(size_t rows, size_t parts, size_t i) { return {rows * i / parts, rows * (i + 1) / parts}; }

namespace parallel_parts_detail {
// Runs run(0) .. run(parts - 1) on this thread and the pool's (base/part_pool.h); returns once all
// ended.
void runOnPool(size_t parts, std::function<void(size_t)> run);
}  // namespace parallel_parts_detail

// Runs f(0) .. f(parts - 1), some on this thread and the rest on the pool's; rethrows the first
// failure once all ended. Without threads to be had the parts run here, one after another.
template <typename F>
void runParts(size_t parts, F&& f) {
  if (parts <= 1) {
    if (parts == 1) f(size_t{0});
    return;
  }
  std::vector<std::exception_ptr> failed(parts);
  parallel_parts_detail::runOnPool(parts, [&failed, &f](size_t i) {
    try {
      f(i);
    } catch (...) {
      failed[i] = std::current_exception();
    }
  });
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

// For a scatter made on several threads: `counts` holds, for each of `parts` parts, how many of
// its elements go under each of `keys` keys (at [part * keys + key]). Each count becomes the place
// of the part's first element of that key, the keys one after another and within a key the parts
// in order, so that the scatter keeps list order within a key. Answers each key's first place,
// and the total last (keys + 1 of them).
template <typename T>
std::vector<T> placesByKey(T* counts, size_t parts, size_t keys) {
  std::vector<T> first(keys + 1);
  T at = 0;
  for (size_t k = 0; k < keys; ++k) {
    first[k] = at;
    for (size_t p = 0; p < parts; ++p) {
      const T c = counts[p * keys + k];
      counts[p * keys + k] = at;
      at += c;
    }
  }
  first[keys] = at;
  return first;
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

// bench/containers_bench on 15 quiet cores, 8 threads each, ms for a walk summing every row:
//   rows      one thread   runParts   TBB, same parts   TBB, its own split
//   40 k        0.008        0.008        0.014              0.014
//   400 k       0.088        0.110        0.072              0.057
//   8 M         5.8          2.7          2.7                2.0
