/*
 * Builds single rows in memory for tests, with no database behind them. Each maker starts from a
 * default row, moves its arguments in and returns it by value, so rows share no state and can be
 * made in any order. Links between rows are plain ids that nothing checks, which lets a test name
 * a bill or item that does not exist.
 */
#pragma once
// Small row makers for the rule tests: only the fields the rules read are set.
#include <optional>
#include <string>

#include "domain/rows.h"

namespace kestrava::testrows {

inline const std::string kCash = "00000000-0000-7000-8000-000000000100";

// Local time, at noon unless an hour is given.
inline DateTime at(int y, int m, int d, int h = 12, int min = 0) { return DateTime::local(y, m, d, h, min); }

inline Item item(std::string id, std::optional<std::string> code = std::nullopt, double openingStock = 0,
                 int64_t openingRate = 0) {
  Item i;
  i.id = std::move(id);
  // Copied from i.id, because the parameter id has just been moved from.
  i.nameEn = i.id;
  i.nameMl = i.id;
  i.code = std::move(code);
  i.openingStock = openingStock;
  i.openingRate = openingRate;
  return i;
}

inline Party party(std::string id, int64_t opening = 0) {
  Party p;
  p.id = std::move(id);
  p.name = p.id;
  p.openingBalance = opening;
  return p;
}

inline Bill bill(std::string id, TradeKind kind, DateTime date, std::optional<std::string> partyId = std::nullopt,
                 int64_t roundOff = 0, LineRounding rounding = LineRounding::none) {
  Bill b;
  b.id = std::move(id);
  b.kind = kind;
  b.date = date;
  // Same as the date, so created times cannot order two bills made for the same moment.
  b.createdAt = date;
  b.partyId = std::move(partyId);
  b.roundOff = roundOff;
  b.lineRounding = rounding;
  return b;
}

inline Trade line(std::string id, std::string billId, std::string itemId, double kg, int64_t rate, double bagKg = 0,
                  double pct = 0) {
  Trade t;
  t.id = std::move(id);
  t.billId = std::move(billId);
  t.itemId = std::move(itemId);
  t.quantity = kg;
  t.rate = rate;
  t.bagKg = bagKg;
  t.deductionPct = pct;
  return t;
}

inline Payment payment(std::string id, std::optional<std::string> billId, std::optional<std::string> partyId,
                       int64_t amount, PaymentDirection dir, DateTime date, std::string account = kCash) {
  Payment p;
  p.id = std::move(id);
  p.billId = std::move(billId);
  p.partyId = std::move(partyId);
  p.amount = amount;
  p.direction = dir;
  p.date = date;
  p.createdAt = date;
  p.accountId = std::move(account);
  return p;
}

inline StockLoss loss(std::string id, std::string itemId, DateTime date, double kg) {
  StockLoss l;
  l.id = std::move(id);
  l.itemId = std::move(itemId);
  l.date = date;
  l.createdAt = date;
  l.kg = kg;
  return l;
}

}  // namespace kestrava::testrows
