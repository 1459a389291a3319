#include "data/row_reading.h"

#include <charconv>
#include <cmath>

namespace kestrava {

std::string_view reasonText(ValidationReason r) {
  return r == ValidationReason::missing ? "is required on insert" : "may not be null";
}

namespace {
std::string invalidMessage(const std::string& valueText, const ValidationResult& result) {
  std::string out = "Invalid data: " + valueText + " cannot be written into the table";
  for (const auto& f : result.failures()) out += "\n" + f.column + ": " + std::string(reasonText(f.reason));
  return out;
}
}  // namespace

InvalidDataError::InvalidDataError(const std::string& valueText, ValidationResult result)
    : std::invalid_argument(invalidMessage(valueText, result)), result_(std::move(result)) {}

void ensureValid(const ValidationResult& result, const std::string& valueText) {
  if (!result.isValid()) throw InvalidDataError(valueText, result);
}

namespace {

// Reads one column after the other under the key prefix; each read either yields its value or
// throws, so a row is only built once every column was read.
class Reader {
 public:
  Reader(const ResultRow& row, const std::optional<std::string>& prefix)
      : row_(row), prefix_(prefix ? *prefix + "." : std::string()) {}

  std::optional<std::string> textOrNull(const char* column) const {
    const SqlValue& v = get(column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    return realText(std::get<double>(v));
  }
  std::string text(const char* column) const { return required(column, textOrNull(column)); }

  std::optional<int64_t> integerOrNull(const char* column) const {
    const SqlValue& v = get(column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
      // Truncated toward zero; values no int64 can hold are refused.
      if (!std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0)
        throw RowReadError(key(column), "Value in " + key(column) + " is not an integer");
      return static_cast<int64_t>(std::trunc(*d));
    }
    const std::string& s = std::get<std::string>(v);
    int64_t out = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+') ++first;
    const auto r = std::from_chars(first, last, out);
    if (s.empty() || r.ec != std::errc() || r.ptr != last || first == last)
      throw RowReadError(key(column), "Value in " + key(column) + " is not an integer");
    return out;
  }
  int64_t integer(const char* column) const { return required(column, integerOrNull(column)); }

  std::optional<double> realOrNull(const char* column) const {
    const SqlValue& v = get(column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    throw RowReadError(key(column), "Value in " + key(column) + " is not a number");
  }
  double real(const char* column) const { return required(column, realOrNull(column)); }

  bool boolean(const char* column) const {
    const SqlValue& v = get(column);
    if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
    return integer(column) != 0;
  }

  DateTime date(const char* column) const {
    return DateTime::localFromSeconds(integer(column));
  }
  DateTime stamp(const char* column) const { return UtcMillis::fromSql(integer(column)); }
  std::optional<DateTime> stampOrNull(const char* column) const {
    const auto ms = integerOrNull(column);
    if (!ms) return std::nullopt;
    return UtcMillis::fromSql(*ms);
  }

  template <typename E>
  E enumeration(const char* column) const {
    return enumFromName<E>(text(column));
  }

 private:
  std::string key(const char* column) const { return prefix_ + column; }
  const SqlValue& get(const char* column) const {
    static const SqlValue kNull;
    const auto it = row_.find(key(column));
    return it == row_.end() ? kNull : it->second;
  }
  template <typename T>
  T required(const char* column, std::optional<T> v) const {
    if (!v) throw RowReadError(key(column), "Null value in the column " + key(column) + ", which may not be null");
    return std::move(*v);
  }

  const ResultRow& row_;
  std::string prefix_;
};

}  // namespace

// Each reader lists its columns in column order: every value is read (and may throw) before the
// row is built.

template <>
Item readRow<Item>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto nameEn = r.text("name_en");
  auto nameMl = r.text("name_ml");
  auto code = r.textOrNull("code");
  auto openingStock = r.real("opening_stock");
  auto openingRate = r.integer("opening_rate");
  return Item{std::move(id), createdAt, updatedAt, deletedAt, std::move(nameEn), std::move(nameMl),
              std::move(code), openingStock, openingRate};
}

template <>
Party readRow<Party>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto name = r.text("name");
  auto phone = r.text("phone");
  auto place = r.text("place");
  auto openingBalance = r.integer("opening_balance");
  return Party{std::move(id), createdAt, updatedAt, deletedAt, std::move(name), std::move(phone),
               std::move(place), openingBalance};
}

template <>
Bill readRow<Bill>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto kind = r.enumeration<TradeKind>("kind");
  auto date = r.date("date");
  auto partyId = r.textOrNull("party_id");
  auto note = r.text("note");
  auto roundOff = r.integer("round_off");
  auto lineRounding = r.enumeration<LineRounding>("line_rounding");
  auto visitId = r.textOrNull("visit_id");
  auto rev = r.textOrNull("rev");
  return Bill{std::move(id),   createdAt, updatedAt,    deletedAt,          kind,
              date,            std::move(partyId), std::move(note), roundOff, lineRounding,
              std::move(visitId), std::move(rev)};
}

template <>
Trade readRow<Trade>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto billId = r.text("bill_id");
  auto itemId = r.text("item_id");
  auto quantity = r.real("quantity");
  auto bags = r.integerOrNull("bags");
  auto deductionPct = r.real("deduction_pct");
  auto bagKg = r.real("bag_kg");
  auto rate = r.integer("rate");
  auto billRev = r.textOrNull("bill_rev");
  return Trade{std::move(id), createdAt, updatedAt, deletedAt, std::move(billId), std::move(itemId),
               quantity, bags, deductionPct, bagKg, rate, std::move(billRev)};
}

template <>
Account readRow<Account>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto name = r.text("name");
  auto kind = r.enumeration<AccountKind>("kind");
  auto sortOrder = r.integer("sort_order");
  auto archived = r.boolean("archived");
  return Account{std::move(id), createdAt, updatedAt, deletedAt, std::move(name), kind, sortOrder,
                 archived};
}

template <>
Payment readRow<Payment>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto partyId = r.textOrNull("party_id");
  auto billId = r.textOrNull("bill_id");
  auto accountId = r.text("account_id");
  auto date = r.date("date");
  auto amount = r.integer("amount");
  auto direction = r.enumeration<PaymentDirection>("direction");
  auto note = r.text("note");
  auto billRev = r.textOrNull("bill_rev");
  return Payment{std::move(id),     createdAt, updatedAt, deletedAt,       std::move(partyId),
                 std::move(billId), std::move(accountId), date, amount, direction,
                 std::move(note),   std::move(billRev)};
}

template <>
MarketRate readRow<MarketRate>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto itemId = r.text("item_id");
  auto date = r.date("date");
  auto rate = r.integer("rate");
  auto market = r.text("market");
  return MarketRate{std::move(id), createdAt, updatedAt, deletedAt, std::move(itemId), date, rate,
                    std::move(market)};
}

template <>
Transfer readRow<Transfer>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto fromAccountId = r.text("from_account_id");
  auto toAccountId = r.text("to_account_id");
  auto date = r.date("date");
  auto amount = r.integer("amount");
  auto person = r.text("person");
  auto note = r.text("note");
  return Transfer{std::move(id), createdAt, updatedAt, deletedAt, std::move(fromAccountId),
                  std::move(toAccountId), date, amount, std::move(person), std::move(note)};
}

template <>
Expense readRow<Expense>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto date = r.date("date");
  auto accountId = r.text("account_id");
  auto amount = r.integer("amount");
  auto note = r.text("note");
  return Expense{std::move(id), createdAt, updatedAt, deletedAt, date, std::move(accountId), amount,
                 std::move(note)};
}

template <>
CashDay readRow<CashDay>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto date = r.date("date");
  auto opening = r.integer("opening");
  auto counted = r.integerOrNull("counted");
  return CashDay{std::move(id), createdAt, updatedAt, deletedAt, date, opening, counted};
}

template <>
AccountBalance readRow<AccountBalance>(const ResultRow& row,
                                       const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto accountId = r.text("account_id");
  auto date = r.date("date");
  auto amount = r.integer("amount");
  return AccountBalance{std::move(id), createdAt, updatedAt, deletedAt, std::move(accountId), date,
                        amount};
}

template <>
ShopSetting readRow<ShopSetting>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto businessName = r.text("business_name");
  auto phone = r.text("phone");
  auto place = r.text("place");
  auto bagSmall = r.real("bag_small");
  auto bagPerUnit = r.real("bag_per_unit");
  auto bagThreshold = r.real("bag_threshold");
  auto bagUnit = r.real("bag_unit");
  auto lineRounding = r.enumeration<LineRounding>("line_rounding");
  return ShopSetting{std::move(id),   createdAt,      updatedAt, deletedAt,
                     std::move(businessName), std::move(phone), std::move(place), bagSmall,
                     bagPerUnit,      bagThreshold,   bagUnit,   lineRounding};
}

template <>
CashAdd readRow<CashAdd>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto date = r.date("date");
  auto amount = r.integer("amount");
  auto note = r.text("note");
  return CashAdd{std::move(id), createdAt, updatedAt, deletedAt, date, amount, std::move(note)};
}

template <>
StockLoss readRow<StockLoss>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.text("id");
  auto createdAt = r.stamp("created_at");
  auto updatedAt = r.stamp("updated_at");
  auto deletedAt = r.stampOrNull("deleted_at");
  auto itemId = r.text("item_id");
  auto date = r.date("date");
  auto kg = r.real("kg");
  auto note = r.text("note");
  return StockLoss{std::move(id), createdAt, updatedAt, deletedAt, std::move(itemId), date, kg,
                   std::move(note)};
}

template <>
OutboxEntry readRow<OutboxEntry>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto tableName = r.text("table_name");
  auto rowId = r.text("row_id");
  auto changedAt = r.integer("changed_at");
  return OutboxEntry{std::move(tableName), std::move(rowId), changedAt};
}

template <>
SyncStateRow readRow<SyncStateRow>(const ResultRow& row, const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  auto id = r.integer("id");
  auto deviceId = r.textOrNull("device_id");
  auto shopId = r.textOrNull("shop_id");
  auto cursor = r.integer("cursor");
  auto lastPushAt = r.integerOrNull("last_push_at");
  auto lastPullAt = r.integerOrNull("last_pull_at");
  auto needsFullResync = r.boolean("needs_full_resync");
  return SyncStateRow{id, std::move(deviceId), std::move(shopId), cursor, lastPushAt, lastPullAt,
                      needsFullResync};
}

template <>
SyncApplyingData readRow<SyncApplyingData>(const ResultRow& row,
                                           const std::optional<std::string>& prefix) {
  const Reader r(row, prefix);
  return SyncApplyingData{r.integer("id")};
}

}  // namespace kestrava
