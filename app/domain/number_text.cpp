/*
 * Turns field text into numbers, and paise amounts back into field text. parseNum strips commas,
 * trims blanks, checks the shape by hand and lets std::from_chars convert a rebuilt copy.
 * trimBlanks works on whole UTF-8 characters from both ends, with decodeAt reading each one and
 * isBlank judging it.
 */
#include "domain/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kestrava {

namespace {

bool isBlank(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
         c == 0xFEFF;
}

// Decodes one well-formed UTF-8 sequence starting at `p`; returns its length, 0 when malformed.
size_t decodeAt(std::string_view s, size_t p, char32_t& out) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(p);
  // The high bits of the first byte give the length; a continuation byte in first place gives 0.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || p + len > s.size()) return 0;
  char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t i = 1; i < len; ++i) {
    if ((b(p + i) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(p + i) & 0x3F);
  }
  out = v;
  return len;
}

}  // namespace

std::string withoutGrouping(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text)
    if (c != ',') plain.push_back(c);
  return plain;
}

std::string_view trimBlanks(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    char32_t c = 0;
    size_t len = decodeAt(s, begin, c);
    if (len == 0 || !isBlank(c)) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back over at most three continuation bytes to the first byte of the last character: for
    // C2 A0 (NBSP), from A0 to C2.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    char32_t c = 0;
    size_t len = decodeAt(s, start, c);
    // A sequence that is malformed or stops short of end is kept, and trimming stops there.
    if (len == 0 || start + len != end || !isBlank(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::optional<double> parseNum(std::string_view text) {
  // s is a view into plain, so plain has to stay alive while s is read.
  const std::string plain = withoutGrouping(text);
  std::string_view s = trimBlanks(plain);

  // Check the shape by hand: from_chars alone would take "inf", "nan" and hex-free partial reads.
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t mantissaStart = i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++intDigits;
  bool point = false;
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
  }
  // Rejects empty text, a lone sign and a lone point.
  if (intDigits + fracDigits == 0) return std::nullopt;
  size_t mantissaEnd = i;
  size_t expStart = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (digits == 0) return std::nullopt;
  }
  // Left-over text such as the "kg" of "12kg" makes the whole input no number.
  if (i != s.size()) return std::nullopt;

  // Rebuild a form from_chars reads in full: no sign, a digit on both sides of the point.
  std::string norm;
  norm.reserve(s.size() + 2);
  // ".5" becomes "0.5" and "5.e3" becomes "5.0e3".
  if (intDigits == 0) norm.push_back('0');
  norm.append(s.substr(mantissaStart, mantissaEnd - mantissaStart));
  if (point && fracDigits == 0) norm.push_back('0');
  norm.append(s.substr(expStart));

  double value = 0;
  auto [ptr, ec] = std::from_chars(norm.data(), norm.data() + norm.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is no number. Tell them apart by the decimal order of
    // the first significant digit.
    long long order = 0;
    bool seen = false;
    // pos is the power of ten just above the first significant digit. For "0.001" it starts at 1
    // and drops past three zeros to -2. With the exponent added, "1e-400" gives 1 - 400 = -399, so
    // zero, and "1e400" gives 401, so no value.
    long long pos = intDigits == 0 ? 1 : static_cast<long long>(intDigits);
    for (size_t k = 0; k < norm.size() && norm[k] != 'e' && norm[k] != 'E'; ++k) {
      if (norm[k] == '.') continue;
      if (norm[k] != '0') {
        seen = true;
        break;
      }
      --pos;
    }
    if (!seen) return 0.0;
    order = pos;
    auto e = norm.find_first_of("eE");
    if (e != std::string::npos) {
      size_t k = e + 1;
      bool negExp = false;
      if (k < norm.size() && (norm[k] == '+' || norm[k] == '-')) negExp = norm[k++] == '-';
      long long ev = 0;
      // The cap keeps a very long exponent from overflowing ev.
      for (; k < norm.size(); ++k) ev = std::min<long long>(ev * 10 + (norm[k] - '0'), 1000000);
      order += negExp ? -ev : ev;
    }
    if (order > 0) return std::nullopt;
    value = 0;
  } else if (ec != std::errc() || ptr != norm.data() + norm.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::string moneyFieldText(int64_t paise) {
  // Negating after the cast to unsigned keeps the lowest int64_t defined, which has no positive
  // counterpart in that type.
  uint64_t mag = paise < 0 ? 0 - static_cast<uint64_t>(paise) : static_cast<uint64_t>(paise);
  std::string out = paise < 0 ? "-" : "";
  out += std::to_string(mag / 100);
  unsigned cents = static_cast<unsigned>(mag % 100);
  if (cents != 0) {
    out.push_back('.');
    // The tens digit is written even when it is 0: 305 gives "3.05", not "3.5".
    out.push_back(static_cast<char>('0' + cents / 10));
    if (cents % 10 != 0) out.push_back(static_cast<char>('0' + cents % 10));
  }
  return out;
}

}  // namespace kestrava
