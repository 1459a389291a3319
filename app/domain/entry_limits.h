#pragma once
// The largest weight and amount a trader may type, on every entry screen alike: the keypad, the
// purchase form's code box and line editors, the keypad's line form and the book forms. A line
// at both limits stays far inside what the book's sums can hold.
#include <cstdint>
#include <string_view>

namespace kestrava {

// 99,999.999 kg, in kilograms with three decimals.
inline constexpr double kMaxEntryKg = 99'999.999;
inline constexpr int kEntryKgDecimals = 3;
// ₹99,99,999.99, in paise; the same in rupees for the keypad's text rule.
inline constexpr int64_t kMaxEntryPaise = 999'999'999;
inline constexpr double kMaxEntryRupees = 9'999'999.99;
inline constexpr int kEntryMoneyDecimals = 2;

// A finite weight whose size is within the limit.
bool kgWithinEntryLimit(double kg);
// An amount whose size is within the limit.
bool paiseWithinEntryLimit(int64_t paise);
// A typed figure (grouping commas and blanks allowed) that reads as a number beyond the limit of
// a weight, or with `money` of an amount, or digits too many for any number: wrong however the
// trader goes on typing, so it is shown at once. Empty and unreadable texts are not over it.
bool textOverEntryLimit(std::string_view text, bool money);

}  // namespace kestrava
