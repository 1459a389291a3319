/*
 * Turns abstract receipt lines into lines for a 32-column printer. printLines chooses between two
 * routes: asImages makes every line but the rules a picture, while asText keeps plain ASCII as
 * text rows and falls back to a picture for a line the printer's font cannot show. Text rows come
 * from wrapText, and left/right pairs go through padRow, which wraps the left side when both do
 * not fit. Widths are counted in code points. The functions share no state, so the order of calls
 * does not matter.
 */
#include "domain/receipt_print_lines.h"

#include <functional>

namespace kestrava {

namespace {

// Shifting the running seed makes the result depend on field order, so equal values in swapped
// fields normally hash differently.
void combine(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Code points in a UTF-8 text.
size_t charCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += isContinuation(c) ? 0 : 1;
  return n;
}

// Byte offset after the first `chars` code points.
size_t byteOffset(std::string_view s, size_t chars) {
  size_t i = 0;
  while (i < s.size() && chars > 0) {
    // Steps over the lead byte, then over its continuation bytes, so a cut falls between
    // characters. A text with fewer characters gives its full size.
    ++i;
    while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
    --chars;
  }
  return i;
}

// A text already at or beyond the width comes back whole, not cut.
std::string leftPad(const std::string& s, size_t width) {
  const size_t n = charCount(s);
  return n >= width ? s : std::string(width - n, ' ') + s;
}

}  // namespace

size_t hashOf(const ImageLine& l) {
  // The starting seeds 1 here, 0 for TextLine and 2 for a rule keep the kinds apart even when
  // their fields match.
  size_t seed = 1;
  combine(seed, std::hash<std::string>()(l.text));
  combine(seed, std::hash<std::string>()(l.right));
  combine(seed, l.bold);
  combine(seed, l.big);
  combine(seed, static_cast<size_t>(l.align));
  combine(seed, l.large);
  return seed;
}

size_t hashOf(const PrintLine& line) {
  if (auto t = std::get_if<TextLine>(&line)) {
    size_t seed = 0;
    combine(seed, std::hash<std::string>()(t->text));
    combine(seed, t->bold);
    combine(seed, t->big);
    combine(seed, static_cast<size_t>(t->align));
    return seed;
  }
  if (auto i = std::get_if<ImageLine>(&line)) return hashOf(*i);
  return 2;
}

std::string debugText(const PrintLine& line) {
  if (auto t = std::get_if<TextLine>(&line)) return "TextLine(" + t->text + ")";
  if (auto i = std::get_if<ImageLine>(&line)) {
    return "ImageLine(" + i->text + (i->right.empty() ? "" : " | " + i->right) + ")";
  }
  return "RuleLine";
}

bool isPlainText(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

std::vector<std::string> wrapText(const std::string& text, size_t width) {
  // With a width of 0 the cutting loop below would remove nothing from a word and run forever.
  if (width < 1) width = 1;
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    // A run of spaces gives empty stretches, which are dropped, so spacing inside the text shrinks
    // to one space and leading spaces vanish.
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> rows;
  std::string current;
  for (std::string word : words) {
    // A long word starts on a fresh row and its tail stays open for the next word: at width 4, "ab
    // abcdefghij" gives "ab", "abcd", "efgh", "ij".
    while (charCount(word) > width) {
      if (!current.empty()) {
        rows.push_back(current);
        current.clear();
      }
      const size_t cut = byteOffset(word, width);
      rows.push_back(word.substr(0, cut));
      word = word.substr(cut);
    }
    if (!current.empty()) {
      if (charCount(current) + 1 + charCount(word) <= width) {
        current += " " + word;
        continue;
      }
      rows.push_back(current);
    }
    current = word;
  }
  if (!current.empty()) rows.push_back(current);
  return rows;
}

std::vector<std::string> padRow(const std::string& left, const std::string& right) {
  const size_t l = charCount(left);
  // The strict comparison guarantees a space between the sides: 20 and 11 characters share a row
  // with one space, but 20 and 12 would touch, so the right text gets its own row.
  if (l + charCount(right) < kPrintColumns) return {left + leftPad(right, kPrintColumns - l)};
  std::vector<std::string> rows = wrapText(left, kPrintColumns);
  rows.push_back(leftPad(right, kPrintColumns));
  return rows;
}

std::vector<PrintLine> asText(const std::vector<ReceiptLine>& lines) {
  std::vector<PrintLine> out;
  for (const ReceiptLine& line : lines) {
    if (auto t = std::get_if<ReceiptText>(&line)) {
      if (isPlainText(t->text)) {
        // wrapText loses leading spaces, so the indent is kept here and put before each piece, and
        // the wrap width shrinks to match: an indent of 2 leaves 30. Empty or blank text wraps to
        // no pieces and adds no line.
        const size_t lead = t->text.find_first_not_of(" \t\n\r\v\f");
        const std::string indent = lead == std::string::npos ? t->text : t->text.substr(0, lead);
        const size_t room = indent.size() < kPrintColumns ? kPrintColumns - indent.size() : 1;
        for (const std::string& piece : wrapText(t->text, room)) {
          out.push_back(TextLine{indent + piece, t->bold, t->big, t->align});
        }
      } else {
        out.push_back(ImageLine{t->text, "", t->bold, t->big, t->align, false});
      }
    } else if (auto p = std::get_if<ReceiptPair>(&line)) {
      // One side outside ASCII turns the whole pair into a picture, which keeps both sides on the
      // same line.
      if (isPlainText(p->left) && isPlainText(p->right)) {
        for (const std::string& row : padRow(p->left, p->right)) {
          out.push_back(TextLine{row, p->bold, false, ReceiptAlign::left});
        }
      } else {
        out.push_back(ImageLine{p->left, p->right, p->bold, false, ReceiptAlign::left, false});
      }
    } else {
      out.push_back(kRule);
    }
  }
  return out;
}

std::vector<PrintLine> asImages(const std::vector<ReceiptLine>& lines, bool large) {
  std::vector<PrintLine> out;
  for (const ReceiptLine& line : lines) {
    if (auto t = std::get_if<ReceiptText>(&line)) {
      out.push_back(ImageLine{t->text, "", t->bold, t->big, t->align, large});
    } else if (auto p = std::get_if<ReceiptPair>(&line)) {
      out.push_back(ImageLine{p->left, p->right, p->bold, false, ReceiptAlign::left, large});
    } else {
      out.push_back(kRule);
    }
  }
  return out;
}

std::vector<PrintLine> printLines(const std::vector<ReceiptLine>& lines, bool large, bool malayalam) {
  return malayalam || large ? asImages(lines, large) : asText(lines);
}

}  // namespace kestrava
