#pragma once
// Where each bill's lines or payments sit in the chunks of a row list, by the bill's id.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/chunk_indexes.h"
#include "base/keyed_chunk_index.h"
#include "base/row_list.h"
#include "domain/rows.h"

namespace kestrava {

inline const Id* billIdOf(const Trade& t) { return &t.billId; }
inline const Id* billIdOf(const Payment& p) { return p.billId ? &*p.billId : nullptr; }
// Bills are indexed by their own id.
inline const Id* billIdOf(const Bill& b) { return &b.id; }

inline uint64_t billKey(std::string_view id) { return textHash(id); }

// Rows by the bill they belong to (bills by their own id).
struct BillIdOf {
  template <typename R>
  const Id* operator()(const R& r) const {
    return billIdOf(r);
  }
};

template <typename R>
using BillChunkIndex = KeyedChunkIndex<R, BillIdOf>;

template <typename R>
using BillChunkIndexes = PerChunk<BillChunkIndex<R>>;

template <typename R>
std::shared_ptr<const BillChunkIndexes<R>> billChunkIndexes(const RowList<R>& rows,
                                                            const BillChunkIndexes<R>* earlier) {
  return perChunkIndexes<BillChunkIndex<R>>(rows, earlier);
}

template <typename R>
bool indexesMatch(const BillChunkIndexes<R>& indexes, const RowList<R>& rows) {
  return perChunkIndexesMatch(indexes, rows);
}

// The rows of the chunks of `now` that `before` does not hold, and those of `before` that `now`
// does not hold, each with its place in its list.
template <typename R>
struct ChunkDiff {
  std::vector<std::pair<const R*, uint32_t>> gone, come;
  std::unordered_map<const void*, uint32_t> sharedBase;  // chunk -> its first place in `now`
  ChunkDiff(const RowList<R>& before, const RowList<R>& now) {
    std::unordered_map<const void*, uint32_t> oldBase;
    uint32_t base = 0;
    for (const auto& c : before.chunks()) {
      oldBase.emplace(c.get(), base);
      base += static_cast<uint32_t>(c->size());
    }
    base = 0;
    for (const auto& c : now.chunks()) {
      if (oldBase.count(c.get())) {
        sharedBase.emplace(c.get(), base);
      } else {
        for (uint32_t i = 0; i < c->size(); ++i) come.emplace_back(&(*c)[i], base + i);
      }
      base += static_cast<uint32_t>(c->size());
    }
    base = 0;
    for (const auto& c : before.chunks()) {
      if (!sharedBase.count(c.get()))
        for (uint32_t i = 0; i < c->size(); ++i) gone.emplace_back(&(*c)[i], base + i);
      base += static_cast<uint32_t>(c->size());
    }
  }
};

// The row with this id in the indexed list, or none; false when there is more than one.
template <typename R>
bool onlyRow(const BillChunkIndexes<R>& index, const std::string& id, const R*& found) {
  found = nullptr;
  int count = 0;
  const uint64_t key = billKey(id);
  for (const auto& c : index) c->forEach(id, key, [&](uint32_t, const R& r) { found = &r, ++count; });
  return count <= 1;
}

}  // namespace kestrava
