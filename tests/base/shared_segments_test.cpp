// Arrays that share their segments: a write through any of them copies the one segment written,
// once, and no other array sees it.
#include "base/shared_segments.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace kestrava {
namespace {

using Ints = SharedSegments<int>;
constexpr size_t kSeg = Ints::kSegment;
constexpr size_t kLength = 3 * kSeg + 5;  // four segments, the last a short one

std::vector<int> counting() {
  std::vector<int> v(kLength);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

void expectCounting(const Ints& a, size_t except = kLength) {
  for (size_t i = 0; i < a.size(); ++i)
    if (i != except) {
      ASSERT_EQ(a[i], static_cast<int>(i)) << "at " << i;
    }
}

TEST(SharedSegments, AWriteThroughACopyOrItsOriginalCopiesOnlyThatSegmentOnce) {
  Ints a;
  a.assign(counting());
  ASSERT_EQ(a.segments(), 4u);
  Ints b = a;
  for (size_t s = 0; s < 4; ++s) EXPECT_TRUE(b.shares(s, a)) << s;

  // Through the copy: the original keeps its value, the copy its other elements.
  b.mut(kSeg + 1) = -1;
  EXPECT_EQ(a[kSeg + 1], static_cast<int>(kSeg + 1));
  EXPECT_EQ(b[kSeg + 1], -1);
  expectCounting(a);
  expectCounting(b, kSeg + 1);
  EXPECT_FALSE(b.shares(1, a));
  for (size_t s : {size_t{0}, size_t{2}, size_t{3}}) EXPECT_TRUE(b.shares(s, a)) << s;
  // The segment is the copy's own now: a second write goes in place.
  const int* own = b.segmentData(1);
  b.mut(kSeg + 2) = -2;
  EXPECT_EQ(b.segmentData(1), own);
  EXPECT_EQ(a[kSeg + 2], static_cast<int>(kSeg + 2));

  // Through the original, which made the segments: the copy keeps what it was given.
  a.mut(3 * kSeg + 4) = -3;
  EXPECT_EQ(b[3 * kSeg + 4], static_cast<int>(3 * kSeg + 4));
  EXPECT_FALSE(a.shares(3, b));
  EXPECT_TRUE(a.shares(0, b));

  // A copy by assignment, and a move, take the same rule along.
  Ints c;
  c = b;
  c.mut(0) = -4;
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(b[0], 0);
  Ints d = std::move(c);
  d.mut(1) = -5;
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(d[0], -4);
  EXPECT_EQ(d[1], -5);
}

TEST(SharedSegments, SegmentsTakenFromAnotherAreCopiedOnTheirFirstWriteOnly) {
  Ints a;
  a.assign(counting());
  Ints b;
  b.unset(kLength);
  for (size_t s = 0; s < b.segments(); ++s) {
    ASSERT_TRUE(b.sameShape(s, a));
    if (s == 2) {
      b.fresh(s);
    } else {
      b.share(s, a);
    }
  }
  EXPECT_EQ(b[2 * kSeg + 7], 0);  // a fresh segment is value-initialised
  EXPECT_EQ(b[kSeg + 7], static_cast<int>(kSeg + 7));

  const int* fresh = b.segmentData(2);
  b.mut(2 * kSeg) = 11;
  EXPECT_EQ(b.segmentData(2), fresh);
  EXPECT_EQ(a[2 * kSeg], static_cast<int>(2 * kSeg));

  b.mut(kLength - 1) = 12;
  EXPECT_EQ(a[kLength - 1], static_cast<int>(kLength - 1));
  EXPECT_FALSE(b.shares(3, a));
  const int* copied = b.segmentData(3);
  b.mut(kLength - 2) = 13;
  EXPECT_EQ(b.segmentData(3), copied);
  EXPECT_EQ(b[3 * kSeg], static_cast<int>(3 * kSeg));

  // Shapes differ where the lengths of a segment differ.
  Ints shorter;
  shorter.assign(kLength - 1, 0);
  EXPECT_TRUE(shorter.sameShape(2, a));
  EXPECT_FALSE(shorter.sameShape(3, a));
  EXPECT_FALSE(a.sameShape(4, a));
}

}  // namespace
}  // namespace kestrava
