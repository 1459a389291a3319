#pragma once
// What each party and the trader owe each other: balances (positive when the party owes the
// trader), the party's ledger with its running balance, and statements for a range.
#include <optional>
#include <string>
#include <vector>

#include "domain/row_list.h"
#include "domain/rows.h"
#include "domain/id_index.h"
#include "domain/ledger_math.h"
#include "domain/report_period.h"

namespace kestrava {

enum class Owes { party, trader, settled };
Owes owesOf(Paise balance);

struct ReceivablePayable {
  Paise toReceive = 0;
  Paise toPay = 0;
  bool operator==(const ReceivablePayable&) const = default;
};

struct LedgerLine {
  DateTime date;
  Paise change = 0;
  std::optional<Bill> bill;        // a bill entry
  std::vector<Trade> lines;        // the bill's lines by line id
  std::vector<Payment> payments;   // the bill's payments
  std::optional<Payment> payment;  // a payment not tied to a bill
  Paise balance = 0;               // running balance after this entry
};

struct PartyStatement {
  Paise opening = 0;
  std::vector<LedgerLine> lines;
  Paise closing = 0;
};

// Party id -> balance, one entry per party given.
IdIndex<Paise> partyBalances(const RowList<Party>& parties, const RowList<Bill>& bills,
                             const RowList<Trade>& lines, const RowList<Payment>& payments);
ReceivablePayable receivableAndPayable(const IdIndex<Paise>& balances);

// The party's bills and its payments without a bill, by date; among equal dates bills come
// before payments, each in list order.
std::vector<LedgerLine> partyLedger(const Party& party, const RowList<Bill>& bills,
                                    const RowList<Trade>& lines, const RowList<Payment>& payments);
PartyStatement partyStatement(const Party& party, const RowList<Bill>& bills,
                              const RowList<Trade>& lines, const RowList<Payment>& payments,
                              const std::optional<DateRange>& range);

}  // namespace kestrava
