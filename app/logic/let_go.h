#pragma once
// Lets go of what a page kept (a snapshot, the rows made from it) on threads of their own: when
// the page held the last handle, freeing the book's whole-book maps takes longer than a frame.
#include <future>
#include <memory>
#include <vector>

namespace kestrava {

class LetGo {
 public:
  // Drops `old` on a thread of its own (here when no thread is to be had); the frees of earlier
  // calls that have ended are forgotten. A LetGo waits for the frees still running when it goes.
  void operator()(std::shared_ptr<const void> old);

 private:
  std::vector<std::future<void>> pending_;
};

}  // namespace kestrava
