#pragma once
// The threads of base/parallel_parts.h's walks; only its own source and its tests need them.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/parallel_parts.h"

namespace kestrava {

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

  static PartPool& shared();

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

}  // namespace kestrava
