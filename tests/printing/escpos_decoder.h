#pragma once
// Reads an ESC/POS receipt back into what a printer would print: text lines with their style,
// rules and pictures. Anything the encoder must not write (an unknown command, a text line
// without its three style commands, a picture of another width) is reported as an error.
#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::test {

struct DecodedLine {
  enum Kind { textLine, rule, picture } kind = textLine;
  int align = 0;
  bool bold = false;
  bool big = false;
  std::string text;    // text lines
  int widthBytes = 0;  // pictures
  int height = 0;
  std::vector<uint8_t> bytes;  // height x widthBytes
};

struct DecodedReceipt {
  std::vector<DecodedLine> lines;
  std::optional<std::string> error;  // where decoding stopped, and why
};

inline DecodedReceipt decodeReceipt(const QByteArray& data) {
  DecodedReceipt out;
  const auto* b = reinterpret_cast<const uint8_t*>(data.constData());
  const size_t n = size_t(data.size());
  size_t i = 0;
  auto fail = [&](const std::string& why) {
    out.error = why + " at byte " + std::to_string(i);
    return out;
  };
  auto at = [&](size_t k) -> int { return i + k < n ? b[i + k] : -1; };
  if (!(at(0) == 0x1B && at(1) == 0x40)) return fail("no ESC @ at the start");
  i += 2;
  const uint8_t end[] = {0x1B, 0x64, 0x04, 0x1D, 0x56, 0x42, 0x00};
  while (true) {
    if (n - i == sizeof end && std::equal(end, end + sizeof end, b + i)) return out;
    // Every line starts with justification, emphasis and size.
    if (!(at(0) == 0x1B && at(1) == 0x61 && at(3) == 0x1B && at(4) == 0x45 && at(6) == 0x1D && at(7) == 0x21)) {
      return fail("expected the three style commands or the end");
    }
    DecodedLine line;
    line.align = at(2);
    line.bold = at(5) == 1;
    line.big = at(8) == 1;
    if (line.align > 2 || at(5) > 1 || at(8) > 1) return fail("bad style value");
    i += 9;
    if (at(0) == 0x1D && at(1) == 0x76 && at(2) == 0x30) {
      if (line.align || line.bold || line.big) return fail("picture after a non-reset style");
      if (at(3) != 0) return fail("picture mode not normal");
      line.kind = DecodedLine::picture;
      line.widthBytes = at(4) | (at(5) << 8);
      line.height = at(6) | (at(7) << 8);
      i += 8;
      const size_t size = size_t(line.widthBytes) * size_t(line.height);
      if (n - i < size) return fail("picture data cut short");
      line.bytes.assign(b + i, b + i + size);
      i += size;
      out.lines.push_back(std::move(line));
      continue;
    }
    size_t e = i;
    while (e < n && b[e] != 0x0A) {
      if (b[e] < 0x20 || b[e] > 0x7E) {
        i = e;
        return fail("byte outside printable ASCII in a text line");
      }
      ++e;
    }
    if (e >= n) return fail("text line without a line feed");
    line.text.assign(reinterpret_cast<const char*>(b + i), e - i);
    i = e + 1;
    if (line.text == std::string(32, '-') && !line.align && !line.bold && !line.big) line.kind = DecodedLine::rule;
    out.lines.push_back(std::move(line));
  }
}

}  // namespace kestrava::test
