#include "domain/party_ledger.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/parallel_parts.h"

namespace kestrava {

Owes owesOf(Paise balance) {
  if (balance > 0) return Owes::party;
  if (balance < 0) return Owes::trader;
  return Owes::settled;
}

namespace {
struct PaidBySlot {
  BigVector<Paise> paid;          // per bill slot of the sums
  UnsetBigVector<Paise> amounts;  // per payment
};
// What was paid on each bill slot of `sums`. The look-ups run on several threads, which also call
// loose(i, p) for each payment p (at i) without a bill; the sums, which saturate, are then taken in
// list order on this one.
template <typename Loose>
PaidBySlot paidBySlot(const RowList<Payment>& payments, const BillSums& sums, Loose&& loose) {
  const size_t np = payments.size();
  UnsetBigVector<uint32_t> paySlot(np);
  PaidBySlot out{BigVector<Paise>(sums.ids.size(), 0), UnsetBigVector<Paise>(np)};
  forRowParts(np, [&](size_t begin, size_t end) {
    const Id* lastBill = nullptr;
    uint32_t lastSlot = IdSlots::kNone;
    auto it = payments.begin() + static_cast<std::ptrdiff_t>(begin);
    for (size_t i = begin; i < end; ++i, ++it) {
      const Payment& p = *it;
      out.amounts[i] = p.amount;
      paySlot[i] = IdSlots::kNone;
      if (!p.billId) {
        loose(i, p);
        continue;
      }
      // A bill's payments are written together, so most name the bill of the one before.
      if (!lastBill || !(*lastBill == *p.billId)) {
        lastSlot = sums.slotOf.find(*p.billId);
        lastBill = &*p.billId;
      }
      paySlot[i] = lastSlot;
    }
  });
  for (size_t i = 0; i < np; ++i)
    if (const uint32_t slot = paySlot[i]; slot != IdSlots::kNone)
      out.paid[slot] = addPaise(out.paid[slot], out.amounts[i]);
  return out;
}
}  // namespace

IdIndex<Paise> partyBalances(const RowList<Party>& parties, const RowList<Bill>& bills, const RowList<Trade>& lines,
                             const RowList<Payment>& payments) {
  IdIndex<Paise> balances;
  balances.reserve(parties.size());
  for (const Party& p : parties)
    if (!balances.contains(p.id)) balances[p.id] = p.openingBalance;
  // Totals and payments per bill slot, keyed by views into the rows: no id is copied.
  const BillSums sums(bills, lines);
  // The look-ups on several threads (they only read the maps); the sums, which saturate, are
  // then taken in list order on this one.
  const size_t np = payments.size(), nb = bills.size();
  BigVector<Paise*> looseTo(np);
  BigVector<uint8_t> looseReceived(np);
  const PaidBySlot paidOn = paidBySlot(payments, sums, [&](size_t i, const Payment& p) {
    if (!p.partyId) return;
    looseTo[i] = balances.find(*p.partyId);
    looseReceived[i] = p.direction == PaymentDirection::received;
  });
  const BigVector<Paise>& paid = paidOn.paid;
  const UnsetBigVector<Paise>& payAmount = paidOn.amounts;
  BigVector<Paise*> billTo(nb);
  BigVector<uint8_t> billSale(nb);
  forRowParts(nb, [&](size_t begin, size_t end) {
    auto it = bills.begin() + static_cast<std::ptrdiff_t>(begin);
    for (size_t i = begin; i < end; ++i, ++it) {
      const Bill& b = *it;
      billTo[i] = b.partyId ? balances.find(*b.partyId) : nullptr;
      billSale[i] = b.kind == TradeKind::sale;
    }
  });
  for (size_t i = 0; i < nb; ++i) {
    Paise* balance = billTo[i];
    if (!balance) continue;
    const uint32_t slot = sums.billSlots[i];
    const Paise total = sums.totals[slot], paidSum = paid[slot];
    *balance = addPaise(*balance, billSale[i] ? subPaise(total, paidSum) : subPaise(paidSum, total));
  }
  for (size_t i = 0; i < np; ++i) {
    Paise* balance = looseTo[i];
    if (!balance) continue;
    *balance = looseReceived[i] ? subPaise(*balance, payAmount[i]) : addPaise(*balance, payAmount[i]);
  }
  return balances;
}

namespace {
constexpr size_t kMostTouched = 4000;  // bills changed beyond which summing afresh is cheaper
constexpr unsigned __int128 kSafe = static_cast<unsigned __int128>(1) << 63;

unsigned __int128 magnitudeOf(__int128 v) { return static_cast<unsigned __int128>(v < 0 ? -v : v); }
}  // namespace

void BalanceCarry::Sum::add(Paise v, int sign) {
  if (sign > 0) {
    sum += v;
    magnitude += magnitudeOf(v);
  } else {
    sum -= v;
    magnitude -= magnitudeOf(v);
  }
}

// What the bill adds to its party: its total less what was paid on it, or the other way round
// for a purchase, each summed in list order as partyBalances sums them.
void BalanceCarry::addBill(const Bill& b) {
  Paise total = 0;
  const uint64_t key = textHash(b.id);
  for (const auto& c : *lineIndex_)
    c->forEach(b.id, key, [&](uint32_t, const Trade& t) { total = addPaise(total, lineAmount(t, b.lineRounding)); });
  if (b.roundOff != 0) total = addPaise(total, b.roundOff);
  Paise paid = 0;
  for (const auto& c : *paymentIndex_)
    c->forEach(b.id, key, [&](uint32_t, const Payment& p) { paid = addPaise(paid, p.amount); });
  const Paise change = b.kind == TradeKind::sale ? subPaise(total, paid) : subPaise(paid, total);
  parts_.put(b.id, BillPart{&b, change});
  if (b.partyId) sums_[*b.partyId].add(change, +1);
}

void BalanceCarry::takeBill(BillPart* it) {
  const BillPart part = *it;
  Parts::erase(it);
  if (part.bill->partyId) sums_[*part.bill->partyId].add(part.change, -1);
}

void BalanceCarry::addLoose(const Payment& p, int sign) {
  if (p.billId || !p.partyId) return;
  sums_[*p.partyId].add(p.direction == PaymentDirection::received ? subPaise(0, p.amount) : p.amount, sign);
}

namespace {
// The offered indexes when they are those of `rows`; else the last ones carried over.
template <typename R>
std::shared_ptr<const BillChunkIndexes<R>> indexesOf(const RowList<R>& rows,
                                                     const std::shared_ptr<const BillChunkIndexes<R>>& offered,
                                                     const std::shared_ptr<const BillChunkIndexes<R>>& last) {
  if (offered && indexesMatch(*offered, rows)) return offered;
  return billChunkIndexes(rows, last.get());
}
}  // namespace

void BalanceCarry::prime(BillSums* made) {
  parts_.clear();
  sums_.clear();
  unique_ = true;
  billIndex_ = billChunkIndexes(bills_, billIndex_.get());
  lineIndex_ = indexesOf(lines_, offeredLines_, lineIndex_);
  paymentIndex_ = indexesOf(payments_, offeredPayments_, paymentIndex_);
  std::optional<BillSums> own;
  BillSums& totals = made ? *made : own.emplace(bills_, lines_);
  const BigVector<Paise> paid = paidBySlot(payments_, totals, [](size_t, const Payment&) {}).paid;
  // The sums' id table is the parts' own: slot for slot, the first bill of each id.
  const size_t nb = bills_.size();
  unique_ = totals.billIds == nb;
  parts_.adopt(std::move(totals.slotOf), totals.ids.size());
  auto changeOf = [&](const Bill& b, uint32_t slot) {
    const Paise total = totals.totals[slot];
    return b.kind == TradeKind::sale ? subPaise(total, paid[slot]) : subPaise(paid[slot], total);
  };
  if (unique_) {
    // A slot per bill, so the parts are filled on several threads; a party's sum is exact in any
    // order, so each part sums its own and they are added together after.
    const size_t parts = partsFor(nb);
    std::vector<std::unordered_map<Id, Sum>> partSums(parts);
    runParts(parts, [&](size_t part) {
      const PartRange range = partRange(nb, parts, part);
      std::unordered_map<Id, Sum>& mine = partSums[part];
      auto it = bills_.begin() + static_cast<std::ptrdiff_t>(range.begin);
      for (size_t i = range.begin; i < range.end; ++i, ++it) {
        const Bill& b = *it;
        const uint32_t slot = totals.billSlots[i];
        const Paise change = changeOf(b, slot);
        parts_.setFirst(slot, BillPart{&b, change});
        if (b.partyId) mine[*b.partyId].add(change, +1);
      }
    });
    for (const auto& mine : partSums)
      for (const auto& [party, sum] : mine) {
        Sum& to = sums_[party];
        to.sum += sum.sum;
        to.magnitude += sum.magnitude;
      }
  } else {
    auto it = bills_.begin();
    for (size_t i = 0; i < nb; ++i, ++it) {
      const Bill& b = *it;
      const uint32_t slot = totals.billSlots[i];
      const Paise change = changeOf(b, slot);
      parts_.setFirst(slot, BillPart{&b, change});
      if (b.partyId) sums_[*b.partyId].add(change, +1);
    }
  }
  for (const Payment& p : payments_) addLoose(p, +1);
  primed_ = true;
}

std::shared_ptr<const IdIndex<Paise>> BalanceCarry::update(const RowList<Party>& parties, const RowList<Bill>& bills,
                                                           const RowList<Trade>& lines,
                                                           const RowList<Payment>& payments, BillSums* made) {
  // The rows of the lists before stay alive until the end of the update (the keys point into them).
  const RowList<Bill> oldBills = bills_;
  const RowList<Trade> oldLines = lines_;
  const RowList<Payment> oldPayments = payments_;
  parties_ = parties;
  bills_ = bills;
  lines_ = lines;
  payments_ = payments;
  bool fresh = !primed_ || !unique_;
  if (!fresh) {
    const ChunkDiff<Bill> billDiff(oldBills, bills);
    const ChunkDiff<Trade> lineDiff(oldLines, lines);
    const ChunkDiff<Payment> payDiff(oldPayments, payments);
    std::unordered_map<std::string_view, const Bill*> goneBills;
    std::vector<std::string> touched;
    for (const auto& [b, place] : billDiff.gone) goneBills.emplace(std::string_view(b->id), b);
    // Rows of a remade chunk that are the same as before move over; the rest are changes.
    for (const auto& [b, place] : billDiff.come) {
      auto it = goneBills.find(std::string_view(b->id));
      if (it != goneBills.end() && *it->second == *b) {
        BillPart* part = parts_.find(it->second->id);
        if (part && part->bill == it->second) part->bill = b;  // the same row, moved to a new chunk
        goneBills.erase(it);
      } else {
        touched.push_back(b->id);
      }
    }
    for (const auto& [id, b] : goneBills) touched.emplace_back(id);
    auto diffRows = [&](const auto& diff, auto onGone, auto onCome) {
      std::unordered_map<std::string_view, const std::remove_pointer_t<decltype(diff.gone.front().first)>*> gone;
      for (const auto& [r, place] : diff.gone) gone.emplace(std::string_view(r->id), r);
      for (const auto& [r, place] : diff.come) {
        auto it = gone.find(std::string_view(r->id));
        if (it != gone.end() && *it->second == *r) {
          gone.erase(it);
        } else {
          onCome(*r);
        }
      }
      for (const auto& [id, r] : gone) onGone(*r);
    };
    diffRows(
        lineDiff, [&](const Trade& t) { touched.push_back(t.billId); },
        [&](const Trade& t) { touched.push_back(t.billId); });
    diffRows(
        payDiff,
        [&](const Payment& p) {
          if (p.billId) touched.push_back(*p.billId);
          addLoose(p, -1);
        },
        [&](const Payment& p) {
          if (p.billId) touched.push_back(*p.billId);
          addLoose(p, +1);
        });
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    if (touched.size() > kMostTouched) {
      fresh = true;
    } else {
      billIndex_ = billChunkIndexes(bills, billIndex_.get());
      lineIndex_ = indexesOf(lines, offeredLines_, lineIndex_);
      paymentIndex_ = indexesOf(payments, offeredPayments_, paymentIndex_);
      for (const std::string& id : touched) {
        if (BillPart* part = parts_.find(Id(id))) takeBill(part);
        const Bill* now = nullptr;
        if (!onlyRow(*billIndex_, id, now)) {
          fresh = true;
          break;
        }
        if (now) addBill(*now);
      }
    }
  }
  if (fresh) prime(made);
  if (!unique_) return std::make_shared<const IdIndex<Paise>>(partyBalances(parties, bills, lines, payments));

  auto out = std::make_shared<IdIndex<Paise>>();
  out->reserve(parties.size());
  for (const Party& p : parties) {
    if (out->contains(p.id)) continue;
    Paise balance = p.openingBalance;
    if (auto it = sums_.find(p.id); it != sums_.end()) {
      if (magnitudeOf(p.openingBalance) + it->second.magnitude >= kSafe)
        return std::make_shared<const IdIndex<Paise>>(partyBalances(parties, bills, lines, payments));
      balance = static_cast<Paise>(p.openingBalance + it->second.sum);
    }
    (*out)[p.id] = balance;
  }
  return out;
}

ReceivablePayable receivableAndPayable(const IdIndex<Paise>& balances) {
  ReceivablePayable r;
  for (const auto& [id, balance] : balances) {
    if (balance > 0) r.toReceive = addPaise(r.toReceive, balance);
    if (balance < 0) r.toPay = subPaise(r.toPay, balance);
  }
  return r;
}

namespace {
// The rows of these bills, each bill's in list order, from the bills' index.
template <typename R>
std::vector<R> rowsOfBills(const IdIndex<bool>& billIds, const BillChunkIndexes<R>& index) {
  std::vector<R> out;
  for (const auto& [id, yes] : billIds) {
    const uint64_t key = billKey(id);
    for (const auto& c : index) c->forEach(id, key, [&](uint32_t, const R& r) { out.push_back(r); });
  }
  return out;
}
}  // namespace

std::vector<LedgerLine> partyLedger(const Party& party, const RowList<Bill>& bills, const RowList<Trade>& lines,
                                    const RowList<Payment>& payments, BillRowIndexes indexes) {
  // Only the party's own bills need totals, lines and payments.
  std::vector<Bill> own;
  for (const Bill& b : bills)
    if (b.partyId == party.id) own.push_back(b);
  IdIndex<bool> ownIds;
  for (const Bill& b : own) ownIds[b.id] = true;
  // What is summed and sorted below goes by each bill's rows in list order, which the indexes
  // answer as a walk finds them.
  std::vector<Trade> ownLines;
  if (indexes.lines) {
    ownLines = rowsOfBills(ownIds, *indexes.lines);
  } else {
    for (const Trade& t : lines)
      if (ownIds.contains(t.billId)) ownLines.push_back(t);
  }
  std::vector<Payment> ownPayments;
  if (indexes.payments) {
    ownPayments = rowsOfBills(ownIds, *indexes.payments);
  } else {
    for (const Payment& p : payments)
      if (p.billId && ownIds.contains(*p.billId)) ownPayments.push_back(p);
  }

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

PartyStatement partyStatement(const Party& party, const RowList<Bill>& bills, const RowList<Trade>& lines,
                              const RowList<Payment>& payments, const std::optional<DateRange>& range,
                              BillRowIndexes indexes) {
  PartyStatement st;
  st.opening = party.openingBalance;
  for (LedgerLine& e : partyLedger(party, bills, lines, payments, indexes)) {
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
