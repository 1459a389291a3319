#pragma once
// Where each row sits in the chunks of a row list, by the row's own id: one small sorted index per
// chunk, shared by every list that still holds the chunk, so after a change only the chunks it
// made are indexed. The holder's worker builds them, so no look-up on a new state has to.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "domain/chunk_indexes.h"
#include "domain/chunk_places.h"
#include "domain/id.h"
#include "domain/row_list.h"

namespace kestrava {

// 32 bits of the id's hash: a match is checked against the id text anyway.
inline uint32_t idKeyOfHash(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }
inline uint32_t idKey(std::string_view id) { return idKeyOfHash(textHash(id)); }

template <typename R>
struct IdChunkIndex {
  typename RowList<R>::Chunk chunk;  // keeps the rows the index points into
  ChunkPlaces places;                // by 32 bits of the id's hash; no text copied

  explicit IdChunkIndex(typename RowList<R>::Chunk c) : chunk(std::move(c)), places(chunk->size()) {
    const auto& rows = *chunk;
    for (size_t i = 0; i < rows.size(); ++i) places.add(idKeyOfHash(textHash(rows[i].id)), static_cast<uint32_t>(i));
    places.sort();
  }

  // The first row of the chunk with this id, or none.
  const R* find(std::string_view id, uint32_t key) const {
    const R* found = nullptr;
    places.forEach(key, [&](uint32_t pos) {
      const R& r = (*chunk)[pos];
      if (std::string_view(r.id) == id) found = &r;
      return !found;
    });
    return found;
  }
};

template <typename R>
using IdChunkIndexes = PerChunk<IdChunkIndex<R>>;

template <typename R>
std::shared_ptr<const IdChunkIndexes<R>> idChunkIndexes(const RowList<R>& rows, const IdChunkIndexes<R>* earlier) {
  return perChunkIndexes<IdChunkIndex<R>>(rows, earlier);
}

template <typename R>
bool idIndexesMatch(const IdChunkIndexes<R>& indexes, const RowList<R>& rows) {
  return perChunkIndexesMatch(indexes, rows);
}

// The first row in list order with this id, or none.
template <typename R>
const R* firstById(const IdChunkIndexes<R>& indexes, std::string_view id) {
  const uint32_t key = idKey(id);
  for (const auto& c : indexes)
    if (const R* r = c->find(id, key)) return r;
  return nullptr;
}

}  // namespace kestrava
