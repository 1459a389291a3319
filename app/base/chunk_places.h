#pragma once
// Where the rows of one chunk sit, by a 32-bit key of an id they hold, sorted for look-ups. A
// chunk of at most 65,536 rows keeps only the key's top 16 bits beside a 16-bit position, 4 bytes
// a row instead of 8: a five-year book has millions of such places. The matches the shorter key
// lets through are few and checked against the row's id by the caller, as full-key ones are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrava {

// Sorts (key, position) pairs made in position order by key, positions ascending among equal keys:
// a radix sort by bytes of the key, which keeps that order, is several times quicker than a
// comparison sort on the thousand-odd rows of a chunk, and a whole book has thousands of chunks.
inline void sortPlaces(std::vector<std::pair<uint32_t, uint32_t>>& places) {
  const size_t n = places.size();
  if (n < 64) {
    std::sort(places.begin(), places.end());
    return;
  }
  std::vector<std::pair<uint32_t, uint32_t>> other(n);
  auto* from = &places;
  auto* to = &other;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    size_t count[257] = {};
    for (const auto& p : *from) ++count[((p.first >> shift) & 0xFF) + 1];
    if (count[((from->front().first >> shift) & 0xFF) + 1] == n) continue;  // all share this byte
    for (size_t b = 1; b < 257; ++b) count[b] += count[b - 1];
    for (const auto& p : *from) (*to)[count[(p.first >> shift) & 0xFF]++] = p;
    std::swap(from, to);
  }
  if (from != &places) places.swap(other);
}

// Sorts packed (top 16 bits of the key, position) values made in position order: a stable radix
// sort by the key's two bytes, as sortPlaces does for pairs.
inline void sortNarrowPlaces(std::vector<uint32_t>& places) {
  const size_t n = places.size();
  if (n < 64) {
    std::sort(places.begin(), places.end());
    return;
  }
  std::vector<uint32_t> other(n);
  auto* from = &places;
  auto* to = &other;
  for (unsigned shift = 16; shift < 32; shift += 8) {
    size_t count[257] = {};
    for (const uint32_t p : *from) ++count[((p >> shift) & 0xFF) + 1];
    if (count[((from->front() >> shift) & 0xFF) + 1] == n) continue;  // all share this byte
    for (size_t b = 1; b < 257; ++b) count[b] += count[b - 1];
    for (const uint32_t p : *from) (*to)[count[(p >> shift) & 0xFF]++] = p;
    std::swap(from, to);
  }
  if (from != &places) places.swap(other);
}

class ChunkPlaces {
 public:
  explicit ChunkPlaces(size_t rows) : narrow_(rows <= kNarrowRows) {
    if (narrow_)
      narrowPlaces_.reserve(rows);
    else
      widePlaces_.reserve(rows);
  }

  // In position order.
  void add(uint32_t key, uint32_t pos) {
    if (narrow_)
      narrowPlaces_.push_back((key & 0xffff'0000u) | pos);
    else
      widePlaces_.emplace_back(key, pos);
  }
  // After the last add, which came in position order.
  void sort() {
    sortNarrowPlaces(narrowPlaces_);
    sortPlaces(widePlaces_);
  }

  // Calls f(pos) for each row whose key may be `key`, in position order among equal keys, until
  // f answers false.
  template <typename F>
  void forEach(uint32_t key, F&& f) const {
    if (narrow_) {
      const uint32_t top = key & 0xffff'0000u;
      for (auto it = std::lower_bound(narrowPlaces_.begin(), narrowPlaces_.end(), top);
           it != narrowPlaces_.end() && (*it & 0xffff'0000u) == top; ++it)
        if (!f(*it & 0xffffu)) return;
    } else {
      for (auto it = std::lower_bound(widePlaces_.begin(), widePlaces_.end(), std::pair<uint32_t, uint32_t>(key, 0));
           it != widePlaces_.end() && it->first == key; ++it)
        if (!f(it->second)) return;
    }
  }

  size_t size() const { return narrow_ ? narrowPlaces_.size() : widePlaces_.size(); }

 private:
  static constexpr size_t kNarrowRows = size_t{1} << 16;
  bool narrow_;
  std::vector<uint32_t> narrowPlaces_;                     // key's top 16 bits, position
  std::vector<std::pair<uint32_t, uint32_t>> widePlaces_;  // key, position
};

}  // namespace kestrava
