// The per-chunk indexes of a list made from another: the index of every chunk the lists share is
// taken over, wherever the chunk now stands, and only new chunks are indexed, also a new chunk
// with the same rows as an old one. Both kinds, by a row's own id and by its bill's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/id_chunk_index.h"
#include "domain/bill_index.h"

namespace kestrava {
namespace {

using Chunk = RowList<Trade>::Chunk;

Chunk chunk(int first, int count) {
  std::vector<Trade> rows;
  for (int i = first; i < first + count; ++i) {
    Trade t;
    t.id = "line-" + std::to_string(i);
    t.billId = "bill-" + std::to_string(i % 5);
    rows.push_back(t);
  }
  return std::make_shared<const std::vector<Trade>>(std::move(rows));
}

// The lines a look-up finds, in list order.
std::vector<const Trade*> found(const IdChunkIndexes<Trade>& index, const std::string& id) {
  const Trade* t = firstById(index, id);
  return t ? std::vector<const Trade*>{t} : std::vector<const Trade*>{};
}
std::vector<const Trade*> found(const BillChunkIndexes<Trade>& index, const std::string& bill) {
  std::vector<const Trade*> out;
  for (const auto& c : index) c->forEach(bill, billKey(bill), [&](uint32_t, const Trade& t) { out.push_back(&t); });
  return out;
}
std::vector<const Trade*> scanned(const RowList<Trade>& rows, const std::string& key, bool byBill) {
  std::vector<const Trade*> out;
  for (const Trade& t : rows)
    if ((byBill ? t.billId : t.id) == key) {
      out.push_back(&t);
      if (!byBill) break;
    }
  return out;
}

template <typename Make, typename Match>
void expectReuse(Make make, Match match, bool byBill) {
  const Chunk a = chunk(0, 7), b = chunk(7, 3), c = chunk(10, 9);
  const RowList<Trade> first = RowList<Trade>::fromChunks({a, b, c});
  const auto before = make(first, nullptr);
  ASSERT_TRUE(match(*before, first));

  // Chunks moved about, one dropped, a new one with a's very rows in a's place.
  const Chunk again = chunk(0, 7);
  const RowList<Trade> next = RowList<Trade>::fromChunks({c, again, b});
  EXPECT_FALSE(match(*before, next));
  const auto after = make(next, before.get());
  ASSERT_TRUE(match(*after, next));
  EXPECT_EQ((*after)[0], (*before)[2]);
  EXPECT_EQ((*after)[2], (*before)[1]);
  EXPECT_NE((*after)[1], (*before)[0]);
  EXPECT_EQ((*after)[1]->chunk, again);

  // Every look-up answers the rows of the new list, not those of the chunk they equal.
  for (int i = 0; i < 20; ++i) {
    const std::string key = byBill ? "bill-" + std::to_string(i % 6) : "line-" + std::to_string(i);
    EXPECT_EQ(found(*after, key), scanned(next, key, byBill)) << key;
  }

  // Without earlier indexes every chunk is indexed anew.
  const auto fresh = make(next, nullptr);
  for (size_t i = 0; i < 3; ++i) EXPECT_NE((*fresh)[i], (*after)[i]);

  // An index keeps its chunk's rows: the list and the chunk may go first.
  const auto kept = (*make(RowList<Trade>::fromChunks({chunk(31, 4)}), nullptr))[0];
  const std::string key = byBill ? "bill-2" : "line-32";
  const Trade* t = kept->find(key, textHash(key));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->id, "line-32");
}

TEST(ChunkIndexes, ReuseTheIndexesOfSharedChunksByOwnId) {
  expectReuse(
      [](const RowList<Trade>& rows, const IdChunkIndexes<Trade>* earlier) { return idChunkIndexes(rows, earlier); },
      [](const IdChunkIndexes<Trade>& i, const RowList<Trade>& rows) { return idIndexesMatch(i, rows); }, false);
}

TEST(ChunkIndexes, ReuseTheIndexesOfSharedChunksByBill) {
  expectReuse([](const RowList<Trade>& rows,
                 const BillChunkIndexes<Trade>* earlier) { return billChunkIndexes(rows, earlier); },
              [](const BillChunkIndexes<Trade>& i, const RowList<Trade>& rows) { return indexesMatch(i, rows); }, true);
}

}  // namespace
}  // namespace kestrava
