#pragma once
// The text rule of the on-screen number keypad.
#include <optional>
#include <string>
#include <string_view>

#include "domain/entry_limits.h"

namespace kestrava {

// The text after pressing `key` ("0".."9", "00" or "."), or no value when the key is refused:
// a second point, more than `decimals` decimals, or a number above `max`.
// Kilogram fields use the defaults; money fields use the money limit and its two decimals.
std::optional<std::string> keypadAppend(std::string_view text, std::string_view key, int decimals = kEntryKgDecimals,
                                        double max = kMaxEntryKg);

// The text without its last character; an empty text stays empty.
std::string keypadBackspace(std::string_view text);

}  // namespace kestrava
