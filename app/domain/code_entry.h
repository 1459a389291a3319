#pragma once
// The typed entry of the purchase form's code box: weights and item codes in either order,
// each pair optionally followed by "@" and a rate in rupees. Text is UTF-16 (as the text field
// holds it), so every error span counts UTF-16 code units and lines up with the field's cursor.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/id_index.h"
#include "base/row_list.h"
#include "domain/ledger_math.h"
#include "domain/rows.h"

namespace kestrava {

// tooLarge: a weight or rate beyond the entry limits (domain/entry_limits.h).
enum class CodeErrorReason { unknownCode, noCode, noWeight, zeroWeight, noRate, badText, tooLarge };

std::string_view reasonName(CodeErrorReason reason);

struct CodeLine {
  Item item;
  double kg = 0;
  std::optional<Paise> rate;

  bool operator==(const CodeLine& o) const { return item.id == o.item.id && kg == o.kg && rate == o.rate; }
  size_t hash() const;
};

struct CodeError {
  std::u16string text;  // the exact span of the input
  size_t start = 0;     // UTF-16 offset of its first unit
  size_t end = 0;       // UTF-16 offset just after its last unit
  CodeErrorReason reason = CodeErrorReason::badText;

  bool operator==(const CodeError&) const = default;
};

struct CodeEntryResult {
  std::vector<CodeLine> lines;    // in the order of the text
  std::vector<CodeError> errors;  // by start
};

// "CodeLine(TM, 12.5, 4000)" and "CodeError("XY", 3, 5, unknownCode)".
std::string toText(const CodeLine& line);
std::string toText(const CodeError& error);
std::ostream& operator<<(std::ostream& os, const CodeLine& line);
std::ostream& operator<<(std::ostream& os, const CodeError& error);

// Item code -> item, for every item with a code, keyed as stored, in list order.
IdIndex<Item> itemCodes(const RowList<Item>& items);

// One to four capital letters A-Z.
bool isItemCode(std::string_view code);

// Never fails: every problem becomes an error and the scan reaches the end of the text.
CodeEntryResult parseCodeEntry(std::u16string_view text, const IdIndex<Item>& codes);
CodeEntryResult parseCodeEntry(std::u16string_view text, const std::map<std::string, Item>& codes);
// The grammar over any look-up: the item of a code in capital letters, or nullptr.
CodeEntryResult parseCodeEntry(std::u16string_view text, const std::function<const Item*(const std::string&)>& lookup);

// The token list of a text (exposed for the tests).
enum class CodeTokenKind { number, word, at, bad };
struct CodeToken {
  CodeTokenKind kind;
  std::u16string text;
  size_t start = 0;
};
std::vector<CodeToken> tokenizeCodeEntry(std::u16string_view text);

}  // namespace kestrava
