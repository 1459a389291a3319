/*
 * Builds an index for each chunk of a row list and looks rows up by id across them. A second list
 * that shares a chunk then shows when an index still matches its list and which parts of it are
 * carried over.
 */
#include "base/id_chunk_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrava;

namespace {
struct Row {
  std::string id;
  int n;
};
using Chunk = RowList<Row>::Chunk;
Chunk chunk(std::vector<Row> rows) { return std::make_shared<const std::vector<Row>>(std::move(rows)); }
}  // namespace

TEST(IdChunkIndex, AnswersTheFirstRowInListOrderAndReusesSharedChunks) {
  // Id x repeats within this chunk and y comes again in the next, so the first row must win both
  // ways: 1 rather than 3, and 2 rather than 5.
  const Chunk a = chunk({{"x", 1}, {"y", 2}, {"x", 3}});
  const Chunk b = chunk({{"z", 4}, {"y", 5}});
  const Chunk c = chunk({{"w", 6}});
  const RowList<Row> list = RowList<Row>::fromChunks({a, b});
  const auto index = idChunkIndexes<Row>(list, nullptr);
  ASSERT_TRUE(idIndexesMatch(*index, list));
  struct Case {
    const char* id;
    int want;  // 0: none
  };
  for (const Case& k : {Case{"x", 1}, Case{"y", 2}, Case{"z", 4}, Case{"w", 0}, Case{"", 0}, Case{"xx", 0}}) {
    const Row* r = firstById(*index, k.id);
    EXPECT_EQ(r ? r->n : 0, k.want) << k.id;
  }

  // A list that keeps chunk b and adds c reuses b's index and indexes only c.
  const RowList<Row> next = RowList<Row>::fromChunks({b, c});
  EXPECT_FALSE(idIndexesMatch(*index, next));
  const auto nextIndex = idChunkIndexes(next, index.get());
  ASSERT_TRUE(idIndexesMatch(*nextIndex, next));
  // Chunk b moved from position 1 to 0, and its index went with it.
  EXPECT_EQ((*nextIndex)[0], (*index)[1]);
  EXPECT_EQ(firstById(*nextIndex, "y")->n, 5);
  EXPECT_EQ(firstById(*nextIndex, "w")->n, 6);
  EXPECT_EQ(firstById(*nextIndex, "x"), nullptr);
}
