#pragma once
// The money side of the book per account and per day: movements, the day book, the cash of a
// day, the cash carried from the last cash day, bank balances rolled forward, and the shared
// newest-first order of entry lists.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/row_list.h"
#include "domain/ledger_math.h"
#include "domain/local_days.h"
#include "domain/rows.h"

namespace kestrava {

enum class DayBookKind { sale, purchase, received, paid, expense, cashAdded, exchangeIn, exchangeOut };
bool isMoneyIn(DayBookKind kind);

struct DayBookEntry {
  DayBookKind kind = DayBookKind::sale;
  std::string accountId;
  Paise amount = 0;
  DateTime date;
  std::string id;  // the payment, expense, cash addition or transfer it comes from
  DateTime createdAt;
  std::optional<std::string> partyId;  // payments only
  std::string note;
};

struct AccountDay {
  std::string accountId;
  std::vector<DayBookEntry> inEntries;   // newest first
  std::vector<DayBookEntry> outEntries;  // newest first
  Paise totalIn = 0;
  Paise totalOut = 0;
};

struct CashSummary {
  Paise opening = 0;
  std::optional<Paise> counted;
  Paise cashIn = 0;
  Paise cashOut = 0;
  // Counted less expected (opening + in - out); none while nothing was counted.
  std::optional<Paise> difference() const;
};

struct BankBalance {
  Paise amount = 0;
  DateTime setOn;  // date of the recorded balance it starts from
};

struct Movement {
  std::string sourceId;
  DayBookEntry entry;
};

// A bill by its id (the first of that id), from an index the caller holds.
using BillById = std::function<const Bill*(std::string_view)>;

// Every movement whose date passes `test`, sorted by date then source id. A payment's
// createdAt is its bill's when the bill is among `bills` (found by `billOf` when given, else by a
// walk over `bills`).
std::vector<Movement> movements(const RowList<Payment>& payments, const RowList<Transfer>& transfers,
                                const RowList<Expense>& expenses, const std::function<bool(const DateTime&)>& test,
                                const RowList<Bill>& bills = {}, const RowList<CashAdd>& cashAdds = {},
                                const BillById& billOf = {});

// A sorted copy: local calendar date latest first, then creation time latest first, then id
// greatest first.
template <typename T, typename DateOf, typename CreatedOf, typename IdOf>
std::vector<T> newestFirst(const std::vector<T>& list, DateOf dateOf, CreatedOf createdOf, IdOf idOf) {
  std::vector<int64_t> keys(list.size());
  for (size_t i = 0; i < list.size(); ++i) keys[i] = dateKey(dateOf(list[i]));
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (keys[a] != keys[b]) return keys[a] > keys[b];
    const DateTime& ca = createdOf(list[a]);
    const DateTime& cb = createdOf(list[b]);
    if (!ca.isAtSameMomentAs(cb)) return ca.isAfter(cb);
    return idOf(list[b]) < idOf(list[a]);
  });
  std::vector<T> out;
  out.reserve(list.size());
  for (size_t i : order) out.push_back(list[i]);
  return out;
}

// One AccountDay per account (in list order) with movements on the day.
std::vector<AccountDay> dayBook(const DateTime& day, const RowList<Account>& accounts, const RowList<Payment>& payments,
                                const RowList<Transfer>& transfers, const RowList<Expense>& expenses,
                                const RowList<Bill>& bills, const RowList<CashAdd>& cashAdds,
                                const BillById& billOf = {});

CashSummary cashSummary(const CashDay* cashDay, const AccountDay* cashAccountDay);

// Opening cash proposed for the day, from the latest cash day before it; none without one.
std::optional<Paise> carriedCash(const DateTime& day, const RowList<CashDay>& cashDays,
                                 const RowList<Payment>& payments, const RowList<Transfer>& transfers,
                                 const RowList<Expense>& expenses, const RowList<CashAdd>& cashAdds);

// The account's last recorded balance up to the end of the day (with `before`, not on the day
// itself), rolled forward through the end of the day; none without one.
std::optional<BankBalance> bankBalance(const std::string& accountId, const DateTime& day,
                                       const RowList<AccountBalance>& balances, const RowList<Payment>& payments,
                                       const RowList<Transfer>& transfers, const RowList<Expense>& expenses,
                                       bool before = false);

// The first cash day on the day's calendar date (pointer into `cashDays`), or nullptr.
const CashDay* cashDayOn(const RowList<CashDay>& cashDays, const DateTime& day);
template <typename L>
requires TemporaryRows<L, CashDay>
const CashDay* cashDayOn(L&&, const DateTime&) = delete;
bool isCounted(const RowList<CashDay>& cashDays, const DateTime& day);

// The local creation time when the entry was made on the day it is dated; none otherwise.
std::optional<DateTime> entryTime(const DateTime& day, const DateTime& created);

}  // namespace kestrava
