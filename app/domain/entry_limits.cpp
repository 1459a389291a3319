#include "domain/entry_limits.h"

#include <cmath>
#include <string>

#include "domain/number_text.h"

namespace kestrava {

bool kgWithinEntryLimit(double kg) {
  // "99999.999" however typed (grouped, exponent) reads as this very double.
  return std::isfinite(kg) && std::abs(kg) <= kMaxEntryKg;
}

bool paiseWithinEntryLimit(int64_t paise) { return paise <= kMaxEntryPaise && paise >= -kMaxEntryPaise; }

bool textOverEntryLimit(std::string_view text, bool money) {
  const std::string plain = withoutGrouping(text);
  const std::string_view s = trimBlanks(plain);
  if (s.empty()) return false;
  const auto x = parseNum(s);
  if (x) return money ? std::abs(*x) > kMaxEntryRupees + 0.005 : !kgWithinEntryLimit(*x);
  // Plain digits with at most one point fail to read only when they overflow.
  int points = 0;
  for (char c : s) {
    if (c == '.')
      ++points;
    else if (c < '0' || c > '9')
      return false;
  }
  return points <= 1;
}

}  // namespace kestrava
