#pragma once
// Where the rows of one chunk of a row list sit by an id they hold (their own, or their bill's):
// one small sorted index per chunk, shared by every list that still holds the chunk, so after a
// change only the chunks it made are indexed. The holder's worker builds them, so no look-up on
// a new state has to.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "base/chunk_places.h"
#include "base/id.h"
#include "base/row_list.h"

namespace kestrava {

// The 32 bits of an id's text hash a chunk index keeps: a match is checked against the id text.
inline uint32_t placeKey(uint64_t hash) { return static_cast<uint32_t>(hash ^ (hash >> 32)); }

// IdOf answers a pointer to the id a row is indexed by, or null for a row without one.
template <typename R, typename IdOf>
struct KeyedChunkIndex {
  typename RowList<R>::Chunk chunk;  // keeps the rows the index points into
  ChunkPlaces places;                // by placeKey of the id's hash; no text copied

  explicit KeyedChunkIndex(typename RowList<R>::Chunk c) : chunk(std::move(c)), places(chunk->size()) {
    const auto& rows = *chunk;
    // The hashes lie with the pooled texts, scattered: fetched a few rows ahead of their turn.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i + kAhead < rows.size())
        if (const auto* next = IdOf{}(rows[i + kAhead])) __builtin_prefetch(next->data());
      if (const auto* id = IdOf{}(rows[i])) places.add(placeKey(textHash(*id)), static_cast<uint32_t>(i));
    }
    places.sort();
  }

  // Calls f(position, row) for the rows of the chunk with this id (of text hash `hash`), in list
  // order, until f answers false.
  template <typename F>
  void forEachUntil(std::string_view id, uint64_t hash, F&& f) const {
    places.forEach(placeKey(hash), [&](uint32_t pos) {
      const R& r = (*chunk)[pos];
      if (std::string_view(*IdOf{}(r)) != id) return true;
      return static_cast<bool>(f(pos, r));
    });
  }

  // The same for every such row.
  template <typename F>
  void forEach(std::string_view id, uint64_t hash, F&& f) const {
    forEachUntil(id, hash, [&](uint32_t pos, const R& r) {
      f(pos, r);
      return true;
    });
  }

  // The first row of the chunk with this id, or none.
  const R* find(std::string_view id, uint64_t hash) const {
    const R* found = nullptr;
    forEachUntil(id, hash, [&](uint32_t, const R& r) {
      found = &r;
      return false;
    });
    return found;
  }
};

}  // namespace kestrava
