/*
 * Works out the amounts, round-off and validity of a purchase bill from its typed texts. Line
 * amounts add up to lineTotal, fromPaid may derive a round-off from that and the paid text, and
 * total, pending and extra follow. Readers such as grossKg and paidAmount turn unreadable text
 * into 0 so that figures can show during typing; the valid methods tell a wrong text from a real
 * 0, so ask isValid before relying on a figure. splitRows and payRows turn payment rows into
 * account amounts and back.
 */
#include "domain/purchase_draft.h"

#include <algorithm>

#include "domain/entry_limits.h"
#include "domain/number_text.h"

namespace kestrava {

namespace {

bool blank(const std::string& s) { return trimBlanks(s).empty(); }

// A whole number of 0 or more: optional sign and ASCII digits, within int64.
bool readsAsCount(const std::string& text) {
  std::string_view s = trimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // A count past int64 is refused instead of wrapping round.
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) return false;
  }
  // A minus sign passes only in front of zero: "-0" reads as a count, "-3" does not.
  return !negative || v == 0;
}

}  // namespace

DraftLine DraftLine::copyWith(const DraftLineChanges& c) const {
  DraftLine l = *this;
  if (c.typed.kg) l.kg = *c.typed.kg;
  if (c.typed.rate) l.rate = *c.typed.rate;
  if (c.typed.bag) l.bag = *c.typed.bag;
  if (c.typed.more) l.more = *c.typed.more;
  if (c.ruleBag) l.ruleBag = *c.ruleBag;
  return l;
}

// Evens out the ignored fields in two copies and then compares whole lines, so a field added to
// DraftLine counts here unless it is evened out too.
bool DraftLine::sameEntry(const DraftLine& other) const {
  DraftLine a = *this, b = other;
  a.id = b.id = 0;
  a.ruleBag = b.ruleBag = 0;
  a.more = b.more = false;
  return a == b;
}

double DraftLine::grossKg() const { return parseNum(kg).value_or(0); }
int64_t DraftLine::ratePaise() const { return parseMoney(rate).value_or(0); }
double DraftLine::deductionPct() const { return parseNum(deduction).value_or(0); }

bool DraftLine::bagEdited() const { return !blank(bag); }

double DraftLine::bagKg() const {
  // Typed text replaces the rule's tare even when it does not read; it then counts as 0 and
  // validBag refuses it.
  if (bagEdited()) return parseWeight(bag).value_or(0);
  return ruleBag;
}

double DraftLine::netKg() const { return kestrava::netKg(grossKg(), bagKg(), deductionPct()); }

Paise DraftLine::amount(LineRounding rounding) const { return amountOf(ratePaise(), rounding, netKg()); }

// Unreadable text arrives here as 0, so the test for more than 0 refuses it as well.
bool DraftLine::validKg() const { return grossKg() > 0 && kgWithinEntryLimit(grossKg()); }
bool DraftLine::validRate() const { return ratePaise() > 0 && paiseWithinEntryLimit(ratePaise()); }
bool DraftLine::validBags() const { return blank(bags) || readsAsCount(bags); }

bool DraftLine::validDeduction() const {
  if (blank(deduction)) return true;
  auto v = parseNum(deduction);
  return v && *v >= 0 && *v < 100;
}

bool DraftLine::validBag() const {
  if (blank(bag)) return true;
  auto tare = parseWeight(bag);
  if (!tare || !kgWithinEntryLimit(*tare)) return false;
  double gross = grossKg();
  // The tare is held against the gross only once there is a gross above 0; until then validKg is
  // the check that fails.
  return !(gross > 0) || *tare < gross;
}

bool DraftLine::isValid() const {
  return validKg() && validRate() && validBags() && validDeduction() && validBag() &&
         tryAmountOf(ratePaise(), LineRounding::none, netKg()).has_value();
}

PurchaseDraft PurchaseDraft::forBill(std::string billId, std::string note) {
  PurchaseDraft d;
  d.billId = std::move(billId);
  d.note = std::move(note);
  return d;
}

// For date, an empty outer optional keeps the old value and an empty inner one clears it. billId,
// note and code have no entry among the changes and are carried over as they are.
PurchaseDraft PurchaseDraft::copyWith(const PurchaseDraftChanges& c) const {
  PurchaseDraft d = *this;
  if (c.date) d.date = *c.date;
  if (c.keepPending) d.keepPending = *c.keepPending;
  if (c.lineRounding) d.lineRounding = *c.lineRounding;
  if (c.lines) d.lines = *c.lines;
  if (c.paid) d.paid = *c.paid;
  if (c.paidFull) d.paidFull = *c.paidFull;
  if (c.paidWith) d.paidWith = *c.paidWith;
  if (c.partyId.present()) d.partyId = c.partyId.value();
  if (c.pickedRoundOff.present()) d.pickedRoundOff = c.pickedRoundOff.value();
  if (c.roundOffReset) d.roundOffReset = *c.roundOffReset;
  return d;
}

Paise PurchaseDraft::amountOfLine(const DraftLine& line) const { return line.amount(lineRounding); }

Paise PurchaseDraft::lineTotal() const {
  Paise sum = 0;
  for (const DraftLine& l : lines) sum = addPaise(sum, amountOfLine(l));
  return sum;
}

// Gives up as soon as the running sum passes kMaxPaise in either direction, whereas lineTotal has
// a number for every draft.
std::optional<Paise> PurchaseDraft::checkedLineTotal() const {
  Paise sum = 0;
  for (const DraftLine& l : lines) {
    auto s = checkedAdd(sum, amountOfLine(l));
    if (!s || *s > kMaxPaise || *s < -kMaxPaise) return std::nullopt;
    sum = *s;
  }
  return sum;
}

double PurchaseDraft::totalKg() const {
  double kg = 0;
  for (const DraftLine& l : lines) kg += l.netKg();
  return kg;
}

// Nothing means either that the paid text plays no part (no party, or paid in full) or that it
// does not read; blank text is 0. A caller that must tell the two apart tests partyId and paidFull
// first, as validPaid does.
std::optional<Paise> PurchaseDraft::typedPaid() const {
  if (!partyId || paidFull) return std::nullopt;
  return blank(paid) ? Paise{0} : parseMoney(paid);
}

// A picked round-off switches the derived one off. This reads typedPaid and not paidAmount, since
// paidAmount may call total, which calls roundOff and would come back here without end.
std::optional<RoundOffDecision> PurchaseDraft::fromPaid() const {
  if (pickedRoundOff) return std::nullopt;
  auto typed = typedPaid();
  if (!typed || *typed < 0) return std::nullopt;
  return paidRoundOff(lineTotal(), *typed, keepPending);
}

Paise PurchaseDraft::roundOff() const {
  Paise lt = lineTotal();
  if (lt <= 0) return 0;
  Paise chosen = 0;
  if (pickedRoundOff) {
    chosen = *pickedRoundOff;
  } else if (auto d = fromPaid()) {
    chosen = d->roundOff;
  }
  // The round-off can take away the whole line total but no more: with lines of 50000 paise and
  // -60000 picked, it is -50000 and the total is 0.
  return std::max(-lt, chosen);
}

Paise PurchaseDraft::total() const { return addPaise(lineTotal(), roundOff()); }

Paise PurchaseDraft::paidAmount() const {
  if (!partyId || paidFull) return total();
  return parseMoney(paid).value_or(0);
}

// At most one of pending and extra is above 0: a total of 100000 with 98000 paid leaves 2000
// pending and no extra.
Paise PurchaseDraft::pending() const {
  Paise p = subPaise(total(), paidAmount());
  return p > 0 ? p : 0;
}

Paise PurchaseDraft::extra() const {
  Paise t = total(), paidNow = paidAmount();
  return paidNow > t ? subPaise(paidNow, t) : 0;
}

// Measured from the line total before any round-off, and may be negative: lines of 100050 with
// 100000 paid give 50.
Paise PurchaseDraft::rest() const { return subPaise(lineTotal(), paidAmount()); }

bool PurchaseDraft::restChoice() const {
  auto d = fromPaid();
  return d && d->choice;
}

std::optional<std::vector<AccountAmount>> PurchaseDraft::payments() const { return splitRows(paidAmount(), paidWith); }

bool PurchaseDraft::validSplit() const { return payments().has_value(); }

bool PurchaseDraft::validPaid() const {
  if (!partyId || paidFull) return true;
  auto typed = typedPaid();
  return typed && *typed >= 0 && paiseWithinEntryLimit(*typed);
}

bool PurchaseDraft::isValid() const {
  if (lines.empty()) return false;
  for (const DraftLine& l : lines)
    if (!l.isValid()) return false;
  if (!checkedLineTotal()) return false;
  // Needed besides validSplit, because paidAmount turns an unreadable paid text into 0 and the
  // split would be tried with that.
  if (!validPaid()) return false;
  if (!validSplit()) return false;
  return total() >= 0;
}

bool PurchaseDraft::isEmpty() const { return lines.empty() && !partyId; }

std::optional<std::vector<AccountAmount>> splitRows(Paise amount, const std::vector<PaidWithRow>& rows) {
  std::vector<PaidWithAmount> pairs;
  pairs.reserve(rows.size());
  for (const PaidWithRow& r : rows) pairs.push_back({r.accountId, parseMoney(r.amount)});
  return splitPaid(amount, pairs);
}

std::vector<PaidWithRow> payRows(const std::vector<AccountAmount>& payments) {
  if (payments.empty()) return {{kCashAccount, ""}};
  std::vector<PaidWithRow> rows;
  rows.reserve(payments.size());
  // The first row's amount stays blank because splitRows works it out again from what the later
  // rows leave.
  for (size_t i = 0; i < payments.size(); ++i)
    rows.push_back({payments[i].accountId, i == 0 ? std::string() : moneyFieldText(payments[i].amount)});
  return rows;
}

}  // namespace kestrava
