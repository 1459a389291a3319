#include "data/companions.h"

namespace kestrava {


// ---- insert factories ----

ItemsCompanion ItemsCompanion::insert(std::string nameEn, std::string nameMl,
                                      const ItemsInsert& opt) {
  ItemsCompanion c;
  c.id = opt.id;
  c.createdAt = opt.createdAt;
  c.updatedAt = opt.updatedAt;
  c.nameEn = std::move(nameEn);
  c.nameMl = std::move(nameMl);
  c.code = opt.code;
  c.openingStock = opt.openingStock;
  c.openingRate = opt.openingRate;
  return c;
}

PartiesCompanion PartiesCompanion::insert(std::string name, const PartiesInsert& opt) {
  PartiesCompanion c;
  c.name = std::move(name);
  c.phone = opt.phone;
  c.place = opt.place;
  c.openingBalance = opt.openingBalance;
  return c;
}

BillsCompanion BillsCompanion::insert(TradeKind kind, DateTime date, const BillsInsert& opt) {
  BillsCompanion c;
  c.kind = kind;
  c.date = date;
  c.partyId = opt.partyId;
  c.note = opt.note;
  c.roundOff = opt.roundOff;
  c.lineRounding = opt.lineRounding;
  return c;
}

TradesCompanion TradesCompanion::insert(std::string billId, std::string itemId, double quantity,
                                        int64_t rate, const TradesInsert& opt) {
  TradesCompanion c;
  c.billId = std::move(billId);
  c.itemId = std::move(itemId);
  c.quantity = quantity;
  c.bags = opt.bags;
  c.deductionPct = opt.deductionPct;
  c.bagKg = opt.bagKg;
  c.rate = rate;
  return c;
}

AccountsCompanion AccountsCompanion::insert(std::string name, AccountKind kind,
                                            const AccountsInsert& opt) {
  AccountsCompanion c;
  c.id = opt.id;
  c.createdAt = opt.createdAt;
  c.updatedAt = opt.updatedAt;
  c.name = std::move(name);
  c.kind = kind;
  c.sortOrder = opt.sortOrder;
  return c;
}

PaymentsCompanion PaymentsCompanion::insert(std::string accountId, DateTime date, int64_t amount,
                                            PaymentDirection direction,
                                            const PaymentsInsert& opt) {
  PaymentsCompanion c;
  c.partyId = opt.partyId;
  c.billId = opt.billId;
  c.accountId = std::move(accountId);
  c.date = date;
  c.amount = amount;
  c.direction = direction;
  c.note = opt.note;
  c.billRev = opt.billRev;
  return c;
}

RatesCompanion RatesCompanion::insert(std::string itemId, DateTime date, int64_t rate,
                                      const RatesInsert& opt) {
  RatesCompanion c;
  c.itemId = std::move(itemId);
  c.date = date;
  c.rate = rate;
  c.market = opt.market;
  return c;
}

TransfersCompanion TransfersCompanion::insert(std::string fromAccountId, std::string toAccountId,
                                              DateTime date, int64_t amount,
                                              const TransfersInsert& opt) {
  TransfersCompanion c;
  c.fromAccountId = std::move(fromAccountId);
  c.toAccountId = std::move(toAccountId);
  c.date = date;
  c.amount = amount;
  c.person = opt.person;
  c.note = opt.note;
  return c;
}

ExpensesCompanion ExpensesCompanion::insert(DateTime date, std::string accountId, int64_t amount,
                                            const NoteInsert& opt) {
  ExpensesCompanion c;
  c.date = date;
  c.accountId = std::move(accountId);
  c.amount = amount;
  c.note = opt.note;
  return c;
}

CashAddsCompanion CashAddsCompanion::insert(DateTime date, int64_t amount, const NoteInsert& opt) {
  CashAddsCompanion c;
  c.date = date;
  c.amount = amount;
  c.note = opt.note;
  return c;
}

StockLossesCompanion StockLossesCompanion::insert(std::string itemId, DateTime date, double kg,
                                                  const NoteInsert& opt) {
  StockLossesCompanion c;
  c.itemId = std::move(itemId);
  c.date = date;
  c.kg = kg;
  c.note = opt.note;
  return c;
}

ShopSettingsCompanion ShopSettingsCompanion::insert(const ShopSettingsInsert& opt) {
  ShopSettingsCompanion c;
  c.id = opt.id;
  c.createdAt = opt.createdAt;
  c.updatedAt = opt.updatedAt;
  return c;
}

// ---- companion copies ----

namespace {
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

BillsCompanion BillsCompanion::copyWith(const BillsCompanionChanges& c) const {
  BillsCompanion r = *this;
  take(r.id, c.id);
  take(r.rev, c.rev);
  return r;
}

TradesCompanion TradesCompanion::copyWith(const TradesCompanionChanges& c) const {
  TradesCompanion r = *this;
  take(r.billId, c.billId);
  take(r.billRev, c.billRev);
  return r;
}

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
AccountBalancesCompanion AccountBalance::toCompanion() const {
  return companionOf<AccountBalancesCompanion>(*this);
}

}  // namespace kestrava
