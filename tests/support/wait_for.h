#pragma once
// Waits on the event loop until a state is reached. The bound only stops a test that would
// otherwise hang; it is far above what any state takes on a slow or busy machine, so no test
// depends on the machine's speed. A test about a time-out drives a virtual clock instead.
#include <QTest>

#include <chrono>
#include <utility>

namespace kestrava::test {

inline constexpr std::chrono::milliseconds kStateWait{120000};

template <class Done>
[[nodiscard]] bool waitFor(Done&& done) {
  return QTest::qWaitFor(std::forward<Done>(done), static_cast<int>(kStateWait.count()));
}

}  // namespace kestrava::test
