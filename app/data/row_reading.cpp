/*
 * Converts loosely typed SQL values into typed rows and words the refusal of an invalid write.
 * readRow makes a Reader over one result row and calls its read once per declared column; read
 * picks a conversion from the field's C++ type and, for date-times, from the column kind. The
 * conversions share get, which looks up the prefixed key, and required, which turns an empty value
 * into a RowReadError naming that key. A Reader holds a reference to the result row, so that row
 * must outlive it.
 */
#include "data/row_reading.h"

#include <charconv>
#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kestrava {

std::string_view reasonText(ValidationReason r) {
  return r == ValidationReason::missing ? "is required on insert" : "may not be null";
}

namespace {
std::string invalidMessage(const std::string& valueText, const ValidationResult& result) {
  std::string out = "Invalid data: " + valueText + " cannot be written into the table";
  for (const auto& f : result.failures()) out += "\n" + f.column + ": " + std::string(reasonText(f.reason));
  return out;
}
}  // namespace

// The base class is initialized before result_, so the message is built from the result while it
// is still whole, and only then is it moved into the member.
InvalidDataError::InvalidDataError(const std::string& valueText, ValidationResult result)
    : std::invalid_argument(invalidMessage(valueText, result)), result_(std::move(result)) {}

void ensureValid(const ValidationResult& result, const std::string& valueText) {
  if (!result.isValid()) throw InvalidDataError(valueText, result);
}

namespace {

// Reads one column after the other under the key prefix; each read either yields its value or
// throws, so a row is only built once every column was read.
class Reader {
 public:
  Reader(const ResultRow& row, const std::optional<std::string>& prefix)
      : row_(row), prefix_(prefix ? *prefix + "." : std::string()) {}

  // Numbers are accepted in a text column: the integer 5 reads as "5" and the real 40.0 as "40.0".
  std::optional<std::string> textOrNull(std::string_view column) const {
    const SqlValue& v = get(column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    return realText(std::get<double>(v));
  }
  std::string text(std::string_view column) const { return required(column, textOrNull(column)); }

  std::optional<int64_t> integerOrNull(std::string_view column) const {
    const SqlValue& v = get(column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
      // Truncated toward zero; values no int64 can hold are refused.
      if (!std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0)
        throw RowReadError(key(column), "Value in " + key(column) + " is not an integer");
      // The range test must come first, since casting a double outside int64_t is undefined. Its
      // upper bound uses >= because 9223372036854775808.0 is one more than the largest int64_t.
      // 2.7 gives 2 and -2.7 gives -2.
      return static_cast<int64_t>(std::trunc(*d));
    }
    const std::string& s = std::get<std::string>(v);
    int64_t out = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is skipped here:
    // "+12" gives 12, and "+" alone leaves nothing to parse and is refused.
    if (first != last && *first == '+') ++first;
    const auto r = std::from_chars(first, last, out);
    // The r.ptr test demands that the whole text was used, which refuses "12kg" and "1.0".
    if (s.empty() || r.ec != std::errc() || r.ptr != last || first == last)
      throw RowReadError(key(column), "Value in " + key(column) + " is not an integer");
    return out;
  }
  int64_t integer(std::string_view column) const { return required(column, integerOrNull(column)); }

  // Unlike integerOrNull, this does not parse text: "1.5" stored as text is refused.
  std::optional<double> realOrNull(std::string_view column) const {
    const SqlValue& v = get(column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    throw RowReadError(key(column), "Value in " + key(column) + " is not a number");
  }
  double real(std::string_view column) const { return required(column, realOrNull(column)); }

  bool boolean(std::string_view column) const {
    const SqlValue& v = get(column);
    // Reals are tested before integer() could truncate them: 0.5 is true here but would become 0
    // there. NULL falls through to integer(), which throws.
    if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
    return integer(column) != 0;
  }

  DateTime date(std::string_view column) const { return DateTime::localFromSeconds(integer(column)); }
  DateTime stamp(std::string_view column) const { return UtcMillis::fromSql(integer(column)); }
  std::optional<DateTime> stampOrNull(std::string_view column) const {
    const auto ms = integerOrNull(column);
    if (!ms) return std::nullopt;
    return UtcMillis::fromSql(*ms);
  }

  template <typename E>
  E enumeration(std::string_view column) const {
    return enumFromName<E>(text(column));
  }

  // The field value of a declared column, by its C++ type and stored kind.
  template <typename T>
  T read(const ColumnDecl& c) const {
    const std::string_view column = c.name;
    if constexpr (std::is_same_v<T, std::string>)
      return text(column);
    else if constexpr (std::is_same_v<T, Id>)
      return Id(text(column));
    else if constexpr (std::is_same_v<T, OptionalId>) {
      auto t = textOrNull(column);
      return t ? OptionalId(Id(*t)) : std::nullopt;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>)
      return textOrNull(column);
    else if constexpr (std::is_same_v<T, int64_t>)
      return integer(column);
    else if constexpr (std::is_same_v<T, std::optional<int64_t>>)
      return integerOrNull(column);
    else if constexpr (std::is_same_v<T, double>)
      return real(column);
    else if constexpr (std::is_same_v<T, std::optional<double>>)
      return realOrNull(column);
    else if constexpr (std::is_same_v<T, bool>)
      return boolean(column);
    else if constexpr (std::is_same_v<T, DateTime>)
      return c.kind == ColumnKind::date ? date(column) : stamp(column);
    else if constexpr (std::is_same_v<T, OptionalDateTime>) {
      // Both kinds share one C++ type, so only the declared kind tells a date in seconds from a
      // stamp in milliseconds.
      if (c.kind == ColumnKind::date) {
        const auto s = integerOrNull(column);
        return s ? OptionalDateTime(DateTime::localFromSeconds(*s)) : std::nullopt;
      }
      return OptionalDateTime(stampOrNull(column));
    } else {
      // The condition depends on T, so it fails only when a row with an unsupported field type is
      // instantiated.
      static_assert(std::is_enum_v<T>, "no reader for this field type");
      return enumeration<T>(column);
    }
  }

 private:
  std::string key(std::string_view column) const {
    std::string k = prefix_;
    k += column;
    return k;
  }
  const SqlValue& get(std::string_view column) const {
    // A column missing from the row reads like a NULL one. The value is static because a reference
    // to it is returned.
    static const SqlValue kNull;
    const auto it = row_.find(key(column));
    return it == row_.end() ? kNull : it->second;
  }
  template <typename T>
  T required(std::string_view column, std::optional<T> v) const {
    if (!v) throw RowReadError(key(column), "Null value in the column " + key(column) + ", which may not be null");
    return std::move(*v);
  }

  const ResultRow& row_;
  std::string prefix_;
};

}  // namespace

// Every column in column order, each read (and possibly refused) before the row is built: a
// braced list is evaluated from left to right, and a throw leaves no row behind.
template <typename R>
R readRow(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  return [&]<size_t... I>(std::index_sequence<I...>) {
    using Fields = decltype(std::declval<const R&>().fields());
    return R{r.read<std::remove_cvref_t<std::tuple_element_t<I, Fields>>>(R::kColumns[I])...};
  }
  (std::make_index_sequence<R::kColumns.size()>());
}

// readRow's body is visible only in this source file, so each row type needs an explicit
// instantiation; a type in neither table list would compile elsewhere but fail to link.
#define KESTRAVA_READ_ROW_(RowT, ...) template RowT readRow<RowT>(const ResultRow&, const std::optional<std::string>&);
KESTRAVA_BOOK_TABLES(KESTRAVA_READ_ROW_)
KESTRAVA_SYNC_TABLES(KESTRAVA_READ_ROW_)
#undef KESTRAVA_READ_ROW_

}  // namespace kestrava
