/*
 * Builds the partial rows that inserts and updates work from. Each insert factory takes the
 * columns a row cannot do without as plain arguments and the optional ones from an options struct,
 * so leaving out a required value does not compile. The copyWith methods return a changed copy and
 * leave the original alone, and the toCompanion methods turn a full row into a companion.
 */
#include "data/companions.h"

namespace kestrava {
// ---- insert factories (fields in declaration order) ----

ItemsCompanion ItemsCompanion::insert(std::string nameEn, std::string nameMl, const ItemsInsert& opt) {
  // Designated initializers must follow the declaration order of the companion's fields, and a
  // field not named here keeps its default.
  return {.id = opt.id,
          .createdAt = opt.createdAt,
          .updatedAt = opt.updatedAt,
          .nameEn = std::move(nameEn),
          .nameMl = std::move(nameMl),
          .code = opt.code,
          .openingStock = opt.openingStock,
          .openingRate = opt.openingRate};
}

// No id is taken from the options here; copyWith can set one afterwards.
PartiesCompanion PartiesCompanion::insert(std::string name, const PartiesInsert& opt) {
  return {.name = std::move(name), .phone = opt.phone, .place = opt.place, .openingBalance = opt.openingBalance};
}

// Party, note and both rounding fields come from the options, while id and rev are left for
// copyWith.
BillsCompanion BillsCompanion::insert(TradeKind kind, DateTime date, const BillsInsert& opt) {
  return {.kind = kind,
          .date = date,
          .partyId = opt.partyId,
          .note = opt.note,
          .roundOff = opt.roundOff,
          .lineRounding = opt.lineRounding};
}

TradesCompanion TradesCompanion::insert(std::string billId, std::string itemId, double quantity, int64_t rate,
                                        const TradesInsert& opt) {
  // The options are copied first and the four required values set last, so the arguments win over
  // whatever the options hold for those columns.
  TradesCompanion t;
// Expands to one assignment per column of the list, so a column added there needs a field of that
// name in both the options and the companion.
#define KESTRAVA_TAKE_GIVEN_(f, sql, K, def, cons) t.f = opt.f;
  KESTRAVA_TRADES_COLUMNS(KESTRAVA_TAKE_GIVEN_)
#undef KESTRAVA_TAKE_GIVEN_
  t.billId = std::move(billId);
  t.itemId = std::move(itemId);
  t.quantity = quantity;
  t.rate = rate;
  return t;
}

AccountsCompanion AccountsCompanion::insert(std::string name, AccountKind kind, const AccountsInsert& opt) {
  return {.id = opt.id,
          .createdAt = opt.createdAt,
          .updatedAt = opt.updatedAt,
          .name = std::move(name),
          .kind = kind,
          .sortOrder = opt.sortOrder};
}

// Party and bill are both optional, but the account is not.
PaymentsCompanion PaymentsCompanion::insert(std::string accountId, DateTime date, int64_t amount,
                                            PaymentDirection direction, const PaymentsInsert& opt) {
  return {.partyId = opt.partyId,
          .billId = opt.billId,
          .accountId = std::move(accountId),
          .date = date,
          .amount = amount,
          .direction = direction,
          .note = opt.note,
          .billRev = opt.billRev};
}

RatesCompanion RatesCompanion::insert(std::string itemId, DateTime date, int64_t rate, const RatesInsert& opt) {
  return {.itemId = std::move(itemId), .date = date, .rate = rate, .market = opt.market};
}

// The two account ids have the same type, so swapping them still compiles and reverses the
// transfer.
TransfersCompanion TransfersCompanion::insert(std::string fromAccountId, std::string toAccountId, DateTime date,
                                              int64_t amount, const TransfersInsert& opt) {
  return {.fromAccountId = std::move(fromAccountId),
          .toAccountId = std::move(toAccountId),
          .date = date,
          .amount = amount,
          .person = opt.person,
          .note = opt.note};
}

ExpensesCompanion ExpensesCompanion::insert(DateTime date, std::string accountId, int64_t amount,
                                            const NoteInsert& opt) {
  return {.date = date, .accountId = std::move(accountId), .amount = amount, .note = opt.note};
}

// Unlike an expense, this takes no account.
CashAddsCompanion CashAddsCompanion::insert(DateTime date, int64_t amount, const NoteInsert& opt) {
  return {.date = date, .amount = amount, .note = opt.note};
}

StockLossesCompanion StockLossesCompanion::insert(std::string itemId, DateTime date, double kg, const NoteInsert& opt) {
  return {.itemId = std::move(itemId), .date = date, .kg = kg, .note = opt.note};
}

// No column is required; just the id and the two times can be given, and the other settings keep
// the companion's defaults.
ShopSettingsCompanion ShopSettingsCompanion::insert(const ShopSettingsInsert& opt) {
  return {.id = opt.id, .createdAt = opt.createdAt, .updatedAt = opt.updatedAt};
}

// ---- companion copies ----

namespace {
// Overwrites the field only when a change was given, so a field nobody mentions keeps its state,
// absent or present.
template <typename T>
void take(Value<T>& field, const Replace<T>& given) {
  if (given.given()) field = given.value();
}
}  // namespace

PartiesCompanion PartiesCompanion::copyWith(const PartiesCompanionChanges& c) const {
  PartiesCompanion r = *this;
  take(r.id, c.id);
  return r;
}

// These two fields are all that can change; kind, date and the rest carry over from the original.
BillsCompanion BillsCompanion::copyWith(const BillsCompanionChanges& c) const {
  BillsCompanion r = *this;
  take(r.id, c.id);
  take(r.rev, c.rev);
  return r;
}

// Points a line at another bill or billRev while its item, quantity and rate stay as they were.
TradesCompanion TradesCompanion::copyWith(const TradesCompanionChanges& c) const {
  TradesCompanion r = *this;
  take(r.billId, c.billId);
  take(r.billRev, c.billRev);
  return r;
}

// The times can be replaced here as well as the id, which the other copyWith methods do not offer.
ShopSettingsCompanion ShopSettingsCompanion::copyWith(const ShopSettingsCompanionChanges& c) const {
  ShopSettingsCompanion r = *this;
  take(r.id, c.id);
  take(r.createdAt, c.createdAt);
  take(r.updatedAt, c.updatedAt);
  return r;
}

// ---- rows to companions: every field present, nulls included ----

ShopSettingsCompanion ShopSetting::toCompanion() const { return companionOf<ShopSettingsCompanion>(*this); }
CashDaysCompanion CashDay::toCompanion() const { return companionOf<CashDaysCompanion>(*this); }
AccountBalancesCompanion AccountBalance::toCompanion() const { return companionOf<AccountBalancesCompanion>(*this); }

}  // namespace kestrava
