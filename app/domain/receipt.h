#pragma once
// A saved bill composed as abstract receipt lines (header, bill part, settled part) before any
// printer detail, and the English money, weight and time texts receipts use. Texts are UTF-8.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "domain/date_time.h"
#include "domain/rows.h"

namespace kestrava {

struct ReceiptItem {
  std::string name;
  double kg = 0;  // gross
  double bagKg = 0;
  double deductionPct = 0;
  double netKg = 0;
  int64_t rate = 0;    // paise per kilogram
  int64_t amount = 0;  // paise
  bool operator==(const ReceiptItem&) const = default;
};

struct ReceiptPaid {
  std::string account;
  int64_t amount = 0;
  bool operator==(const ReceiptPaid&) const = default;
};

struct ReceiptData {
  std::string businessName;  // as stored: may be empty or padded
  std::string place;
  std::string phone;
  TradeKind kind = TradeKind::purchase;
  DateTime time;  // printed in its own zone
  std::optional<std::string> partyName;
  std::vector<ReceiptItem> items;
  int64_t roundOff = 0;
  int64_t total = 0;
  std::vector<ReceiptPaid> paid;
  int64_t pending = 0;             // total minus paid
  std::optional<int64_t> balance;  // the party's running balance right after the bill
};

// The words and money texts of one receipt language.
struct ReceiptWords {
  std::string purchase, sale, walkIn, phone, roundOff, total, paid, received, pending, extra, balance, thanks, kg, bag,
      minus;
  std::function<std::string(int64_t)> money;
  std::function<std::string(int64_t)> signedMoney;
  // (party name, business name) -> the left text of a balance the party owes / the shop owes.
  std::function<std::string(const std::string&, const std::string&)> partyOwes;
  std::function<std::string(const std::string&, const std::string&)> weOwe;

  // All printable ASCII, so an English receipt of ASCII names prints in the printer's font.
  static const ReceiptWords& english();
};

enum class ReceiptAlign { left, center, right };  // its position is the printer's alignment byte

struct ReceiptText {
  std::string text;
  bool bold = false;
  bool big = false;
  ReceiptAlign align = ReceiptAlign::left;
  bool operator==(const ReceiptText&) const = default;
};

struct ReceiptPair {
  std::string left;
  std::string right;
  bool bold = false;
  bool operator==(const ReceiptPair&) const = default;
};

// A horizontal rule; all rules are equal. Also a printable line.
struct RuleLine {
  bool operator==(const RuleLine&) const = default;
};
inline constexpr RuleLine kRule{};

using ReceiptLine = std::variant<ReceiptText, ReceiptPair, RuleLine>;

size_t hashOf(const ReceiptLine& line);
// "ReceiptText(...)", "ReceiptPair(left | right)", "RuleLine".
std::string debugText(const ReceiptLine& line);

std::vector<ReceiptLine> buildReceipt(const ReceiptData& data, const ReceiptWords& words = ReceiptWords::english(),
                                      bool large = false);

// "Rs.1,23,456.50", "Rs.0", "-Rs.0.50".
std::string rs(int64_t paise);
// "+Rs.25", "-Rs.25", "+Rs.0".
std::string signedRs(int64_t paise);
// Indian digit grouping of a whole number: 1234567 -> "12,34,567".
std::string groupIndian(uint64_t n);
// Grams rounded, Indian grouping, trailing zeros dropped: 1234.5 -> "1,234.5", 0.0004 -> "0".
std::string receiptKg(double kg);
// "50 - 1.5 bag - 2% = 47.53 kg".
std::string receiptWeight(const ReceiptItem& item, const ReceiptWords& words);
// "05-03-2025 9:07 AM".
std::string receiptTime(const DateTime& t);
// "9:07 PM", "12:05 AM".
std::string receiptClock(const DateTime& t);

}  // namespace kestrava

template <>
struct std::hash<kestrava::ReceiptText> {
  size_t operator()(const kestrava::ReceiptText& l) const noexcept {
    return kestrava::hashOf(kestrava::ReceiptLine(l));
  }
};
template <>
struct std::hash<kestrava::ReceiptPair> {
  size_t operator()(const kestrava::ReceiptPair& l) const noexcept {
    return kestrava::hashOf(kestrava::ReceiptLine(l));
  }
};
template <>
struct std::hash<kestrava::RuleLine> {
  size_t operator()(const kestrava::RuleLine&) const noexcept { return 0x52756c65; }
};
