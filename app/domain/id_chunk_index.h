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

#include "domain/row_list.h"

namespace kestrava {

// 32 bits of the id's hash: a match is checked against the id text anyway.
inline uint32_t idKey(std::string_view id) {
  const uint64_t h = std::hash<std::string_view>{}(id);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

template <typename R>
struct IdChunkIndex {
  typename RowList<R>::Chunk chunk;  // keeps the rows the index points into
  // (hash of the id, position in the chunk), sorted: 8 bytes a row, no text copied.
  std::vector<std::pair<uint32_t, uint32_t>> places;

  explicit IdChunkIndex(typename RowList<R>::Chunk c) : chunk(std::move(c)) {
    const auto& rows = *chunk;
    places.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string_view id = rows[i].id;
      places.emplace_back(idKey(id), static_cast<uint32_t>(i));
    }
    std::sort(places.begin(), places.end());
  }

  // The first row of the chunk with this id, or none.
  const R* find(std::string_view id, uint32_t key) const {
    auto it = std::lower_bound(places.begin(), places.end(), std::pair<uint32_t, uint32_t>(key, 0));
    for (; it != places.end() && it->first == key; ++it) {
      const R& r = (*chunk)[it->second];
      if (std::string_view(r.id) == id) return &r;
    }
    return nullptr;
  }
};

template <typename R>
using IdChunkIndexes = std::vector<std::shared_ptr<const IdChunkIndex<R>>>;

// The indexes of `rows`' chunks in chunk order, reusing those of `earlier` for chunks it shares.
template <typename R>
std::shared_ptr<const IdChunkIndexes<R>> idChunkIndexes(const RowList<R>& rows, const IdChunkIndexes<R>* earlier) {
  std::unordered_map<const void*, std::shared_ptr<const IdChunkIndex<R>>> known;
  if (earlier)
    for (const auto& e : *earlier) known.emplace(e->chunk.get(), e);
  auto out = std::make_shared<IdChunkIndexes<R>>();
  out->reserve(rows.chunks().size());
  for (const auto& chunk : rows.chunks()) {
    if (auto it = known.find(chunk.get()); it != known.end()) {
      out->push_back(it->second);
      continue;
    }
    out->push_back(std::make_shared<const IdChunkIndex<R>>(chunk));
  }
  return out;
}

// Whether the indexes are those of exactly `rows`' chunks.
template <typename R>
bool idIndexesMatch(const IdChunkIndexes<R>& indexes, const RowList<R>& rows) {
  const auto& chunks = rows.chunks();
  if (indexes.size() != chunks.size()) return false;
  for (size_t i = 0; i < chunks.size(); ++i)
    if (indexes[i]->chunk != chunks[i]) return false;
  return true;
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
