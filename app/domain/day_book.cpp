/*
 * Flattens payments, expenses, cash additions and transfers into one list of dated movements and
 * derives the money figures of a day from it. movements() is the common source: the day book, the
 * carried cash and the bank balance each hand it a date test, then sort the result by account or
 * keep one account's share. The direction of an amount comes from its kind through isMoneyIn, not
 * from a sign on the amount. Results are worked out afresh from the rows passed in, with no state
 * kept between calls.
 */
#include "domain/day_book.h"

#include "base/id_index.h"

namespace kestrava {

// The default sends every kind not listed to the money-out side, so a new incoming kind must be
// added here or the totals and rolled balances will subtract it.
bool isMoneyIn(DayBookKind kind) {
  switch (kind) {
    case DayBookKind::sale:
    case DayBookKind::received:
    case DayBookKind::exchangeIn:
    case DayBookKind::cashAdded:
      return true;
    default:
      return false;
  }
}

// Works in paise: opening 1000, in 500, out 200 and counted 1290 give 1290 + 200 - 1000 - 500 =
// -10, ten paise short.
std::optional<Paise> CashSummary::difference() const {
  if (!counted) return std::nullopt;
  return subPaise(subPaise(addPaise(*counted, cashOut), opening), cashIn);
}

std::vector<Movement> movements(const RowList<Payment>& payments, const RowList<Transfer>& transfers,
                                const RowList<Expense>& expenses, const std::function<bool(const DateTime&)>& test,
                                const RowList<Bill>& bills, const RowList<CashAdd>& cashAdds, const BillById& billOf) {
  // Index only the bills of the payments that pass: a day's few payments need not pay for an
  // index of the whole book.
  std::vector<const Payment*> passing;
  for (const Payment& p : payments)
    if (test(p.date)) passing.push_back(&p);
  IdIndex<const Bill*> billById;
  // An empty `bills` turns the look-up off even when `billOf` is given; payments then keep their
  // own createdAt.
  if (billOf && !bills.empty()) {
    for (const Payment* p : passing)
      if (p->billId && !billById.find(*p->billId))
        if (const Bill* b = billOf(std::string_view(*p->billId))) billById[*p->billId] = b;
  } else if (!bills.empty()) {
    // One pass over the bills, keeping the first of an id when it occurs twice.
    IdIndex<bool> wanted;
    for (const Payment* p : passing)
      if (p->billId) wanted[*p->billId] = true;
    if (!wanted.empty())
      for (const Bill& b : bills)
        if (wanted.find(b.id) && !billById.find(b.id)) billById[b.id] = &b;
  }
  std::vector<Movement> out;
  for (const Payment* pp : passing) {
    const Payment& p = *pp;
    // The presence of a billId alone picks sale or purchase over received or paid, even if that
    // bill is not found.
    DayBookKind kind = p.billId
                           ? (p.direction == PaymentDirection::received ? DayBookKind::sale : DayBookKind::purchase)
                           : (p.direction == PaymentDirection::received ? DayBookKind::received : DayBookKind::paid);
    DateTime created = p.createdAt;
    if (p.billId)
      if (const Bill* const* b = billById.find(*p.billId)) created = (*b)->createdAt;
    out.push_back({p.id, {kind, p.accountId, p.amount, p.date, p.id, created, p.partyId, p.note}});
  }
  for (const Expense& e : expenses) {
    if (!test(e.date)) continue;
    out.push_back(
        {e.id, {DayBookKind::expense, e.accountId, e.amount, e.date, e.id, e.createdAt, std::nullopt, e.note}});
  }
  for (const CashAdd& c : cashAdds) {
    if (!test(c.date)) continue;
    out.push_back(
        {c.id, {DayBookKind::cashAdded, kCashAccount, c.amount, c.date, c.id, c.createdAt, std::nullopt, c.note}});
  }
  for (const Transfer& t : transfers) {
    if (!test(t.date)) continue;
    // A transfer makes two movements under one id and date, so it leaves one account and enters
    // the other by the same amount.
    out.push_back(
        {t.id, {DayBookKind::exchangeOut, t.fromAccountId, t.amount, t.date, t.id, t.createdAt, std::nullopt, t.note}});
    out.push_back(
        {t.id, {DayBookKind::exchangeIn, t.toAccountId, t.amount, t.date, t.id, t.createdAt, std::nullopt, t.note}});
  }
  // Stable, so the two halves of a transfer, equal in date and id, stay out before in.
  std::stable_sort(out.begin(), out.end(), [](const Movement& a, const Movement& b) {
    if (!a.entry.date.isAtSameMomentAs(b.entry.date)) return a.entry.date.isBefore(b.entry.date);
    return a.sourceId < b.sourceId;
  });
  return out;
}

std::vector<AccountDay> dayBook(const DateTime& day, const RowList<Account>& accounts, const RowList<Payment>& payments,
                                const RowList<Transfer>& transfers, const RowList<Expense>& expenses,
                                const RowList<Bill>& bills, const RowList<CashAdd>& cashAdds, const BillById& billOf) {
  const DayWindow window(day);
  std::vector<Movement> moves = movements(
      payments, transfers, expenses, [&](const DateTime& t) { return window.contains(t); }, bills, cashAdds, billOf);
  moves = newestFirst(
      moves, [](const Movement& m) -> const DateTime& { return m.entry.date; },
      [](const Movement& m) -> const DateTime& { return m.entry.createdAt; },
      [](const Movement& m) -> const std::string& { return m.sourceId; });

  // Holds pointers into `moves`, which must not be reordered or resized until the entries are
  // copied below.
  IdIndex<std::vector<const DayBookEntry*>> byAccount;
  for (const Movement& m : moves) byAccount[m.entry.accountId].push_back(&m.entry);

  std::vector<AccountDay> out;
  IdIndex<bool> done;
  for (const Account& a : accounts) {
    // A repeated account id would otherwise list the same entries and totals twice.
    if (done.contains(a.id)) continue;
    done[a.id] = true;
    const auto* entries = byAccount.find(a.id);
    if (!entries || entries->empty()) continue;
    AccountDay d;
    d.accountId = a.id;
    for (const DayBookEntry* e : *entries) {
      if (isMoneyIn(e->kind)) {
        d.inEntries.push_back(*e);
        d.totalIn = addPaise(d.totalIn, e->amount);
      } else {
        d.outEntries.push_back(*e);
        d.totalOut = addPaise(d.totalOut, e->amount);
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Either pointer may be null: without a cash day the opening is 0 and nothing is counted, so
// difference() gives none; without an account day both totals stay 0.
CashSummary cashSummary(const CashDay* cashDay, const AccountDay* cashAccountDay) {
  CashSummary s;
  if (cashDay) {
    s.opening = cashDay->opening;
    s.counted = cashDay->counted;
  }
  if (cashAccountDay) {
    s.cashIn = cashAccountDay->totalIn;
    s.cashOut = cashAccountDay->totalOut;
  }
  return s;
}

std::optional<Paise> carriedCash(const DateTime& day, const RowList<CashDay>& cashDays,
                                 const RowList<Payment>& payments, const RowList<Transfer>& transfers,
                                 const RowList<Expense>& expenses, const RowList<CashAdd>& cashAdds) {
  const DateTime start = dayStart(day);
  const CashDay* last = nullptr;
  for (const CashDay& c : cashDays)
    if (c.date.isBefore(start) && (!last || c.date.isAfter(last->date))) last = &c;
  if (!last) return std::nullopt;
  // A count already includes its own day's movements, so rolling starts at the end of that day; an
  // opening does not, so it starts at the beginning. With opening 1000 and 300 received that day,
  // an uncounted day carries 1300, while a count of 1250 carries 1250.
  Paise amount = last->counted ? *last->counted : last->opening;
  const DateTime from = last->counted ? dayEnd(last->date) : dayStart(last->date);
  for (const Movement& m : movements(
           payments, transfers, expenses, [&](const DateTime& t) { return !t.isBefore(from) && t.isBefore(start); }, {},
           cashAdds)) {
    if (m.entry.accountId != kCashAccount) continue;
    amount = isMoneyIn(m.entry.kind) ? addPaise(amount, m.entry.amount) : subPaise(amount, m.entry.amount);
  }
  return amount;
}

std::optional<BankBalance> bankBalance(const std::string& accountId, const DateTime& day,
                                       const RowList<AccountBalance>& balances, const RowList<Payment>& payments,
                                       const RowList<Transfer>& transfers, const RowList<Expense>& expenses,
                                       bool before) {
  const DateTime end = dayEnd(day);
  const AccountBalance* last = nullptr;
  for (const AccountBalance& b : balances) {
    if (b.accountId != accountId || !b.date.isBefore(end)) continue;
    // `before` only bars a balance recorded on the day itself; the day's movements are still
    // rolled in below.
    if (before && sameDay(b.date, day)) continue;
    if (!last || b.date.isAfter(last->date)) last = &b;
  }
  if (!last) return std::nullopt;
  // A recorded balance stands for the close of its date: one set on the 3rd and asked for on the
  // 5th adds the movements of the 4th and 5th only.
  const DateTime from = dayEnd(last->date);
  Paise amount = last->amount;
  for (const Movement& m : movements(payments, transfers, expenses,
                                     [&](const DateTime& t) { return !t.isBefore(from) && t.isBefore(end); })) {
    if (m.entry.accountId != accountId) continue;
    amount = isMoneyIn(m.entry.kind) ? addPaise(amount, m.entry.amount) : subPaise(amount, m.entry.amount);
  }
  return BankBalance{amount, last->date};
}

const CashDay* cashDayOn(const RowList<CashDay>& cashDays, const DateTime& day) {
  const DayWindow window(day);
  for (const CashDay& c : cashDays)
    if (window.contains(c.date)) return &c;
  return nullptr;
}

bool isCounted(const RowList<CashDay>& cashDays, const DateTime& day) {
  const CashDay* c = cashDayOn(cashDays, day);
  // A count of zero is still a count; only a missing one answers false.
  return c && c->counted.has_value();
}

std::optional<DateTime> entryTime(const DateTime& day, const DateTime& created) {
  // toLocal keeps the instant and changes only how it is read, so a stamp held as UTC is compared
  // and returned as local time.
  const DateTime local = created.toLocal();
  if (sameDay(local, day)) return local;
  return std::nullopt;
}

}  // namespace kestrava
