#pragma once
// A map keyed by text ids that keeps its keys in insertion order: iteration never depends on
// hash order, while look-ups stay constant time.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrava {

template <typename V>
class IdIndex {
 public:
  using Entry = std::pair<std::string, V>;

  // The value under `id`, made with V{} at the end of the order when missing.
  V& operator[](const std::string& id) {
    auto [it, added] = slots_.try_emplace(id, entries_.size());
    if (added) entries_.emplace_back(id, V{});
    return entries_[it->second].second;
  }

  const V* find(const std::string& id) const {
    auto it = slots_.find(id);
    return it == slots_.end() ? nullptr : &entries_[it->second].second;
  }
  V* find(const std::string& id) {
    auto it = slots_.find(id);
    return it == slots_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const std::string& id) const { return slots_.count(id) != 0; }
  V valueOr(const std::string& id, V fallback) const {
    const V* v = find(id);
    return v ? *v : std::move(fallback);
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(size_t n) {
    entries_.reserve(n);
    slots_.reserve(n);
  }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> slots_;
};

}  // namespace kestrava
