#pragma once
// A map keyed by text ids that keeps its keys in insertion order: iteration never depends on
// hash order, while look-ups stay constant time.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/id_slots.h"

namespace kestrava {

template <typename V>
class IdIndex {
 public:
  using Entry = std::pair<std::string, V>;

  // The value under `id`, made with V{} at the end of the order when missing.
  V& operator[](const std::string& id) {
    const uint32_t at = slots_.find(std::string_view(id));
    if (at != IdSlots::kNone) return entries_[at].second;
    entries_.emplace_back(id, V{});
    slots_.tryEmplace(std::string_view(entries_.back().first), static_cast<uint32_t>(entries_.size() - 1));
    return entries_.back().second;
  }

  // The same for a pooled id: its stored hash, and text made only for a new entry.
  template <std::same_as<Id> I>
  V& operator[](const I& id) {
    const uint32_t at = slots_.find(id);
    if (at != IdSlots::kNone) return entries_[at].second;
    entries_.emplace_back(id.str(), V{});
    slots_.tryEmplace(std::string_view(entries_.back().first), id.hash(), static_cast<uint32_t>(entries_.size() - 1));
    return entries_.back().second;
  }
  template <std::same_as<Id> I>
  const V* find(const I& id) const {
    const uint32_t at = slots_.find(id);
    return at == IdSlots::kNone ? nullptr : &entries_[at].second;
  }
  template <std::same_as<Id> I>
  V* find(const I& id) {
    const uint32_t at = slots_.find(id);
    return at == IdSlots::kNone ? nullptr : &entries_[at].second;
  }

  const V* find(std::string_view id) const {
    const uint32_t at = slots_.find(id);
    return at == IdSlots::kNone ? nullptr : &entries_[at].second;
  }
  V* find(std::string_view id) {
    const uint32_t at = slots_.find(id);
    return at == IdSlots::kNone ? nullptr : &entries_[at].second;
  }
  bool contains(std::string_view id) const { return slots_.contains(id); }
  V valueOr(std::string_view id, V fallback) const {
    const V* v = find(id);
    return v ? *v : std::move(fallback);
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(size_t n) { slots_.reserve(n); }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  const std::deque<Entry>& entries() const { return entries_; }

  // The whole index from entries of distinct keys (which may be filled on several threads first)
  // and IdSlots::hashOf of each key.
  static IdIndex ofDistinct(std::deque<Entry> entries, std::span<const uint64_t> hashes) {
    IdIndex out;
    out.entries_ = std::move(entries);
    std::vector<std::string_view> keys;
    keys.reserve(out.entries_.size());
    for (const Entry& e : out.entries_) keys.emplace_back(e.first);
    out.slots_.fillFirstWins(keys, hashes);
    return out;
  }

  IdIndex() = default;
  IdIndex(const IdIndex& o) : entries_(o.entries_) { rebuild(); }
  IdIndex& operator=(const IdIndex& o) {
    if (this != &o) {
      entries_ = o.entries_;
      rebuild();
    }
    return *this;
  }
  IdIndex(IdIndex&&) = default;  // a deque's elements keep their place when moved
  IdIndex& operator=(IdIndex&&) = default;

 private:
  void rebuild() {
    slots_.clear();
    slots_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
      slots_.tryEmplace(std::string_view(entries_[i].first), static_cast<uint32_t>(i));
  }

  // Keys live once, in the entries; a deque never moves its elements as it grows, so the
  // views in the slots stay valid.
  std::deque<Entry> entries_;
  IdSlots slots_;
};

}  // namespace kestrava
