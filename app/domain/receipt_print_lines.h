#pragma once
// Receipt lines as a thermal printer takes them: text in its 32-column font, picture lines for
// anything that font cannot show (and every line of a Malayalam or large-print receipt), rules.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/receipt.h"

namespace kestrava {

inline constexpr size_t kPrintColumns = 32;

struct TextLine {
  std::string text;  // printable ASCII only
  bool bold = false;
  bool big = false;  // double height, normal width
  ReceiptAlign align = ReceiptAlign::left;
  bool operator==(const TextLine&) const = default;
};

struct ImageLine {
  std::string text{};   // the left or only text
  std::string right{};  // drawn flush right on the same picture; empty for none
  bool bold = false;
  bool big = false;
  ReceiptAlign align = ReceiptAlign::left;
  bool large = false;  // large print: bigger type and margins
  bool operator==(const ImageLine&) const = default;
};

using PrintLine = std::variant<TextLine, ImageLine, RuleLine>;

size_t hashOf(const ImageLine& line);
size_t hashOf(const PrintLine& line);
// "TextLine(text)", "ImageLine(text | right)", "RuleLine".
std::string debugText(const PrintLine& line);

// Every byte is printable ASCII (32..126); UTF-8 text outside ASCII never is.
bool isPlainText(std::string_view text);

std::vector<PrintLine> printLines(const std::vector<ReceiptLine>& lines, bool large, bool malayalam);
std::vector<PrintLine> asText(const std::vector<ReceiptLine>& lines);
std::vector<PrintLine> asImages(const std::vector<ReceiptLine>& lines, bool large);
// A left and a right text as 32-column rows, the right text ending in the last column.
std::vector<std::string> padRow(const std::string& left, const std::string& right);
// Greedy word wrap at spaces; a word longer than the width is cut into rows of the width.
// Lengths count characters (code points), so a cut never splits one.
std::vector<std::string> wrapText(const std::string& text, size_t width);

}  // namespace kestrava

template <>
struct std::hash<kestrava::ImageLine> {
  size_t operator()(const kestrava::ImageLine& l) const noexcept { return kestrava::hashOf(l); }
};
template <>
struct std::hash<kestrava::TextLine> {
  size_t operator()(const kestrava::TextLine& l) const noexcept { return kestrava::hashOf(kestrava::PrintLine(l)); }
};
