#pragma once
// Owns the live LedgerState and performs every write the screens make to the book tables. It
// never edits its state after a write: the write commits, the database announces the tables,
// the holder re-reads them and publishes a new snapshot (sync's writes arrive the same way).
#include <QPointer>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/companions.h"
#include "data/database_subscription.h"
#include "data/ledger_writes.h"
#include "domain/ledger_math.h"
#include "domain/rows.h"
#include "logic/ledger_state.h"
#include "logic/state_holder.h"

namespace kestrava {

class AppDatabase;
class ReportCarry;
namespace ledger_store {
class JointRows;
}

// BillGoneError and RowEdit: data/ledger_writes.h.

class LedgerCubit : public StateHolder<LedgerState> {
  Q_OBJECT
 public:
  // The eleven sources, in the order they are opened.
  enum Source {
    kItems,
    kParties,
    kBillsTradesPayments,
    kRates,
    kAccounts,
    kTransfers,
    kExpenses,
    kCashDays,
    kBankBalances,
    kCashAdds,
    kLosses,
    kSourceCount
  };

  // Starts the eleven live queries at once; does not own the database.
  explicit LedgerCubit(AppDatabase& db, QObject* parent = nullptr);
  ~LedgerCubit() override;

  // Cancels the subscriptions in the order they were opened; nothing is published afterwards,
  // not even by a re-read still in flight.
  void close() override;

  // ---- bills ----
  // Adds the bill with its lines and the payments of at least one paisa; answers the new id.
  QCoro::Task<std::string> addBill(BillsCompanion header, std::vector<TradesCompanion> lines,
                                   std::vector<AccountAmount> paid);
  // addBill and addLoss of (item, date, kg) in one transaction: both are written or neither.
  QCoro::Task<std::string> addBillWithLoss(BillsCompanion header, std::vector<TradesCompanion> lines,
                                           std::vector<AccountAmount> paid, std::string itemId, DateTime date,
                                           double kg);
  // Rewrites the bill under a new revision with exactly these lines and payments. Throws
  // BillGoneError (nothing written) when the bill was deleted meanwhile.
  QCoro::Task<> replaceBill(Bill bill, std::vector<TradesCompanion> lines, std::vector<AccountAmount> paid);
  // Rewrites the bill keeping its stored lines, each replaced by the changed line with its id.
  QCoro::Task<> updateBill(Bill bill, std::vector<Trade> changedLines, std::vector<AccountAmount> paid);
  QCoro::Task<> deleteBill(std::string billId);
  // Deletes one line: the bill is rewritten with the others (its payments kept whole), or deleted
  // with its payments when it was the last line.
  QCoro::Task<> deleteTrade(std::string lineId);
  // The first published state that holds the bill with all its stored lines and payments; after
  // 5 s the then current state.
  QCoro::Task<LedgerState> stateWithBill(std::string billId);

  // ---- entries ----
  QCoro::Task<> addItem(ItemsCompanion item);
  QCoro::Task<std::string> addParty(PartiesCompanion party);
  QCoro::Task<> addPayment(PaymentsCompanion payment);
  QCoro::Task<> addTransfer(TransfersCompanion transfer);
  QCoro::Task<> addExpense(ExpensesCompanion expense);
  QCoro::Task<> addCashAdd(CashAddsCompanion cashAdd);
  QCoro::Task<> addRate(RatesCompanion rate);
  QCoro::Task<> addLoss(std::string itemId, DateTime date, double kg, std::string note = {});
  QCoro::Task<std::string> addAccount(std::string name);

  // Whole-row updates; true when the row was written, false when no live row has its id (a row
  // deleted meanwhile is not brought back).
  QCoro::Task<bool> updateItem(Item item);
  QCoro::Task<bool> updateParty(Party party);
  QCoro::Task<bool> updateAccount(Account account);
  QCoro::Task<bool> updatePayment(Payment payment);
  QCoro::Task<bool> updateTransfer(Transfer transfer);
  QCoro::Task<bool> updateExpense(Expense expense);
  QCoro::Task<bool> updateCashAdd(CashAdd cashAdd);
  QCoro::Task<bool> updateLoss(StockLoss loss);
  QCoro::Task<> reorderAccounts(std::vector<std::string> ids);

  // Edits from the forms: the update above, answered as what the form shows. The whole row is
  // written whatever the book got meanwhile (the last writer wins); only a row deleted meanwhile
  // is left alone (gone).
  QCoro::Task<RowEdit> editItem(Item item);
  QCoro::Task<RowEdit> editParty(Party party);
  QCoro::Task<RowEdit> editPayment(Payment payment);
  QCoro::Task<RowEdit> editTransfer(Transfer transfer);
  QCoro::Task<RowEdit> editExpense(Expense expense);
  QCoro::Task<RowEdit> editCashAdd(CashAdd cashAdd);
  QCoro::Task<RowEdit> editLoss(StockLoss loss);

  QCoro::Task<> deletePayment(std::string id);
  QCoro::Task<> deleteTransfer(std::string id);
  QCoro::Task<> deleteExpense(std::string id);
  QCoro::Task<> deleteCashAdd(std::string id);
  QCoro::Task<> deleteLoss(std::string id);
  QCoro::Task<> deleteRate(std::string id);
  // Guarded: false (nothing written) while live rows still name it.
  QCoro::Task<bool> deleteItem(std::string id);
  QCoro::Task<bool> deleteParty(std::string id);
  QCoro::Task<bool> deleteAccount(std::string id);

  // ---- day records ----
  QCoro::Task<> setOpening(DateTime day, int64_t amount);
  // The opening cash of a day that has no live cash record yet; false, writing nothing, when
  // the day got one meanwhile (from another device), which is kept.
  QCoro::Task<bool> setOpeningIfNone(DateTime day, int64_t amount);
  QCoro::Task<> setCounted(DateTime day, std::optional<int64_t> amount);
  QCoro::Task<> setBalance(std::string accountId, DateTime day, int64_t amount);
  QCoro::Task<> deleteBalance(std::string id);
  // Item id -> rate of the day, written in the given order.
  QCoro::Task<> setTodayRates(std::vector<std::pair<std::string, int64_t>> rates, DateTime day);

  // The current state's reports are being made on their thread and come with reportsChanged;
  // false once adopted, or when making them failed (the state before's are shown meanwhile).
  bool reportsComing() const { return state().reportsPending() && !reportsFailed_; }

 signals:
  // The current state took its party balances and cost book from the reports' thread (its
  // balances() and costBook() answered the state before's until now).
  void reportsChanged();

 private:
  struct SourceState {
    bool reading = false;
    bool again = false;
  };

  void startSource(Source s);
  QCoro::Task<> readSource(Source s);
  struct BillIndexes {
    std::shared_ptr<const BillChunkIndexes<Trade>> lines;
    std::shared_ptr<const BillChunkIndexes<Payment>> payments;
    std::shared_ptr<const IdChunkIndexes<Bill>> billIds;
    std::shared_ptr<const IdChunkIndexes<Trade>> lineIds;
    std::shared_ptr<const IdChunkIndexes<Payment>> paymentIds;
  };
  void deliver(Source s, LedgerChanges changes, std::optional<BillIndexes> indexes = std::nullopt);
  // Failures are left to the next announcement, but never silently: each one is logged.
  static void reportFailure(Source s, const std::string& what);

  template <typename R>
  QCoro::Task<bool> updateRow(R row);
  template <typename R>
  QCoro::Task<> deleteRow(std::string id);

  AppDatabase& db_;
  std::vector<DatabaseSubscription> subs_;
  std::array<SourceState, kSourceCount> sources_{};
  std::array<bool, kSourceCount> delivered_{};
  // Worker-side copy of the live bills, lines and payments; touched only inside jobs.
  std::shared_ptr<ledger_store::JointRows> joint_;
  void dropChangeLog();
  void retire(LedgerState previous);
  // The threads freeing old states and making reports (std::future), kept out of this header.
  struct Threads;
  std::unique_ptr<Threads> threads_;
  // Party balances and the cost book of each new state, made on a thread of their own once it is
  // published and handed to the state, so that no report screen has to make them. One at a time;
  // a state published meanwhile is done next.
  void startReports();
  struct ReportsMailbox;
  std::shared_ptr<ReportsMailbox> reportsMailbox_;
  std::shared_ptr<ReportCarry> reportCarry_;  // touched only by the reports' thread
  bool reportsAgain_ = false;
  bool reportsFailed_ = false;
  // Frees the reports a state no longer answers on a thread of their own, as retire() does.
  void retireReports(std::vector<std::shared_ptr<const void>> old);
  struct Reports {
    LedgerLists lists;  // what they were made from
    std::shared_ptr<const IdIndex<Paise>> balances;
    std::shared_ptr<const CostBook> book;
  };
  std::optional<Reports> lastReports_;  // handed on to a state of the same lists
  int deliveredCount_ = 0;
};

}  // namespace kestrava
