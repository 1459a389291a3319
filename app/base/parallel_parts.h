#pragma once
// Long walks over the book split into parts run on a few threads. Each part writes only its own
// places; the caller merges in list order, so results do not depend on how the work was split.
// Our own pool rather than TBB (Debian's libtbb-dev): its gain is under a millisecond a walk (see
// the file's end), and the Windows build's prefix would need TBB cross-built for that.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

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
inline size_t maxParts() {
  static const size_t n = std::clamp<size_t>(std::thread::hardware_concurrency(), 4, 8);
  return n;
}

// Threads that work a walk at most, its caller included: one less than the machine has, so a
// walk never starts more threads than there are cores and the interface thread keeps a core of
// its own while the holder's worker runs one (program_bench on 8 cores: the interface's longest
// stall around a save 6-16 ms over 50 saves, median 2 ms). A walk the interface thread runs itself
// keeps the same
// bound, cores − 2 helpers beside it, which leaves a core to the worker and the rest of the
// machine. On one or two cores, or when the count is unknown, the caller runs every part.
// The machine's count overstates what a program held to some cores (taskset, a container's cpuset)
// may use: the process's affinity mask says, where there is one.
inline size_t usableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}
inline size_t walkThreads() {
  static const size_t n = [] {
    const size_t cores = usableCores();
    return std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, maxParts());
  }();
  return n;
}

// How many parts `rows` rows are worth splitting into.
inline size_t partsFor(size_t rows) {
  return std::clamp<size_t>(rows / minRowsPerPart(), 1, maxParts());
}

// The rows [begin, end) of part `i` of `parts` over `rows` rows.
struct PartRange {
  size_t begin;
  size_t end;
};
inline PartRange partRange(size_t rows, size_t parts, size_t i) {
  return {rows * i / parts, rows * (i + 1) / parts};
}

namespace parallel_parts_detail {
// Threads kept for the walks: starting a thread costs about as much as a part of a small walk,
// and a set of reports runs a few dozen walks. A walk's caller takes parts too, and waits only for
// parts already taken, so walks from several threads at once, or from within a part, never wait
// on each other.
class PartPool {
 public:
  struct Job {
    std::function<void(size_t)> run;
    size_t parts = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::mutex m;
    std::condition_variable finished;
  };

  static PartPool& shared() {
    static PartPool* pool = new PartPool(walkThreads() - 1);  // lives as long as the process
    return *pool;
  }

  // Threads started for the walks, beside their callers.
  size_t workers() const { return workers_; }

  // Runs parts of `job` here until none is left, then waits for those taken elsewhere.
  void run(const std::shared_ptr<Job>& job) {
    if (job->parts > 1 && workers_ > 0) {
      {
        std::lock_guard<std::mutex> lock(m_);
        queue_.push_back(job);
      }
      wake_.notify_all();
    }
    work(*job);
    std::unique_lock<std::mutex> lock(job->m);
    job->finished.wait(lock, [&] { return job->done.load() == job->parts; });
  }

 private:
  explicit PartPool(size_t threads) {
    for (size_t i = 0; i < threads; ++i) {
      try {
        std::thread([this] { serve(); }).detach();
        ++workers_;
      } catch (const std::system_error&) {
        break;  // fewer threads: callers take the parts left
      }
    }
  }
  static void work(Job& job) {
    for (size_t i; (i = job.next.fetch_add(1)) < job.parts;) {
      job.run(i);
      if (job.done.fetch_add(1) + 1 == job.parts) {
        std::lock_guard<std::mutex> lock(job.m);
        job.finished.notify_all();
      }
    }
  }
  void serve() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [&] { return !queue_.empty(); });
        job = queue_.front();
        // A job leaves the queue once all its parts are taken.
        if (job->next.load() + 1 >= job->parts) queue_.pop_front();
      }
      work(*job);
    }
  }

  std::mutex m_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
  size_t workers_ = 0;
};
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
  auto job = std::make_shared<parallel_parts_detail::PartPool::Job>();
  job->parts = parts;
  job->run = [&failed, &f](size_t i) {
    try {
      f(i);
    } catch (...) {
      failed[i] = std::current_exception();
    }
  };
  parallel_parts_detail::PartPool::shared().run(job);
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
