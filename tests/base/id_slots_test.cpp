// The id table filled on several threads answers as one filled an id at a time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/big_vector.h"
#include "base/id.h"
#include "base/id_slots.h"
#include "base/parallel_parts.h"

namespace kestrava {
namespace {

TEST(IdSlots, FilledInPartsAnswersAsFilledInOrder) {
  struct Restore {
    size_t rows = minRowsPerPart();
    ~Restore() { setMinRowsPerPart(rows); }
  } restore;
  // Sizes around the table's growth steps, ids repeated now and then, and hashes squeezed into a
  // few cells so that probes run past the end of a part and wrap around the table.
  struct Case {
    size_t ids;
    int distinct;
    uint64_t hashMask;
  };
  const Case cases[] = {{1, 1, ~0ull},  {7, 3, ~0ull},     {8, 8, ~0ull},     {40, 40, 3},
                        {100, 30, 0xF}, {257, 200, ~0ull}, {300, 300, 0x1FF}, {1000, 999, 0x3F}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    for (const size_t rowsPerPart : {size_t{1}, size_t{3}, size_t{100000}}) {
      SCOPED_TRACE(std::to_string(c.ids) + " ids, " + std::to_string(rowsPerPart) + " a part");
      setMinRowsPerPart(rowsPerPart);
      std::vector<std::string> texts;
      for (size_t i = 0; i < c.ids; ++i)
        texts.push_back("id-" + std::to_string(std::uniform_int_distribution<int>(0, c.distinct - 1)(rng)));
      std::vector<std::string_view> ids(texts.begin(), texts.end());
      std::vector<uint64_t> hashes;
      for (std::string_view id : ids) hashes.push_back(IdSlots::hashOf(id) & c.hashMask);

      IdSlots inOrder;
      std::vector<uint32_t> wantFirst;
      for (size_t i = 0; i < ids.size(); ++i)
        wantFirst.push_back(inOrder.tryEmplace(ids[i], hashes[i], static_cast<uint32_t>(i)).first);
      IdSlots inParts;
      inParts.put("stale", 99);  // filling starts from an empty table
      const auto first = inParts.fillFirstWins(ids, hashes);
      EXPECT_EQ(wantFirst, std::vector<uint32_t>(first.begin(), first.end()));
      EXPECT_EQ(inOrder.size(), inParts.size());
      for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(inOrder.find(ids[i], hashes[i]), inParts.find(ids[i], hashes[i]));
      EXPECT_EQ(IdSlots::kNone, inParts.find("stale"));
      EXPECT_EQ(IdSlots::kNone, inParts.find("id-absent", hashes[0]));
      // A later put finds its way through the filled cells.
      inParts.tryEmplace("extra", hashes[0], 5000);
      EXPECT_EQ(5000u, inParts.find("extra", hashes[0]));
      EXPECT_EQ(inOrder.find(ids[0], hashes[0]), inParts.find(ids[0], hashes[0]));
    }
  }
}

// The table keyed by pooled entries answers as the one keyed by texts: first of a repeated id wins,
// filled in parts or one id at a time, with ids that only lines would name put afterwards.
TEST(IdRefSlots, FilledInPartsAnswersAsFilledInOrder) {
  struct Restore {
    size_t rows = minRowsPerPart();
    ~Restore() { setMinRowsPerPart(rows); }
  } restore;
  std::mt19937 rng(11);
  for (const size_t count : {size_t{1}, size_t{13}, size_t{500}, size_t{5000}}) {
    for (const size_t rowsPerPart : {size_t{1}, size_t{7}, size_t{100000}}) {
      SCOPED_TRACE(std::to_string(count) + " ids, " + std::to_string(rowsPerPart) + " a part");
      setMinRowsPerPart(rowsPerPart);
      std::vector<Id> ids;
      for (size_t i = 0; i < count; ++i)
        ids.emplace_back("ref-" + std::to_string(std::uniform_int_distribution<size_t>(0, count * 3 / 4)(rng)));
      IdRefSlots inOrder;
      std::vector<uint32_t> wantFirst;
      for (size_t i = 0; i < ids.size(); ++i)
        wantFirst.push_back(inOrder.tryEmplace(ids[i], static_cast<uint32_t>(i)).first);
      IdRefSlots inParts;
      inParts.tryEmplace(Id("ref-stale"), 99);  // filling starts from an empty table
      const auto first = inParts.fillFirstWins(ids);
      EXPECT_EQ(wantFirst, std::vector<uint32_t>(first.begin(), first.end()));
      EXPECT_EQ(inOrder.size(), inParts.size());
      for (const Id& id : ids) EXPECT_EQ(inOrder.find(id), inParts.find(id));
      EXPECT_EQ(IdRefSlots::kNone, inParts.find(Id("ref-stale")));
      // The same text made again is the same pooled id.
      EXPECT_EQ(inParts.find(ids.back()), inParts.find(Id(std::string(ids.back().view()))));
      // Growing past the filled size keeps every number.
      for (size_t i = 0; i < count; ++i)
        inParts.tryEmplace(Id("ref-more-" + std::to_string(i)), static_cast<uint32_t>(count + i));
      for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(wantFirst[i], inParts.find(ids[i]));
      EXPECT_EQ(count, inParts.find(Id("ref-more-0")));
    }
  }
}

// The table that keeps only hash parts and numbers answers each id its number and no other id
// any: filled in parts or in order, with hashes squeezed so that parts spill and wrap, and with
// ids whose hash parts agree (the id read back tells them apart).
TEST(NumberSlots, AnswersEachIdItsNumberAndNoOtherIdAny) {
  struct Restore {
    size_t rows = minRowsPerPart();
    ~Restore() { setMinRowsPerPart(rows); }
  } restore;
  for (const size_t count : {size_t{0}, size_t{1}, size_t{12}, size_t{13}, size_t{700}, size_t{5000}}) {
    for (const uint64_t mask : {~0ull, 0xFFFFFFFF0000000Full, 0x1ull}) {
      if (mask == 0x1ull && count > 700) continue;  // every probe through every id: slow, and no new case
      for (const size_t rowsPerPart : {size_t{1}, size_t{9}, size_t{100000}}) {
        SCOPED_TRACE(std::to_string(count) + " ids, mask " + std::to_string(mask) + ", " + std::to_string(rowsPerPart) +
                     " a part");
        setMinRowsPerPart(rowsPerPart);
        std::vector<std::string> ids;
        std::vector<uint64_t> hashes;
        for (size_t i = 0; i < count; ++i) {
          ids.push_back("bill-" + std::to_string(i * 7919));
          hashes.push_back(IdSlots::hashOf(ids.back()) & mask);
        }
        NumberSlots slots;
        slots.fill(hashes);
        EXPECT_LE(count * 4, slots.cellCount() * 3);
        const auto idOf = [&](uint32_t n) -> std::string_view { return ids.at(n); };
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(i, slots.find(ids[i], hashes[i], idOf));
        EXPECT_EQ(NumberSlots::kNone, slots.find("bill-absent", IdSlots::hashOf("bill-absent") & mask, idOf));
        if (count) {
          EXPECT_EQ(NumberSlots::kNone, slots.find("bill-absent", hashes[0], idOf));
        }
      }
    }
  }
}

// Vectors big enough for a mapping of their own behave as any vector: grown, copied, moved, swapped;
// scratch ones from a smaller size on, kept ones from a larger.
template <typename V>
void holdsWhatIsPutInIt(size_t big) {
  V v;
  for (size_t i = 0; i < big; ++i) v.push_back(i * 7);
  V copy = v;
  V small(10, 3);
  copy.swap(small);
  ASSERT_EQ(10u, copy.size());
  ASSERT_EQ(big, small.size());
  EXPECT_EQ(v, small);
  V moved = std::move(small);
  EXPECT_EQ(big * 7 - 7, moved.back());
  moved.resize(big / 2);
  moved.shrink_to_fit();
  EXPECT_EQ((big / 2 - 1) * 7, moved.back());
  EXPECT_EQ(3u, copy.front());
}

TEST(BigVector, LargeVectorsHoldWhatIsPutInThem) {
  // Past each mapping size and not a whole number of pages.
  holdsWhatIsPutInIt<BigVector<uint64_t>>((size_t{3} << 20) / sizeof(uint64_t) + 17);
  holdsWhatIsPutInIt<BigVector<uint64_t>>((size_t{200} << 10) / sizeof(uint64_t) + 3);
  holdsWhatIsPutInIt<KeptBigVector<uint64_t>>((size_t{3} << 20) / sizeof(uint64_t) + 17);
  holdsWhatIsPutInIt<KeptBigVector<uint64_t>>((size_t{200} << 10) / sizeof(uint64_t) + 3);
}

}  // namespace
}  // namespace kestrava
