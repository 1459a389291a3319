#pragma once
// The text rule of the on-screen number keypad.
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// The text after pressing `key` ("0".."9", "00" or "."), or no value when the key is refused:
// a second point, more than `decimals` decimals, or a number above `max`.
// Kilogram fields use the defaults; money fields use 2 decimals and 9999999.99.
std::optional<std::string> keypadAppend(std::string_view text, std::string_view key,
                                        int decimals = 3, double max = 99999.999);

// The text without its last character; an empty text stays empty.
std::string keypadBackspace(std::string_view text);

}  // namespace kestrava
