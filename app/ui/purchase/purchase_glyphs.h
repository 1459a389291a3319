#pragma once
// Icon-font code points the purchase screens use beyond the shared set.
namespace kestrava::purchase_glyphs {

inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t payments = 0xef63;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t wallet = 0xe850;
inline constexpr char16_t callSplit = 0xe0b6;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t help = 0xe8fd;
inline constexpr char16_t doubleRight = 0xeac9;

}  // namespace kestrava::purchase_glyphs
