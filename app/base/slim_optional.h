#pragma once
// An optional value kept in the space of the value alone: a state the value type never takes
// stands for "none". std::optional adds a flag and pads it to the value's alignment, so an
// optional id took 16 bytes instead of 8; a five-year book holds millions of them.
// The interface is std::optional's, so rows read the same either way. Standard library only.
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kestrava {

// SlimNone<T>::make() gives the "none" state of T and SlimNone<T>::is(v) tells it; a T made any
// other way must never be in that state. Specialised next to each type that allows it.
template <typename T>
struct SlimNone;

template <typename T>
class SlimOptional;

template <typename T>
inline constexpr bool kIsSlimOptional = false;
template <typename T>
inline constexpr bool kIsSlimOptional<SlimOptional<T>> = true;

template <typename T>
class SlimOptional {
  template <typename U>
  static constexpr bool kFromValue = std::is_constructible_v<T, U&&> && !kIsSlimOptional<std::remove_cvref_t<U>> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>;

 public:
  using value_type = T;

  SlimOptional() noexcept : v_(SlimNone<T>::make()) {}
  SlimOptional(std::nullopt_t) noexcept : SlimOptional() {}  // NOLINT: as std::optional
  template <typename U = T>
  requires kFromValue<U> SlimOptional(U&& v) : v_(std::forward<U>(v)) {}  // NOLINT: as std::optional
  template <typename U>
  requires std::is_constructible_v<T, const U&> SlimOptional(const std::optional<U>& o)
      : v_(o ? T(*o) : SlimNone<T>::make()) {}  // NOLINT
  template <typename... A>
  explicit SlimOptional(std::in_place_t, A&&... a) : v_(std::forward<A>(a)...) {}

  SlimOptional& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  template <typename U = T>
  requires kFromValue<U> SlimOptional& operator=(U&& v) {
    v_ = T(std::forward<U>(v));
    return *this;
  }

  operator std::optional<T>() const {  // NOLINT: to anything that takes an optional
    return has_value() ? std::optional<T>(v_) : std::nullopt;
  }
  // An optional id to an optional text, as std::optional<Id> would convert.
  template <typename U>
  requires(!std::is_same_v<U, T> && std::is_constructible_v<U, const T&>) operator std::optional<U>() const {  // NOLINT
    return has_value() ? std::optional<U>(U(v_)) : std::nullopt;
  }

  bool has_value() const noexcept { return !SlimNone<T>::is(v_); }
  explicit operator bool() const noexcept { return has_value(); }
  const T& operator*() const noexcept { return v_; }
  T& operator*() noexcept { return v_; }
  const T* operator->() const noexcept { return &v_; }
  T* operator->() noexcept { return &v_; }
  const T& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return v_;
  }
  template <typename U>
  T value_or(U&& other) const {
    return has_value() ? v_ : static_cast<T>(std::forward<U>(other));
  }
  void reset() noexcept { v_ = SlimNone<T>::make(); }
  template <typename... A>
  T& emplace(A&&... a) {
    v_ = T(std::forward<A>(a)...);
    return v_;
  }

  // As std::optional: none equals none and orders before every value.
  friend bool operator==(const SlimOptional& a, const SlimOptional& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || a.v_ == b.v_;
  }
  friend bool operator==(const SlimOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const SlimOptional& a, const T& b) { return a.has_value() && a.v_ == b; }
  // A text-like value against texts, without making a T of it.
  template <typename U>
  requires(!std::is_same_v<U, T> && std::is_convertible_v<const T&, std::string_view> &&
           std::is_convertible_v<const U&, std::string_view>) friend bool
  operator==(const SlimOptional& a, const U& b) {
    return a.has_value() && std::string_view(a.v_) == std::string_view(b);
  }
  friend auto operator<=>(const SlimOptional& a, const SlimOptional& b) requires std::three_way_comparable<T> {
    using R = std::compare_three_way_result_t<T>;
    if (a.has_value() && b.has_value()) return R(a.v_ <=> b.v_);
    return R(a.has_value() <=> b.has_value());
  }

 private:
  T v_;
};

}  // namespace kestrava

template <typename T>
struct std::hash<kestrava::SlimOptional<T>> {
  size_t operator()(const kestrava::SlimOptional<T>& v) const noexcept {
    return v ? std::hash<T>()(*v) : size_t{0x6e756c6c};
  }
};
