#pragma once
// One background thread that runs jobs strictly in the order they were posted.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrava {

class DatabaseWorker {
 public:
  DatabaseWorker();
  // Runs every job already posted, then ends the thread.
  ~DatabaseWorker();
  DatabaseWorker(const DatabaseWorker&) = delete;
  DatabaseWorker& operator=(const DatabaseWorker&) = delete;

  // Queues `job`; false once the worker is stopping (the job is not run).
  bool post(std::function<void()> job);
  // Lets queued jobs finish, then ends the thread; later posts are refused.
  void stop();
  bool onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kestrava
