// Where a bill's lines sit in each chunk: the sorted places and the look-ups over them.
#include "domain/bill_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kestrava {
namespace {

// The radix sort of a chunk's places orders them as a plain sort of the pairs does: by key, and
// among equal keys by position. Keys drawn from a few values, from one byte's worth (so whole
// passes are skipped) and from all 32 bits, at sizes each side of the plain-sort cut-off.
TEST(BillChunkIndex, PlacesSortAsPairsDo) {
  std::mt19937 rng(3);
  const uint32_t masks[] = {0x3, 0xFF00, 0xFFFFFFFF, 0x80000001};
  for (const size_t n : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{1024}, size_t{2048}}) {
    for (const uint32_t mask : masks) {
      SCOPED_TRACE(std::to_string(n) + " places, mask " + std::to_string(mask));
      std::vector<std::pair<uint32_t, uint32_t>> places;
      for (uint32_t i = 0; i < n; ++i) places.emplace_back(static_cast<uint32_t>(rng()) & mask, i);
      auto want = places;
      std::sort(want.begin(), want.end());
      sortPlaces(places);
      EXPECT_EQ(want, places);
    }
  }
}

// A bill's lines found across chunks in list order, whatever their places' keys sort to.
TEST(BillChunkIndex, FindsEachBillsLinesInListOrder) {
  std::vector<Trade> rows;
  for (int i = 0; i < 300; ++i) {
    Trade t;
    t.id = "line-" + std::to_string(i);
    t.billId = "bill-" + std::to_string((i * 7) % 40);
    rows.push_back(t);
  }
  const BillChunkIndex<Trade> index(std::make_shared<const std::vector<Trade>>(rows));
  for (int b = 0; b < 41; ++b) {
    const std::string bill = "bill-" + std::to_string(b);
    std::vector<uint32_t> want, got;
    for (uint32_t i = 0; i < rows.size(); ++i)
      if (rows[i].billId == bill) want.push_back(i);
    index.forEach(bill, billKey(bill), [&](uint32_t at, const Trade& t) {
      EXPECT_EQ(bill, t.billId);
      got.push_back(at);
    });
    EXPECT_EQ(want, got) << bill;
  }
}

}  // namespace
}  // namespace kestrava
