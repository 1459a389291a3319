#pragma once
// Indexes kept one per chunk of a row list: a list made from another by a few changes shares
// most chunks, and with them their indexes, so only the chunks a change made are indexed again.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/parallel_parts.h"
#include "base/row_list.h"

namespace kestrava {

template <typename Index>
using PerChunk = std::vector<std::shared_ptr<const Index>>;

// The indexes of `rows`' chunks in chunk order, reusing those of `earlier` for chunks it shares.
// Index is built from a chunk and keeps it in its `chunk` member.
template <typename Index, typename R>
std::shared_ptr<const PerChunk<Index>> perChunkIndexes(const RowList<R>& rows, const PerChunk<Index>* earlier) {
  std::unordered_map<const void*, std::shared_ptr<const Index>> known;
  if (earlier)
    for (const auto& e : *earlier) known.emplace(e->chunk.get(), e);
  const auto& chunks = rows.chunks();
  auto out = std::make_shared<PerChunk<Index>>(chunks.size());
  std::vector<size_t> missing;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (auto it = known.find(chunks[i].get()); it != known.end()) {
      (*out)[i] = it->second;
    } else {
      missing.push_back(i);
    }
  }
  // A whole book's (the first reports after loading) on several threads; each chunk its own.
  const size_t parts =
      std::min(missing.size(), partsFor(rows.size() * missing.size() / std::max<size_t>(1, chunks.size())));
  runParts(parts, [&](size_t part) {
    const PartRange r = partRange(missing.size(), parts, part);
    for (size_t k = r.begin; k < r.end; ++k) (*out)[missing[k]] = std::make_shared<const Index>(chunks[missing[k]]);
  });
  return out;
}

// Whether the indexes are those of exactly `rows`' chunks.
template <typename Index, typename R>
bool perChunkIndexesMatch(const PerChunk<Index>& indexes, const RowList<R>& rows) {
  const auto& chunks = rows.chunks();
  if (indexes.size() != chunks.size()) return false;
  for (size_t i = 0; i < chunks.size(); ++i)
    if (indexes[i]->chunk != chunks[i]) return false;
  return true;
}

}  // namespace kestrava
