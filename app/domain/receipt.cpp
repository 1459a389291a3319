/*
 * Turns the data of one bill into a list of receipt lines, and holds the formats for money, weight
 * and time that those lines use. buildReceipt appends three parts in printing order: header, bill,
 * then settled. Wording and money formats come in through ReceiptWords, with english as the
 * built-in set, so the layout code holds no words of its own. Money is whole paise throughout and
 * is split into rupees and paise only when written.
 */
#include "domain/receipt.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace kestrava {

namespace {

// Mixes the shifted seed in with each hash, so the order of the calls counts and a pair with left
// and right swapped will ordinarily hash differently.
void combine(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

// The result is a view into the argument, so the text passed in must outlive it.
std::string_view trim(std::string_view s) {
  const char* ws = " \t\n\r\v\f";
  const size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

std::string two(int64_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 2) s.insert(s.begin(), '0');
  return s;
}

// Negates in unsigned arithmetic, so INT64_MIN gives 2^63 where a signed negation would overflow.
uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }
// |v| as money; INT64_MIN has no positive twin and stays at the largest amount.
int64_t absPaise(int64_t v) { return v == INT64_MIN ? INT64_MAX : (v < 0 ? -v : v); }

// Each line is left out when its text is blank after trimming, so a receipt without business
// details starts at the first rule.
std::vector<ReceiptLine> header(const ReceiptData& d, const ReceiptWords& w) {
  std::vector<ReceiptLine> out;
  const auto name = trim(d.businessName);
  if (!name.empty()) out.push_back(ReceiptText{std::string(name), true, true, ReceiptAlign::center});
  const auto place = trim(d.place);
  if (!place.empty()) out.push_back(ReceiptText{std::string(place), false, false, ReceiptAlign::center});
  const auto phone = trim(d.phone);
  if (!phone.empty())
    out.push_back(ReceiptText{w.phone + ": " + std::string(phone), false, false, ReceiptAlign::center});
  return out;
}

// With large set, only the line showing how the net weight came about is dropped; net weight, rate
// and amount still print for every item.
void bill(std::vector<ReceiptLine>& out, const ReceiptData& d, const ReceiptWords& w, bool large) {
  out.push_back(kRule);
  out.push_back(ReceiptPair{d.kind == TradeKind::sale ? w.sale : w.purchase, receiptTime(d.time), true});
  out.push_back(ReceiptText{d.partyName ? *d.partyName : w.walkIn});
  out.push_back(kRule);
  for (const ReceiptItem& item : d.items) {
    out.push_back(ReceiptText{item.name, true});
    // Texts start from a std::string and append: mingw's GCC 12 warns of an overflow (falsely)
    // where a literal is added to a temporary string.
    if (!large && (item.bagKg > 0 || item.deductionPct > 0))
      out.push_back(ReceiptText{std::string(" ").append(receiptWeight(item, w))});
    out.push_back(ReceiptPair{std::string(" ").append(receiptKg(item.netKg)) + " " + w.kg + " x " + w.money(item.rate),
                              w.money(item.amount), false});
  }
  out.push_back(kRule);
  if (d.roundOff != 0) out.push_back(ReceiptPair{w.roundOff, w.signedMoney(d.roundOff), false});
  out.push_back(ReceiptPair{w.total, w.money(d.total), true});
}

void settled(std::vector<ReceiptLine>& out, const ReceiptData& d, const std::string& business, const ReceiptWords& w) {
  // One payment of exactly the total gets no row, as the total above already says it. Part
  // payments and split payments get a row per account, and an empty list prints none.
  const bool oneFull = d.paid.size() == 1 && d.paid.front().amount == d.total;
  if (!oneFull) {
    const std::string& word = d.kind == TradeKind::sale ? w.received : w.paid;
    for (const ReceiptPaid& p : d.paid) out.push_back(ReceiptPair{word + " " + p.account, w.money(p.amount), false});
  }
  // The sign of pending picks the row: above 0 is still due, below 0 was paid in excess and prints
  // without its sign, and 0 prints neither.
  if (d.pending > 0) out.push_back(ReceiptPair{w.pending, w.money(d.pending), false});
  if (d.pending < 0) out.push_back(ReceiptPair{w.extra, w.money(absPaise(d.pending)), false});
  if (d.balance) {
    const int64_t b = *d.balance;
    const std::string party = d.partyName.value_or(std::string());
    // The words carry the direction, so the amount beside them prints without a sign. Without a
    // balance the whole block goes, its rule included.
    const std::string left = b > 0 ? w.partyOwes(party, business) : b < 0 ? w.weOwe(party, business) : w.balance;
    out.push_back(kRule);
    out.push_back(ReceiptPair{left, w.money(absPaise(b)), false});
  }
  out.push_back(kRule);
  out.push_back(ReceiptText{w.thanks, false, false, ReceiptAlign::center});
}

}  // namespace

// Starts from the index of the line's kind, so kinds with equal texts still start apart; a rule
// has no fields mixed in and hashes to its index. A field added to a text or pair line needs its
// own combine to count here.
size_t hashOf(const ReceiptLine& line) {
  size_t seed = line.index();
  std::visit(
      [&](const auto& l) {
        using T = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<T, ReceiptText>) {
          combine(seed, std::hash<std::string>()(l.text));
          combine(seed, l.bold);
          combine(seed, l.big);
          combine(seed, static_cast<size_t>(l.align));
        } else if constexpr (std::is_same_v<T, ReceiptPair>) {
          combine(seed, std::hash<std::string>()(l.left));
          combine(seed, std::hash<std::string>()(l.right));
          combine(seed, l.bold);
        }
      },
      line);
  return seed;
}

std::string debugText(const ReceiptLine& line) {
  if (auto t = std::get_if<ReceiptText>(&line)) return "ReceiptText(" + t->text + ")";
  if (auto p = std::get_if<ReceiptPair>(&line)) return "ReceiptPair(" + p->left + " | " + p->right + ")";
  return "RuleLine";
}

const ReceiptWords& ReceiptWords::english() {
  // Built once on the first call, which the language makes safe between threads, and kept until
  // the program ends, so callers may hold on to the reference.
  static const ReceiptWords words = [] {
    ReceiptWords w;
    w.purchase = "PURCHASE";
    w.sale = "SALE";
    w.walkIn = "Walk-in";
    w.phone = "Ph";
    w.roundOff = "Round off";
    w.total = "TOTAL";
    w.paid = "Paid";
    w.received = "Received";
    w.pending = "Pending";
    w.extra = "Extra";
    w.balance = "Balance";
    w.thanks = "Thank you";
    w.kg = "kg";
    w.bag = "bag";
    w.minus = "-";
    w.money = rs;
    w.signedMoney = signedRs;
    w.partyOwes = [](const std::string& party, const std::string& business) {
      return party + " owes " + (business.empty() ? std::string("us") : business);
    };
    w.weOwe = [](const std::string& party, const std::string& business) {
      return business.empty() ? "We owe " + party : business + " owes " + party;
    };
    return w;
  }();
  return words;
}

std::vector<ReceiptLine> buildReceipt(const ReceiptData& data, const ReceiptWords& words, bool large) {
  std::vector<ReceiptLine> out = header(data, words);
  bill(out, data, words, large);
  settled(out, data, std::string(trim(data.businessName)), words);
  return out;
}

// Takes an unsigned number, so callers put the sign in front themselves.
std::string groupIndian(uint64_t n) {
  const std::string digits = std::to_string(n);
  if (digits.size() < 4) return digits;
  std::string head = digits.substr(0, digits.size() - 3);
  std::string out;
  // Groups of two from the right in front of the last three digits.
  const size_t first = head.size() % 2 == 0 ? 2 : 1;
  // The first group has one digit when the head's length is odd: 12345678 has the head 12345,
  // which splits into 1, 23 and 45 and gives 1,23,45,678.
  out = head.substr(0, first);
  for (size_t i = first; i < head.size(); i += 2) out.append(",").append(head, i, 2);
  return out + "," + digits.substr(digits.size() - 3);
}

std::string rs(int64_t paise) {
  const uint64_t m = magnitude(paise);
  std::string out = paise < 0 ? "-Rs." : "Rs.";
  out += groupIndian(m / 100);
  // Paise show only when there are some, padded to two digits: 150000 gives Rs.1,500 and 150005
  // gives Rs.1,500.05.
  if (m % 100 != 0) out.append(".").append(two(static_cast<int64_t>(m % 100)));
  return out;
}

std::string signedRs(int64_t paise) {
  const uint64_t m = magnitude(paise);
  // rs of the magnitude, written without its own sign.
  std::string body = std::string("Rs.").append(groupIndian(m / 100));
  if (m % 100 != 0) body.append(".").append(two(static_cast<int64_t>(m % 100)));
  // Zero counts as positive and would read "+Rs.0"; bill leaves the row out when the round-off is
  // 0.
  return (paise < 0 ? "-" : "+") + body;
}

std::string receiptKg(double kg) {
  const double scaled = kg * 1000.0;
  // Beyond what a double holds exactly as whole grams there is no sensible weight to print.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 9e15) return "?";
  // Rounding to whole grams comes before the sign is taken, so -0.0001 prints as 0 and not as -0.
  const int64_t g = static_cast<int64_t>(std::round(scaled));
  const uint64_t m = magnitude(g);
  std::string out = g < 0 ? "-" : "";
  out += groupIndian(m / 1000);
  std::string frac = std::to_string(m % 1000);
  // Zeros go in front first and come off the end after, so 12.04 kg has 40 grams over, becomes
  // "040" and prints as 12.04.
  frac.insert(frac.begin(), 3 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += "." + frac;
  return out;
}

// Writes the sum as text but does not calculate it: the net weight is the item's own. An item of
// 50 kg with a 1 kg bag and 49 net reads "50 - 1 bag = 49 kg" in the English words. The percentage
// borrows the weight format, so it too shows up to three decimals.
std::string receiptWeight(const ReceiptItem& item, const ReceiptWords& w) {
  std::string out = receiptKg(item.kg);
  if (item.bagKg > 0) out += " " + w.minus + " " + receiptKg(item.bagKg) + " " + w.bag;
  if (item.deductionPct > 0) out += " " + w.minus + " " + receiptKg(item.deductionPct) + "%";
  out += " = " + receiptKg(item.netKg) + " " + w.kg;
  return out;
}

std::string receiptClock(const DateTime& t) {
  const CivilTime c = t.civil();
  // Hours 0 and 12 both show as 12, and the suffix tells them apart: 0:05 is 12:05 AM, 12:05 is
  // 12:05 PM and 13:05 is 1:05 PM.
  const int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  return std::to_string(h12) + ":" + two(c.minute) + (c.hour >= 12 ? " PM" : " AM");
}

std::string receiptTime(const DateTime& t) {
  const CivilTime c = t.civil();
  return two(c.day) + "-" + two(c.month) + "-" + std::to_string(c.year) + " " + receiptClock(t);
}

}  // namespace kestrava
