// Feeds arbitrary bytes to the money, weight, number and code-entry parsers and checks what
// must always hold of their answers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "domain/code_entry.h"
#include "domain/keypad_input.h"
#include "domain/ledger_math.h"
#include "domain/number_text.h"
#include "domain/purchase_draft.h"

using namespace kestrava;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const IdIndex<Item>& codes() {
  static const IdIndex<Item> index = [] {
    std::vector<Item> items(3);
    items[0].id = "tm";
    items[0].code = "TM";
    items[1].id = "bx";
    items[1].code = "BX";
    items[2].id = "a";
    items[2].code = "A";
    return itemCodes(items);
  }();
  return index;
}

void textParsers(std::string_view text) {
  if (auto paise = parseMoney(text)) {
    check(*paise <= kMaxPaise && *paise >= -kMaxPaise);
    check(parseMoney(moneyFieldText(*paise)) == *paise);
  }
  if (auto kg = parseWeight(text)) check(std::isfinite(*kg) && *kg >= 0);
  if (auto x = parseNum(text)) check(std::isfinite(*x));
  std::string_view trimmed = trimBlanks(text);
  check(trimmed.size() <= text.size());

  // The keypad rule: an accepted key keeps the text within its limits.
  size_t cut = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % (text.size() + 1);
  std::string_view before = text.substr(0, cut), key = text.substr(cut);
  if (auto next = keypadAppend(before, key, 2, 9999999.99)) {
    std::string number = *next;
    if (!number.empty() && number.back() == '.') number.push_back('0');
    auto v = parseNum(number);
    check(v && *v <= 9999999.99 + 1e-9);
  }
  check(keypadBackspace(text).size() <= text.size());

  // A draft line built from the text never yields an unrepresentable amount when valid.
  DraftLine line;
  line.kg = std::string(before);
  line.rate = std::string(key);
  line.deduction = std::string(key);
  line.bag = std::string(before);
  PurchaseDraft draft;
  draft.lines.push_back(line);
  draft.partyId = "p";
  draft.paidFull = false;
  draft.paid = std::string(text);
  draft.paidWith = {{kCashAccount, ""}, {"bank", std::string(key)}};
  if (draft.isValid()) {
    check(draft.total() >= 0);
    const auto payments = draft.payments();  // kept: the loop must not walk a temporary
    for (const auto& p : *payments) check(p.amount >= 1);
  }
  (void)draft.pending();
  (void)draft.extra();
  (void)draft.rest();
}

void codeEntry(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // Mostly ASCII keeps the grammar's interesting paths busy.
    text.push_back((c & 0x8000) ? c : static_cast<char16_t>(c & 0x7F));
  }
  CodeEntryResult r = parseCodeEntry(text, codes());
  size_t lastStart = 0;
  for (size_t i = 0; i < r.errors.size(); ++i) {
    const CodeError& e = r.errors[i];
    check(e.start < e.end && e.end <= text.size());
    check(text.compare(e.start, e.end - e.start, e.text) == 0);
    if (i > 0) check(e.start > lastStart);
    lastStart = e.start;
  }
  for (const CodeLine& l : r.lines) {
    check(std::isfinite(l.kg) && l.kg > 0);
    check(!l.rate || (*l.rate >= 1 && *l.rate <= kMaxPaise));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  textParsers(std::string_view(reinterpret_cast<const char*>(data), size));
  codeEntry(data, size);
  return 0;
}
