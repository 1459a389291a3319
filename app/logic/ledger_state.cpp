/*
 * Answers the screens' questions about the book from one snapshot of its lists. The lists are
 * never edited; copyWith makes the next snapshot, while costly answers sit in a cache beside the
 * lists, made on first use or adopted from work done elsewhere. Whatever is adopted or carried
 * over must have been made from the very lists this state holds, and is checked for that. Const
 * methods fill the cache without a lock, and copies of a state share it, so a state belongs to one
 * thread; work for another thread leaves as a job with its own copies of the lists.
 */
#include "logic/ledger_state.h"

#include <algorithm>
#include <unordered_map>

#include "domain/market_rates.h"
#include "domain/party_ledger.h"

namespace kestrava {

namespace {
// Walks the list and answers the first match, or null. It serves items, parties and accounts,
// which have no id index here. The pointer leads into the list, so it is good only as long as the
// list is.
template <typename R>
const R* firstWithId(const RowList<R>& rows, std::string_view id) {
  for (const auto& r : rows)
    if (std::string_view(r.id) == id) return &r;
  return nullptr;
}

// From the adopted index (a state from the holder), else from one made here on first use: a
// page asks for many rows by id, and a walk of the list for each costs the whole book each time.
template <typename R>
const R* byId(std::shared_ptr<const IdChunkIndexes<R>>& index, const RowList<R>& rows, std::string_view id) {
  // `index` is the state's own cache slot, so an index made here also serves the look-ups after
  // it.
  if (!index) index = idChunkIndexes<R>(rows, nullptr);
  return firstById(*index, id);
}

}  // namespace

LedgerState::LedgerState() : d_(std::make_shared<const Data>()) {}

// The cache starts empty, whatever state the lists came from.
LedgerState::LedgerState(LedgerLists lists) : d_(std::make_shared<const Data>(Data{std::move(lists), {}})) {}

LedgerState LedgerState::copyWith(const LedgerChanges& c) const {
  // Starts from all current lists and replaces those the change names. The test is whether a list
  // was given, not whether it has rows, so an empty list does clear the old one.
  LedgerLists l = d_->lists;
  if (c.items) l.items = *c.items;
  if (c.parties) l.parties = *c.parties;
  if (c.bills) l.bills = *c.bills;
  if (c.trades) l.trades = *c.trades;
  if (c.payments) l.payments = *c.payments;
  if (c.rates) l.rates = *c.rates;
  if (c.accounts) l.accounts = *c.accounts;
  if (c.transfers) l.transfers = *c.transfers;
  if (c.expenses) l.expenses = *c.expenses;
  if (c.cashDays) l.cashDays = *c.cashDays;
  if (c.bankBalances) l.bankBalances = *c.bankBalances;
  if (c.cashAdds) l.cashAdds = *c.cashAdds;
  if (c.losses) l.losses = *c.losses;
  if (c.loaded) l.loaded = *c.loaded;
  LedgerState next(std::move(l));
  // Bill indexes hold for as long as their lists are unchanged, for the look-ups and the reports.
  const Lazy& mine = d_->lazy;
  // `next` has just been made and nobody else holds it, so filling its cache touches no state
  // already published. What is not carried below, such as codes, latest rates and purchase counts,
  // is made again when the new state is asked for it.
  Lazy& theirs = next.d_->lazy;
  theirs.fewLines.carryFrom(mine.fewLines, next.trades());
  theirs.fewPayments.carryFrom(mine.fewPayments, next.payments());
  // Id indexes hold for as long as their lists are unchanged.
  if (mine.billIds && idIndexesMatch(*mine.billIds, next.bills())) theirs.billIds = mine.billIds;
  // Each list is checked on its own: a change to the payments alone keeps the indexes of bills and
  // lines.
  if (mine.lineIds && idIndexesMatch(*mine.lineIds, next.trades())) theirs.lineIds = mine.lineIds;
  if (mine.paymentIds && idIndexesMatch(*mine.paymentIds, next.payments())) theirs.paymentIds = mine.paymentIds;
  // So do the per-bill tables.
  if (mine.linesByBill && mine.linesByBill->madeOf(next.trades())) theirs.linesByBill = mine.linesByBill;
  if (mine.paymentsByBill && mine.paymentsByBill->madeOf(next.payments())) theirs.paymentsByBill = mine.paymentsByBill;
  return next;
}

void LedgerState::adoptBillIndexes(std::shared_ptr<const BillChunkIndexes<Trade>> lines,
                                   std::shared_ptr<const BillChunkIndexes<Payment>> payments) const {
  Lazy& lazy = d_->lazy;
  // Taken only when the state has none yet and they match its present list. Indexes that arrive
  // late, for a list replaced meanwhile, are dropped without a word, and the first look-up makes
  // its own.
  if (lines && !lazy.fewLines.chunks && indexesMatch(*lines, trades())) {
    lazy.fewLines.chunks = std::move(lines);
    // The earlier indexes serve only as a base for making new ones, so they can go once the
    // finished ones are here.
    lazy.fewLines.earlier.reset();
  }
  if (payments && !lazy.fewPayments.chunks && indexesMatch(*payments, this->payments())) {
    lazy.fewPayments.chunks = std::move(payments);
    lazy.fewPayments.earlier.reset();
  }
}

void LedgerState::adoptIdIndexes(std::shared_ptr<const IdChunkIndexes<Bill>> bills,
                                 std::shared_ptr<const IdChunkIndexes<Trade>> lines,
                                 std::shared_ptr<const IdChunkIndexes<Payment>> payments) const {
  Lazy& lazy = d_->lazy;
  // The same rule for each of the three: present, not yet held, and made from this list. `this->`
  // is needed where a parameter hides the method of the same name.
  if (bills && !lazy.billIds && idIndexesMatch(*bills, this->bills())) lazy.billIds = std::move(bills);
  if (lines && !lazy.lineIds && idIndexesMatch(*lines, trades())) lazy.lineIds = std::move(lines);
  if (payments && !lazy.paymentIds && idIndexesMatch(*payments, this->payments()))
    lazy.paymentIds = std::move(payments);
}

bool LedgerState::adoptReports(const LedgerLists& from, std::shared_ptr<const IdIndex<Paise>> balances,
                               std::shared_ptr<const CostBook> book) const {
  const LedgerLists& l = lists();
  // Just the six lists the reports are made from: parties, bills, lines and payments for the
  // balances; items, bills, lines and losses for the cost book. A change of rates or expenses
  // leaves the reports valid, so those are not compared. A new input to either report has to be
  // added here.
  if (from.parties.chunks() != l.parties.chunks() || from.bills.chunks() != l.bills.chunks() ||
      from.trades.chunks() != l.trades.chunks() || from.payments.chunks() != l.payments.chunks() ||
      from.items.chunks() != l.items.chunks() || from.losses.chunks() != l.losses.chunks())
    return false;
  Lazy& lazy = d_->lazy;
  // Either report may be missing or already there; each is taken by itself.
  if (balances && !lazy.balances) lazy.balances = std::move(balances);
  if (book && !lazy.costBook) lazy.costBook = std::move(book);
  if (reportsReady()) {
    lazy.earlierBalances.reset();
    lazy.earlierCostBook.reset();
  }
  // True says that the lists matched, even when nothing was left to take.
  return true;
}

void LedgerState::awaitReports(const LedgerState& earlier) const {
  Lazy& lazy = d_->lazy;
  const Lazy& before = earlier.d_->lazy;
  // From here on balances() and costBook() no longer work anything out; they answer the earlier
  // figures until adoptReports brings the new ones.
  lazy.reportsElsewhere = true;
  if (reportsReady()) return;
  // Both from one state, so the figures shown agree with each other.
  if (before.balances && before.costBook) {
    lazy.earlierBalances = before.balances;
    lazy.earlierCostBook = before.costBook;
  } else {
    lazy.earlierBalances = before.earlierBalances;
    lazy.earlierCostBook = before.earlierCostBook;
  }
}

// Ends the waiting: the next call of balances() or costBook() makes the missing report itself, on
// the caller's thread.
void LedgerState::makeReportsHere() const {
  Lazy& lazy = d_->lazy;
  lazy.reportsElsewhere = false;
  lazy.earlierBalances.reset();
  lazy.earlierCostBook.reset();
}

const Bill* LedgerState::bill(const std::string& id) const { return byId(d_->lazy.billIds, bills(), id); }
const Trade* LedgerState::trade(std::string_view id) const { return byId(d_->lazy.lineIds, trades(), id); }
const Payment* LedgerState::payment(std::string_view id) const { return byId(d_->lazy.paymentIds, payments(), id); }
const Item* LedgerState::item(const std::string& id) const { return firstWithId(items(), id); }
const Account* LedgerState::account(const std::string& id) const { return firstWithId(accounts(), id); }
// No id, as with a bill that names no party, answers null just like an unknown one.
const Party* LedgerState::party(const std::optional<std::string>& id) const {
  return id ? firstWithId(parties(), *id) : nullptr;
}

template <typename R>
const std::vector<const R*>* LedgerState::FewLookUps<R>::find(const RowList<R>& rows, const std::string& billId,
                                                              bool byId) {
  // A bill asked before costs nothing and is not counted again, even when it had no rows, since
  // the empty answer is kept too.
  if (auto it = answers.find(billId); it != answers.end()) return &it->second;
  // The first kFewLookUps different bills are answered one at a time. The next one gets null,
  // which tells rowsOfBill that a table of the whole book is now worth making.
  if (++count > kFewLookUps) return nullptr;
  if (!chunks) {
    chunks = billChunkIndexes(rows, earlier.get());
    earlier.reset();
  }
  std::vector<const R*> out;
  const uint64_t key = billKey(billId);
  for (const auto& c : *chunks) c->forEach(billId, key, [&](uint32_t, const R& r) { out.push_back(&r); });
  // As the whole-book map orders them; chunks are already in list order.
  if (byId) std::stable_sort(out.begin(), out.end(), [](const R* x, const R* y) { return x->id < y->id; });
  // The rows are kept in the map because callers get a view onto them, not a copy.
  return &answers.emplace(billId, std::move(out)).first->second;
}

template <typename R>
LedgerState::RowsByBill<R>::RowsByBill(const RowList<R>& of, bool byId) : list(of) {
  // The rows that name a bill, in list order, with their bill ids.
  UnsetBigVector<const R*> named;
  // Reserved for every row, though rows that name no bill are left out. The pointers lead into
  // `list`, which has to live as long as the table.
  named.reserve(list.size());
  for (const R& r : list)
    if (billIdOf(r)) named.push_back(&r);
  const size_t n = named.size();
  UnsetBigVector<std::string_view> keys(n);
  UnsetBigVector<uint64_t> hashes(n);
  // Each part fills only its own range, so no place is written twice and the order of the parts
  // does not matter.
  forRowParts(n, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
      const Id& id = *billIdOf(*named[i]);
      keys[i] = id.view();
      hashes[i] = id.hash();
    }
  });
  // A run per bill id, numbered in the order of each id's first row. The table that finds each
  // row's first is sized for every row, so only the runs' own is kept.
  UnsetBigVector<uint32_t> run(n);
  UnsetBigVector<uint64_t> runHashes;
  uint32_t runs = 0;
  {
    IdSlots firstOf;
    const auto first = firstOf.fillFirstWins(keys, hashes);
    // first[i] is the place of the first row with the same bill id, never after i, so its run
    // number is already set. For bills A, B, A, C, first is 0, 1, 0, 3 and run becomes 0, 1, 0, 2,
    // with 3 runs.
    for (size_t i = 0; i < n; ++i) run[i] = first[i] == i ? runs++ : run[first[i]];
    // One hash per run, taken from its first row, so runOf answers run numbers and not row places.
    runHashes.resize(runs);
    for (size_t i = 0; i < n; ++i)
      if (first[i] == i) runHashes[run[i]] = hashes[i];
  }
  runOf.fill(runHashes);
  layOut(run, runs, byId, [&](auto put) {
    for (size_t i = 0; i < n; ++i) put(i, named[i]);
  });
}

template <typename R>
template <typename Walk>
void LedgerState::RowsByBill<R>::layOut(std::span<const uint32_t> run, size_t runs, bool byId, Walk walk) {
  // Sorts the rows into runs by counting: first the rows per run, then where each run starts, then
  // every row to its place. Rows marked kNone take no place.
  BigVector<uint32_t> next(runs, 0);
  for (const uint32_t r : run)
    if (r != NumberSlots::kNone) ++next[r];
  // For runs 0, 1, 0, 2 the counts are 2, 1, 1 and `begin` becomes 0, 2, 3, 4. It has one entry
  // more than there are runs, so run r always spans begin[r] to begin[r + 1]; `next` then holds
  // the next free place of each run.
  const std::vector<uint32_t> places = placesByKey(next.data(), 1, runs);
  begin.assign(places.begin(), places.end());
  rows.resize(places.back());
  walk([&](size_t i, const R* row) {
    // Rows arrive in list order and fill their run from the front, so that order holds within each
    // run.
    if (run[i] != NumberSlots::kNone) rows[next[run[i]]++] = row;
  });
  // As the whole-book map ordered them: by id, ties in list order.
  if (byId)
    forRowParts(runs, [&](size_t b, size_t e) {
      // Runs do not overlap in `rows`, so the parts can sort theirs independently.
      for (size_t r = b; r < e; ++r)
        std::stable_sort(rows.begin() + begin[r], rows.begin() + begin[r + 1],
                         [](const R* x, const R* y) { return x->id < y->id; });
    });
}

template <typename R>
LedgerState::RowsByBill<R>::RowsByBill(const RowList<R>& of, bool byId, std::span<const Bill* const> bills)
    : list(of), whole(false) {
  const size_t nb = bills.size();
  only.reserve(nb);
  std::vector<uint64_t> hashes(nb);
  // Run i belongs to bills[i], whether or not it has rows. The ids are kept in `only`, because an
  // empty run has no row to read its id from.
  for (size_t i = 0; i < nb; ++i) {
    only.push_back(bills[i]->id);
    hashes[i] = bills[i]->id.hash();
  }
  runOf.fill(hashes);
  // Each row's run, or none: a walk of the whole list, but the table it asks is small.
  const size_t n = list.size();
  UnsetBigVector<uint32_t> run(n);
  forRowParts(n, [&](size_t b, size_t e) {
    // Each part sets its own iterator to its first row, as the parts do not run on from one
    // another.
    auto it = list.begin() + static_cast<std::ptrdiff_t>(b);
    for (size_t i = b; i < e; ++i, ++it) {
      const Id* bill = billIdOf(*it);
      run[i] = bill ? runOf.find(bill->view(), bill->hash(), [&](uint32_t at) { return only[at].view(); })
                    : NumberSlots::kNone;
    }
  });
  layOut(run, nb, byId, [&](auto put) {
    auto it = list.begin();
    for (size_t i = 0; i < n; ++i, ++it) put(i, &*it);
  });
}

template <typename R>
std::optional<std::span<const R* const>> LedgerState::RowsByBill<R>::find(std::string_view billId) const {
  const uint64_t h = IdSlots::hashOf(billId);
  // A hash alone does not prove a match, so the id is compared as well. In a whole-book table
  // every run has at least one row, so its first row gives the id; in a table of some bills a run
  // may be empty, and the id comes from `only`.
  const uint32_t r = whole ? runOf.find(billId, h, [&](uint32_t at) { return billIdOf(*rows[begin[at]])->view(); })
                           : runOf.find(billId, h, [&](uint32_t at) { return only[at].view(); });
  if (r == NumberSlots::kNone) {
    // Not found in a whole-book table means the bill has no rows. Not found in a table of some
    // bills means only that this table cannot tell, so the caller has to look elsewhere.
    if (whole) return std::span<const R* const>();
    return std::nullopt;
  }
  return std::span<const R* const>(rows.data() + begin[r], rows.data() + begin[r + 1]);
}

bool LedgerState::billTablesReady() const {
  const Lazy& l = d_->lazy;
  return l.linesByBill && l.linesByBill->whole && l.paymentsByBill && l.paymentsByBill->whole;
}

std::function<LedgerState::BillTables()> LedgerState::billTablesJob() const {
  const Lazy& lazy = d_->lazy;
  // Only tables still missing, or made for some bills, are asked for. The job keeps its own copies
  // of those lists and does not refer to the state, so it may outlive it. A table not needed stays
  // null in the result, which adoptBillTables passes over.
  std::optional<RowList<Trade>> lines;
  std::optional<RowList<Payment>> paid;
  if (!lazy.linesByBill || !lazy.linesByBill->whole) lines = trades();
  if (!lazy.paymentsByBill || !lazy.paymentsByBill->whole) paid = payments();
  return [lines = std::move(lines), paid = std::move(paid)] {
    BillTables made;
    if (lines) made.lines = std::make_shared<const RowsByBill<Trade>>(*lines, true);
    if (paid) made.payments = std::make_shared<const RowsByBill<Payment>>(*paid, false);
    return made;
  };
}

std::function<LedgerState::BillTables(std::span<const Bill* const>)> LedgerState::billTablesForJob() const {
  // Always makes both tables, whatever the state already has. The bills behind the pointers have
  // to stay alive while the job runs.
  return [lines = trades(), paid = payments()](std::span<const Bill* const> only) {
    BillTables made;
    made.lines = std::make_shared<const RowsByBill<Trade>>(lines, true, only);
    made.payments = std::make_shared<const RowsByBill<Payment>>(paid, false, only);
    return made;
  };
}

std::span<const Trade* const> LedgerState::BillTables::linesOf(std::string_view billId) const {
  // Needs `lines` to be set. A result of billTablesForJob always has it; one of billTablesJob has
  // it only when the table was missing.
  return lines->of(billId);
}

std::span<const Payment* const> LedgerState::BillTables::paymentsOf(std::string_view billId) const {
  return payments->of(billId);
}

void LedgerState::adoptBillTables(const BillTables& tables) const {
  Lazy& lazy = d_->lazy;
  // A table of some bills gives way to another, or to a whole-book one; a whole-book one stays.
  const auto takes = [](const auto& mine, const auto& theirs, const auto& list) {
    return theirs && (!mine || !mine->whole) && theirs->madeOf(list);
  };
  // madeOf turns away tables of older lists, so a job that ends after the next state was published
  // does no harm.
  if (takes(lazy.linesByBill, tables.lines, trades())) lazy.linesByBill = tables.lines;
  if (takes(lazy.paymentsByBill, tables.payments, payments())) lazy.paymentsByBill = tables.payments;
}

Paise LedgerState::billTotal(const std::string& billId) const {
  // The sum billTotals makes for this bill alone.
  const Bill* b = bill(billId);
  // An unknown bill still gets the sum of its lines, without rounding or round-off.
  const LineRounding rounding = b ? b->lineRounding : LineRounding::none;
  Paise total = 0;
  for (const Trade* t : linesOf(billId)) total = addPaise(total, lineAmount(*t, rounding));
  // The round-off is signed: line amounts of 1000 and 2550 with a round-off of -50 make 3500.
  return b && b->roundOff != 0 ? addPaise(total, b->roundOff) : total;
}

Paise LedgerState::billPaid(const std::string& billId) const {
  Paise sum = 0;
  // Adds the amounts as stored; the direction of a payment plays no part.
  for (const Payment* p : paymentsOf(billId)) sum = addPaise(sum, p->amount);
  return sum;
}

template <typename R>
std::span<const R* const> LedgerState::rowsOfBill(std::shared_ptr<const RowsByBill<R>>& table, FewLookUps<R>& few,
                                                  const RowList<R>& list, const std::string& billId, bool byId) {
  // A whole-book table answers every bill; one of some bills only its own.
  if (table)
    if (const auto rows = table->find(billId)) return *rows;
  if (const auto* found = few.find(list, billId, byId)) return *found;
  table = std::make_shared<const RowsByBill<R>>(list, byId);
  return table->of(billId);
}

std::span<const Trade* const> LedgerState::linesOf(const std::string& billId) const {
  // Lines come sorted by id; the payments below keep the order of their list.
  return rowsOfBill(d_->lazy.linesByBill, d_->lazy.fewLines, trades(), billId, true);
}

std::span<const Payment* const> LedgerState::paymentsOf(const std::string& billId) const {
  return rowsOfBill(d_->lazy.paymentsByBill, d_->lazy.fewPayments, payments(), billId, false);
}

std::vector<AccountAmount> LedgerState::paidWith(const std::string& billId) const {
  std::vector<AccountAmount> out;
  // One entry per payment: two payments into the same account stay separate.
  for (const Payment* p : paymentsOf(billId)) out.push_back({p->accountId, p->amount});
  return out;
}

std::vector<Account> LedgerState::openAccounts() const {
  std::vector<Account> out;
  for (const auto& a : accounts())
    if (!a.archived) out.push_back(a);
  return out;
}

bool LedgerState::itemInUse(const std::string& itemId) const {
  // Lines and losses count as use; market rates that name the item do not.
  for (const auto& t : trades())
    if (t.itemId == itemId) return true;
  for (const auto& l : losses())
    if (l.itemId == itemId) return true;
  return false;
}

bool LedgerState::partyInUse(const std::string& partyId) const {
  for (const auto& b : bills())
    if (b.partyId == partyId) return true;
  for (const auto& p : payments())
    if (p.partyId == partyId) return true;
  return false;
}

bool LedgerState::accountInUse(const std::string& accountId) const {
  // A transfer counts at either end. Bank balances set for the account are not looked at.
  for (const auto& p : payments())
    if (p.accountId == accountId) return true;
  for (const auto& e : expenses())
    if (e.accountId == accountId) return true;
  for (const auto& t : transfers())
    if (t.fromAccountId == accountId || t.toAccountId == accountId) return true;
  return false;
}

const AccountBalance* LedgerState::balanceSetOn(const std::string& accountId, const DateTime& day) const {
  // Compared by local calendar day, so the time of day does not matter; the first match in the
  // list wins.
  const std::string key = dayKey(day.toLocal());
  for (const auto& b : bankBalances())
    if (b.accountId == accountId && dayKey(b.date.toLocal()) == key) return &b;
  return nullptr;
}

const IdIndex<Item>& LedgerState::codes() const {
  auto& lazy = d_->lazy;
  if (!lazy.codes) {
    IdIndex<Item> index;
    // Items without a code are left out, and of two with the same code the first in the list keeps
    // it.
    for (const auto& it : items())
      if (it.code && !index.contains(*it.code)) index[*it.code] = it;
    lazy.codes = std::move(index);
  }
  return *lazy.codes;
}

const CashDay* LedgerState::cashDay(const DateTime& day) const { return cashDayOn(cashDays(), day); }

bool LedgerState::counted(const DateTime& day) const { return isCounted(cashDays(), day); }

std::optional<Paise> LedgerState::carriedCashOn(const DateTime& day) const {
  return carriedCash(day, cashDays(), payments(), transfers(), expenses(), cashAdds());
}

std::vector<AccountDay> LedgerState::dayBookOn(const DateTime& day) const {
  // Through the bills' id index, a day's few payments find their bills without a walk over the book.
  const BillById billOf = [this](std::string_view id) { return byId(d_->lazy.billIds, bills(), id); };
  return dayBook(day, accounts(), payments(), transfers(), expenses(), bills(), cashAdds(), billOf);
}

PartyStatement LedgerState::statementOf(const Party& party, const std::optional<DateRange>& range) const {
  // With the bill indexes the holder's worker made, the party's bills find their lines and
  // payments without a walk over the whole book.
  const Lazy& lazy = d_->lazy;
  // Passes on the indexes the state happens to have, null where there are none, and makes none
  // itself.
  return partyStatement(party, bills(), trades(), payments(), range,
                        BillRowIndexes{lazy.fewLines.chunks.get(), lazy.fewPayments.chunks.get()});
}

CashSummary LedgerState::cash(const DateTime& day) const {
  const auto book = dayBookOn(day);
  // Stays null when the day book has no entry for the cash account.
  const AccountDay* cashEntry = nullptr;
  for (const auto& d : book)
    if (d.accountId == kCashAccountId) cashEntry = &d;
  return cashSummary(cashDay(day), cashEntry);
}

std::optional<BankBalance> LedgerState::bankBalanceOn(const std::string& accountId, const DateTime& day,
                                                      bool before) const {
  return bankBalance(accountId, day, bankBalances(), payments(), transfers(), expenses(), before);
}

double LedgerState::inStock(const std::string& itemId, const DateTime& day,
                            const std::optional<std::string>& except) const {
  return stockOn(itemId, day, items(), bills(), trades(), except, losses());
}

std::vector<StockLoss> LedgerState::lossesIn(const std::optional<DateRange>& range) const {
  std::vector<StockLoss> picked;
  for (const auto& l : losses())
    if (!range || range->contains(l.date)) picked.push_back(l);
  // The picked losses are handed over with date, creation time and id as their sort keys; without
  // a range all of them are picked.
  return newestFirst(
      picked, [](const StockLoss& l) -> const DateTime& { return l.date; },
      [](const StockLoss& l) -> const DateTime& { return l.createdAt; },
      [](const StockLoss& l) -> const Id& { return l.id; });
}

const IdIndex<Paise>& LedgerState::balances() const {
  auto& lazy = d_->lazy;
  // While the reports are made elsewhere this never computes, so a screen does not wait: it
  // answers the earlier figures, or an empty index when there are none. Do not keep the reference
  // across adoptReports or makeReportsHere, which drop the earlier figures.
  if (!lazy.balances && lazy.reportsElsewhere) {
    static const IdIndex<Paise> none;
    return lazy.earlierBalances ? *lazy.earlierBalances : none;
  }
  if (!lazy.balances)
    lazy.balances = std::make_shared<const IdIndex<Paise>>(partyBalances(parties(), bills(), trades(), payments()));
  return *lazy.balances;
}

const CostBook& LedgerState::costBook() const {
  auto& lazy = d_->lazy;
  // The same three cases as in balances(): the state's own book, the earlier one while waiting, or
  // one made here and kept.
  if (!lazy.costBook && lazy.reportsElsewhere) {
    static const CostBook none;
    return lazy.earlierCostBook ? *lazy.earlierCostBook : none;
  }
  if (!lazy.costBook)
    lazy.costBook = std::make_shared<const CostBook>(buildCostBook(items(), bills(), trades(), losses()));
  return *lazy.costBook;
}

PeriodSummary LedgerState::periodSummary(const std::optional<DateRange>& range) const {
  // Goes through costBook(), so while the reports are awaited it sums up the earlier state's book.
  return summarize(costBook(), range);
}

const IdIndex<MarketRate>& LedgerState::latest() const {
  auto& lazy = d_->lazy;
  // Made once per state: the lists cannot change under it, so the answer never goes stale. The two
  // methods below work the same way.
  if (!lazy.latest) lazy.latest = latestRates(rates());
  return *lazy.latest;
}

const IdIndex<int64_t>& LedgerState::purchaseCounts() const {
  auto& lazy = d_->lazy;
  if (!lazy.purchaseCounts) lazy.purchaseCounts = countPurchaseLines(bills(), trades());
  return *lazy.purchaseCounts;
}

const std::vector<std::string>& LedgerState::expenseNotes() const {
  auto& lazy = d_->lazy;
  if (!lazy.expenseNotes) lazy.expenseNotes = recentExpenseNotes(expenses());
  return *lazy.expenseNotes;
}

}  // namespace kestrava
