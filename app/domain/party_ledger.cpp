#include "domain/party_ledger.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace kestrava {

Owes owesOf(Paise balance) {
  if (balance > 0) return Owes::party;
  if (balance < 0) return Owes::trader;
  return Owes::settled;
}

IdIndex<Paise> partyBalances(const RowList<Party>& parties, const RowList<Bill>& bills,
                             const RowList<Trade>& lines, const RowList<Payment>& payments) {
  IdIndex<Paise> balances;
  balances.reserve(parties.size());
  for (const Party& p : parties)
    if (!balances.contains(p.id)) balances[p.id] = p.openingBalance;
  // Totals and payments per bill slot, keyed by views into the rows: no id is copied.
  const BillSums sums(bills, lines);
  std::vector<Paise> paid(sums.ids.size(), 0);
  std::string_view lastBill;
  uint32_t lastSlot = UINT32_MAX;
  bool haveLast = false;
  for (const Payment& p : payments) {
    if (!p.billId) continue;
    // A bill's payments are written together, so most name the bill of the one before.
    if (!haveLast || *p.billId != lastBill) {
      const auto it = sums.slotOf.find(std::string_view(*p.billId));
      lastSlot = it == sums.slotOf.end() ? UINT32_MAX : it->second;
      lastBill = *p.billId;
      haveLast = true;
    }
    if (lastSlot != UINT32_MAX) paid[lastSlot] = addPaise(paid[lastSlot], p.amount);
  }
  size_t at = 0;
  for (const Bill& b : bills) {
    const uint32_t slot = sums.billSlots[at++];
    if (!b.partyId) continue;
    Paise* balance = balances.find(*b.partyId);
    if (!balance) continue;
    const Paise total = sums.totals[slot], paidSum = paid[slot];
    *balance = addPaise(*balance, b.kind == TradeKind::sale ? subPaise(total, paidSum) : subPaise(paidSum, total));
  }
  for (const Payment& p : payments) {
    if (p.billId || !p.partyId) continue;
    Paise* balance = balances.find(*p.partyId);
    if (!balance) continue;
    *balance = p.direction == PaymentDirection::received ? subPaise(*balance, p.amount) : addPaise(*balance, p.amount);
  }
  return balances;
}

ReceivablePayable receivableAndPayable(const IdIndex<Paise>& balances) {
  ReceivablePayable r;
  for (const auto& [id, balance] : balances) {
    if (balance > 0) r.toReceive = addPaise(r.toReceive, balance);
    if (balance < 0) r.toPay = subPaise(r.toPay, balance);
  }
  return r;
}

std::vector<LedgerLine> partyLedger(const Party& party, const RowList<Bill>& bills,
                                    const RowList<Trade>& lines, const RowList<Payment>& payments) {
  // Only the party's own bills need totals, lines and payments.
  std::vector<Bill> own;
  for (const Bill& b : bills)
    if (b.partyId == party.id) own.push_back(b);
  IdIndex<bool> ownIds;
  for (const Bill& b : own) ownIds[b.id] = true;
  std::vector<Trade> ownLines;
  for (const Trade& t : lines)
    if (ownIds.contains(t.billId)) ownLines.push_back(t);
  std::vector<Payment> ownPayments;
  for (const Payment& p : payments)
    if (p.billId && ownIds.contains(*p.billId)) ownPayments.push_back(p);

  const RowList<Trade> ownLineRows(std::move(ownLines));
  const RowList<Payment> ownPaymentRows(std::move(ownPayments));
  const IdIndex<Paise> totals = billTotals(own, ownLineRows);
  const auto byBill = linesByBill(ownLineRows);
  const auto paysByBill = paymentsByBill(ownPaymentRows);

  std::vector<LedgerLine> entries;
  for (const Bill& b : own) {
    LedgerLine e;
    e.date = b.date;
    e.bill = b;
    if (const auto* ls = byBill.find(b.id))
      for (const Trade* t : *ls) e.lines.push_back(*t);
    Paise paid = 0;
    if (const auto* ps = paysByBill.find(b.id))
      for (const Payment* p : *ps) {
        e.payments.push_back(*p);
        paid = addPaise(paid, p->amount);
      }
    const Paise total = totals.valueOr(b.id, 0);
    e.change = b.kind == TradeKind::sale ? subPaise(total, paid) : subPaise(paid, total);
    entries.push_back(std::move(e));
  }
  for (const Payment& p : payments) {
    if (p.billId || p.partyId != party.id) continue;
    LedgerLine e;
    e.date = p.date;
    e.change = p.direction == PaymentDirection::received ? subPaise(0, p.amount) : p.amount;
    e.payment = p;
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LedgerLine& a, const LedgerLine& b) { return a.date.isBefore(b.date); });
  Paise balance = party.openingBalance;
  for (LedgerLine& e : entries) {
    balance = addPaise(balance, e.change);
    e.balance = balance;
  }
  return entries;
}

PartyStatement partyStatement(const Party& party, const RowList<Bill>& bills,
                              const RowList<Trade>& lines, const RowList<Payment>& payments,
                              const std::optional<DateRange>& range) {
  PartyStatement st;
  st.opening = party.openingBalance;
  for (LedgerLine& e : partyLedger(party, bills, lines, payments)) {
    if (range && e.date.isBefore(range->start)) {
      st.opening = e.balance;
    } else if (!range || range->contains(e.date)) {
      st.lines.push_back(std::move(e));
    }
  }
  st.closing = st.lines.empty() ? st.opening : st.lines.back().balance;
  return st;
}

}  // namespace kestrava
