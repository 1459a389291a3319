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

class ChunkPlaces {
 public:
  explicit ChunkPlaces(size_t rows) : narrow_(rows <= kNarrowRows) {
    if (narrow_) narrowPlaces_.reserve(rows);
    else widePlaces_.reserve(rows);
  }

  void add(uint32_t key, uint32_t pos) {
    if (narrow_) narrowPlaces_.push_back((key & 0xffff'0000u) | pos);
    else widePlaces_.emplace_back(key, pos);
  }
  // After the last add.
  void sort() {
    std::sort(narrowPlaces_.begin(), narrowPlaces_.end());
    std::sort(widePlaces_.begin(), widePlaces_.end());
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
  std::vector<uint32_t> narrowPlaces_;                      // key's top 16 bits, position
  std::vector<std::pair<uint32_t, uint32_t>> widePlaces_;   // key, position
};

}  // namespace kestrava
