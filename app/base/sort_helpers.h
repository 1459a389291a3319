#pragma once
// Sort helpers for the cost book's whole-book arrays: id heads that order as the id texts do, an
// insertion sort for the few lines of one bill, and a sort in parts on several threads.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "base/parallel_parts.h"

namespace kestrava {

// The first sixteen bytes of an id, zero-padded, as two big-endian words: ordered as the texts are
// wherever they differ, so only equal heads need the texts compared.
struct IdHead {
  uint64_t high;
  uint64_t low;
  static IdHead of(std::string_view id) {
    IdHead h{0, 0};
    for (size_t k = 0; k < 16; ++k) {
      const uint64_t c = k < id.size() ? static_cast<unsigned char>(id[k]) : 0u;
      (k < 8 ? h.high : h.low) |= c << (8 * (7 - (k & 7)));
    }
    return h;
  }
  friend bool operator==(const IdHead&, const IdHead&) = default;
  friend bool operator<(const IdHead& a, const IdHead& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }
};

// std::stable_sort, without its buffer for the few rows of one bill.
template <typename It, typename Less>
void stableSortFew(It first, It last, Less less) {
  if (last - first > 24) return std::stable_sort(first, last, less);
  for (It i = first; i != last; ++i)
    for (It j = i; j != first && less(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
}

// Sorts by `less` (a strict order in which no two elements tie) in parts on several threads, then
// merges the parts pairwise.
template <typename V, typename Less>
void sortInParts(V& v, Less less) {
  const size_t parts = partsFor(v.size());
  std::vector<size_t> bounds(parts + 1);
  for (size_t i = 0; i <= parts; ++i) bounds[i] = v.size() * i / parts;
  runParts(parts, [&](size_t i) { std::sort(v.begin() + bounds[i], v.begin() + bounds[i + 1], less); });
  V other(v.size());
  V* from = &v;
  V* to = &other;
  while (bounds.size() > 2) {
    const size_t pairs = (bounds.size() - 1) / 2;
    std::vector<size_t> next;
    for (size_t i = 0; i + 2 < bounds.size(); i += 2) next.push_back(bounds[i]);
    if ((bounds.size() - 1) % 2 == 1) next.push_back(bounds[bounds.size() - 2]);
    next.push_back(bounds.back());
    runParts(pairs + ((bounds.size() - 1) % 2), [&](size_t k) {
      const size_t a = bounds[2 * k], m = bounds[std::min(2 * k + 1, bounds.size() - 1)],
                   e = bounds[std::min(2 * k + 2, bounds.size() - 1)];
      std::merge(from->begin() + a, from->begin() + m, from->begin() + m, from->begin() + e, to->begin() + a, less);
    });
    std::swap(from, to);
    bounds = std::move(next);
  }
  if (from != &v) v = std::move(*from);
}

}  // namespace kestrava
