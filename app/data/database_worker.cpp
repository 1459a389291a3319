/*
 * Posted jobs queue up under the mutex, and one thread takes them out oldest first until stopping
 * is set and the queue is empty.
 */
#include "data/database_worker.h"

namespace kestrava {

DatabaseWorker::DatabaseWorker() : thread_([this] { loop(); }) {}

DatabaseWorker::~DatabaseWorker() { stop(); }

bool DatabaseWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void DatabaseWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // A thread cannot join itself, so stop() called from a job only sets the flag.
  if (thread_.joinable() && !onWorkerThread()) thread_.join();
}

void DatabaseWorker::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so a job may itself post().
    job();
  }
}

}  // namespace kestrava
