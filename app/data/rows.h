/*
 * Defines the book's records as plain value structs, with change structs for partial updates, and
 * gives every row type equality, hashing and a text form without code per type. A row exposes its
 * members as a tuple of references through fields(), and the templates at the end walk that tuple.
 * toText also pairs it by index with kFieldNames, so both lists must keep the same order and
 * length. copyWith takes a change struct and returns a new row, leaving the original as it was.
 */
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
#include <utility>
#include <vector>

#include "data/date_time.h"
#include "data/sql_value.h"
#include "data/value.h"

namespace kestrava {

// ---- stored enumerations (kept in TEXT columns by value name) ----

enum class TradeKind { purchase, sale };
// The value names are what the TEXT columns hold, so renaming a value makes enumFromName refuse
// rows stored under the old name. Reordering the values does not affect stored rows.
enum class AccountKind { cash, bank };
enum class PaymentDirection { received, paid };
enum class LineRounding { none, floor };

// "purchase", "cash", ...
std::string_view enumName(TradeKind v);
std::string_view enumName(AccountKind v);
std::string_view enumName(PaymentDirection v);
std::string_view enumName(LineRounding v);

// "TradeKind.purchase", ...
std::string enumText(TradeKind v);
// This prefixed form does not read back: enumFromName matches the bare value name, so a column
// must be given the result of enumName.
std::string enumText(AccountKind v);
std::string enumText(PaymentDirection v);
std::string enumText(LineRounding v);

// Exact, case-sensitive name match; any other text throws std::invalid_argument with the message
// "No enum value with that name".
template <typename E>
E enumFromName(std::string_view name);
// The primary template has no definition, so each stored enumeration needs its own specialization,
// declared here before use; calling it for another type compiles but does not link.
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
// Declaring these types is enough for the toCompanion members below, which only name them as
// return types. Code that calls toCompanion needs the full definitions from companions.h.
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

// Marks a column that may hold NULL. To the compiler it is the same type as the std::optional
// fields of the change structs, where empty means "unchanged" instead, so the two meanings are
// told apart only by the spelling.
template <typename T>
using Nullable = std::optional<T>;

// Row copies: a plain optional field left empty keeps the row's value; a Value<> field of a
// nullable column left absent keeps it, present (null included) replaces it.
struct ItemChanges {
  std::optional<std::string> nameEn{};
  std::optional<std::string> nameMl{};
  // A plain optional could not tell "leave the code alone" from "set it to NULL", so the optional
  // is wrapped in a Value<> that has its own absent state.
  Value<Nullable<std::string>> code{};
  std::optional<double> openingStock{};
  std::optional<int64_t> openingRate{};
  // Left empty, the copy keeps the old time, so a caller that wants the edit to carry a new time
  // must supply it.
  std::optional<DateTime> updatedAt{};
};
// Like the other change structs, this has no id, createdAt or deletedAt, so a copy made through it
// keeps the row's identity and deletion field. Those can only be altered by assigning the row's
// members directly.
struct PartyChanges {
  std::optional<std::string> name{};
  std::optional<std::string> phone{};
  std::optional<std::string> place{};
  std::optional<int64_t> openingBalance{};
  std::optional<DateTime> updatedAt{};
};
// lineRounding and visitId are left out, so a copied bill keeps the rounding mode and visit of its
// original.
struct BillChanges {
  std::optional<TradeKind> kind{};
  std::optional<DateTime> date{};
  Value<Nullable<std::string>> partyId{};
  std::optional<std::string> note{};
  std::optional<int64_t> roundOff{};
  Value<Nullable<std::string>> rev{};
  std::optional<DateTime> updatedAt{};
};
// The only change struct without updatedAt: editing a trade through copyWith cannot supply a new
// time. billId, deductionPct and billRev cannot be replaced this way either.
struct TradeChanges {
  std::optional<std::string> itemId{};
  std::optional<double> quantity{};
  Value<Nullable<int64_t>> bags{};
  std::optional<double> bagKg{};
  std::optional<int64_t> rate{};
};
// The kind and sort order of an account are not offered here, so a copy keeps both.
struct AccountChanges {
  std::optional<std::string> name{};
  std::optional<bool> archived{};
  std::optional<DateTime> updatedAt{};
};
// The party, the bill and billRev are missing here, so a changed payment stays tied to whatever
// its original was tied to.
struct PaymentChanges {
  std::optional<std::string> accountId{};
  std::optional<DateTime> date{};
  std::optional<int64_t> amount{};
  std::optional<PaymentDirection> direction{};
  std::optional<std::string> note{};
  std::optional<DateTime> updatedAt{};
};
// Item, date and market stay as they are in a copy; only the rate and the update time can differ.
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
// itemId is left out: a loss can be corrected in date, weight and note but not moved to another
// item through copyWith.
struct StockLossChanges {
  std::optional<DateTime> date{};
  std::optional<double> kg{};
  std::optional<std::string> note{};
  std::optional<DateTime> updatedAt{};
};
struct CashDayChanges {
  std::optional<int64_t> opening{};
  // Needs Value<> because the column is nullable: present with an empty optional removes an
  // earlier count, while absent keeps it.
  Value<Nullable<int64_t>> counted{};
  std::optional<DateTime> updatedAt{};
};

// ---- rows ----
// Each row type gives kTypeName, kFieldNames and fields() (a tuple of references in field order);
// equality, hash and text form are generic over these.

struct Item {
  // The row types have no constructors, so a braced list fills members in declared order. Swapping
  // two members of one type, such as nameEn and nameMl, still compiles but silently changes what
  // positional initializers mean.
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  std::string nameEn{};
  std::string nameMl{};
  Nullable<std::string> code{};
  double openingStock = 0;
  // Rates and amounts are int64_t, so adding them is exact within that range. Stock and weights
  // are doubles and carry binary rounding: 0.1 + 0.2 does not equal 0.3.
  int64_t openingRate = 0;

  static constexpr std::string_view kTypeName = "Item";
  // The size is written by hand. A tenth name without raising 9 does not compile, but raising 9
  // without adding a name leaves an empty name at the end.
  static constexpr std::array<std::string_view, 9> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "nameEn", "nameMl", "code", "openingStock",
      "openingRate"};
  // The tuple holds references to this row's members, so it must not outlive the row; keeping the
  // fields() of a temporary row leaves them dangling. A member missing from this list would be
  // ignored by equality, hash and text form.
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, nameEn, nameMl, code, openingStock,
                    openingRate);
  }
  Item copyWith(const ItemChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Party {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  std::string name{};
  std::string phone{};
  std::string place{};
  int64_t openingBalance = 0;

  static constexpr std::string_view kTypeName = "Party";
  static constexpr std::array<std::string_view, 8> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "name", "phone", "place", "openingBalance"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, name, phone, place, openingBalance);
  }
  Party copyWith(const PartyChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Bill {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  // A default-made bill is a purchase, so code that builds a sale must set the kind explicitly;
  // nothing marks a kind that was forgotten.
  TradeKind kind = TradeKind::purchase;
  DateTime date{};
  Nullable<std::string> partyId{};
  std::string note{};
  int64_t roundOff = 0;
  // The bill carries its own rounding mode, separate from the field of the same type in
  // ShopSetting. Assigning a new mode to a ShopSetting therefore leaves existing Bill values
  // unchanged.
  LineRounding lineRounding = LineRounding::none;
  Nullable<std::string> visitId{};
  // Takes part in equality and hash like the other fields, so two bills that differ only in rev
  // are unequal.
  Nullable<std::string> rev{};

  static constexpr std::string_view kTypeName = "Bill";
  static constexpr std::array<std::string_view, 12> kFieldNames = {
      "id",   "createdAt", "updatedAt",    "deletedAt", "kind",    "date",
      "partyId", "note",   "roundOff", "lineRounding", "visitId", "rev"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, kind, date, partyId, note, roundOff,
                    lineRounding, visitId, rev);
  }
  Bill copyWith(const BillChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Trade {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  std::string billId{};
  std::string itemId{};
  double quantity = 0;
  // Empty and 0 are different values: an empty optional compares unequal to 0 and appears as
  // "null" in the text form. Test for presence before doing arithmetic with it.
  Nullable<int64_t> bags{};
  double deductionPct = 0;
  double bagKg = 0;
  int64_t rate = 0;
  Nullable<std::string> billRev{};

  static constexpr std::string_view kTypeName = "Trade";
  static constexpr std::array<std::string_view, 12> kFieldNames = {
      "id",   "createdAt",    "updatedAt", "deletedAt", "billId", "itemId",
      "quantity", "bags", "deductionPct", "bagKg", "rate", "billRev"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, billId, itemId, quantity, bags,
                    deductionPct, bagKg, rate, billRev);
  }
  // Trade has copyWith but neither toColumns nor toCompanion, so a writer of trades has to get its
  // column values by another route.
  Trade copyWith(const TradeChanges& c) const;
};

struct Account {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  std::string name{};
  AccountKind kind = AccountKind::cash;
  int64_t sortOrder = 0;
  // Independent of deletedAt: either may be set without the other, and AccountChanges reaches only
  // this one.
  bool archived = false;

  static constexpr std::string_view kTypeName = "Account";
  static constexpr std::array<std::string_view, 8> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "name", "kind", "sortOrder", "archived"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, name, kind, sortOrder, archived);
  }
  Account copyWith(const AccountChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Payment {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  // Party and bill are both optional here, whereas a Trade always has a billId field holding text.
  // Code that groups payments by bill must handle the empty case; accountId, in contrast, is not
  // nullable.
  Nullable<std::string> partyId{};
  Nullable<std::string> billId{};
  std::string accountId{};
  DateTime date{};
  int64_t amount = 0;
  PaymentDirection direction = PaymentDirection::received;
  std::string note{};
  Nullable<std::string> billRev{};

  static constexpr std::string_view kTypeName = "Payment";
  static constexpr std::array<std::string_view, 12> kFieldNames = {
      "id",   "createdAt", "updatedAt", "deletedAt", "partyId", "billId",
      "accountId", "date", "amount", "direction", "note", "billRev"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, partyId, billId, accountId, date, amount,
                    direction, note, billRev);
  }
  Payment copyWith(const PaymentChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct MarketRate {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  std::string itemId{};
  DateTime date{};
  int64_t rate = 0;
  std::string market{};

  static constexpr std::string_view kTypeName = "MarketRate";
  static constexpr std::array<std::string_view, 8> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "itemId", "date", "rate", "market"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, itemId, date, rate, market);
  }
  MarketRate copyWith(const MarketRateChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Transfer {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  // One row names both accounts, so the two sides of a transfer share one amount and one date,
  // with no second row to keep in step.
  std::string fromAccountId{};
  std::string toAccountId{};
  DateTime date{};
  int64_t amount = 0;
  std::string person{};
  std::string note{};

  static constexpr std::string_view kTypeName = "Transfer";
  static constexpr std::array<std::string_view, 10> kFieldNames = {
      "id",   "createdAt", "updatedAt", "deletedAt", "fromAccountId",
      "toAccountId", "date", "amount", "person", "note"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, fromAccountId, toAccountId, date, amount,
                    person, note);
  }
  Transfer copyWith(const TransferChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct Expense {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  DateTime date{};
  std::string accountId{};
  int64_t amount = 0;
  std::string note{};

  static constexpr std::string_view kTypeName = "Expense";
  static constexpr std::array<std::string_view, 8> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "date", "accountId", "amount", "note"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, date, accountId, amount, note);
  }
  Expense copyWith(const ExpenseChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct CashDay {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  DateTime date{};
  int64_t opening = 0;
  // An empty count is not a count of 0, so a comparison with opening must first check that a value
  // is present.
  Nullable<int64_t> counted{};

  static constexpr std::string_view kTypeName = "CashDay";
  static constexpr std::array<std::string_view, 7> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "date", "opening", "counted"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, date, opening, counted);
  }
  CashDay copyWith(const CashDayChanges& c) const;
  // Every field present, nulls included (defined with the companions).
  CashDaysCompanion toCompanion() const;
};

struct AccountBalance {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  std::string accountId{};
  DateTime date{};
  int64_t amount = 0;

  static constexpr std::string_view kTypeName = "AccountBalance";
  static constexpr std::array<std::string_view, 7> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "accountId", "date", "amount"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, accountId, date, amount);
  }
  // There is no change struct or copyWith for this type; a changed version is made by copying the
  // row and assigning its public members. The same holds for ShopSetting.
  AccountBalancesCompanion toCompanion() const;
};

struct ShopSetting {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  std::string businessName{};
  std::string phone{};
  std::string place{};
  // Four doubles stand side by side here, so a positional initializer with two of them swapped
  // compiles without complaint. Assigning them by name avoids that.
  double bagSmall = 0;
  double bagPerUnit = 0;
  double bagThreshold = 0;
  double bagUnit = 0;
  LineRounding lineRounding = LineRounding::none;

  static constexpr std::string_view kTypeName = "ShopSetting";
  static constexpr std::array<std::string_view, 12> kFieldNames = {
      "id",    "createdAt", "updatedAt",  "deletedAt",    "businessName", "phone",
      "place", "bagSmall",  "bagPerUnit", "bagThreshold", "bagUnit",      "lineRounding"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, businessName, phone, place, bagSmall,
                    bagPerUnit, bagThreshold, bagUnit, lineRounding);
  }
  ShopSettingsCompanion toCompanion() const;
};

struct CashAdd {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  DateTime date{};
  int64_t amount = 0;
  std::string note{};

  static constexpr std::string_view kTypeName = "CashAdd";
  static constexpr std::array<std::string_view, 7> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "date", "amount", "note"};
  auto fields() const { return std::tie(id, createdAt, updatedAt, deletedAt, date, amount, note); }
  CashAdd copyWith(const CashAddChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

struct StockLoss {
  std::string id{};
  DateTime createdAt{};
  DateTime updatedAt{};
  Nullable<DateTime> deletedAt{};
  std::string itemId{};
  DateTime date{};
  double kg = 0;
  std::string note{};

  static constexpr std::string_view kTypeName = "StockLoss";
  static constexpr std::array<std::string_view, 8> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "itemId", "date", "kg", "note"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, itemId, date, kg, note);
  }
  StockLoss copyWith(const StockLossChanges& c) const;
  ColumnMap toColumns(bool nullToAbsent) const;
};

// Has none of the id, createdAt, updatedAt and deletedAt members the rows above begin with.
// Templates meant for every row type may therefore rely only on what BookRowType requires.
struct OutboxEntry {
  std::string tableName{};  // column table_name; shown as "tableName$"
  std::string rowId{};
  int64_t changedAt = 0;  // milliseconds since the epoch

  static constexpr std::string_view kTypeName = "OutboxEntry";
  static constexpr std::array<std::string_view, 3> kFieldNames = {"tableName$", "rowId",
                                                                  "changedAt"};
  auto fields() const { return std::tie(tableName, rowId, changedAt); }
};

struct SyncStateRow {
  // Starts at 1, unlike the 0 in SyncApplyingData, so a default-made state row already carries id
  // 1.
  int64_t id = 1;
  Nullable<std::string> deviceId{};
  Nullable<std::string> shopId{};
  int64_t cursor = 0;
  Nullable<int64_t> lastPushAt{};  // milliseconds since the epoch
  Nullable<int64_t> lastPullAt{};
  bool needsFullResync = false;

  static constexpr std::string_view kTypeName = "SyncStateRow";
  static constexpr std::array<std::string_view, 7> kFieldNames = {
      "id", "deviceId", "shopId", "cursor", "lastPushAt", "lastPullAt", "needsFullResync"};
  auto fields() const {
    return std::tie(id, deviceId, shopId, cursor, lastPushAt, lastPullAt, needsFullResync);
  }
};

struct SyncApplyingData {
  int64_t id = 0;

  static constexpr std::string_view kTypeName = "SyncApplyingData";
  static constexpr std::array<std::string_view, 1> kFieldNames = {"id"};
  // With one argument std::tie still returns a tuple, so the generic templates need no special
  // case: the text form is "SyncApplyingData(id: ...)" with no separator.
  auto fields() const { return std::tie(id); }
};

// ---- equality, hash and text form, for every row type ----

template <typename R>
concept BookRowType = requires(const R& r) {
  { R::kTypeName } -> std::convertible_to<std::string_view>;
  // Only the presence of kFieldNames and fields() is checked, not that their lengths match. toText
  // indexes the names once per field, so a row with more fields than names would read past the
  // array.
  R::kFieldNames;
  r.fields();
};

// Field by field in declared order; reals by IEEE equality (NaN equals nothing, 0.0 == -0.0),
// date-times by instant and zone flag. A row always equals itself.
template <BookRowType R>
bool operator==(const R& a, const R& b) {
  // Compares addresses, not contents: a row holding NaN equals itself, yet is unequal to a copy of
  // itself.
  if (&a == &b) return true;
  return a.fields() == b.fields();
}

namespace rowdetail {
// The result depends on order, because the old seed is shifted into the new one. A zero hash still
// changes a zero seed, since the constant is added before the xor.
inline void combine(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }
template <typename T>
size_t hashOf(const T& v) {
  if constexpr (std::is_enum_v<T>) {
    return std::hash<int>()(static_cast<int>(v));
  } else if constexpr (std::is_same_v<T, double>) {
    // Equality treats 0.0 and -0.0 as the same, and equal rows must have equal hashes, so both are
    // brought to one value first.
    return std::hash<double>()(v == 0.0 ? 0.0 : v);  // -0.0 hashes as 0.0
  } else {
    // Strings, integers, flags and DateTime arrive here, so DateTime must have its own std::hash
    // specialization.
    return std::hash<T>()(v);
  }
}
// Chosen over the general template for optionals because it is more specialized. It hands a
// present value back to hashOf, so the enumeration and -0.0 rules hold inside an optional too; an
// empty one gets a fixed hash.
template <typename T>
size_t hashOf(const std::optional<T>& v) {
  return v ? hashOf(*v) : size_t{0x6e756c6c};
}

// One overload per field type. A new field of plain int would not compile, because its conversions
// to int64_t, double and bool rank equally and the call is ambiguous.
std::string valueText(const std::string& v);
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
}  // namespace rowdetail

template <BookRowType R>
size_t rowHash(const R& r) {
  size_t seed = 0;
  // A fold over the comma operator runs from left to right, which matters because combine depends
  // on order: the same row must mix its fields in the same sequence each time.
  std::apply([&](const auto&... f) { (rowdetail::combine(seed, rowdetail::hashOf(f)), ...); },
             r.fields());
  return seed;
}

// "Item(id: ..., createdAt: ..., ...)".
template <BookRowType R>
std::string toText(const R& r) {
  std::string out(R::kTypeName);
  out += '(';
  // Counts fields as the fold goes. At 0 no separator is written, and the index moves on only
  // after the name is taken, so an outbox entry becomes "OutboxEntry(tableName$: ..., rowId: ...,
  // changedAt: ...)".
  size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        ((out += (i ? ", " : ""), out += R::kFieldNames[i++], out += ": ",
          out += rowdetail::valueText(f)),
         ...);
      },
      r.fields());
  out += ')';
  return out;
}

template <BookRowType R>
std::ostream& operator<<(std::ostream& os, const R& r) {
  return os << toText(r);
}

}  // namespace kestrava

// Lets rows serve as keys in unordered containers, together with the operator== above. It stands
// outside namespace kestrava because a std template cannot be specialized from within an unrelated
// namespace. As the call is noexcept, an exception while hashing a field would end the program.
template <kestrava::BookRowType R>
struct std::hash<R> {
  size_t operator()(const R& r) const noexcept { return kestrava::rowHash(r); }
};
