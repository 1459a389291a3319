/*
 * Reduces a phone text to its ten digits behind "+91" and spaces such a number out for display.
 * toE164 walks the text by code point, so a blank of several bytes is dropped whole, keeps the
 * bytes of everything else, takes off at most one prefix and lets isMobile decide on what is left.
 * showPhone tests only length, prefix and ASCII, so it expects text that toE164 has made.
 */
#include "domain/phone.h"

#include <cstdint>

namespace kestrava {

namespace {

// Unicode white space (the White_Space property).
bool isWhiteSpace(char32_t c) {
  if (c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence at `i`; a broken byte reads as itself so it never matches a digit.
char32_t next(const std::string& s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A stray continuation byte or a sequence cut off by the end moves on by one byte, so the
  // caller's loop always advances.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The lead byte keeps its low 7 - len bits: for 0xE2, len is 3 and 0xE2 & 0x0F leaves 0x02.
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb >> 6) != 0x2) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  i += len;
  return c;
}

bool isMobile(const std::string& s) {
  if (s.size() != 10 || s[0] < '6' || s[0] > '9') return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> toE164(const std::string& text) {
  std::string rest;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = next(text, i);
    if (isWhiteSpace(c) || c == U'-' || c == U'(' || c == U')') continue;
    rest.append(text, start, i - start);
  }
  // "+91" goes at any length, but "91" and "0" only at the exact length, because a bare number may
  // itself start with 91: 9198765432 has ten digits and stays whole.
  if (rest.rfind("+91", 0) == 0) {
    rest.erase(0, 3);
  } else if (rest.size() == 12 && rest.rfind("91", 0) == 0) {
    rest.erase(0, 2);
  } else if (rest.size() == 11 && rest[0] == '0') {
    rest.erase(0, 1);
  }
  if (!isMobile(rest)) return std::nullopt;
  return "+91" + rest;
}

std::string showPhone(const std::string& text) {
  if (text.size() != 13 || text.rfind("+91", 0) != 0) return text;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return text;
  }
  return "+91 " + text.substr(3, 5) + " " + text.substr(8, 5);
}

}  // namespace kestrava
