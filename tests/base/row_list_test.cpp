/*
 * Checks a list whose rows lie in several shared chunks against the plain vector it should read
 * like. A helper builds the chunks from nested vectors, and the tests compare the resulting lists
 * by size, index, iterator and equality. Between them they cover chunk edges, lists without rows,
 * and rows that outlive the list they were read from.
 */
#include "base/row_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

using kestrava::RowList;

namespace {

// Each inner vector is copied into a newly made shared vector, so two calls with the same numbers
// give equal rows in separate storage.
RowList<int> chunked(const std::vector<std::vector<int>>& parts) {
  std::vector<RowList<int>::Chunk> chunks;
  for (const auto& p : parts) chunks.push_back(std::make_shared<const std::vector<int>>(p));
  return RowList<int>::fromChunks(std::move(chunks));
}

}  // namespace

TEST(RowList, ReadsAcrossChunksLikeOnePlainList) {
  // Empty chunks (at the start, middle and end) are left out.
  const RowList<int> list = chunked({{}, {0, 1, 2}, {3}, {}, {4, 5}, {6, 7, 8, 9}, {}});
  std::vector<int> expected(10);
  std::iota(expected.begin(), expected.end(), 0);

  EXPECT_EQ(list.size(), 10u);
  // Seven chunks go in and three of them are empty, which leaves four.
  EXPECT_EQ(list.chunks().size(), 4u);
  EXPECT_EQ(list.toVector(), expected);
  std::vector<int> walked;
  for (int v : list) walked.push_back(v);
  EXPECT_EQ(walked, expected);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list[i], expected[i]) << i;
  EXPECT_EQ(list.front(), 0);
  EXPECT_EQ(list.back(), 9);
  EXPECT_EQ(list.at(9), 9);
  EXPECT_THROW(list.at(10), std::out_of_range);

  // Random access as the standard algorithms use it.
  EXPECT_EQ(list.end() - list.begin(), 10);
  EXPECT_EQ(*(list.begin() + 4), 4);
  EXPECT_EQ(*(list.end() - 1), 9);
  EXPECT_EQ(list.begin()[7], 7);
  EXPECT_EQ(*std::lower_bound(list.begin(), list.end(), 6), 6);
  std::vector<int> backwards(std::make_reverse_iterator(list.end()), std::make_reverse_iterator(list.begin()));
  EXPECT_EQ(backwards, std::vector<int>(expected.rbegin(), expected.rend()));
  auto it = list.begin() + 3;
  --it;
  EXPECT_EQ(*it, 2);
  it += 4;
  EXPECT_EQ(*it, 6);
}

TEST(RowList, EmptyListsOfEveryKindAreEqualAndWalkNothing) {
  const RowList<int> none;
  const RowList<int> fromEmpty(std::vector<int>{});
  const RowList<int> onlyEmptyChunks = chunked({{}, {}});
  for (const RowList<int>* l : {&none, &fromEmpty, &onlyEmptyChunks}) {
    EXPECT_TRUE(l->empty());
    EXPECT_EQ(l->begin(), l->end());
    EXPECT_THROW(l->at(0), std::out_of_range);
    EXPECT_EQ(*l, none);
  }
}

TEST(RowList, CopiesShareTheRowsAndOutliveTheOriginal) {
  RowList<int>::const_iterator it;
  RowList<int> copy;
  {
    const RowList<int> original = chunked({{1, 2}, {3}});
    copy = original;
    EXPECT_EQ(copy.chunks()[1].get(), original.chunks()[1].get());
    // Two steps from the start pass the chunk {1, 2} and land on the first row of {3}.
    it = original.begin() + 2;
  }
  // The iterator holds the shared rows, not the list object it came from.
  EXPECT_EQ(*it, 3);
  EXPECT_EQ(copy.toVector(), (std::vector<int>{1, 2, 3}));
  // Equal rows in other chunks are equal lists without sharing them.
  EXPECT_EQ(copy, chunked({{1}, {2, 3}}));
  // {1, 2} is a prefix of the copy's rows, so equality must also take the length into account.
  EXPECT_NE(copy, chunked({{1, 2}}));
}
