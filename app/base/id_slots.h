#pragma once
// Text ids to small integers in one flat table: no node per id and no copy of the text, so a
// look-up costs one hash and, mostly, one probe. The texts must outlive the table. A pooled Id
// brings its hash along, and keys viewing the same pooled text match without a compare.
// Our own, not Debian 12's flat maps: they fill on one thread only and were slower on a book's
// millions of ids even told an Id's hash (figures from bench/containers_bench at the file's end).
#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/big_vector.h"
#include "base/id.h"
#include "base/parallel_parts.h"

namespace kestrava {

namespace id_slots_detail {
enum class Probe { next, put, found };
// The fill both tables below make on several threads. Each part of a table of `size` cells takes
// the ids whose probes start in it, those of one home cell in list order; ids whose probes would
// run past its end are put afterwards in list order by put(i), so every look-up answers as after
// putting each id in turn.
// home(i) is id i's first cell and probe(i, j) tries cell j for it: put when it took the empty
// cell, found when its id holds the cell already. `count` gains what the parts put.
template <typename Home, typename ProbeCell, typename Put>
void fillInParts(size_t n, size_t size, size_t parts, size_t& count, Home home, ProbeCell probe, Put put) {
  // The ids are first laid out by the stretch of cells their homes lie in (ties in list order), so
  // that each part probes its cells front to back rather than at random, and reads only its ids.
  // `size` is a power of two.
  size_t buckets = std::min<size_t>(size, 4096);
  const int bucketShift = std::countr_zero(size) - std::countr_zero(buckets);
  const size_t threads = parts;
  UnsetBigVector<uint32_t> homes(n);
  BigVector<uint32_t> counts(threads * buckets, 0);  // thread-major: [t * buckets + b]
  runParts(threads, [&](size_t t) {
    const PartRange range = partRange(n, threads, t);
    uint32_t* mine = counts.data() + t * buckets;
    for (size_t i = range.begin; i < range.end; ++i) {
      const size_t h = home(i);
      homes[i] = static_cast<uint32_t>(h);
      ++mine[h >> bucketShift];
    }
  });
  // Bucket by bucket, each thread's ids after those of the threads before it: list order.
  const std::vector<uint32_t> bucketStart = placesByKey(counts.data(), threads, buckets);
  UnsetBigVector<uint32_t> laid(n);
  runParts(threads, [&](size_t t) {
    const PartRange range = partRange(n, threads, t);
    uint32_t* next = counts.data() + t * buckets;
    for (size_t i = range.begin; i < range.end; ++i) laid[next[homes[i] >> bucketShift]++] = static_cast<uint32_t>(i);
  });
  std::vector<std::vector<uint32_t>> spilled(parts);
  std::vector<size_t> placed(parts, 0);
  runParts(parts, [&](size_t r) {
    const size_t firstBucket = r * buckets / parts, endBucket = (r + 1) * buckets / parts;
    const size_t end = endBucket << bucketShift;
    for (uint32_t k = bucketStart[firstBucket]; k < bucketStart[endBucket]; ++k) {
      const uint32_t i = laid[k];
      size_t j = homes[i];
      for (; j < end; ++j) {
        const Probe got = probe(i, j);
        if (got == Probe::put) ++placed[r];
        if (got != Probe::next) break;
      }
      if (j == end) spilled[r].push_back(i);
    }
  });
  std::vector<uint32_t> rest;
  for (size_t r = 0; r < parts; ++r) {
    count += placed[r];
    rest.insert(rest.end(), spilled[r].begin(), spilled[r].end());
  }
  std::sort(rest.begin(), rest.end());
  for (const uint32_t i : rest) put(i);
}
}  // namespace id_slots_detail

class IdSlots {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  void reserve(size_t n) {
    if (tooFull(n, cells_.size())) rehash(n + n / 3 + 1);
  }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() {
    cells_.clear();
    count_ = 0;
  }

  static uint64_t hashOf(std::string_view id) { return textHash(id); }
  // The same value, stored with the Id (a template, so a plain text never turns into an Id here).
  template <std::same_as<Id> I>
  static uint64_t hashOf(const I& id) {
    return id.hash();
  }
  // Fetches the cell `hash` starts at ahead of a look-up: many ids in a row then cost about one
  // memory fetch together instead of one each.
  void prefetch(uint64_t hash) const {
    if (!cells_.empty()) __builtin_prefetch(&cells_[hash & (cells_.size() - 1)]);
  }

  // The number under `id`, or kNone.
  uint32_t find(std::string_view id) const { return find(id, hashOf(id)); }
  uint32_t find(std::string_view id, uint64_t h) const {
    if (cells_.empty()) return kNone;
    const size_t mask = cells_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Cell& c = cells_[i];
      if (c.slot == kNone) return kNone;
      if (c.hash == h && same(c.key(), id)) return c.slot;
    }
  }
  template <std::same_as<Id> I>
  uint32_t find(const I& id) const {
    return find(id.view(), id.hash());
  }
  bool contains(std::string_view id) const { return find(id) != kNone; }

  // Puts `id` -> `slot` unless `id` has a number already; answers the number under `id` and
  // whether it was put.
  std::pair<uint32_t, bool> tryEmplace(std::string_view id, uint32_t slot) { return tryEmplace(id, hashOf(id), slot); }
  template <std::same_as<Id> I>
  std::pair<uint32_t, bool> tryEmplace(const I& id, uint32_t slot) {
    return tryEmplace(id.view(), id.hash(), slot);
  }
  std::pair<uint32_t, bool> tryEmplace(std::string_view id, uint64_t h, uint32_t slot) {
    if (tooFull(count_ + 1, cells_.size())) rehash(cells_.empty() ? 16 : cells_.size() * 2);
    const size_t mask = cells_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Cell& c = cells_[i];
      if (c.slot == kNone) {
        c = Cell(h, id, slot);
        ++count_;
        return {slot, true};
      }
      if (c.hash == h && same(c.key(), id)) return {c.slot, false};
    }
  }
  // Puts `id` -> `slot`, replacing any number it had.
  void put(std::string_view id, uint32_t slot) {
    if (tooFull(count_ + 1, cells_.size())) rehash(cells_.empty() ? 16 : cells_.size() * 2);
    const uint64_t h = hashOf(id);
    const size_t mask = cells_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Cell& c = cells_[i];
      if (c.slot == kNone) {
        c = Cell(h, id, slot);
        ++count_;
        return;
      }
      if (c.hash == h && same(c.key(), id)) {
        c = Cell(h, id, slot);
        return;
      }
    }
  }

  // Fills an empty table with ids[i] -> i, keeping the first i of a repeated id, on several
  // threads: each part of the table takes the ids whose probes start in it, and ids whose probes
  // would run past its end are put afterwards in list order. Answers, for each i, the number its id
  // has (i, or that of its first). Look-ups answer as after tryEmplace of each id in turn.
  UnsetBigVector<uint32_t> fillFirstWins(std::span<const std::string_view> ids, std::span<const uint64_t> hashes) {
    const size_t n = ids.size();
    clear();
    reserve(n);
    UnsetBigVector<uint32_t> first(n);
    const size_t parts = partsFor(n);
    if (parts <= 1 || cells_.empty()) {
      for (size_t i = 0; i < n; ++i) first[i] = tryEmplace(ids[i], hashes[i], static_cast<uint32_t>(i)).first;
      return first;
    }
    const size_t mask = cells_.size() - 1;
    id_slots_detail::fillInParts(
        n, cells_.size(), parts, count_, [&](size_t i) { return hashes[i] & mask; },
        [&](size_t i, size_t j) {
          Cell& c = cells_[j];
          if (c.slot == kNone) {
            c = Cell(hashes[i], ids[i], static_cast<uint32_t>(i));
            first[i] = static_cast<uint32_t>(i);
            return id_slots_detail::Probe::put;
          }
          if (c.hash == hashes[i] && same(c.key(), ids[i])) {
            first[i] = c.slot;
            return id_slots_detail::Probe::found;
          }
          return id_slots_detail::Probe::next;
        },
        [&](uint32_t i) { first[i] = tryEmplace(ids[i], hashes[i], i).first; });
    return first;
  }
  // Gives every id the number `to` holds at its present number.
  void renumber(std::span<const uint32_t> to) {
    for (Cell& c : cells_)
      if (c.slot != kNone) c.slot = to[c.slot];
  }

 private:
  // Views of one pooled text share their chars.
  static bool same(std::string_view a, std::string_view b) {
    return (a.data() == b.data() && a.size() == b.size()) || a == b;
  }
  // 24 bytes: the key's chars and length are kept apart rather than as a string_view, so the
  // length and the slot share one word.
  struct Cell {
    uint64_t hash = 0;
    const char* chars = nullptr;
    uint32_t size = 0;
    uint32_t slot = kNone;
    Cell() = default;
    Cell(uint64_t h, std::string_view k, uint32_t s)
        : hash(h), chars(k.data()), size(static_cast<uint32_t>(k.size())), slot(s) {}
    std::string_view key() const { return {chars, size}; }
  };
  static_assert(sizeof(Cell) == 24);
  // At most three quarters full: the stored hash keeps a probe past another key from reading its
  // text, so a fuller table costs little more per look-up and a good deal less memory.
  static bool tooFull(size_t count, size_t cells) { return count * 4 > cells * 3; }
  void rehash(size_t want) {
    size_t n = 16;
    while (n < want) n *= 2;
    KeptBigVector<Cell> old = std::move(cells_);
    cells_.assign(n, Cell{});
    const size_t mask = n - 1;
    for (const Cell& c : old) {
      if (c.slot == kNone) continue;
      size_t i = c.hash & mask;
      while (cells_[i].slot != kNone) i = (i + 1) & mask;
      cells_[i] = c;
    }
  }

  KeptBigVector<Cell> cells_;  // a power of two long, at most three quarters full
  size_t count_ = 0;
};

// Pooled ids to small integers, keyed by the pooled entry itself: equal texts share one entry, so
// neither a look-up nor a fill reads an id's text or its stored hash, which for a whole book's
// ids scattered over the pool costs a cache miss each. For tables only ever asked with Ids.
class IdRefSlots {
 public:
  static constexpr uint32_t kNone = IdSlots::kNone;

  void reserve(size_t n) {
    if (tooFull(n, cells_.size())) rehash(n + n / 3 + 1);
  }
  size_t size() const { return count_; }
  void clear() {
    cells_.clear();
    count_ = 0;
    shift_ = 64;
  }
  uint32_t find(const Id& id) const {
    if (cells_.empty()) return kNone;
    const uintptr_t k = keyOf(id);
    const size_t mask = cells_.size() - 1;
    for (size_t i = home(k);; i = (i + 1) & mask) {
      const Cell& c = cells_[i];
      if (c.key == k) return c.slot;
      if (c.key == 0) return kNone;
    }
  }
  // Puts `id` -> `slot` unless `id` has a number already; answers the number under `id` and
  // whether it was put.
  std::pair<uint32_t, bool> tryEmplace(const Id& id, uint32_t slot) {
    if (tooFull(count_ + 1, cells_.size())) rehash(cells_.empty() ? 16 : cells_.size() * 2);
    const uintptr_t k = keyOf(id);
    const size_t mask = cells_.size() - 1;
    for (size_t i = home(k);; i = (i + 1) & mask) {
      Cell& c = cells_[i];
      if (c.key == k) return {c.slot, false};
      if (c.key == 0) {
        c = {k, slot};
        ++count_;
        return {slot, true};
      }
    }
  }
  // Fills an empty table with ids[i] -> i, keeping the first i of a repeated id, on several
  // threads as IdSlots::fillFirstWins does; answers, for each i, the number its id has.
  UnsetBigVector<uint32_t> fillFirstWins(std::span<const Id> ids) {
    const size_t n = ids.size();
    clear();
    reserve(n);
    UnsetBigVector<uint32_t> first(n);
    const size_t parts = partsFor(n);
    if (parts <= 1 || cells_.empty()) {
      for (size_t i = 0; i < n; ++i) first[i] = tryEmplace(ids[i], static_cast<uint32_t>(i)).first;
      return first;
    }
    // Each part scans every id's home cell (cheap: no memory read but the ids).
    id_slots_detail::fillInParts(
        n, cells_.size(), parts, count_, [&](size_t i) { return home(keyOf(ids[i])); },
        [&](size_t i, size_t j) {
          Cell& c = cells_[j];
          const uintptr_t k = keyOf(ids[i]);
          if (c.key == 0) {
            c = {k, static_cast<uint32_t>(i)};
            first[i] = static_cast<uint32_t>(i);
            return id_slots_detail::Probe::put;
          }
          if (c.key == k) {
            first[i] = c.slot;
            return id_slots_detail::Probe::found;
          }
          return id_slots_detail::Probe::next;
        },
        [&](uint32_t i) { first[i] = tryEmplace(ids[i], i).first; });
    return first;
  }
  // Gives every id the number `to` holds at its present number.
  void renumber(std::span<const uint32_t> to) {
    for (Cell& c : cells_)
      if (c.key != 0) c.slot = to[c.slot];
  }

 private:
  struct Cell {
    uintptr_t key = 0;  // the entry's address; 0 for an empty cell
    uint32_t slot = kNone;
  };
  static uintptr_t keyOf(const Id& id) { return reinterpret_cast<uintptr_t>(id.data()); }
  // Fibonacci hashing of the address: its high bits pick the cell, so neighbouring entries spread.
  size_t home(uintptr_t k) const {
    return static_cast<size_t>((static_cast<uint64_t>(k) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  static bool tooFull(size_t count, size_t cells) { return count * 4 > cells * 3; }
  void rehash(size_t want) {
    size_t n = 16;
    unsigned bits = 4;
    while (n < want) n *= 2, ++bits;
    KeptBigVector<Cell> old = std::move(cells_);
    cells_.assign(n, Cell{});
    shift_ = 64 - bits;
    const size_t mask = n - 1;
    for (const Cell& c : old) {
      if (c.key == 0) continue;
      size_t i = home(c.key);
      while (cells_[i].key != 0) i = (i + 1) & mask;
      cells_[i] = c;
    }
  }

  KeptBigVector<Cell> cells_;  // a power of two long, at most three quarters full
  size_t count_ = 0;
  unsigned shift_ = 64;
};

// Distinct ids numbered 0..n-1, for an owner that can read an id back from its number: a cell
// keeps only part of the id's hash and the number, a third of an IdSlots cell, for tables kept
// with a book state. A probe whose part matches compares the id read back.
class NumberSlots {
 public:
  static constexpr uint32_t kNone = IdSlots::kNone;

  // Numbers the ids by place; hashes[i] is IdSlots::hashOf of id i.
  void fill(std::span<const uint64_t> hashes) {
    const size_t n = hashes.size();
    size_t cells = 16;
    while (n * 4 > cells * 3) cells *= 2;
    cells_.assign(cells, Cell{});
    const size_t mask = cells - 1;
    auto put = [&](uint32_t i) {
      size_t j = hashes[i] & mask;
      while (cells_[j].number != kNone) j = (j + 1) & mask;
      cells_[j] = {tagOf(hashes[i]), i};
    };
    const size_t parts = partsFor(n);
    if (parts <= 1) {
      for (size_t i = 0; i < n; ++i) put(static_cast<uint32_t>(i));
      return;
    }
    size_t count = 0;
    id_slots_detail::fillInParts(
        n, cells, parts, count, [&](size_t i) { return hashes[i] & mask; },
        [&](size_t i, size_t j) {
          if (cells_[j].number != kNone) return id_slots_detail::Probe::next;
          cells_[j] = {tagOf(hashes[i]), static_cast<uint32_t>(i)};
          return id_slots_detail::Probe::put;
        },
        put);
  }
  // The number of `id` (hash `h`), or kNone; idOf(number) reads an id back.
  template <typename IdOf>
  uint32_t find(std::string_view id, uint64_t h, IdOf&& idOf) const {
    if (cells_.empty()) return kNone;
    const size_t mask = cells_.size() - 1;
    const uint32_t tag = tagOf(h);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Cell& c = cells_[i];
      if (c.number == kNone) return kNone;
      if (c.tag == tag && std::string_view(idOf(c.number)) == id) return c.number;
    }
  }
  size_t cellCount() const { return cells_.size(); }

 private:
  // The high half: the low bits already chose the cell.
  static uint32_t tagOf(uint64_t h) { return static_cast<uint32_t>(h >> 32); }
  struct Cell {
    uint32_t tag = 0;
    uint32_t number = kNone;
  };
  KeptBigVector<Cell> cells_;  // a power of two long, at most three quarters full
};

}  // namespace kestrava

// bench/containers_bench, 2 M uuid ids on 15 quiet cores, ms to fill / to look every id up:
//   IdSlots                         181 (92 on 8 threads) / 213
//   IdRefSlots                       82 (71 on 8 threads) /  80
//   absl::flat_hash_map, by text    436 / 1049;  by Id with its hash  364 / 308
//   tsl::robin_map, by text         644 /  896;  by Id with its hash  355 / 150
