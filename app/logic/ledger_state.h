#pragma once
// Immutable snapshot of the live rows of the thirteen book tables the screens show. Copies share
// one snapshot (and its lazily computed maps), so passing a LedgerState around is cheap.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/big_vector.h"
#include "base/id_chunk_index.h"
#include "base/id_index.h"
#include "base/id_slots.h"
#include "base/row_list.h"
#include "domain/bill_index.h"
#include "domain/cost_book.h"
#include "domain/day_book.h"
#include "domain/ledger_math.h"
#include "domain/party_ledger.h"
#include "domain/report_period.h"
#include "domain/rows.h"

namespace kestrava {

template <typename R>
RowList<R> makeRows(std::vector<R> rows) {
  return RowList<R>(std::move(rows));
}

// The seeded cash account.
inline constexpr const char* kCashAccountId = "00000000-0000-7000-8000-000000000100";

struct LedgerLists {
  RowList<Item> items;
  RowList<Party> parties;
  RowList<Bill> bills;
  RowList<Trade> trades;
  RowList<Payment> payments;
  RowList<MarketRate> rates;
  RowList<Account> accounts;
  RowList<Transfer> transfers;
  RowList<Expense> expenses;
  RowList<CashDay> cashDays;
  RowList<AccountBalance> bankBalances;
  RowList<CashAdd> cashAdds;
  RowList<StockLoss> losses;
  bool loaded = false;
};

// Fields to replace in copyWith; an empty field keeps the current list.
struct LedgerChanges {
  std::optional<RowList<Item>> items;
  std::optional<RowList<Party>> parties;
  std::optional<RowList<Bill>> bills;
  std::optional<RowList<Trade>> trades;
  std::optional<RowList<Payment>> payments;
  std::optional<RowList<MarketRate>> rates;
  std::optional<RowList<Account>> accounts;
  std::optional<RowList<Transfer>> transfers;
  std::optional<RowList<Expense>> expenses;
  std::optional<RowList<CashDay>> cashDays;
  std::optional<RowList<AccountBalance>> bankBalances;
  std::optional<RowList<CashAdd>> cashAdds;
  std::optional<RowList<StockLoss>> losses;
  std::optional<bool> loaded;
};

class LedgerState {
 public:
  // Thirteen empty lists, not loaded.
  LedgerState();
  explicit LedgerState(LedgerLists lists);

  // A new snapshot; of what was worked out lazily, only the indexes and tables of lists it keeps
  // unchanged are carried over.
  LedgerState copyWith(const LedgerChanges& changes) const;
  // Whether two handles show the same snapshot (a state equals only itself).
  bool sameAs(const LedgerState& o) const { return d_ == o.d_; }

  const RowList<Item>& items() const { return d_->lists.items; }
  const RowList<Party>& parties() const { return d_->lists.parties; }
  const RowList<Bill>& bills() const { return d_->lists.bills; }
  const RowList<Trade>& trades() const { return d_->lists.trades; }
  const RowList<Payment>& payments() const { return d_->lists.payments; }
  const RowList<MarketRate>& rates() const { return d_->lists.rates; }
  const RowList<Account>& accounts() const { return d_->lists.accounts; }
  const RowList<Transfer>& transfers() const { return d_->lists.transfers; }
  const RowList<Expense>& expenses() const { return d_->lists.expenses; }
  const RowList<CashDay>& cashDays() const { return d_->lists.cashDays; }
  const RowList<AccountBalance>& bankBalances() const { return d_->lists.bankBalances; }
  const RowList<CashAdd>& cashAdds() const { return d_->lists.cashAdds; }
  const RowList<StockLoss>& losses() const { return d_->lists.losses; }
  bool loaded() const { return d_->lists.loaded; }
  const LedgerLists& lists() const { return d_->lists; }

  // ---- look-ups by id (first match; no value when none) ----
  const Bill* bill(const std::string& id) const;
  const Item* item(const std::string& id) const;
  const Account* account(const std::string& id) const;
  const Party* party(const std::optional<std::string>& id) const;
  // A line or payment by its own id (first match; none when gone).
  const Trade* trade(std::string_view id) const;
  const Payment* payment(std::string_view id) const;

  // ---- bill figures ----
  Paise billTotal(const std::string& billId) const;
  Paise billPaid(const std::string& billId) const;
  Paise billPending(const std::string& billId) const { return subPaise(billTotal(billId), billPaid(billId)); }
  // The bill's lines sorted by line id (pointing into trades()).
  std::span<const Trade* const> linesOf(const std::string& billId) const;
  // The bill's payments as (account, amount), in list order.
  std::vector<AccountAmount> paidWith(const std::string& billId) const;
  // The bill's payments in list order (pointing into payments()).
  std::span<const Payment* const> paymentsOf(const std::string& billId) const;

  std::vector<Account> openAccounts() const;
  bool itemInUse(const std::string& itemId) const;
  bool partyInUse(const std::string& partyId) const;
  bool accountInUse(const std::string& accountId) const;
  const AccountBalance* balanceSetOn(const std::string& accountId, const DateTime& day) const;

  // ---- days, cash and bank ----
  const CashDay* cashDay(const DateTime& day) const;
  bool counted(const DateTime& day) const;
  std::optional<Paise> carriedCashOn(const DateTime& day) const;
  std::vector<AccountDay> dayBookOn(const DateTime& day) const;
  // The party's statement over the range (all time without one).
  PartyStatement statementOf(const Party& party, const std::optional<DateRange>& range) const;
  CashSummary cash(const DateTime& day) const;
  std::optional<BankBalance> bankBalanceOn(const std::string& accountId, const DateTime& day,
                                           bool before = false) const;
  double inStock(const std::string& itemId, const DateTime& day,
                 const std::optional<std::string>& except = std::nullopt) const;
  // Losses in the range (all without one), newest first.
  std::vector<StockLoss> lossesIn(const std::optional<DateRange>& range) const;

  // ---- lazily computed, once per snapshot ----
  // Party id -> balance in paise (positive: the party owes the trader).
  const IdIndex<Paise>& balances() const;
  const CostBook& costBook() const;
  // Purchases, sales, profit and losses of the range (all time without one), from costBook().
  PeriodSummary periodSummary(const std::optional<DateRange>& range) const;
  // Item id -> its latest market rate.
  const IdIndex<MarketRate>& latest() const;
  // Item id -> number of purchase lines.
  const IdIndex<int64_t>& purchaseCounts() const;
  const std::vector<std::string>& expenseNotes() const;

  // Takes bill indexes of the chunks of trades() and payments() made elsewhere (the holder's
  // worker), so that no look-up on this state builds them; ignored unless they match the lists.
  void adoptBillIndexes(std::shared_ptr<const BillChunkIndexes<Trade>> lines,
                        std::shared_ptr<const BillChunkIndexes<Payment>> payments) const;
  // The bill indexes of trades() and payments() adopted or made so far (either may be none).
  std::shared_ptr<const BillChunkIndexes<Trade>> lineBillIndexes() const { return d_->lazy.fewLines.chunks; }
  std::shared_ptr<const BillChunkIndexes<Payment>> paymentBillIndexes() const { return d_->lazy.fewPayments.chunks; }
  // Takes id indexes of the chunks of bills(), trades() and payments() made elsewhere (the
  // holder's worker), which bill(), trade() and payment() then answer from instead of walking the
  // lists; each is ignored unless it matches its list.
  // The id index of bills() adopted so far (none before).
  std::shared_ptr<const IdChunkIndexes<Bill>> billIdIndexes() const { return d_->lazy.billIds; }
  void adoptIdIndexes(std::shared_ptr<const IdChunkIndexes<Bill>> bills,
                      std::shared_ptr<const IdChunkIndexes<Trade>> lines,
                      std::shared_ptr<const IdChunkIndexes<Payment>> payments) const;
  // Takes party balances and a cost book made elsewhere (the holder's worker thread) from
  // `from`; ignored unless `from` holds exactly this state's lists, and for what is made already.
  // Answers whether the lists matched.
  bool adoptReports(const LedgerLists& from, std::shared_ptr<const IdIndex<Paise>> balances,
                    std::shared_ptr<const CostBook> book) const;
  // Whether balances() and costBook() are made already, here or by adoptReports.
  bool reportsReady() const { return d_->lazy.balances && d_->lazy.costBook; }
  // Marks the reports as made elsewhere (the holder's reports thread): until they are adopted,
  // balances() and costBook() answer the last ones `earlier` had (empty ones when it had none)
  // and never make them on the caller's thread.
  void awaitReports(const LedgerState& earlier) const;
  // balances() and costBook() make what was not adopted on first read after all.
  void makeReportsHere() const;
  // The last ones of the state before, answered while this state's are made.
  std::pair<std::shared_ptr<const IdIndex<Paise>>, std::shared_ptr<const CostBook>> earlierReports() const {
    return {d_->lazy.earlierBalances, d_->lazy.earlierCostBook};
  }
  // Awaited and not adopted yet.
  bool reportsPending() const { return d_->lazy.reportsElsewhere && !reportsReady(); }
  // Whether balances() and costBook() answer this book's figures, or the last ones of the state
  // before while this state's are made; false only before the holder's first reports.
  bool reportsAvailable() const {
    const Lazy& l = d_->lazy;
    return !l.reportsElsewhere || reportsReady() || (l.earlierBalances && l.earlierCostBook);
  }
  // Item code -> item, for every item with a code, in list order.
  const IdIndex<Item>& codes() const;

 private:
  template <typename R>
  struct RowsByBill;

 public:
  // Every bill's lines and payments in two tables, for a state asked about more bills than a few
  // (a long list of bills). Made from the lists alone, so on any thread; taken by a state of the
  // same lists on its own thread, after which linesOf and paymentsOf answer from them.
  struct BillTables {
    std::shared_ptr<const RowsByBill<Trade>> lines;
    std::shared_ptr<const RowsByBill<Payment>> payments;
    // As linesOf and paymentsOf answer them; both tables must be there.
    std::span<const Trade* const> linesOf(std::string_view billId) const;
    std::span<const Payment* const> paymentsOf(std::string_view billId) const;
  };
  // The tables this state has so far (either may be none, or answer for some bills only).
  BillTables billTables() const { return {d_->lazy.linesByBill, d_->lazy.paymentsByBill}; }
  // Makes the whole-book tables this state lacks; it holds copies of the lists, so any thread may
  // run it.
  std::function<BillTables()> billTablesJob() const;
  // Makes both tables for the bills given alone (a short period's: a table of the whole book
  // would be kept for a few hundred bills); as billTablesJob, on any thread. The bills must be of
  // this state. Adopted, they answer for those bills, and any other bill is looked up as without
  // tables.
  std::function<BillTables(std::span<const Bill* const> only)> billTablesForJob() const;
  // Ignored unless made of this state's lists, and where whole-book tables are there already.
  void adoptBillTables(const BillTables& tables) const;
  // Whether both whole-book tables are there (made here, adopted, or carried from a state of the
  // same lists).
  bool billTablesReady() const;

 private:
  // One bill's lines and payments without indexing the whole book: an index per chunk of rows,
  // shared by every state that still holds the chunk, so a new state indexes only the chunks a
  // change made. Past a few look-ups on one state the whole-book maps are built instead.
  template <typename R>
  using ChunkIndexes = BillChunkIndexes<R>;
  template <typename R>
  struct FewLookUps {
    std::shared_ptr<const ChunkIndexes<R>> chunks;
    std::shared_ptr<const ChunkIndexes<R>> earlier;  // a state before's, reused for shared chunks
    std::unordered_map<std::string, std::vector<const R*>> answers;
    int count = 0;
    // The bill's rows in list order (sorted by id when `byId`); none once there were too many
    // look-ups, and the caller builds the whole-book map.
    const std::vector<const R*>* find(const RowList<R>& rows, const std::string& billId, bool byId);
    // What a state made from `before`'s takes over for `rows`: the indexes while they are those
    // of `rows` (a change of another table), else their chunks, only one generation back, so old
    // rows are not kept alive.
    void carryFrom(const FewLookUps& before, const RowList<R>& rows) {
      if (before.chunks && indexesMatch(*before.chunks, rows)) {
        chunks = before.chunks;
      } else {
        earlier = before.chunks ? before.chunks : before.earlier;
      }
    }
  };
  static constexpr int kFewLookUps = 32;
  // Every bill's rows of a whole list in one array, made once a state is asked about more bills
  // than the few look-ups serve: the bill ids in one table and a run of rows for each.
  template <typename R>
  struct RowsByBill {
    RowList<R> list;                // keeps the rows alive, and tells which lists the table is of
    NumberSlots runOf;              // bill id -> its run, read back from the run's first row
    KeptBigVector<uint32_t> begin;  // each run's first row, and the end of the last
    KeptBigVector<const R*> rows;   // run by run; each bill's rows in list order, or by id
    std::vector<Id> only;           // the bills a table of some bills answers for, run by run
    bool whole = true;
    RowsByBill(const RowList<R>& list, bool byId);
    // A run for each of `bills` (none for rows of other bills).
    RowsByBill(const RowList<R>& list, bool byId, std::span<const Bill* const> bills);
    std::span<const R* const> of(std::string_view billId) const {
      return find(billId).value_or(std::span<const R* const>());
    }
    // None for a bill a table of some bills does not answer for.
    std::optional<std::span<const R* const>> find(std::string_view billId) const;
    bool madeOf(const RowList<R>& other) const { return list.chunks() == other.chunks(); }

   private:
    // Lays the rows out run by run: run[i] is row i's (kNone: not in the table), and walk(put)
    // calls put(i, row) for each row in list order.
    template <typename Walk>
    void layOut(std::span<const uint32_t> run, size_t runs, bool byId, Walk walk);
  };

  // A bill's rows from its table, else from the few look-ups, else from a whole-book table made
  // here.
  template <typename R>
  static std::span<const R* const> rowsOfBill(std::shared_ptr<const RowsByBill<R>>& table, FewLookUps<R>& few,
                                              const RowList<R>& list, const std::string& billId, bool byId);

  struct Lazy {
    std::shared_ptr<const IdChunkIndexes<Bill>> billIds;
    std::shared_ptr<const IdChunkIndexes<Trade>> lineIds;
    std::shared_ptr<const IdChunkIndexes<Payment>> paymentIds;
    FewLookUps<Trade> fewLines;
    FewLookUps<Payment> fewPayments;
    std::shared_ptr<const RowsByBill<Trade>> linesByBill;
    std::shared_ptr<const RowsByBill<Payment>> paymentsByBill;
    std::optional<IdIndex<Item>> codes;
    std::shared_ptr<const IdIndex<Paise>> balances;
    std::shared_ptr<const CostBook> costBook;
    bool reportsElsewhere = false;
    std::shared_ptr<const IdIndex<Paise>> earlierBalances;  // answered while reportsElsewhere
    std::shared_ptr<const CostBook> earlierCostBook;
    std::optional<IdIndex<MarketRate>> latest;
    std::optional<IdIndex<int64_t>> purchaseCounts;
    std::optional<std::vector<std::string>> expenseNotes;
  };
  struct Data {
    LedgerLists lists;
    mutable Lazy lazy;
  };
  explicit LedgerState(std::shared_ptr<const Data> d) : d_(std::move(d)) {}

  std::shared_ptr<const Data> d_;
};

}  // namespace kestrava
