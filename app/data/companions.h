#pragma once
// Partial rows: every column value is absent (not written) or present; a present value of a
// nullable column may be null. Used for inserts and partial updates.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

#include "domain/rows.h"

namespace kestrava {

// Optional columns of the insert factories; each left absent unless given.
struct ItemsInsert {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<std::string>> code{};
  Value<double> openingStock{};
  Value<int64_t> openingRate{};
};
struct PartiesInsert {
  Value<std::string> phone{};
  Value<std::string> place{};
  Value<int64_t> openingBalance{};
};
struct BillsInsert {
  Value<Nullable<std::string>> partyId{};
  Value<std::string> note{};
  Value<int64_t> roundOff{};
  Value<LineRounding> lineRounding{};
};
// Every column of a line, each absent unless given; the factory's arguments fill the required
// ones. Made from the table's list, so a column added there is carried without a change here.
struct TradesInsert {
  KESTRAVA_TRADES_COLUMNS(KESTRAVA_COMPANION_FIELD_)
};
struct AccountsInsert {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<int64_t> sortOrder{};
};
struct PaymentsInsert {
  Value<Nullable<std::string>> partyId{};
  Value<Nullable<std::string>> billId{};
  Value<std::string> note{};
  Value<Nullable<std::string>> billRev{};
};
struct RatesInsert {
  Value<std::string> market{};
};
struct TransfersInsert {
  Value<std::string> person{};
  Value<std::string> note{};
};
struct NoteInsert {
  Value<std::string> note{};
};
struct ShopSettingsInsert {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
};

// A field of a companion copy: not given (the default) keeps the companion's value; given
// replaces it, also with an absent value (write Value<T>::absent() to clear a field) or, for a
// nullable column, with std::nullopt (present null).
template <typename T>
class Replace {
 public:
  Replace() = default;
  template <typename U>
  requires(std::constructible_from<Value<T>, U&&> && !std::same_as<std::remove_cvref_t<U>, Replace>) Replace(U&& v)
      : v_(Value<T>(std::forward<U>(v))) {}
  bool given() const { return v_.has_value(); }
  const Value<T>& value() const { return *v_; }

 private:
  std::optional<Value<T>> v_;
};

struct PartiesCompanionChanges {
  Replace<std::string> id{};
};
struct BillsCompanionChanges {
  Replace<std::string> id{};
  Replace<Nullable<std::string>> rev{};
};
struct TradesCompanionChanges {
  Replace<std::string> billId{};
  Replace<Nullable<std::string>> billRev{};
};
struct ShopSettingsCompanionChanges {
  Replace<std::string> id{};
  Replace<DateTime> createdAt{};
  Replace<DateTime> updatedAt{};
};

// Each companion's fields, kClassName, kFieldNames, kColumnNames and fields() come from its
// table's column list (domain/book_tables.h); a book table's companion ends with `rowid`.
// Column maps, text forms and equality are generic over these.

struct ItemsCompanion {
  KESTRAVA_BOOK_COMPANION(ItemsCompanion, Item, KESTRAVA_ITEMS_COLUMNS)
  static ItemsCompanion insert(std::string nameEn, std::string nameMl, const ItemsInsert& opt = {});
};

struct PartiesCompanion {
  KESTRAVA_BOOK_COMPANION(PartiesCompanion, Party, KESTRAVA_PARTIES_COLUMNS)
  static PartiesCompanion insert(std::string name, const PartiesInsert& opt = {});
  PartiesCompanion copyWith(const PartiesCompanionChanges& c) const;
};

struct BillsCompanion {
  KESTRAVA_BOOK_COMPANION(BillsCompanion, Bill, KESTRAVA_BILLS_COLUMNS)
  static BillsCompanion insert(TradeKind kind, DateTime date, const BillsInsert& opt = {});
  BillsCompanion copyWith(const BillsCompanionChanges& c) const;
};

struct TradesCompanion {
  KESTRAVA_BOOK_COMPANION(TradesCompanion, Trade, KESTRAVA_TRADES_COLUMNS)
  static TradesCompanion insert(std::string billId, std::string itemId, double quantity, int64_t rate,
                                const TradesInsert& opt = {});
  TradesCompanion copyWith(const TradesCompanionChanges& c) const;
};

struct AccountsCompanion {
  KESTRAVA_BOOK_COMPANION(AccountsCompanion, Account, KESTRAVA_ACCOUNTS_COLUMNS)
  static AccountsCompanion insert(std::string name, AccountKind kind, const AccountsInsert& opt = {});
};

struct PaymentsCompanion {
  KESTRAVA_BOOK_COMPANION(PaymentsCompanion, Payment, KESTRAVA_PAYMENTS_COLUMNS)
  static PaymentsCompanion insert(std::string accountId, DateTime date, int64_t amount, PaymentDirection direction,
                                  const PaymentsInsert& opt = {});
};

struct RatesCompanion {
  KESTRAVA_BOOK_COMPANION(RatesCompanion, MarketRate, KESTRAVA_RATES_COLUMNS)
  static RatesCompanion insert(std::string itemId, DateTime date, int64_t rate, const RatesInsert& opt = {});
};

struct TransfersCompanion {
  KESTRAVA_BOOK_COMPANION(TransfersCompanion, Transfer, KESTRAVA_TRANSFERS_COLUMNS)
  static TransfersCompanion insert(std::string fromAccountId, std::string toAccountId, DateTime date, int64_t amount,
                                   const TransfersInsert& opt = {});
};

struct ExpensesCompanion {
  KESTRAVA_BOOK_COMPANION(ExpensesCompanion, Expense, KESTRAVA_EXPENSES_COLUMNS)
  static ExpensesCompanion insert(DateTime date, std::string accountId, int64_t amount, const NoteInsert& opt = {});
};

struct CashDaysCompanion {
  KESTRAVA_BOOK_COMPANION(CashDaysCompanion, CashDay, KESTRAVA_CASH_DAYS_COLUMNS)
};

struct AccountBalancesCompanion {
  KESTRAVA_BOOK_COMPANION(AccountBalancesCompanion, AccountBalance, KESTRAVA_ACCOUNT_BALANCES_COLUMNS)
};

struct ShopSettingsCompanion {
  KESTRAVA_BOOK_COMPANION(ShopSettingsCompanion, ShopSetting, KESTRAVA_SHOP_SETTINGS_COLUMNS)
  static ShopSettingsCompanion insert(const ShopSettingsInsert& opt = {});
  ShopSettingsCompanion copyWith(const ShopSettingsCompanionChanges& c) const;
};

struct CashAddsCompanion {
  KESTRAVA_BOOK_COMPANION(CashAddsCompanion, CashAdd, KESTRAVA_CASH_ADDS_COLUMNS)
  static CashAddsCompanion insert(DateTime date, int64_t amount, const NoteInsert& opt = {});
};

struct StockLossesCompanion {
  KESTRAVA_BOOK_COMPANION(StockLossesCompanion, StockLoss, KESTRAVA_STOCK_LOSSES_COLUMNS)
  static StockLossesCompanion insert(std::string itemId, DateTime date, double kg, const NoteInsert& opt = {});
};

struct SyncStateCompanion {
  KESTRAVA_SYNC_COMPANION(SyncStateCompanion, SyncStateRow, KESTRAVA_SYNC_STATE_COLUMNS)
};

struct SyncApplyingCompanion {
  KESTRAVA_SYNC_COMPANION(SyncApplyingCompanion, SyncApplyingData, KESTRAVA_SYNC_APPLYING_COLUMNS)
};

// ---- generic over companions ----

template <typename C>
concept CompanionType = requires(const C& c) {
  { C::kClassName } -> std::convertible_to<std::string_view>;
  C::kColumnNames;
  c.fields();
};

namespace companions_detail {
template <typename T>
std::string valueText(const Value<T>& v) {
  return v.present() ? "Value(" + rows_detail::valueText(v.value()) + ")" : "Value.absent()";
}
// The stored kind of field i; `rowid`, past the row's columns, is an integer.
template <CompanionType C>
constexpr ColumnKind kindAt(size_t i) {
  return i < C::Row::kColumns.size() ? C::Row::kColumns[i].kind : ColumnKind::integer;
}
}  // namespace companions_detail

// One entry per present field, in field order; a present null maps to NULL. The flag is taken
// for symmetry with the rows' column maps and plays no part.
template <CompanionType C>
ColumnMap toColumns(const C& c, bool /*nullToAbsent*/ = false) {
  ColumnMap out{};
  size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        (((f.present() ? (void)out.emplace_back(std::string(C::kColumnNames[i]),
                                                storedValue(companions_detail::kindAt<C>(i), f.value()))
                       : (void)0),
          ++i),
         ...);
      },
      c.fields());
  return out;
}

// "ItemsCompanion(id: Value(...), createdAt: Value.absent(), ...)".
template <CompanionType C>
std::string toText(const C& c) {
  return rows_detail::fieldsText(C::kClassName, C::kFieldNames, c.fields(),
                                 [](const auto& v) { return companions_detail::valueText(v); });
}

// The companion of a whole row: every column present, nulls included; rowid absent.
template <CompanionType C>
C companionOf(const typename C::Row& r) {
  return std::apply([](const auto&... f) { return C{f...}; }, r.fields());
}

template <CompanionType C>
bool operator==(const C& a, const C& b) {
  return a.fields() == b.fields();
}

template <CompanionType C>
std::ostream& operator<<(std::ostream& os, const C& c) {
  return os << toText(c);
}

}  // namespace kestrava
