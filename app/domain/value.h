#pragma once
// A column value in a partial row: absent (leave the column alone) or present. For a nullable
// column T is std::optional<...>, so a present std::nullopt writes NULL.
#include <concepts>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kestrava {

template <typename T>
class Value {
 public:
  using value_type = T;

  Value() = default;  // absent

  template <typename U = T>
  requires(std::constructible_from<T, U&&> && !std::same_as<std::remove_cvref_t<U>, Value>) Value(U&& v)
      : v_(std::in_place, std::forward<U>(v)) {}  // present

  static Value absent() { return Value(); }

  bool present() const { return v_.has_value(); }
  bool isAbsent() const { return !v_.has_value(); }

  // The present value; asking an absent value for one is a programming error.
  const T& value() const {
    if (!v_) throw std::logic_error("absent value has no value");
    return *v_;
  }
  // The present value, or `fallback` when absent.
  T valueOr(T fallback) const { return v_ ? *v_ : std::move(fallback); }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::optional<T> v_;
};

}  // namespace kestrava
