#pragma once
// The whole-file check of a current book beside its first reads: its pages and indexes, and its
// references, each on a connection and a thread of its own, since the check of a large book takes
// seconds. Until it has ended the book's own connection takes reads only.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/app_database.h"
#include "data/sqlite.h"

namespace kestrava {

// AppDatabase's own part, declared inside it.
struct AppDatabase::OpeningCheck {
  // Called on a part's thread, once, when the check finds the book damaged before anything else
  // marked it so (`damaged` is set then).
  using OnDamage = std::function<void(const std::string& detail)>;

  // Starts both parts on the book open on `book`, as it is now, and refuses writes to the book on
  // `book` until allowWrites.
  OpeningCheck(Connection& book, std::shared_ptr<std::atomic<bool>> damaged, OnDamage onDamage);
  // Stops a check still running.
  ~OpeningCheck();
  OpeningCheck(const OpeningCheck&) = delete;
  OpeningCheck& operator=(const OpeningCheck&) = delete;

  // Waits for both parts; answers the first failure (none: the book passed).
  std::exception_ptr verdict();
  // Lets go of the parts: false, and nothing done, while one still runs, unless `stopping`, which
  // interrupts it (an interrupted part finds nothing). Otherwise joins them and, when not
  // stopping, sets `failure` to what they found.
  bool end(bool stopping, std::exception_ptr* failure);

  // The book connection takes writes again.
  static void allowWrites(Connection& book);
  // Tests: each part calls `hold` first (empty: none).
  static void setHold(std::function<void()> hold);

 private:
  void runPart(bool references);

  const std::string file_;
  const std::shared_ptr<std::atomic<bool>> damaged_;
  const OnDamage onDamage_;
  std::mutex mutex_;
  std::condition_variable ended_;
  int running_ = 0;
  bool stopping_ = false;
  std::vector<sqlite3*> handles_;  // the parts' open connections, for an interrupt
  std::exception_ptr failure_;     // the first part that failed
  std::vector<std::thread> parts_;
};

}  // namespace kestrava
