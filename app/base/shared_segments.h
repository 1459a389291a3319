#pragma once
// A long array kept in fixed-size segments that arrays made one from another share: a cost book
// carried from the one before takes over every segment it leaves unchanged, so a save neither
// copies the unchanged part of the book nor touches fresh memory for it. A segment is written in
// place only while one array alone holds it; writing through a shared one copies it first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/big_vector.h"
#include "base/parallel_parts.h"

namespace kestrava {

template <typename T>
class SharedSegments {
 public:
  static constexpr size_t kShift = 12;
  static constexpr size_t kSegment = size_t{1} << kShift;

  SharedSegments() = default;
  // A copy shares every segment and owns none; writing through either copies first.
  SharedSegments(const SharedSegments& o) : segs_(o.segs_), data_(o.data_), owned_(o.segs_.size(), 0), size_(o.size_) {}
  SharedSegments& operator=(const SharedSegments& o) {
    if (this != &o) *this = SharedSegments(o);
    return *this;
  }
  SharedSegments(SharedSegments&&) noexcept = default;
  SharedSegments& operator=(SharedSegments&&) noexcept = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const { return data_[i >> kShift][i & (kSegment - 1)]; }
  const T& back() const { return (*this)[size_ - 1]; }

  // Writable element; a segment taken from another array is copied first. Threads may write at
  // once only into segments of their own or into distinct segments.
  T& mut(size_t i) { return own(i >> kShift)[i & (kSegment - 1)]; }

  // `n` copies of `fill`, in segments of this array's own.
  void assign(size_t n, const T& fill) {
    unset(n);
    for (size_t s = 0; s < segs_.size(); ++s) std::fill_n(fresh(s), length(s), fill);
  }
  // The elements of `v`, in segments of this array's own.
  void assign(const std::vector<T>& v) {
    unset(v.size());
    for (size_t s = 0; s < segs_.size(); ++s)
      std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(s << kShift), length(s), freshUnset(s));
  }
  // `n` elements in segments not made yet: each is then taken with share() or made with fresh().
  void unset(size_t n) {
    size_ = n;
    const size_t count = (n + kSegment - 1) >> kShift;
    segs_.assign(count, nullptr);
    data_.assign(count, nullptr);
    owned_.assign(count, 0);
  }
  size_t segments() const { return segs_.size(); }
  size_t segmentBegin(size_t s) const { return s << kShift; }
  size_t segmentEnd(size_t s) const { return std::min(size_, (s + 1) << kShift); }
  // Whether segment `s` of `o` holds exactly the places segment `s` holds here.
  bool sameShape(size_t s, const SharedSegments& o) const {
    return s < o.segs_.size() && o.segmentEnd(s) == segmentEnd(s);
  }
  // Segment `s` becomes that of `o` (of the same shape), shared.
  void share(size_t s, const SharedSegments& o) {
    segs_[s] = o.segs_[s];
    data_[s] = o.data_[s];
    owned_[s] = 0;
  }
  const T* segmentData(size_t s) const { return data_[s]; }
  bool shares(size_t s, const SharedSegments& o) const { return s < o.segs_.size() && segs_[s] == o.segs_[s]; }
  // Segment `s` made anew, of value-initialised elements; its first element.
  T* fresh(size_t s) { return take(s, std::make_shared<Segment>(length(s), T{})); }
  // The same with elements left unset where T allows it, for a segment written whole at once.
  T* freshUnset(size_t s) { return take(s, std::make_shared<Segment>(length(s))); }

 private:
  using Segment = std::vector<T, BigAllocator<T, false, true>>;
  size_t length(size_t s) const { return segmentEnd(s) - segmentBegin(s); }
  T* take(size_t s, std::shared_ptr<Segment> seg) {
    data_[s] = seg->data();
    segs_[s] = std::move(seg);
    owned_[s] = 1;
    return data_[s];
  }
  // The flag spares a look at the count for segments taken from another array; a segment made
  // here is shared too once this array was copied.
  T* own(size_t s) {
    if (!owned_[s] || segs_[s].use_count() > 1) take(s, std::make_shared<Segment>(*segs_[s]));
    return data_[s];
  }

  std::vector<std::shared_ptr<Segment>> segs_;
  std::vector<T*> data_;  // each segment's elements, for reads without the shared pointer
  std::vector<uint8_t> owned_;
  size_t size_ = 0;
};

// Runs f(first, last) over the segments of an array of `elements` elements split into parts as
// a walk over that many rows is, each part whole segments.
template <typename F>
void forSegmentParts(size_t segments, size_t elements, F&& f) {
  const size_t parts = std::min(segments, partsFor(elements));
  runParts(parts, [&](size_t i) {
    const PartRange r = partRange(segments, parts, i);
    f(r.begin, r.end);
  });
}

}  // namespace kestrava
