#pragma once
// Vectors for the whole-book arrays the reports make. On Linux a large one gets a mapping of its
// own that the kernel may back with huge pages: touching fresh memory a 4 KiB page at a time is
// what a whole-book walk spends most of its time on in a virtual machine, and a 2 MiB page costs
// about as much to fault in as one of those. The mapping is given back whole when the vector lets
// it go.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestrava {

namespace big_vector_detail {
inline constexpr size_t kSmallPage = size_t{4} << 10;
inline constexpr size_t kHugePage = size_t{2} << 20;
// Below these a vector comes from the heap as usual.
inline constexpr size_t kMapFrom = kHugePage;
inline constexpr size_t kScratchFrom = size_t{128} << 10;

inline size_t mappedBytes(size_t bytes) { return (bytes + kSmallPage - 1) & ~(kSmallPage - 1); }

inline void* mapBig(size_t bytes) {
#if defined(__linux__)
  const size_t len = mappedBytes(bytes);
  // Over-map by a huge page less a small one, then trim, so the start is huge-page aligned.
  const size_t span = len + kHugePage - kSmallPage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
  if (start > base) munmap(raw, start - base);
  if (const uintptr_t end = base + span, used = start + len; end > used)
    munmap(reinterpret_cast<void*>(used), end - used);
  madvise(reinterpret_cast<void*>(start), len, MADV_HUGEPAGE);  // a hint: 4 KiB pages if refused
  return reinterpret_cast<void*>(start);
#else
  return ::operator new(bytes);
#endif
}

inline void unmapBig(void* p, size_t bytes) noexcept {
#if defined(__linux__)
  munmap(p, mappedBytes(bytes));
#else
  ::operator delete(p);
#endif
}
}  // namespace big_vector_detail

// kScratch: for arrays that live only while reports are made. From a smaller size on, these get
// a mapping too, rounded up to whole huge pages: the few hundred kilobytes given away for a moment
// cost less than faulting them in a small page at a time. Arrays kept with a book round up to
// small pages only, so they hold what a plain vector would.
// kUnset: elements made without a value (vector(n), resize(n)) are left as the memory holds them,
// so a whole-book array filled on several threads is not first written with zeros on one.
template <typename T, bool kScratch, bool kUnset = false>
struct BigAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = BigAllocator<U, kScratch, kUnset>;
  };
  BigAllocator() = default;
  template <typename U>
  BigAllocator(const BigAllocator<U, kScratch, kUnset>&) noexcept {}  // NOLINT: allocators convert implicitly

  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (kUnset && sizeof...(Args) == 0 && std::is_trivially_default_constructible_v<U>) {
      ::new (static_cast<void*>(p)) U;  // default-initialised: no value written
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }

  static size_t mapped(size_t bytes) {
    if (kScratch && bytes >= big_vector_detail::kScratchFrom)
      return (bytes + big_vector_detail::kHugePage - 1) & ~(big_vector_detail::kHugePage - 1);
    return bytes >= big_vector_detail::kMapFrom ? big_vector_detail::mappedBytes(bytes) : 0;
  }
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T) / 2) throw std::bad_array_new_length();
    if (const size_t len = mapped(n * sizeof(T))) return static_cast<T*>(big_vector_detail::mapBig(len));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (const size_t len = mapped(n * sizeof(T))) return big_vector_detail::unmapBig(p, len);
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const BigAllocator<U, kScratch, kUnset>&) const noexcept {
    return true;
  }
};

// Whole-book arrays made while reports are made and let go after.
template <typename T>
using BigVector = std::vector<T, BigAllocator<T, true>>;
// Scratch arrays whose elements are all written before any is read: a new size leaves them unset.
template <typename T>
using UnsetBigVector = std::vector<T, BigAllocator<T, true, true>>;
// Whole-book arrays kept with a book or a carry.
template <typename T>
using KeptBigVector = std::vector<T, BigAllocator<T, false>>;

}  // namespace kestrava
