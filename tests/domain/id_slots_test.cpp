// The id table filled on several threads answers as one filled an id at a time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "domain/id_slots.h"
#include "domain/parallel_parts.h"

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
  const Case cases[] = {{1, 1, ~0ull}, {7, 3, ~0ull}, {8, 8, ~0ull}, {40, 40, 3}, {100, 30, 0xF}, {257, 200, ~0ull},
                        {300, 300, 0x1FF}, {1000, 999, 0x3F}};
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
      EXPECT_EQ(wantFirst, inParts.fillFirstWins(ids, hashes));
      EXPECT_EQ(inOrder.size(), inParts.size());
      for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(inOrder.find(ids[i], hashes[i]), inParts.find(ids[i], hashes[i]));
      EXPECT_EQ(IdSlots::kNone, inParts.find("stale"));
      EXPECT_EQ(IdSlots::kNone, inParts.find("id-absent", hashes[0]));
      // A later put finds its way through the filled cells.
      inParts.tryEmplace("extra", hashes[0], 5000);
      EXPECT_EQ(5000u, inParts.find("extra", hashes[0]));
      EXPECT_EQ(inOrder.find(ids[0], hashes[0]), inParts.find(ids[0], hashes[0]));
    }
  }
}

}  // namespace
}  // namespace kestrava
