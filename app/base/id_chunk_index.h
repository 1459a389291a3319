#pragma once
// Where each row sits in the chunks of a row list, by the row's own id.
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/chunk_indexes.h"
#include "base/id.h"
#include "base/keyed_chunk_index.h"
#include "base/row_list.h"

namespace kestrava {

// Rows by their own id.
struct OwnIdOf {
  template <typename R>
  const auto* operator()(const R& r) const {
    return &r.id;
  }
};

template <typename R>
using IdChunkIndex = KeyedChunkIndex<R, OwnIdOf>;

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
  const uint64_t hash = textHash(id);
  for (const auto& c : indexes)
    if (const R* r = c->find(id, hash)) return r;
  return nullptr;
}

}  // namespace kestrava
