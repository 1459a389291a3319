#pragma once
// Typed rows of the book's tables: one plain value type per table, one field per column, in the
// table's column order. Standard library only (the pure rules build on these).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/book_tables.h"
#include "domain/date_time.h"
#include "domain/sql_value.h"
#include "domain/value.h"

namespace kestrava {

// ---- stored enumerations (kept in TEXT columns by value name) ----

enum class TradeKind : uint8_t { purchase, sale };
enum class AccountKind : uint8_t { cash, bank };
enum class PaymentDirection : uint8_t { received, paid };
enum class LineRounding : uint8_t { none, floor };

// "purchase", "cash", ...
std::string_view enumName(TradeKind v);
std::string_view enumName(AccountKind v);
std::string_view enumName(PaymentDirection v);
std::string_view enumName(LineRounding v);

// "TradeKind.purchase", ...
std::string enumText(TradeKind v);
std::string enumText(AccountKind v);
std::string enumText(PaymentDirection v);
std::string enumText(LineRounding v);

// Exact, case-sensitive name match; any other text throws std::invalid_argument with the message
// "No enum value with that name".
template <typename E>
E enumFromName(std::string_view name);
template <>
TradeKind enumFromName<TradeKind>(std::string_view name);
template <>
AccountKind enumFromName<AccountKind>(std::string_view name);
template <>
PaymentDirection enumFromName<PaymentDirection>(std::string_view name);
template <>
LineRounding enumFromName<LineRounding>(std::string_view name);

// Column name -> value to bind, in column order.
using ColumnMap = std::vector<std::pair<std::string, SqlValue>>;
// The entry for `column`, or nullptr.
const SqlValue* findColumn(const ColumnMap& map, std::string_view column);

// Real numbers as row texts show them: shortest round-trip form, whole numbers with ".0"
// (40.0), exponent form below 1e-6 and from 1e21 on ("1e-7", "1e+21"); "NaN", "Infinity".
std::string realText(double v);

// ---- companions (defined in companions.h) ----
struct ItemsCompanion;
struct PartiesCompanion;
struct BillsCompanion;
struct TradesCompanion;
struct AccountsCompanion;
struct PaymentsCompanion;
struct RatesCompanion;
struct TransfersCompanion;
struct ExpensesCompanion;
struct CashDaysCompanion;
struct AccountBalancesCompanion;
struct ShopSettingsCompanion;
struct CashAddsCompanion;
struct StockLossesCompanion;
struct SyncStateCompanion;
struct SyncApplyingCompanion;

template <typename T>
using Nullable = std::optional<T>;

// Row copies: a plain optional field left empty keeps the row's value; a Value<> field of a
// nullable column left absent keeps it, present (null included) replaces it.
struct ItemChanges {
  std::optional<std::string> nameEn{};
  std::optional<std::string> nameMl{};
  Value<Nullable<std::string>> code{};
  std::optional<double> openingStock{};
  std::optional<int64_t> openingRate{};
  std::optional<DateTime> updatedAt{};
};
struct PartyChanges {
  std::optional<std::string> name{};
  std::optional<std::string> phone{};
  std::optional<std::string> place{};
  std::optional<int64_t> openingBalance{};
  std::optional<DateTime> updatedAt{};
};
struct BillChanges {
  std::optional<TradeKind> kind{};
  std::optional<DateTime> date{};
  Value<Nullable<std::string>> partyId{};
  std::optional<std::string> note{};
  std::optional<int64_t> roundOff{};
  Value<Nullable<std::string>> rev{};
  std::optional<DateTime> updatedAt{};
};
struct TradeChanges {
  std::optional<std::string> itemId{};
  std::optional<double> quantity{};
  Value<Nullable<int64_t>> bags{};
  std::optional<double> bagKg{};
  std::optional<int64_t> rate{};
};
struct AccountChanges {
  std::optional<std::string> name{};
  std::optional<bool> archived{};
  std::optional<DateTime> updatedAt{};
};
struct PaymentChanges {
  std::optional<std::string> accountId{};
  std::optional<DateTime> date{};
  std::optional<int64_t> amount{};
  std::optional<PaymentDirection> direction{};
  std::optional<std::string> note{};
  std::optional<DateTime> updatedAt{};
};
struct MarketRateChanges {
  std::optional<int64_t> rate{};
  std::optional<DateTime> updatedAt{};
};
struct TransferChanges {
  std::optional<std::string> fromAccountId{};
  std::optional<std::string> toAccountId{};
  std::optional<DateTime> date{};
  std::optional<int64_t> amount{};
  std::optional<std::string> person{};
  std::optional<std::string> note{};
  std::optional<DateTime> updatedAt{};
};
struct ExpenseChanges {
  std::optional<DateTime> date{};
  std::optional<std::string> accountId{};
  std::optional<int64_t> amount{};
  std::optional<std::string> note{};
  std::optional<DateTime> updatedAt{};
};
struct CashAddChanges {
  std::optional<DateTime> date{};
  std::optional<int64_t> amount{};
  std::optional<std::string> note{};
  std::optional<DateTime> updatedAt{};
};
struct StockLossChanges {
  std::optional<DateTime> date{};
  std::optional<double> kg{};
  std::optional<std::string> note{};
  std::optional<DateTime> updatedAt{};
};
struct CashDayChanges {
  std::optional<int64_t> opening{};
  Value<Nullable<int64_t>> counted{};
  std::optional<DateTime> updatedAt{};
};

// ---- rows ----
// Each row type's fields, kTypeName, kFieldNames, kColumns and fields() come from its table's
// column list (domain/book_tables.h); equality, hash and text form are generic over these.

struct Item {
  KESTRAVA_ROW(Item, KESTRAVA_ITEMS_COLUMNS)
  Item copyWith(const ItemChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Party {
  KESTRAVA_ROW(Party, KESTRAVA_PARTIES_COLUMNS)
  Party copyWith(const PartyChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Bill {
  KESTRAVA_ROW(Bill, KESTRAVA_BILLS_COLUMNS)
  Bill copyWith(const BillChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Trade {
  KESTRAVA_ROW(Trade, KESTRAVA_TRADES_COLUMNS)
  Trade copyWith(const TradeChanges& c) const;
};

struct Account {
  KESTRAVA_ROW(Account, KESTRAVA_ACCOUNTS_COLUMNS)
  Account copyWith(const AccountChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Payment {
  KESTRAVA_ROW(Payment, KESTRAVA_PAYMENTS_COLUMNS)
  Payment copyWith(const PaymentChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct MarketRate {
  KESTRAVA_ROW(MarketRate, KESTRAVA_RATES_COLUMNS)
  MarketRate copyWith(const MarketRateChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Transfer {
  KESTRAVA_ROW(Transfer, KESTRAVA_TRANSFERS_COLUMNS)
  Transfer copyWith(const TransferChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Expense {
  KESTRAVA_ROW(Expense, KESTRAVA_EXPENSES_COLUMNS)
  Expense copyWith(const ExpenseChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct CashDay {
  KESTRAVA_ROW(CashDay, KESTRAVA_CASH_DAYS_COLUMNS)
  CashDay copyWith(const CashDayChanges& c) const;
  // Every field present, nulls included (defined with the companions).
  CashDaysCompanion toCompanion() const;
};

struct AccountBalance {
  KESTRAVA_ROW(AccountBalance, KESTRAVA_ACCOUNT_BALANCES_COLUMNS)
  AccountBalancesCompanion toCompanion() const;
};

struct ShopSetting {
  KESTRAVA_ROW(ShopSetting, KESTRAVA_SHOP_SETTINGS_COLUMNS)
  ShopSettingsCompanion toCompanion() const;
};

struct CashAdd {
  KESTRAVA_ROW(CashAdd, KESTRAVA_CASH_ADDS_COLUMNS)
  CashAdd copyWith(const CashAddChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct StockLoss {
  KESTRAVA_ROW(StockLoss, KESTRAVA_STOCK_LOSSES_COLUMNS)
  StockLoss copyWith(const StockLossChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

// A five-year book holds about a million of each of these; keep them from growing unnoticed.
static_assert(sizeof(Bill) <= 96 && sizeof(Trade) <= 112 && sizeof(Payment) <= 112);

// changed_at and the push/pull times are milliseconds since the epoch.
struct OutboxEntry {
  KESTRAVA_ROW(OutboxEntry, KESTRAVA_SYNC_OUTBOX_COLUMNS)
};

struct SyncStateRow {
  KESTRAVA_ROW(SyncStateRow, KESTRAVA_SYNC_STATE_COLUMNS)
};

struct SyncApplyingData {
  KESTRAVA_ROW(SyncApplyingData, KESTRAVA_SYNC_APPLYING_COLUMNS)
};

// ---- equality, hash and text form, for every row type ----

template <typename R>
concept BookRowType = requires(const R& r) {
  { R::kTypeName } -> std::convertible_to<std::string_view>;
  R::kFieldNames;
  r.fields();
};

// Field by field in declared order; reals by IEEE equality (NaN equals nothing, 0.0 == -0.0),
// date-times by instant and zone flag. A row always equals itself.
template <BookRowType R>
bool operator==(const R& a, const R& b) {
  if (&a == &b) return true;
  return a.fields() == b.fields();
}

namespace rows_detail {
inline void combine(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }
template <typename T>
size_t hashOf(const T& v) {
  if constexpr (std::is_enum_v<T>) {
    return std::hash<int>()(static_cast<int>(v));
  } else if constexpr (std::is_same_v<T, double>) {
    return std::hash<double>()(v == 0.0 ? 0.0 : v);  // -0.0 hashes as 0.0
  } else {
    return std::hash<T>()(v);
  }
}
template <typename T>
size_t hashOf(const std::optional<T>& v) {
  return v ? hashOf(*v) : size_t{0x6e756c6c};
}
template <typename T>
size_t hashOf(const SlimOptional<T>& v) {
  return v ? hashOf(*v) : size_t{0x6e756c6c};
}

std::string valueText(const std::string& v);
inline std::string valueText(const Id& v) { return v.str(); }
std::string valueText(int64_t v);
std::string valueText(double v);
std::string valueText(bool v);
std::string valueText(const DateTime& v);
std::string valueText(TradeKind v);
std::string valueText(AccountKind v);
std::string valueText(PaymentDirection v);
std::string valueText(LineRounding v);
template <typename T>
std::string valueText(const std::optional<T>& v) {
  return v ? valueText(*v) : std::string("null");
}
template <typename T>
std::string valueText(const SlimOptional<T>& v) {
  return v ? valueText(*v) : std::string("null");
}
}  // namespace rows_detail

// ---- stored forms (one conversion per kind, for rows, companions and statements) ----

inline SqlValue storedValue(ColumnKind, const std::string& v) { return v; }
inline SqlValue storedValue(ColumnKind, const Id& v) { return v.str(); }
inline SqlValue storedValue(ColumnKind, int64_t v) { return v; }
inline SqlValue storedValue(ColumnKind, double v) { return v; }
inline SqlValue storedValue(ColumnKind, bool v) { return int64_t{v ? 1 : 0}; }
// A date as whole seconds since the epoch, a stamp as UTC milliseconds.
inline SqlValue storedValue(ColumnKind kind, const DateTime& v) {
  return kind == ColumnKind::date ? v.secondsSinceEpoch() : v.millisecondsSinceEpoch();
}
template <typename E>
requires std::is_enum_v<E> SqlValue storedValue(ColumnKind, E v) { return std::string(enumName(v)); }
template <typename T>
SqlValue storedValue(ColumnKind kind, const std::optional<T>& v) {
  return v ? storedValue(kind, *v) : SqlValue{};
}
template <typename T>
SqlValue storedValue(ColumnKind kind, const SlimOptional<T>& v) {
  return v ? storedValue(kind, *v) : SqlValue{};
}

// Column name -> stored value of every field in column order; `nullToAbsent` leaves the nulls of
// nullable fields out instead of mapping them to NULL.
template <BookRowType R>
ColumnMap rowColumns(const R& r, bool nullToAbsent) {
  ColumnMap out;
  out.reserve(R::kColumns.size());
  size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        (
            [&](const auto& v) {
              const ColumnDecl& c = R::kColumns[i++];
              SqlValue sql = storedValue(c.kind, v);
              if (nullToAbsent && std::holds_alternative<std::monostate>(sql)) return;
              out.emplace_back(std::string(c.name), std::move(sql));
            }(f),
            ...);
      },
      r.fields());
  return out;
}

template <BookRowType R>
size_t rowHash(const R& r) {
  size_t seed = 0;
  std::apply([&](const auto&... f) { (rows_detail::combine(seed, rows_detail::hashOf(f)), ...); }, r.fields());
  return seed;
}

namespace rows_detail {
// "Name(field: text, ...)", each field's text made by `text`.
template <typename Names, typename Fields, typename Text>
std::string fieldsText(std::string_view name, const Names& names, const Fields& fields, Text text) {
  std::string out(name);
  out += '(';
  size_t i = 0;
  std::apply([&](const auto&... f) { ((out += (i ? ", " : ""), out += names[i++], out += ": ", out += text(f)), ...); },
             fields);
  out += ')';
  return out;
}
}  // namespace rows_detail

// "Item(id: ..., createdAt: ..., ...)".
template <BookRowType R>
std::string toText(const R& r) {
  return rows_detail::fieldsText(R::kTypeName, R::kFieldNames, r.fields(),
                                 [](const auto& v) { return rows_detail::valueText(v); });
}

template <BookRowType R>
std::ostream& operator<<(std::ostream& os, const R& r) {
  return os << toText(r);
}

}  // namespace kestrava

template <kestrava::BookRowType R>
struct std::hash<R> {
  size_t operator()(const R& r) const noexcept { return kestrava::rowHash(r); }
};
