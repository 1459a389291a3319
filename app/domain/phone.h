#pragma once
// Indian mobile numbers: the "+91" form and its display form.
#include <optional>
#include <string>

namespace kestrava {

// "+91" and the ten digits, or nothing when the text is no Indian mobile number. Blanks, "-",
// "(" and ")" are ignored; "+91", "91" (twelve digits) or "0" (eleven digits) in front are taken off.
std::optional<std::string> toE164(const std::string& text);

// "+91 98765 43210" for a number in the "+91" form; any other text unchanged.
std::string showPhone(const std::string& text);

}  // namespace kestrava
