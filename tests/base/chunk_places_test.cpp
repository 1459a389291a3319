#include "base/chunk_places.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using kestrava::ChunkPlaces;

namespace {

std::vector<uint32_t> candidates(const ChunkPlaces& places, uint32_t key, size_t stopAfter = SIZE_MAX) {
  std::vector<uint32_t> out;
  places.forEach(key, [&](uint32_t pos) {
    out.push_back(pos);
    return out.size() < stopAfter;
  });
  return out;
}

}  // namespace

TEST(ChunkPlaces, EveryRowOfAKeyComesInPositionOrderWhateverTheChunksSize) {
  // Keys that share their top 16 bits, and one that shares only its low bits.
  const uint32_t a = 0x1234'0001, sameTop = 0x1234'ffff, sameLow = 0x9999'0001;
  for (const size_t rows : {size_t{8}, size_t{65536}, size_t{70000}}) {
    SCOPED_TRACE(rows);
    const std::vector<uint32_t> keys = {sameTop, a, sameLow, a, sameTop, a};
    ChunkPlaces places(rows);
    // Positions spread over the chunk, the last at its end.
    std::vector<uint32_t> pos;
    for (size_t i = 0; i < keys.size(); ++i) pos.push_back(static_cast<uint32_t>((rows - 1) * i / (keys.size() - 1)));
    for (size_t i = keys.size(); i-- > 0;) places.add(keys[i], pos[i]);  // added out of order
    places.sort();
    EXPECT_EQ(places.size(), keys.size());

    // Every row with the key, in position order; a narrow chunk may add rows whose top bits agree,
    // never one whose top bits differ.
    const std::vector<uint32_t> got = candidates(places, a);
    std::vector<uint32_t> exact, top;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == a) exact.push_back(pos[i]);
      if ((keys[i] >> 16) == (a >> 16)) top.push_back(pos[i]);
    }
    EXPECT_EQ(got, rows <= 65536 ? top : exact);
    EXPECT_EQ(candidates(places, sameLow), std::vector<uint32_t>{pos[2]});
    EXPECT_TRUE(candidates(places, 0x5555'0001).empty());
    // The walk stops when asked.
    EXPECT_EQ(candidates(places, a, 1).size(), 1u);
  }
}

TEST(ChunkPlaces, RandomKeysFindWhatAWalkOverTheRowsFinds) {
  std::mt19937 rng(11);
  // Few keys (long runs of equal ones), keys apart only in their top bits, only in their low bits,
  // and any; chunk sizes each side of the plain-sort cut-off and of the narrow form.
  const uint32_t masks[] = {0x0003'0003, 0xFFFF'0000, 0x0000'FFFF, 0xFFFF'FFFF};
  for (const size_t rows : {size_t{63}, size_t{64}, size_t{2048}, size_t{65536}, size_t{65537}}) {
    for (const uint32_t mask : masks) {
      SCOPED_TRACE(std::to_string(rows) + " rows, mask " + std::to_string(mask));
      std::vector<uint32_t> keys(rows);
      for (uint32_t& k : keys) k = static_cast<uint32_t>(rng()) & mask;
      ChunkPlaces places(rows);
      for (size_t i = 0; i < rows; ++i) places.add(keys[i], static_cast<uint32_t>(i));
      places.sort();
      const uint32_t narrowMask = rows <= 65536 ? 0xFFFF'0000u : 0xFFFF'FFFFu;
      for (int probe = 0; probe < 20; ++probe) {
        const uint32_t key = probe % 2 ? keys[rng() % rows] : static_cast<uint32_t>(rng()) & mask;
        std::vector<uint32_t> want;
        for (size_t i = 0; i < rows; ++i)
          if ((keys[i] & narrowMask) == (key & narrowMask)) want.push_back(static_cast<uint32_t>(i));
        ASSERT_EQ(candidates(places, key), want) << key;
      }
    }
  }
}
