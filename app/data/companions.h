#pragma once
// Partial rows: every column value is absent (not written) or present; a present value of a
// nullable column may be null. Used for inserts and partial updates.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

#include "data/rows.h"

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
struct TradesInsert {
  Value<Nullable<int64_t>> bags{};
  Value<double> deductionPct{};
  Value<double> bagKg{};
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
    requires(std::constructible_from<Value<T>, U &&> && !std::same_as<std::remove_cvref_t<U>, Replace>)
  Replace(U&& v) : v_(Value<T>(std::forward<U>(v))) {}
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

// Each companion gives kClassName, kFieldNames, kColumnNames and fields(); column maps, text forms
// and equality are generic over these. A column named "date" holds a local date (whole seconds),
// the stamp fields milliseconds.

struct ItemsCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<std::string> nameEn{};
  Value<std::string> nameMl{};
  Value<Nullable<std::string>> code{};
  Value<double> openingStock{};
  Value<int64_t> openingRate{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "ItemsCompanion";
  static constexpr std::array<std::string_view, 10> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "nameEn", "nameMl", "code", "openingStock",
      "openingRate", "rowid"};
  static constexpr std::array<std::string_view, 10> kColumnNames = {
      "id", "created_at", "updated_at", "deleted_at", "name_en", "name_ml", "code",
      "opening_stock", "opening_rate", "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, nameEn, nameMl, code, openingStock,
                    openingRate, rowid);
  }
  static ItemsCompanion insert(std::string nameEn, std::string nameMl, const ItemsInsert& opt = {});
};

struct PartiesCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<std::string> name{};
  Value<std::string> phone{};
  Value<std::string> place{};
  Value<int64_t> openingBalance{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "PartiesCompanion";
  static constexpr std::array<std::string_view, 9> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "name", "phone", "place", "openingBalance",
      "rowid"};
  static constexpr std::array<std::string_view, 9> kColumnNames = {
      "id", "created_at", "updated_at", "deleted_at", "name", "phone", "place", "opening_balance",
      "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, name, phone, place, openingBalance,
                    rowid);
  }
  static PartiesCompanion insert(std::string name, const PartiesInsert& opt = {});
  PartiesCompanion copyWith(const PartiesCompanionChanges& c) const;
};

struct BillsCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<TradeKind> kind{};
  Value<DateTime> date{};
  Value<Nullable<std::string>> partyId{};
  Value<std::string> note{};
  Value<int64_t> roundOff{};
  Value<LineRounding> lineRounding{};
  Value<Nullable<std::string>> visitId{};
  Value<Nullable<std::string>> rev{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "BillsCompanion";
  static constexpr std::array<std::string_view, 13> kFieldNames = {
      "id",   "createdAt", "updatedAt", "deletedAt",    "kind",    "date", "partyId",
      "note", "roundOff",  "lineRounding", "visitId", "rev",  "rowid"};
  static constexpr std::array<std::string_view, 13> kColumnNames = {
      "id",   "created_at", "updated_at",    "deleted_at", "kind", "date", "party_id",
      "note", "round_off",  "line_rounding", "visit_id",   "rev",  "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, kind, date, partyId, note, roundOff,
                    lineRounding, visitId, rev, rowid);
  }
  static BillsCompanion insert(TradeKind kind, DateTime date, const BillsInsert& opt = {});
  BillsCompanion copyWith(const BillsCompanionChanges& c) const;
};

struct TradesCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<std::string> billId{};
  Value<std::string> itemId{};
  Value<double> quantity{};
  Value<Nullable<int64_t>> bags{};
  Value<double> deductionPct{};
  Value<double> bagKg{};
  Value<int64_t> rate{};
  Value<Nullable<std::string>> billRev{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "TradesCompanion";
  static constexpr std::array<std::string_view, 13> kFieldNames = {
      "id",   "createdAt",    "updatedAt", "deletedAt", "billId", "itemId", "quantity",
      "bags", "deductionPct", "bagKg",     "rate",      "billRev", "rowid"};
  static constexpr std::array<std::string_view, 13> kColumnNames = {
      "id",   "created_at",    "updated_at", "deleted_at", "bill_id", "item_id", "quantity",
      "bags", "deduction_pct", "bag_kg",     "rate",       "bill_rev", "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, billId, itemId, quantity, bags,
                    deductionPct, bagKg, rate, billRev, rowid);
  }
  static TradesCompanion insert(std::string billId, std::string itemId, double quantity,
                                int64_t rate, const TradesInsert& opt = {});
  TradesCompanion copyWith(const TradesCompanionChanges& c) const;
};

struct AccountsCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<std::string> name{};
  Value<AccountKind> kind{};
  Value<int64_t> sortOrder{};
  Value<bool> archived{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "AccountsCompanion";
  static constexpr std::array<std::string_view, 9> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "name", "kind", "sortOrder", "archived",
      "rowid"};
  static constexpr std::array<std::string_view, 9> kColumnNames = {
      "id", "created_at", "updated_at", "deleted_at", "name", "kind", "sort_order", "archived",
      "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, name, kind, sortOrder, archived, rowid);
  }
  static AccountsCompanion insert(std::string name, AccountKind kind,
                                  const AccountsInsert& opt = {});
};

struct PaymentsCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<Nullable<std::string>> partyId{};
  Value<Nullable<std::string>> billId{};
  Value<std::string> accountId{};
  Value<DateTime> date{};
  Value<int64_t> amount{};
  Value<PaymentDirection> direction{};
  Value<std::string> note{};
  Value<Nullable<std::string>> billRev{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "PaymentsCompanion";
  static constexpr std::array<std::string_view, 13> kFieldNames = {
      "id",     "createdAt", "updatedAt", "deletedAt", "partyId", "billId", "accountId",
      "date",   "amount",    "direction", "note",      "billRev", "rowid"};
  static constexpr std::array<std::string_view, 13> kColumnNames = {
      "id",   "created_at", "updated_at", "deleted_at", "party_id", "bill_id", "account_id",
      "date", "amount",     "direction",  "note",       "bill_rev", "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, partyId, billId, accountId, date, amount,
                    direction, note, billRev, rowid);
  }
  static PaymentsCompanion insert(std::string accountId, DateTime date, int64_t amount,
                                  PaymentDirection direction, const PaymentsInsert& opt = {});
};

struct RatesCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<std::string> itemId{};
  Value<DateTime> date{};
  Value<int64_t> rate{};
  Value<std::string> market{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "RatesCompanion";
  static constexpr std::array<std::string_view, 9> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "itemId", "date", "rate", "market", "rowid"};
  static constexpr std::array<std::string_view, 9> kColumnNames = {
      "id", "created_at", "updated_at", "deleted_at", "item_id", "date", "rate", "market", "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, itemId, date, rate, market, rowid);
  }
  static RatesCompanion insert(std::string itemId, DateTime date, int64_t rate,
                               const RatesInsert& opt = {});
};

struct TransfersCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<std::string> fromAccountId{};
  Value<std::string> toAccountId{};
  Value<DateTime> date{};
  Value<int64_t> amount{};
  Value<std::string> person{};
  Value<std::string> note{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "TransfersCompanion";
  static constexpr std::array<std::string_view, 11> kFieldNames = {
      "id",   "createdAt", "updatedAt", "deletedAt", "fromAccountId", "toAccountId",
      "date", "amount",    "person",    "note",      "rowid"};
  static constexpr std::array<std::string_view, 11> kColumnNames = {
      "id",   "created_at", "updated_at", "deleted_at", "from_account_id", "to_account_id",
      "date", "amount",     "person",     "note",       "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, fromAccountId, toAccountId, date, amount,
                    person, note, rowid);
  }
  static TransfersCompanion insert(std::string fromAccountId, std::string toAccountId,
                                   DateTime date, int64_t amount, const TransfersInsert& opt = {});
};

struct ExpensesCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<DateTime> date{};
  Value<std::string> accountId{};
  Value<int64_t> amount{};
  Value<std::string> note{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "ExpensesCompanion";
  static constexpr std::array<std::string_view, 9> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "date", "accountId", "amount", "note", "rowid"};
  static constexpr std::array<std::string_view, 9> kColumnNames = {
      "id", "created_at", "updated_at", "deleted_at", "date", "account_id", "amount", "note",
      "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, date, accountId, amount, note, rowid);
  }
  static ExpensesCompanion insert(DateTime date, std::string accountId, int64_t amount,
                                  const NoteInsert& opt = {});
};

struct CashDaysCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<DateTime> date{};
  Value<int64_t> opening{};
  Value<Nullable<int64_t>> counted{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "CashDaysCompanion";
  static constexpr std::array<std::string_view, 8> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "date", "opening", "counted", "rowid"};
  static constexpr std::array<std::string_view, 8> kColumnNames = {
      "id", "created_at", "updated_at", "deleted_at", "date", "opening", "counted", "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, date, opening, counted, rowid);
  }
};

struct AccountBalancesCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<std::string> accountId{};
  Value<DateTime> date{};
  Value<int64_t> amount{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "AccountBalancesCompanion";
  static constexpr std::array<std::string_view, 8> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "accountId", "date", "amount", "rowid"};
  static constexpr std::array<std::string_view, 8> kColumnNames = {
      "id", "created_at", "updated_at", "deleted_at", "account_id", "date", "amount", "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, accountId, date, amount, rowid);
  }
};

struct ShopSettingsCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<std::string> businessName{};
  Value<std::string> phone{};
  Value<std::string> place{};
  Value<double> bagSmall{};
  Value<double> bagPerUnit{};
  Value<double> bagThreshold{};
  Value<double> bagUnit{};
  Value<LineRounding> lineRounding{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "ShopSettingsCompanion";
  static constexpr std::array<std::string_view, 13> kFieldNames = {
      "id",       "createdAt",  "updatedAt",    "deletedAt", "businessName", "phone", "place",
      "bagSmall", "bagPerUnit", "bagThreshold", "bagUnit",   "lineRounding", "rowid"};
  static constexpr std::array<std::string_view, 13> kColumnNames = {
      "id",        "created_at",   "updated_at",    "deleted_at", "business_name",
      "phone",     "place",        "bag_small",     "bag_per_unit", "bag_threshold",
      "bag_unit",  "line_rounding", "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, businessName, phone, place, bagSmall,
                    bagPerUnit, bagThreshold, bagUnit, lineRounding, rowid);
  }
  static ShopSettingsCompanion insert(const ShopSettingsInsert& opt = {});
  ShopSettingsCompanion copyWith(const ShopSettingsCompanionChanges& c) const;
};

struct CashAddsCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<DateTime> date{};
  Value<int64_t> amount{};
  Value<std::string> note{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "CashAddsCompanion";
  static constexpr std::array<std::string_view, 8> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "date", "amount", "note", "rowid"};
  static constexpr std::array<std::string_view, 8> kColumnNames = {
      "id", "created_at", "updated_at", "deleted_at", "date", "amount", "note", "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, date, amount, note, rowid);
  }
  static CashAddsCompanion insert(DateTime date, int64_t amount, const NoteInsert& opt = {});
};

struct StockLossesCompanion {
  Value<std::string> id{};
  Value<DateTime> createdAt{};
  Value<DateTime> updatedAt{};
  Value<Nullable<DateTime>> deletedAt{};
  Value<std::string> itemId{};
  Value<DateTime> date{};
  Value<double> kg{};
  Value<std::string> note{};
  Value<int64_t> rowid{};

  static constexpr std::string_view kClassName = "StockLossesCompanion";
  static constexpr std::array<std::string_view, 9> kFieldNames = {
      "id", "createdAt", "updatedAt", "deletedAt", "itemId", "date", "kg", "note", "rowid"};
  static constexpr std::array<std::string_view, 9> kColumnNames = {
      "id", "created_at", "updated_at", "deleted_at", "item_id", "date", "kg", "note", "rowid"};
  auto fields() const {
    return std::tie(id, createdAt, updatedAt, deletedAt, itemId, date, kg, note, rowid);
  }
  static StockLossesCompanion insert(std::string itemId, DateTime date, double kg,
                                     const NoteInsert& opt = {});
};

struct SyncStateCompanion {
  Value<int64_t> id{};
  Value<Nullable<std::string>> deviceId{};
  Value<Nullable<std::string>> shopId{};
  Value<int64_t> cursor{};
  Value<Nullable<int64_t>> lastPushAt{};
  Value<Nullable<int64_t>> lastPullAt{};
  Value<bool> needsFullResync{};

  static constexpr std::string_view kClassName = "SyncStateCompanion";
  static constexpr std::array<std::string_view, 7> kFieldNames = {
      "id", "deviceId", "shopId", "cursor", "lastPushAt", "lastPullAt", "needsFullResync"};
  static constexpr std::array<std::string_view, 7> kColumnNames = {
      "id", "device_id", "shop_id", "cursor", "last_push_at", "last_pull_at", "needs_full_resync"};
  auto fields() const {
    return std::tie(id, deviceId, shopId, cursor, lastPushAt, lastPullAt, needsFullResync);
  }
};

struct SyncApplyingCompanion {
  Value<int64_t> id{};

  static constexpr std::string_view kClassName = "SyncApplyingCompanion";
  static constexpr std::array<std::string_view, 1> kFieldNames = {"id"};
  static constexpr std::array<std::string_view, 1> kColumnNames = {"id"};
  auto fields() const { return std::tie(id); }
};

// ---- generic over companions ----

template <typename C>
concept CompanionType = requires(const C& c) {
  { C::kClassName } -> std::convertible_to<std::string_view>;
  C::kColumnNames;
  c.fields();
};

namespace companiondetail {
SqlValue bind(std::string_view column, const std::string& v);
SqlValue bind(std::string_view column, int64_t v);
SqlValue bind(std::string_view column, double v);
SqlValue bind(std::string_view column, bool v);
SqlValue bind(std::string_view column, const DateTime& v);  // "date": seconds, else ms stamp
SqlValue bind(std::string_view column, TradeKind v);
SqlValue bind(std::string_view column, AccountKind v);
SqlValue bind(std::string_view column, PaymentDirection v);
SqlValue bind(std::string_view column, LineRounding v);
template <typename T>
SqlValue bind(std::string_view column, const std::optional<T>& v) {
  return v ? bind(column, *v) : SqlValue{};
}
template <typename T>
std::string valueText(const Value<T>& v) {
  return v.present() ? "Value(" + rowdetail::valueText(v.value()) + ")" : "Value.absent()";
}
}  // namespace companiondetail

// One entry per present field, in field order; a present null maps to NULL. The flag is taken
// for symmetry with the rows' column maps and plays no part.
template <CompanionType C>
ColumnMap toColumns(const C& c, bool /*nullToAbsent*/ = false) {
  ColumnMap out{};
  size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        (((f.present() ? (void)out.emplace_back(std::string(C::kColumnNames[i]),
                                                companiondetail::bind(C::kColumnNames[i], f.value()))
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
  std::string out(C::kClassName);
  out += '(';
  size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        ((out += (i ? ", " : ""), out += C::kFieldNames[i++], out += ": ",
          out += companiondetail::valueText(f)),
         ...);
      },
      c.fields());
  out += ')';
  return out;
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
