#include "logic/let_go.h"

#include <chrono>
#include <system_error>

namespace kestrava {

void LetGo::operator()(std::shared_ptr<const void> old) {
  if (!old) return;
  std::erase_if(pending_,
                [](std::future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  try {
    pending_.push_back(std::async(std::launch::async, [o = std::move(old)]() mutable { o.reset(); }));
  } catch (const std::system_error&) {
    // No thread to be had: it is freed here instead.
  }
}

}  // namespace kestrava
