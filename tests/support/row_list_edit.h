#pragma once
// Row lists changed the way the database worker's copy changes them: one chunk replaced, or one
// added at the end, the other chunks shared with the list before.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "base/row_list.h"

namespace kestrava::test {

template <typename R>
RowList<R> withChunk(const RowList<R>& rows, size_t at, std::vector<R> chunk) {
  auto chunks = rows.chunks();
  auto made = std::make_shared<const std::vector<R>>(std::move(chunk));
  if (at < chunks.size()) {
    chunks[at] = made;
  } else {
    chunks.push_back(made);
  }
  return RowList<R>::fromChunks(std::move(chunks));
}

}  // namespace kestrava::test
