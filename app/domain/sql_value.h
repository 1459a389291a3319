#pragma once
// Values as they cross between the database worker and typed rows.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace kestrava {

// null, 64-bit integer, real, text: the kinds the book stores.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;

// One result row: column key -> value. A missing key reads as null.
using ResultRow = std::map<std::string, SqlValue>;

}  // namespace kestrava
