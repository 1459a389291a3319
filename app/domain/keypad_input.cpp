/*
 * Builds the text a key press would give and tests that result, not the key, so a refusal returns
 * no value and leaves the caller's text as it was.
 */
#include "domain/keypad_input.h"

#include <algorithm>

#include "domain/number_text.h"

namespace kestrava {

std::optional<std::string> keypadAppend(std::string_view text, std::string_view key, int decimals, double max) {
  std::string candidate;
  if (key == ".") {
    if (decimals <= 0 || text.find('.') != std::string_view::npos) return std::nullopt;
    candidate = text.empty() ? std::string("0.") : std::string(text) + ".";
  } else {
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    if (!text.empty() && text != "0") {
      candidate = std::string(text) + std::string(key);
    } else {
      size_t firstNonZero = key.find_first_not_of('0');
      // Leading zeros go: "0" then "7" gives "7", and an empty text with "00" gives "0".
      candidate = firstNonZero == std::string_view::npos ? std::string("0") : std::string(key.substr(firstNonZero));
      if (text == "0" && candidate == "0") return std::nullopt;
    }
  }
  size_t point = candidate.find('.');
  if (point != std::string::npos && candidate.size() - point - 1 > static_cast<size_t>(std::max(decimals, 0)))
    return std::nullopt;
  // The check reads "12." as "12.0", while the caller still gets the bare point back.
  std::string number = candidate;
  if (!number.empty() && number.back() == '.') number.push_back('0');
  auto value = parseNum(number);
  // The small slack keeps binary rounding from refusing the maximum itself.
  if (!value || *value > max + 1e-9) return std::nullopt;
  return candidate;
}

std::string keypadBackspace(std::string_view text) {
  if (text.empty()) return {};
  // Drop a whole UTF-8 sequence, never half of one.
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

}  // namespace kestrava
