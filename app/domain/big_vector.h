#pragma once
// Vectors for the whole-book arrays the reports make. On Linux a large one gets a mapping of its
// own that the kernel may back with huge pages: touching fresh memory a 4 KiB page at a time is
// what a whole-book walk spends most of its time on in a virtual machine, and a 2 MiB page costs
// about as much to fault in as one of those. The mapping is rounded up only to whole small pages
// and is given back whole when the vector lets it go, so the memory held is that of a plain vector.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestrava {

namespace bigdetail {
inline constexpr size_t kSmallPage = size_t{4} << 10;
inline constexpr size_t kHugePage = size_t{2} << 20;
// Below this a vector comes from the heap as usual.
inline constexpr size_t kMapFrom = kHugePage;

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
}  // namespace bigdetail

template <typename T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <typename U>
  BigAllocator(const BigAllocator<U>&) noexcept {}  // NOLINT: allocators convert implicitly

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes >= bigdetail::kMapFrom) return static_cast<T*>(bigdetail::mapBig(bytes));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes >= bigdetail::kMapFrom) return bigdetail::unmapBig(p, bytes);
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const BigAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using BigVector = std::vector<T, BigAllocator<T>>;

}  // namespace kestrava
