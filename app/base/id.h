#pragma once
// An id, reference or revision text held as one pointer into a process-wide pool of texts.
// Equal texts share one entry, so equality is a pointer compare and the hash is stored; order is
// still the texts' byte order. Entries are never freed or moved, so a view of an Id's text stays
// valid for the whole process. Standard library only.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/slim_optional.h"

namespace kestrava {

namespace id_detail {
// One pooled text: this header, then the chars (no NUL). Four-byte aligned, so a 36-char uuid
// takes 44 bytes.
struct Entry {
  uint32_t hash;  // hashText's fold of the text
  uint32_t size;
  const char* text() const noexcept { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(Entry) == 8);

// The 32 bits an entry keeps: std::hash of the text folded.
inline uint32_t hashText(std::string_view text) noexcept {
  const uint64_t h = std::hash<std::string_view>{}(text);
  return static_cast<uint32_t>(h ^ (h >> 32));
}
// Those bits spread over 64, so tables may take either end of it.
constexpr uint64_t spreadHash(uint32_t h) noexcept { return (h | uint64_t{h} << 32) * 0x9e3779b97f4a7c15ull; }

const Entry* intern(std::string_view text);
inline const Entry* emptyEntry() noexcept {
  static const Entry e{hashText(std::string_view()), 0};
  return &e;
}
}  // namespace id_detail

class Id {
 public:
  Id() noexcept : e_(id_detail::emptyEntry()) {}
  Id(std::string_view text) : e_(id_detail::intern(text)) {}               // NOLINT: implicit on purpose
  Id(const std::string& text) : e_(id_detail::intern(text)) {}             // NOLINT
  Id(const char* text) : e_(id_detail::intern(std::string_view(text))) {}  // NOLINT

  std::string_view view() const noexcept { return {e_->text(), e_->size}; }
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return e_->text(); }
  size_t size() const noexcept { return e_->size; }
  size_t length() const noexcept { return e_->size; }
  bool empty() const noexcept { return e_->size == 0; }
  char operator[](size_t i) const noexcept { return e_->text()[i]; }
  int compare(std::string_view other) const noexcept { return view().compare(other); }
  // textHash of the text.
  uint64_t hash() const noexcept { return id_detail::spreadHash(e_->hash); }

  operator std::string_view() const noexcept { return view(); }  // NOLINT
  operator std::string() const { return str(); }                 // NOLINT

  friend bool operator==(const Id& a, const Id& b) noexcept { return a.e_ == b.e_; }
  friend bool operator==(const Id& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Id& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const Id& a, const char* b) noexcept { return a.view() == b; }

  friend std::strong_ordering operator<=>(const Id& a, const Id& b) noexcept {
    if (a.e_ == b.e_) return std::strong_ordering::equal;
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const Id& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend std::strong_ordering operator<=>(const Id& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const Id& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

  friend std::string operator+(const Id& a, std::string_view b) {
    std::string s(a.view());
    s += b;
    return s;
  }
  friend std::string operator+(std::string_view a, const Id& b) {
    std::string s(a);
    s += b.view();
    return s;
  }
  friend std::string operator+(const std::string& a, const Id& b) { return std::string_view(a) + b; }
  friend std::string operator+(const char* a, const Id& b) { return std::string_view(a) + b; }
  friend std::string operator+(const Id& a, const std::string& b) { return a + std::string_view(b); }
  friend std::string operator+(const Id& a, const char* b) { return a + std::string_view(b); }

 private:
  friend struct SlimNone<Id>;
  struct NoneTag {};
  explicit constexpr Id(NoneTag) noexcept : e_(nullptr) {}

  const id_detail::Entry* e_;
};
static_assert(sizeof(Id) == 8);

// An optional id is a null entry pointer, never handed out as an Id.
template <>
struct SlimNone<Id> {
  static constexpr Id make() noexcept { return Id(Id::NoneTag{}); }
  static bool is(const Id& v) noexcept { return v.e_ == nullptr; }
};
using OptionalId = SlimOptional<Id>;
static_assert(sizeof(OptionalId) == 8);

// The hash of an id's text, the same for an Id and for any other form of its text: a pooled Id
// has it stored, other texts compute it.
template <typename T>
uint64_t textHash(const T& id) {
  if constexpr (std::is_same_v<T, Id>) {
    return id.hash();
  } else {
    return id_detail::spreadHash(id_detail::hashText(std::string_view(id)));
  }
}

std::ostream& operator<<(std::ostream& os, const Id& id);
// The text in quotes, for test failure messages.
void PrintTo(const Id& id, std::ostream* os);

// How many distinct non-empty texts the pool holds, and the bytes it has taken for them (entries
// and tables).
struct IdPoolStats {
  size_t texts = 0;
  size_t bytes = 0;
};
IdPoolStats idPoolStats();

}  // namespace kestrava

template <>
struct std::hash<kestrava::Id> {
  size_t operator()(const kestrava::Id& id) const noexcept { return id.hash(); }
};
