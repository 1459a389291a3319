#pragma once
// The purchase bill while it is typed: the texts as entered, with every figure derived from
// them on each read. Values are immutable; every change is a copy.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/ledger_math.h"
#include "domain/rows.h"
#include "domain/value.h"

namespace kestrava {

// One account of a split payment, as typed: an account id and an amount in rupees.
struct PaidWithRow {
  std::string accountId;
  std::string amount;
  bool operator==(const PaidWithRow&) const = default;
};

// What typing changes of a line; each field left empty keeps the line's.
struct LineEdit {
  std::optional<std::string> kg{};
  std::optional<std::string> rate{};
  std::optional<std::string> bag{};
  std::optional<bool> more{};
};

struct DraftLineChanges {
  LineEdit typed{};
  std::optional<double> ruleBag{};
};

struct DraftLine {
  int64_t id = 0;
  std::string itemId;
  std::string kg;         // gross kilograms
  std::string rate;       // rupees per kilogram
  std::string bags;       // count; empty for none
  std::string deduction;  // percent; empty for 0
  std::string bag;        // bag tare in kg; empty for the rule's
  double ruleBag = 0;     // the bag rule's tare for the gross weight
  bool more = false;

  DraftLine copyWith(const DraftLineChanges& c) const;

  friend bool operator==(const DraftLine&, const DraftLine&) = default;
  // The same line as typed: its id in the draft, the rule's tare and whether its extra fields
  // are open play no part; every other field does.
  bool sameEntry(const DraftLine& other) const;

  double grossKg() const;       // kg text read as a number, 0 when it does not read
  int64_t ratePaise() const;    // rate text read as money, 0 when it does not read
  double deductionPct() const;  // deduction text read as a number, 0 when it does not read

  bool bagEdited() const;
  double bagKg() const;
  double netKg() const;
  Paise amount(LineRounding rounding) const;

  // The weights and the rate within the entry limits (domain/entry_limits.h), as typed anywhere.
  bool validKg() const;
  bool validRate() const;
  bool validBags() const;
  bool validDeduction() const;
  bool validBag() const;
  // Also false when the line's amount is beyond the representable range.
  bool isValid() const;
};

struct PurchaseDraftChanges {
  std::optional<std::optional<DateTime>> date{};
  std::optional<bool> keepPending{};
  std::optional<LineRounding> lineRounding{};
  std::optional<std::vector<DraftLine>> lines{};
  std::optional<std::string> paid{};
  std::optional<bool> paidFull{};
  std::optional<std::vector<PaidWithRow>> paidWith{};
  Value<std::optional<std::string>> partyId{};  // absent: keep; present none: clear
  Value<std::optional<Paise>> pickedRoundOff{};
  std::optional<bool> roundOffReset{};
};

struct PurchaseDraft {
  std::optional<std::string> billId;
  std::optional<DateTime> date;
  std::optional<std::string> partyId;
  std::string note;
  std::vector<DraftLine> lines;
  std::string paid;
  bool paidFull = true;
  std::vector<PaidWithRow> paidWith{{kCashAccount, ""}};
  std::optional<Paise> pickedRoundOff;
  bool keepPending = false;
  bool roundOffReset = false;
  LineRounding lineRounding = LineRounding::none;
  // What the code box holds, not yet added as lines: every form on this draft shows the same.
  std::string code;

  // A new, empty draft.
  PurchaseDraft() = default;
  // A draft of a stored bill; only here are billId and note set.
  static PurchaseDraft forBill(std::string billId, std::string note);

  PurchaseDraft copyWith(const PurchaseDraftChanges& c) const;

  Paise amountOfLine(const DraftLine& line) const;
  Paise lineTotal() const;
  double totalKg() const;
  std::optional<RoundOffDecision> fromPaid() const;
  Paise roundOff() const;
  Paise total() const;
  Paise paidAmount() const;
  Paise pending() const;
  Paise extra() const;
  Paise rest() const;
  bool restChoice() const;
  std::optional<std::vector<AccountAmount>> payments() const;
  bool validSplit() const;
  bool validPaid() const;
  // At least one line, every line valid, the paid text, the split, a total of 0 or more,
  // and line amounts whose sum stays in range.
  bool isValid() const;
  bool isEmpty() const;

 private:
  std::optional<Paise> typedPaid() const;
  std::optional<Paise> checkedLineTotal() const;
};

// Paid-with rows to payments: the first row takes what the later rows leave.
std::optional<std::vector<AccountAmount>> splitRows(Paise amount, const std::vector<PaidWithRow>& rows);
// A bill's stored payments back to rows: the first row's amount "", later rows as field texts;
// no payments give the single Cash row.
std::vector<PaidWithRow> payRows(const std::vector<AccountAmount>& payments);

}  // namespace kestrava
