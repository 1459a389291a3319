#include "data/keyed_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace kestrava;

namespace {

using Rows = KeyedRows<std::string>;

// Checks the list against the model and the chunk rules; answers how many of its chunks are new
// (not shared with `before`).
size_t check(const Rows& rows, const std::map<int64_t, std::string>& model, const RowList<std::string>& before) {
  std::vector<std::string> values;
  std::vector<int64_t> keys;
  for (const auto& [k, v] : model) {
    keys.push_back(k);
    values.push_back(v);
  }
  EXPECT_EQ(rows.published.toVector(), values);
  const auto& chunks = rows.published.chunks();
  EXPECT_EQ(rows.keys.size(), chunks.size());
  std::vector<int64_t> flat;
  std::set<const void*> old;
  for (const auto& c : before.chunks()) old.insert(c.get());
  size_t fresh = 0;
  for (size_t j = 0; j < chunks.size() && j < rows.keys.size(); ++j) {
    EXPECT_FALSE(chunks[j]->empty());
    EXPECT_LE(chunks[j]->size(), 2 * kChunkRows);
    EXPECT_EQ(rows.keys[j].size(), chunks[j]->size());
    for (size_t i = 0; i < rows.keys[j].size(); ++i) flat.push_back(rows.keys[j][i]);
    if (!old.count(chunks[j].get())) ++fresh;
  }
  EXPECT_EQ(flat, keys);
  return fresh;
}

}  // namespace

TEST(KeyedRows, MergesChangesIntoOnlyTheChunksTheyTouch) {
  Rows rows;
  std::map<int64_t, std::string> model;
  // A first list of 5000 rows on even rowids, cut into chunks.
  for (int64_t k = 2; k <= 10000; k += 2) {
    rows.pending.emplace_back(k, "row " + std::to_string(k));
    model[k] = "row " + std::to_string(k);
  }
  rows.build();
  EXPECT_TRUE(rows.pending.empty());
  check(rows, model, {});
  EXPECT_GE(rows.published.chunks().size(), 3u);

  const RowList<std::string> first = rows.published;
  const std::vector<std::string> firstRows = first.toVector();

  std::mt19937 rng(7);
  int64_t next = 10002;
  for (int round = 0; round < 300; ++round) {
    const RowList<std::string> before = rows.published;
    std::map<int64_t, std::optional<std::string>> change;
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
      const auto pick = [&] {
        auto it = model.begin();
        std::advance(it, static_cast<long>(rng() % model.size()));
        return it->first;
      };
      const std::string text = "v" + std::to_string(round) + "." + std::to_string(i);
      switch (rng() % 5) {
        case 0:  // a new row at the end, as most writes add
          change[next++] = text;
          break;
        case 1:  // an edit in place
          change[pick()] = text;
          break;
        case 2:  // a row that left (deleted)
          if (model.size() > 1) change[pick()] = std::nullopt;
          break;
        case 3:  // a rowid the list never had, now live (odd rowids fill the gaps)
          change[(static_cast<int64_t>(rng() % 5000) * 2) + 1] = text;
          break;
        default:  // a rowid the list never had and that is not live: nothing changes
          change[(static_cast<int64_t>(rng() % 5000) * 2) + 1] = std::nullopt;
          break;
      }
    }
    for (auto& [k, v] : change) {
      rows.pending.emplace_back(k, v);
      if (v)
        model[k] = *v;
      else
        model.erase(k);
    }
    rows.build();
    const size_t fresh = check(rows, model, before);
    // Each changed rowid rebuilds at most its own chunk, cut in two when it grew too long.
    EXPECT_LE(fresh, 2 * change.size()) << "round " << round;
    if (testing::Test::HasFailure()) break;
  }
  // A list handed out earlier never sees the later changes.
  EXPECT_EQ(first.toVector(), firstRows);
}

TEST(KeyedRows, LargeBatchesAndEmptying) {
  Rows rows;
  std::map<int64_t, std::string> model;
  for (int64_t k = 1; k <= 3000; ++k) rows.pending.emplace_back(k * 10, "a");
  for (int64_t k = 1; k <= 3000; ++k) model[k * 10] = "a";
  rows.build();
  // Thousands of rows landing inside one chunk's range are cut to chunk size.
  for (int64_t k = 1; k <= 5000; ++k) {
    rows.pending.emplace_back(15000 + k, "b");  // between rowids 15000 and 15010... and beyond
    model[15000 + k] = "b";
  }
  rows.build();
  check(rows, model, {});
  // Everything leaves: the list becomes empty, and a later row starts it again.
  for (const auto& [k, v] : model) rows.pending.emplace_back(k, std::nullopt);
  model.clear();
  rows.build();
  EXPECT_TRUE(rows.published.empty());
  EXPECT_TRUE(rows.keys.empty());
  rows.pending.emplace_back(99, "c");
  model[99] = "c";
  rows.build();
  check(rows, model, {});
}

TEST(KeyedRows, RowidsReadBackAsPushedWhetherInOneRunOrNot) {
  struct Case {
    const char* what;
    std::vector<int64_t> keys;
  };
  const std::vector<Case> cases = {
      {"one run", {5, 6, 7, 8, 9}},
      {"a gap after a run", {5, 6, 7, 9, 10}},
      {"a gap at once", {1, 3}},
      {"one rowid", {42}},
      {"the largest rowids", {INT64_MAX - 2, INT64_MAX - 1, INT64_MAX}},
      {"far apart", {1, INT64_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowKeys keys;
    EXPECT_TRUE(keys.empty());
    for (int64_t k : c.keys) keys.push_back(k);
    ASSERT_EQ(keys.size(), c.keys.size());
    EXPECT_EQ(keys.front(), c.keys.front());
    for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(keys[i], c.keys[i]) << i;
    // A slice, as a piece cut into chunks takes.
    const RowKeys tail(keys, 1, keys.size());
    ASSERT_EQ(tail.size(), c.keys.size() - 1);
    for (size_t i = 1; i < c.keys.size(); ++i) EXPECT_EQ(tail[i - 1], c.keys[i]) << i;
  }
}

TEST(KeyedRows, AChunkOfConsecutiveRowidsTakesARowOutOfItsMiddle) {
  Rows rows;
  std::map<int64_t, std::string> model;
  for (int64_t k = 1; k <= 3000; ++k) {
    rows.pending.emplace_back(k, "row " + std::to_string(k));
    model[k] = "row " + std::to_string(k);
  }
  rows.build();
  check(rows, model, {});
  const RowList<std::string> before = rows.published;
  // One row gone from the middle of the first chunk and one edited in the second.
  rows.pending.emplace_back(500, std::nullopt);
  rows.pending.emplace_back(1500, "edited");
  model.erase(500);
  model[1500] = "edited";
  rows.build();
  EXPECT_EQ(check(rows, model, before), 2u);
}
