#pragma once
// Reading and writing plain number texts typed into fields. Texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Trims the blanks a text field can carry at either end: ASCII white space, NEL, NBSP,
// the Unicode space separators, line and paragraph separators and the BOM.
std::string_view trimBlanks(std::string_view text);

// The text with every "," (digit grouping) removed; trim the result with trimBlanks.
std::string withoutGrouping(std::string_view text);

// Every "," removed, blanks trimmed, then a decimal real number: optional sign, digits,
// optional point and decimals, optional exponent. No value for anything else, and for
// a number that is not finite ("1e400", "inf", "nan").
std::optional<double> parseNum(std::string_view text);

// An amount of paise as an editable field text: no grouping, no trailing zero.
// 200 -> "2", 340 -> "3.4", 5 -> "0.05", -150 -> "-1.5".
std::string moneyFieldText(int64_t paise);

}  // namespace kestrava
