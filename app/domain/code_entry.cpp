/*
 * Turns typed text into item lines and errors in two passes. tokenizeCodeEntry cuts the text into
 * tokens that remember their offsets; parseCodeEntry walks them, joins a number and a word
 * standing side by side with an optional rate, and files the outcome under lines or errors. The
 * offsets let each error quote its exact span of the input. Nothing is kept between calls, and the
 * index and map overloads only supply a look-up to the one that holds the grammar.
 */
#include "domain/code_entry.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "domain/entry_limits.h"
#include "domain/number_text.h"

namespace kestrava {

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// White space as the code box has always split on, plus the listed separators.
bool isSeparator(char16_t c) {
  switch (c) {
    case u'\t':
    case u'\n':
    case 0x0B:
    case 0x0C:
    case u'\r':
    case u' ':
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
    case u',':
    case u'+':
    case u';':
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string ascii(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  // The cast would garble anything above 0x7F; number and word tokens hold only ASCII digits, dots
  // and letters, so they qualify.
  for (char16_t c : s) out.push_back(static_cast<char>(c));  // callers pass ASCII runs only
  return out;
}

std::string utf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half of a surrogate pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. The extra step of i skips the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A half without its partner has no UTF-8 form, so it becomes the replacement character.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // The lead byte takes the top four bits and the other two bytes six each: 0x20B9 becomes E2
      // 82 B9.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

CodeError errorOver(std::u16string_view text, size_t start, size_t end, CodeErrorReason reason) {
  return {std::u16string(text.substr(start, end - start)), start, end, reason};
}

size_t endOf(const CodeToken& t) { return t.start + t.text.size(); }

}  // namespace

std::string_view reasonName(CodeErrorReason reason) {
  switch (reason) {
    case CodeErrorReason::unknownCode:
      return "unknownCode";
    case CodeErrorReason::noCode:
      return "noCode";
    case CodeErrorReason::noWeight:
      return "noWeight";
    case CodeErrorReason::zeroWeight:
      return "zeroWeight";
    case CodeErrorReason::noRate:
      return "noRate";
    case CodeErrorReason::badText:
      return "badText";
    case CodeErrorReason::tooLarge:
      return "tooLarge";
  }
  // Reached only by a value outside the enumerators. Without a default label, a compiler can warn
  // when a new reason is missing from the switch.
  return "badText";
}

size_t CodeLine::hash() const {
  size_t h = std::hash<std::string>{}(item.id);
  // Negative zero equals zero under operator== but may hash differently, so both are hashed as
  // 0.0. Like operator==, the hash takes only the id from the item.
  h = h * 31 + std::hash<double>{}(kg == 0 ? 0.0 : kg);
  h = h * 31 + (rate ? std::hash<int64_t>{}(*rate) : 0x6e756c6cu);
  return h;
}

std::string toText(const CodeLine& line) {
  return "CodeLine(" + line.item.code.value_or("null") + ", " + realText(line.kg) + ", " +
         (line.rate ? std::to_string(*line.rate) : std::string("null")) + ")";
}

std::string toText(const CodeError& error) {
  return "CodeError(\"" + utf8(error.text) + "\", " + std::to_string(error.start) + ", " + std::to_string(error.end) +
         ", " + std::string(reasonName(error.reason)) + ")";
}

std::ostream& operator<<(std::ostream& os, const CodeLine& line) { return os << toText(line); }
std::ostream& operator<<(std::ostream& os, const CodeError& error) { return os << toText(error); }

// Keys keep the case they are stored in, while parseCodeEntry looks codes up in capitals, so a
// code must be stored in capitals to be found.
IdIndex<Item> itemCodes(const RowList<Item>& items) {
  IdIndex<Item> codes;
  for (const Item& item : items)
    if (item.code && !codes.contains(*item.code)) codes[*item.code] = item;
  return codes;
}

bool isItemCode(std::string_view code) {
  return !code.empty() && code.size() <= 4 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Digits and letters end each other's runs, so "5tm" needs no space. Separators yield no token but
// do part two runs: "1 2" is two numbers.
std::vector<CodeToken> tokenizeCodeEntry(std::u16string_view text) {
  std::vector<CodeToken> tokens;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const size_t start = i;
    char16_t c = text[i];
    if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(text[i + 1]))) {
      while (i < n && isDigit(text[i])) ++i;
      // A dot joins the number only when a digit follows: "5." gives the number 5 and a bad ".",
      // and "1.2.3" gives 1.2 and .3. For ".5" the loop above takes no digits and the dot starts
      // the number.
      if (i + 1 < n && text[i] == u'.' && isDigit(text[i + 1])) {
        ++i;
        while (i < n && isDigit(text[i])) ++i;
      }
      tokens.push_back({CodeTokenKind::number, std::u16string(text.substr(start, i - start)), start});
    } else if (isLetter(c)) {
      while (i < n && isLetter(text[i])) ++i;
      tokens.push_back({CodeTokenKind::word, std::u16string(text.substr(start, i - start)), start});
    } else if (c == u'@') {
      ++i;
      tokens.push_back({CodeTokenKind::at, u"@", start});
    } else if (isSeparator(c)) {
      while (i < n && isSeparator(text[i])) ++i;
    } else {
      ++i;
      // Unreadable units that touch become one token and so one error, which also keeps the halves
      // of a surrogate pair together.
      if (!tokens.empty() && tokens.back().kind == CodeTokenKind::bad && endOf(tokens.back()) == start)
        tokens.back().text.push_back(c);
      else
        tokens.push_back({CodeTokenKind::bad, std::u16string(1, c), start});
    }
  }
  return tokens;
}

CodeEntryResult parseCodeEntry(std::u16string_view text, const IdIndex<Item>& codes) {
  return parseCodeEntry(text, [&](const std::string& code) { return codes.find(code); });
}

// The look-up points into the map, but each result line copies its item, so the result may outlive
// the map.
CodeEntryResult parseCodeEntry(std::u16string_view text, const std::map<std::string, Item>& codes) {
  return parseCodeEntry(text, [&](const std::string& code) -> const Item* {
    auto it = codes.find(code);
    return it == codes.end() ? nullptr : &it->second;
  });
}

// Every turn consumes at least one token, so the loop ends. Pairs are taken greedily from the
// left.
CodeEntryResult parseCodeEntry(std::u16string_view text, const std::function<const Item*(const std::string&)>& lookup) {
  CodeEntryResult result;
  const std::vector<CodeToken> tokens = tokenizeCodeEntry(text);
  auto at = [&](size_t k) -> const CodeToken* { return k < tokens.size() ? &tokens[k] : nullptr; };
  auto& errors = result.errors;

  size_t i = 0;
  while (i < tokens.size()) {
    const CodeToken& t = tokens[i];
    const CodeToken* next = at(i + 1);
    if (t.kind == CodeTokenKind::bad) {
      errors.push_back(errorOver(text, t.start, endOf(t), CodeErrorReason::badText));
      ++i;
      continue;
    }
    if (t.kind == CodeTokenKind::at) {
      if (next && next->kind == CodeTokenKind::number) {
        errors.push_back(errorOver(text, t.start, endOf(*next), CodeErrorReason::noRate));
        // The number goes with its stray "@"; otherwise "@40 TM 5" would pair 40 with TM instead
        // of TM with 5.
        i += 2;
      } else {
        errors.push_back(errorOver(text, t.start, endOf(t), CodeErrorReason::noRate));
        ++i;
      }
      continue;
    }
    // Either order will do, but the neighbour must be of the other kind. In "5 3 TM" the 5 is
    // reported alone and 3 TM still forms a pair.
    const CodeTokenKind wanted = t.kind == CodeTokenKind::number ? CodeTokenKind::word : CodeTokenKind::number;
    if (!next || next->kind != wanted) {
      // A lone word that is no item's code is named as unknown, not as a code without its weight.
      CodeErrorReason reason = CodeErrorReason::noCode;
      if (t.kind == CodeTokenKind::word) {
        std::string code = ascii(t.text);
        for (char& ch : code)
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        reason = lookup(code) ? CodeErrorReason::noWeight : CodeErrorReason::unknownCode;
      }
      errors.push_back(errorOver(text, t.start, endOf(t), reason));
      ++i;
      continue;
    }
    const CodeToken& number = t.kind == CodeTokenKind::number ? t : *next;
    const CodeToken& word = t.kind == CodeTokenKind::word ? t : *next;

    std::string code = ascii(word.text);
    for (char& ch : code)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    const Item* item = lookup(code);
    const std::string kgText = ascii(number.text);
    const std::optional<double> kg = parseNum(kgText);
    // A digit run too long for a finite number is beyond the limit too.
    const bool kgTooLarge = textOverEntryLimit(kgText, /*money=*/false);

    bool rateUnusable = false, rateTooLarge = false;
    std::optional<Paise> rate;
    // Two tokens for the pair, three with a bare "@", four with a rate, so a faulty rate is not
    // scanned again as a new entry.
    size_t consumed = 2;
    size_t rateStart = 0, rateEnd = 0;
    const CodeToken* afterPair = at(i + 2);
    if (afterPair && afterPair->kind == CodeTokenKind::at) {
      const CodeToken* rateToken = at(i + 3);
      rateStart = afterPair->start;
      if (rateToken && rateToken->kind == CodeTokenKind::number) {
        const std::string rateText = ascii(rateToken->text);
        rate = parseMoney(rateText);
        rateTooLarge = textOverEntryLimit(rateText, /*money=*/true);
        // A rate must come to at least one paisa, so "@0" is an error rather than a free line.
        rateUnusable = rateTooLarge || !rate || *rate < 1;
        rateEnd = endOf(*rateToken);
        consumed = 4;
      } else {
        rateUnusable = true;
        rateEnd = endOf(*afterPair);
        consumed = 3;
      }
    }

    // The three checks are independent, so "0XY@0" with an unknown XY reports code, weight and
    // rate together. A line is added only when all pass; a bad rate is not dropped to save the
    // pair.
    if (!item) errors.push_back(errorOver(text, word.start, endOf(word), CodeErrorReason::unknownCode));
    const bool badWeight = kgTooLarge || !kg || !(*kg > 0);
    if (badWeight)
      errors.push_back(errorOver(text, number.start, endOf(number),
                                 kgTooLarge ? CodeErrorReason::tooLarge : CodeErrorReason::zeroWeight));
    if (rateUnusable)
      errors.push_back(
          errorOver(text, rateStart, rateEnd, rateTooLarge ? CodeErrorReason::tooLarge : CodeErrorReason::noRate));
    else if (item && !badWeight)
      result.lines.push_back({*item, *kg, rate});
    i += consumed;
  }
  // In "0XY" the code's error is added before the weight's though it starts later, so the list has
  // to be sorted by start.
  std::stable_sort(errors.begin(), errors.end(),
                   [](const CodeError& a, const CodeError& b) { return a.start < b.start; });
  return result;
}

}  // namespace kestrava
