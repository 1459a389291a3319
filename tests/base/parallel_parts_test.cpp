// Walks split into parts on the kept threads: every part runs once, from any number of callers at
// once and from inside other parts, and a failing part fails its walk only; the places a scatter
// from several parts takes.
#include "base/parallel_parts.h"
#include "base/part_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

TEST(RunParts, EveryPartRunsOnceFromManyCallersAndFromInsideParts) {
  constexpr size_t kCallers = 6, kParts = 8, kRows = 1000;
  std::vector<std::atomic<int>> runs(kCallers * kParts);
  std::atomic<size_t> rowsSeen{0};
  std::vector<std::thread> callers;
  for (size_t c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      runParts(kParts, [&](size_t part) {
        runs[c * kParts + part].fetch_add(1);
        // A walk from inside a part: its caller is a kept thread.
        std::vector<int> hit(kRows, 0);
        runParts(4, [&](size_t i) {
          const PartRange r = partRange(kRows, 4, i);
          for (size_t k = r.begin; k < r.end; ++k) ++hit[k];
        });
        for (int h : hit) EXPECT_EQ(1, h);
        rowsSeen.fetch_add(kRows);
      });
    });
  for (std::thread& t : callers) t.join();
  for (const auto& n : runs) EXPECT_EQ(1, n.load());
  EXPECT_EQ(kCallers * kParts * kRows, rowsSeen.load());
}

TEST(RunParts, AFailingPartFailsTheWalkOnceTheOthersEnded) {
  std::atomic<int> ended{0};
  EXPECT_THROW(runParts(6,
                        [&](size_t part) {
                          if (part == 3) throw std::runtime_error("part 3");
                          ended.fetch_add(1);
                        }),
               std::runtime_error);
  EXPECT_EQ(5, ended.load());
  // The threads serve the next walk as before.
  std::atomic<int> next{0};
  runParts(6, [&](size_t) { next.fetch_add(1); });
  EXPECT_EQ(6, next.load());
}

// A walk never runs on more threads than the machine has, and leaves one of its cores to the
// interface thread: its caller and the kept threads together are at most cores - 1 (one, the
// caller alone, on a machine of one or two).
TEST(RunParts, NeverTakesMoreThreadsThanTheMachineLessOne) {
  const size_t cores = std::thread::hardware_concurrency();
  const size_t most = cores > 1 ? cores - 1 : 1;
  EXPECT_LE(walkThreads(), most);
  std::set<std::thread::id> seen;
  std::mutex m;
  for (int walk = 0; walk < 50; ++walk)
    runParts(maxParts(), [&](size_t) {
      std::lock_guard<std::mutex> lock(m);
      seen.insert(std::this_thread::get_id());
    });
  EXPECT_LE(parallel_parts_detail::PartPool::shared().workers() + 1, most);
  EXPECT_LE(seen.size(), most);
  // Still split alike on every machine.
  EXPECT_GE(maxParts(), 4u);
  EXPECT_EQ(partsFor(minRowsPerPart() * 100), maxParts());
}

TEST(PlacesByKey, AScatterByTheseStartsKeepsListOrderWithinEachKey) {
  // Elements of a list split into parts, each under a key: scattered from every part at once by
  // the places given, the elements come key by key and, within a key, in list order.
  const std::vector<int> keyOf = {2, 0, 2, 1, 0, 0, 2, 2, 1, 0, 3};
  constexpr size_t kKeys = 4;
  for (size_t parts = 1; parts <= keyOf.size(); ++parts) {
    std::vector<size_t> counts(parts * kKeys, 0);
    for (size_t p = 0; p < parts; ++p)
      for (size_t i = partRange(keyOf.size(), parts, p).begin; i < partRange(keyOf.size(), parts, p).end; ++i)
        ++counts[p * kKeys + static_cast<size_t>(keyOf[i])];
    const std::vector<size_t> first = placesByKey(counts.data(), parts, kKeys);
    EXPECT_EQ(first, (std::vector<size_t>{0, 4, 6, 10, 11})) << parts << " parts";
    std::vector<size_t> laid(keyOf.size());
    runParts(parts, [&](size_t p) {
      for (size_t i = partRange(keyOf.size(), parts, p).begin; i < partRange(keyOf.size(), parts, p).end; ++i)
        laid[counts[p * kKeys + static_cast<size_t>(keyOf[i])]++] = i;
    });
    EXPECT_EQ(laid, (std::vector<size_t>{1, 4, 5, 9, 3, 8, 0, 2, 6, 7, 10})) << parts << " parts";
  }
}

}  // namespace
}  // namespace kestrava
