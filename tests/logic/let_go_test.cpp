// Letting go of a page's snapshot: the last handle is freed on a thread of its own, never on the
// caller's, and a handle that is not the last frees nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "logic/let_go.h"
#include "support/wait_for.h"

namespace kestrava {
namespace {

struct Freed {
  std::atomic<bool> done{false};
  std::atomic<std::thread::id> on{};
};

std::shared_ptr<const int> watched(Freed& freed) {
  return std::shared_ptr<const int>(new int(7), [&freed](const int* p) {
    freed.on.store(std::this_thread::get_id());
    delete p;
    freed.done.store(true);
  });
}

TEST(LetGo, TheLastHandleIsFreedOnAnotherThread) {
  Freed freed;
  LetGo letGo;
  letGo(watched(freed));
  ASSERT_TRUE(test::waitFor([&] { return freed.done.load(); }));
  EXPECT_NE(freed.on.load(), std::this_thread::get_id());
  // An empty handle is nothing to free.
  letGo(nullptr);
}

TEST(LetGo, AHandleThatIsNotTheLastFreesNothing) {
  Freed first, second;
  std::shared_ptr<const int> kept = watched(first);
  {
    LetGo letGo;
    letGo(kept);
    // A later call forgets the ended frees before it.
    letGo(watched(second));
    ASSERT_TRUE(test::waitFor([&] { return second.done.load(); }));
  }
  EXPECT_FALSE(first.done.load());
  EXPECT_EQ(*kept, 7);
  kept.reset();
  EXPECT_TRUE(first.done.load());
  EXPECT_EQ(first.on.load(), std::this_thread::get_id());
}

}  // namespace
}  // namespace kestrava
