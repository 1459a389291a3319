/*
 * Turns table changes into published ledger states. A change re-reads its source in a database
 * task, deliver merges the rows into a copy of the state and publishes it, and startReports has
 * another thread work out the balances and the cost book, which come back as a queued call. The
 * edit methods run a transaction and leave the state alone; their effect arrives through the table
 * subscriptions. Replaced states and reports are freed on retiring threads. The state and the
 * flags belong to the holder's thread, while joint_ is used inside database tasks and reportCarry_
 * inside the report thread.
 */
#include "logic/ledger_cubit.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>

#include <qcoro/qcorosignal.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "data/app_database.h"
#include "data/ledger_store.h"
#include "domain/party_ledger.h"
#include "logic/logging.h"
#include "logic/report_carry.h"

namespace kestrava {

namespace {
// Stock losses pass through here on insert and on update, so two entries of the same local day
// carry the same date whatever time was given.
DateTime localMidnight(const DateTime& t) { return t.toLocal().startOfDay(); }

// Large blocks (a state's indexes and report arrays, made again for each state) are mapped on
// their own and handed back when freed. By default the allocator raises this bound to the size
// of the largest block freed, and such blocks then stay in the heap between live rows.
void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
  // The bound is 256 KiB. Setting it by hand also turns off glibc's own adjustment of it, and the
  // static makes the call happen once per process.
  static const bool set = mallopt(M_MMAP_THRESHOLD, 256 * 1024) != 0;
  (void)set;
#endif
}
// What a whole-book re-read and an old state leave freed in the heaps (the worker's and this
// thread's) stays counted against the program until it is handed back; at most one thread at a
// time does it.
void handBackFreedMemory() {
#if defined(__GLIBC__)
  static std::atomic<bool> busy{false};
  // exchange returns the old value, so of two threads arriving together one sees false and trims,
  // and the other leaves without waiting.
  if (busy.exchange(true)) return;
  malloc_trim(0);
  busy = false;
#endif
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

struct LedgerCubit::Threads {
  // A future from std::async waits in its destructor until its thread has finished. Unfinished
  // ones are therefore kept here instead of being dropped where they were made, and destroying the
  // holder waits for them.
  std::vector<std::future<void>> retiring;
  // One run at a time: startReports replaces this future only when it is empty or ready, since
  // assigning over a running one would block.
  std::future<void> reports;
};

LedgerCubit::LedgerCubit(AppDatabase& db, QObject* parent)
    : StateHolder(LedgerState(), parent), db_(db), threads_(std::make_unique<Threads>()) {
  keepLargeBlocksMapped();
  // Gives holders in one process change logs of their own: the first uses ledger_changes_1, the
  // next ledger_changes_2.
  static std::atomic<uint64_t> serial{0};
  joint_ = std::make_shared<ledger_store::JointRows>("ledger_changes_" + std::to_string(++serial));
  // The position in this list is the Source value, so the order must follow that enum, as must the
  // names in reportFailure. Bills, trades and payments form one source because they are read
  // together.
  static const std::array<std::set<std::string>, kSourceCount> tables = {{
      {"items"},
      {"parties"},
      {"bills", "trades", "payments"},
      {"rates"},
      {"accounts"},
      {"transfers"},
      {"expenses"},
      {"cash_days"},
      {"account_balances"},
      {"cash_adds"},
      {"stock_losses"},
  }};
  subs_.reserve(kSourceCount);
  for (int i = 0; i < kSourceCount; ++i) {
    const auto s = static_cast<Source>(i);
    // Subscribed before the first read starts: a change that lands during that read is then
    // announced and read afterwards, not missed.
    subs_.push_back(db_.onTablesUpdated(tables[i], [this, s](const std::set<std::string>&) { startSource(s); }));
    startSource(s);
  }
}

struct LedgerCubit::ReportsMailbox {
  std::mutex mutex;
  LedgerCubit* owner = nullptr;  // none once the holder is going
};

LedgerCubit::~LedgerCubit() {
  // With the lock held, a report thread has either queued its call already or will find no owner.
  // Qt discards a queued call when its context object is destroyed. The lock ends with this block,
  // before threads_ is destroyed, because that waits for the report thread, which takes the same
  // lock.
  if (reportsMailbox_) {
    std::lock_guard lock(reportsMailbox_->mutex);
    reportsMailbox_->owner = nullptr;
  }
  for (auto& sub : subs_) sub.cancel();
  // A closed holder has already dropped its log in close().
  if (!isClosed()) dropChangeLog();
}

void LedgerCubit::close() {
  if (isClosed()) return;
  for (auto& sub : subs_) sub.cancel();
  dropChangeLog();
  StateHolder::close();
}

void LedgerCubit::dropChangeLog() {
  if (db_.isClosed()) return;
  // The task holds the cache itself and not this, as it may run after the holder has been
  // destroyed.
  std::shared_ptr<ledger_store::JointRows> cache = joint_;
  // Queued behind any re-read in flight; the triggers stop recording for a holder that is gone.
  auto task = db_.read([cache](Connection& c) { cache->drop(c); });
  // The task is passed as a parameter and so moves into the coroutine's frame, which lives on
  // after this function returns. A capture would sit in the lambda object, which is gone at the
  // end of the statement. Nobody awaits the result, so failures end in the log.
  [](QCoro::Task<> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const std::exception& e) {
      qCWarning(lcLogic, "Ledger: dropping the change log failed: %s", e.what());
    } catch (...) {
      qCWarning(lcLogic, "Ledger: dropping the change log failed");
    }
  }(std::move(task));
}

void LedgerCubit::startSource(Source s) {
  if (isClosed()) return;
  auto& st = sources_[s];
  // Re-reads of one source never overlap; a change announced meanwhile is read after it.
  if (st.reading) {
    // A flag and not a count: three announcements during one read lead to a single further read,
    // which sees all three changes.
    st.again = true;
    return;
  }
  st.reading = true;
  st.again = false;
  readSource(s);
}

QCoro::Task<> LedgerCubit::readSource(Source s) {
  // The holder can be destroyed while the read is awaited; self turns null then, and is checked
  // before the members are used again.
  QPointer<LedgerCubit> self(this);
  AppDatabase* db = &db_;
  std::optional<LedgerChanges> changes;
  std::optional<BillIndexes> indexes;
  std::string failure;
  try {
    LedgerChanges ch;
    switch (s) {
      case kItems:
        ch.items = makeRows(co_await db->read(ledger_store::liveRows<Item>));
        break;
      case kParties:
        ch.parties = makeRows(co_await db->read(ledger_store::liveRows<Party>));
        break;
      case kBillsTradesPayments: {
        // Carries the three lists and their indexes out of one database task, so that they all
        // describe the tables at the same moment. Separate reads could pair a bill with the lines
        // of a later change.
        struct Joint {
          RowList<Bill> bills;
          RowList<Trade> trades;
          RowList<Payment> payments;
          std::shared_ptr<const BillChunkIndexes<Trade>> lineIndexes;
          std::shared_ptr<const BillChunkIndexes<Payment>> paymentIndexes;
          std::shared_ptr<const IdChunkIndexes<Bill>> billIds;
          std::shared_ptr<const IdChunkIndexes<Trade>> lineIds;
          std::shared_ptr<const IdChunkIndexes<Payment>> paymentIds;
        };
        std::shared_ptr<ledger_store::JointRows> cache = joint_;
        auto task = db->read([cache](Connection& c) {
          // Must come first: the lists and indexes returned below are those this refresh leaves in
          // the cache.
          cache->refresh(c);
          return Joint{cache->bills(),          cache->trades(),  cache->payments(), cache->lineIndexes(),
                       cache->paymentIndexes(), cache->billIds(), cache->lineIds(),  cache->paymentIds()};
        });
        Joint j = co_await std::move(task);
        ch.bills = std::move(j.bills);
        ch.trades = std::move(j.trades);
        ch.payments = std::move(j.payments);
        // Set for this source alone; for the others indexes stays empty and deliver adopts none.
        indexes = BillIndexes{std::move(j.lineIndexes), std::move(j.paymentIndexes), std::move(j.billIds),
                              std::move(j.lineIds), std::move(j.paymentIds)};
        break;
      }
      case kRates:
        ch.rates = makeRows(co_await db->read(ledger_store::liveRows<MarketRate>));
        break;
      case kAccounts:
        ch.accounts = makeRows(co_await db->read(ledger_store::liveAccounts));
        break;
      case kTransfers:
        ch.transfers = makeRows(co_await db->read(ledger_store::liveRows<Transfer>));
        break;
      case kExpenses:
        ch.expenses = makeRows(co_await db->read(ledger_store::liveRows<Expense>));
        break;
      case kCashDays:
        ch.cashDays = makeRows(co_await db->read(ledger_store::liveRows<CashDay>));
        break;
      case kBankBalances:
        ch.bankBalances = makeRows(co_await db->read(ledger_store::liveRows<AccountBalance>));
        break;
      case kCashAdds:
        ch.cashAdds = makeRows(co_await db->read(ledger_store::liveRows<CashAdd>));
        break;
      case kLosses:
        ch.losses = makeRows(co_await db->read(ledger_store::liveRows<StockLoss>));
        break;
      case kSourceCount:
        break;
    }
    changes = std::move(ch);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  if (!self || self->isClosed()) co_return;
  // The source is free again before anything else can fail or re-enter: a read that failed,
  // or a delivery whose listener threw, must not leave it marked as reading for good (every
  // later announcement would then be dropped).
  auto& st = self->sources_[s];
  st.reading = false;
  // Taken out before the delivery, since startSource clears the flag if a listener sets off
  // another read of this source.
  const bool again = std::exchange(st.again, false);
  if (changes) {
    try {
      self->deliver(s, std::move(*changes), std::move(indexes));
    } catch (const std::exception& e) {
      reportFailure(s, std::string("delivery: ") + e.what());
    } catch (...) {
      reportFailure(s, "delivery: unknown error");
    }
  } else if (!db->isClosed()) {
    // A failed read changes nothing; the next announcement of its tables reads again.
    reportFailure(s, failure);
  }
  // A read started during the delivery already covers what was announced before it.
  if (again && self && !self->isClosed() && !self->sources_[s].reading) self->startSource(s);
}

// Failures are logged and go no further: the state keeps the rows it had, and a source that has
// not yet been delivered keeps loaded false.
void LedgerCubit::reportFailure(Source s, const std::string& what) {
  static const char* const names[kSourceCount] = {
      "items",    "parties",   "bills, trades and payments", "rates",     "accounts",    "transfers",
      "expenses", "cash days", "account balances",           "cash adds", "stock losses"};
  qCWarning(lcLogic, "Ledger: reading %s failed: %s", names[s], what.c_str());
}

void LedgerCubit::deliver(Source s, LedgerChanges changes, std::optional<BillIndexes> indexes) {
  // Counts sources and not deliveries. Reading the items twice adds one, so loaded turns true when
  // the last source has its first delivery, and stays true afterwards.
  if (!delivered_[s]) {
    delivered_[s] = true;
    ++deliveredCount_;
  }
  changes.loaded = deliveredCount_ == kSourceCount;
  // A copy of the outgoing state, held past publish so that retire can take over its release.
  LedgerState previous = state();
  LedgerState next = state().copyWith(changes);
  // These indexes were built with the very lists in changes, so they go to the state made from
  // those lists and to no other.
  if (indexes) {
    next.adoptBillIndexes(std::move(indexes->lines), std::move(indexes->payments));
    next.adoptIdIndexes(std::move(indexes->billIds), std::move(indexes->lineIds), std::move(indexes->paymentIds));
  }
  // The reports come from their own thread: until then the screens show the last ones, and a
  // change of other tables keeps them as they were.
  next.awaitReports(previous);
  // The lists go in together with the reports made from them, because those may be older than the
  // lists in next.
  if (lastReports_) next.adoptReports(lastReports_->lists, lastReports_->balances, lastReports_->book);
  // publish comes before startReports, which takes the lists it works on from the published state.
  publish(std::move(next));
  retire(std::move(previous));
  startReports();
}

void LedgerCubit::startReports() {
  // The thread below gets its lists from this copy, so a state published meanwhile does not change
  // what the run works on.
  const LedgerState current = state();
  // Nothing is worked out from a partly loaded book; the delivery that completes it gets past this
  // check.
  if (!current.loaded() || !current.reportsPending() || isClosed()) return;
  // A wait of zero seconds only asks whether the run has ended. Runs must not overlap, since they
  // share one ReportCarry without a lock. If states 2, 3 and 4 are published while the reports of
  // state 1 are being made, the flag leads to one more run, for state 4.
  if (threads_->reports.valid() && threads_->reports.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    reportsAgain_ = true;
    return;
  }
  reportsAgain_ = false;
  reportsFailed_ = false;
  // Made once and shared with the report threads, so its mutex is still there for a thread that
  // finishes while the holder is being destroyed.
  if (!reportsMailbox_) {
    reportsMailbox_ = std::make_shared<ReportsMailbox>();
    reportsMailbox_->owner = this;
  }
  try {
    // Kept from run to run, as it holds what the next update builds on.
    if (!reportCarry_) reportCarry_ = std::make_shared<ReportCarry>();
    // The worker's bill indexes of these lists serve the reports too, instead of a second copy.
    threads_->reports = std::async(
        std::launch::async, [mailbox = reportsMailbox_, carry = reportCarry_, lists = current.lists(),
                             lineIndexes = current.lineBillIndexes(), paymentIndexes = current.paymentBillIndexes()] {
          // Both stay null when the update throws. The call to the holder is queued all the same:
          // it is where a failure is made known and where a waiting run is started.
          std::shared_ptr<const IdIndex<Paise>> balances;
          std::shared_ptr<const CostBook> book;
          try {
            // Carried from the last state's: only what changed since is worked out again.
            ReportCarry::Reports made = carry->update(lists, lineIndexes, paymentIndexes);
            balances = std::move(made.balances);
            book = std::move(made.book);
          } catch (const std::exception& e) {
            qCWarning(lcLogic, "Ledger: making the reports failed: %s", e.what());
            *carry = ReportCarry();  // the next state's are made afresh
          }
          // Held until the call is queued, so the destructor cannot clear the owner between the
          // check and its use.
          std::lock_guard lock(mailbox->mutex);
          if (!mailbox->owner) return;
          // Queued with the holder as context, so the body runs on the holder's thread, where
          // state() and the flags may be used without a lock.
          QMetaObject::invokeMethod(
              mailbox->owner,
              [owner = mailbox->owner, lists, balances, book] {
                try {
                  // This call is queued shortly before the thread ends and can arrive first.
                  // Without the wait, startReports below could find the future not ready, set
                  // reportsAgain_ and return, and no later call would be due to pick the flag up.
                  owner->threads_->reports.wait();  // the thread is past its last step
                  if (balances && book) {
                    // The reports the screens showed until now may be the book's largest maps: they
                    // are freed off this thread.
                    std::vector<std::shared_ptr<const void>> old;
                    // Collected before the new reports are adopted. The extra references keep the
                    // old maps from being freed here when the state and lastReports_ let go of
                    // them.
                    const auto [earlierBalances, earlierBook] = owner->state().earlierReports();
                    old.insert(old.end(), {earlierBalances, earlierBook});
                    if (owner->lastReports_)
                      old.insert(old.end(), {owner->lastReports_->balances, owner->lastReports_->book});
                    owner->lastReports_ = Reports{lists, balances, book};
                    // Compared before and after adopting, so the signal goes out when this run
                    // ended the wait. A state whose lists have moved on can still be pending; it
                    // gets its signal from a later run.
                    const bool pending = owner->state().reportsPending();
                    owner->state().adoptReports(lists, balances, book);
                    owner->retireReports(std::move(old));
                    if (pending && !owner->state().reportsPending() && !owner->isClosed()) emit owner->reportsChanged();
                  } else if (!owner->reportsAgain_ && !owner->isClosed()) {
                    // Pages waiting for them show the last ones instead.
                    owner->reportsFailed_ = true;
                    // Left out when another run is due, as that one may still bring the reports.
                    emit owner->reportsChanged();
                  }
                  // A state published meanwhile (or the next change after a failure) is done next.
                  if (owner->reportsAgain_) owner->startReports();
                } catch (const std::exception& e) {
                  // An exception must not leave a queued call, because Qt's event loop does not
                  // support exceptions passing through it.
                  qCWarning(lcLogic, "Ledger: taking the reports failed: %s", e.what());
                }
              },
              Qt::QueuedConnection);
        });
  } catch (const std::system_error&) {
    // No thread to be had: the reports are made when a screen asks for them.
    current.makeReportsHere();
    // Tells waiting pages to look again, since no queued call will follow.
    emit reportsChanged();
  }
}

void LedgerCubit::retireReports(std::vector<std::shared_ptr<const void>> old) {
  // Removes finished futures, whose destructors return at once. Erasing a running one would stop
  // this thread until it was done.
  std::erase_if(threads_->retiring,
                [](std::future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  try {
    // shared_ptr<const void> keeps the deleter of the real type, so maps of different types can
    // share one list. Clearing it frees those that nothing else still holds.
    threads_->retiring.push_back(std::async(std::launch::async, [o = std::move(old)]() mutable { o.clear(); }));
  } catch (const std::system_error&) {
    // No thread to be had: they are freed here instead.
  }
}

void LedgerCubit::retire(LedgerState previous) {
  // Freeing an old state's whole-book maps (and any lists a full read replaced) can take longer
  // than building the new state; do it off the user-interface thread and off the database queue.
  std::erase_if(threads_->retiring,
                [](std::future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  try {
    threads_->retiring.push_back(std::async(std::launch::async, [p = std::move(previous)]() mutable {
      // Empties the old state before the memory is handed back. Left to the lambda's own
      // destruction, it would be freed after the trim, which would then miss it.
      p = LedgerState();
      handBackFreedMemory();
    }));
  } catch (const std::system_error&) {
    // No thread to be had: the old lists are freed here instead (previous goes out of scope).
  }
}

// ---------------------------------------------------------------------------------------------
// Bills

QCoro::Task<std::string> LedgerCubit::addBill(BillsCompanion header, std::vector<TradesCompanion> lines,
                                              std::vector<AccountAmount> paid) {
  // The arguments are captured by value, here and in the other edits, because the transaction may
  // run after this function has returned.
  return db_.transaction(
      [header, lines, paid](Connection& c) { return ledger_store::addBill(c, header, lines, paid); });
}

QCoro::Task<std::string> LedgerCubit::addBillWithLoss(BillsCompanion header, std::vector<TradesCompanion> lines,
                                                      std::vector<AccountAmount> paid, std::string itemId,
                                                      DateTime date, double kg) {
  const auto loss =
      StockLossesCompanion::insert(itemId, localMidnight(date), kg, NoteInsert{Value<std::string>(std::string())});
  // Bill and loss share one transaction, so a failure in either leaves neither stored.
  return db_.transaction([header, lines, paid, loss](Connection& c) {
    return ledger_store::addBillWithLoss(c, header, lines, paid, loss);
  });
}

QCoro::Task<> LedgerCubit::replaceBill(Bill bill, std::vector<TradesCompanion> lines, std::vector<AccountAmount> paid) {
  // Replacing, updating and deleting work with the same cache as the joint read. It is passed as a
  // shared pointer so that it outlasts the holder if the transaction runs late.
  return db_.transaction(
      [cache = joint_, bill, lines, paid](Connection& c) { ledger_store::replaceBill(c, *cache, bill, lines, paid); });
}

QCoro::Task<> LedgerCubit::updateBill(Bill bill, std::vector<Trade> changedLines, std::vector<AccountAmount> paid) {
  return db_.transaction([cache = joint_, bill, changedLines, paid](Connection& c) {
    ledger_store::updateBill(c, *cache, bill, changedLines, paid);
  });
}

QCoro::Task<> LedgerCubit::deleteBill(std::string billId) {
  return db_.transaction([cache = joint_, billId](Connection& c) { ledger_store::deleteBill(c, *cache, billId); });
}

QCoro::Task<> LedgerCubit::deleteTrade(std::string lineId) {
  return db_.transaction([cache = joint_, lineId](Connection& c) { ledger_store::deleteTrade(c, *cache, lineId); });
}

// Waits until the published state has caught up with the database for one bill. The stored counts
// of lines and payments are read first and compared with each state looked at: for 3 lines and 1
// payment, a state with the bill and 2 lines is not ready. On timeout or closing the current state
// is returned as it is, perhaps without the bill, and an empty state if the holder is gone, so
// callers must check.
QCoro::Task<LedgerState> LedgerCubit::stateWithBill(std::string billId) {
  QPointer<LedgerCubit> self(this);
  auto countsTask = db_.read([billId](Connection& c) { return ledger_store::billLineAndPaymentCounts(c, billId); });
  const auto counts = co_await std::move(countsTask);
  if (!self) co_return LedgerState();
  auto ready = [&](const LedgerState& s) {
    return s.bill(billId) != nullptr && static_cast<int64_t>(s.linesOf(billId).size()) == counts.first &&
           static_cast<int64_t>(s.paymentsOf(billId).size()) == counts.second;
  };
  // Covers the waiting for states; the count read above is not part of the five seconds.
  const QDeadlineTimer deadline(std::chrono::milliseconds(5000));
  while (true) {
    // Checked before waiting, because the bill may have arrived during the count read, and then no
    // further change need come.
    if (ready(self->state()) || self->isClosed()) co_return self->state();
    // Worked out again on every round, so that unrelated changes do not extend the wait: after a
    // change at 2 seconds, the next wait lasts at most 3.
    const auto left = deadline.remainingTimeAsDuration();
    if (left.count() <= 0) co_return self->state();
    // Empty when the time ran out before the signal came.
    const auto got = co_await qCoro(self.data(), &StateHolderBase::changed,
                                    std::chrono::duration_cast<std::chrono::milliseconds>(left));
    if (!self) co_return LedgerState();
    if (!got) co_return self->state();
  }
}

// ---------------------------------------------------------------------------------------------
// Entries

QCoro::Task<> LedgerCubit::addItem(ItemsCompanion item) {
  return db_.transaction([item](Connection& c) { ledger_store::insert(c, item); });
}

QCoro::Task<std::string> LedgerCubit::addParty(PartiesCompanion party) {
  return db_.transaction([party](Connection& c) { return ledger_store::addParty(c, party); });
}

QCoro::Task<> LedgerCubit::addPayment(PaymentsCompanion payment) {
  return db_.transaction([payment](Connection& c) { ledger_store::insert(c, payment); });
}

QCoro::Task<> LedgerCubit::addTransfer(TransfersCompanion transfer) {
  return db_.transaction([transfer](Connection& c) { ledger_store::insert(c, transfer); });
}

QCoro::Task<> LedgerCubit::addExpense(ExpensesCompanion expense) {
  return db_.transaction([expense](Connection& c) { ledger_store::insert(c, expense); });
}

QCoro::Task<> LedgerCubit::addCashAdd(CashAddsCompanion cashAdd) {
  return db_.transaction([cashAdd](Connection& c) { ledger_store::insert(c, cashAdd); });
}

QCoro::Task<> LedgerCubit::addRate(RatesCompanion rate) {
  return db_.transaction([rate](Connection& c) { ledger_store::insert(c, rate); });
}

QCoro::Task<> LedgerCubit::addLoss(std::string itemId, DateTime date, double kg, std::string note) {
  const auto row = StockLossesCompanion::insert(itemId, localMidnight(date), kg, NoteInsert{Value<std::string>(note)});
  return db_.transaction([row](Connection& c) { ledger_store::insert(c, row); });
}

QCoro::Task<std::string> LedgerCubit::addAccount(std::string name) {
  return db_.transaction([name](Connection& c) { return ledger_store::addAccount(c, name); });
}

template <typename R>
QCoro::Task<bool> LedgerCubit::updateRow(R row) {
  // The bool is the store's answer on whether the row was updated; asEdit turns false into
  // RowEdit::gone.
  return db_.transaction([row](Connection& c) { return ledger_store::updateLive(c, row); });
}

QCoro::Task<bool> LedgerCubit::updateItem(Item item) { return updateRow(std::move(item)); }
QCoro::Task<bool> LedgerCubit::updateParty(Party party) { return updateRow(std::move(party)); }
QCoro::Task<bool> LedgerCubit::updateAccount(Account account) { return updateRow(std::move(account)); }
QCoro::Task<bool> LedgerCubit::updatePayment(Payment payment) { return updateRow(std::move(payment)); }
QCoro::Task<bool> LedgerCubit::updateTransfer(Transfer transfer) { return updateRow(std::move(transfer)); }
QCoro::Task<bool> LedgerCubit::updateExpense(Expense expense) { return updateRow(std::move(expense)); }
QCoro::Task<bool> LedgerCubit::updateCashAdd(CashAdd cashAdd) { return updateRow(std::move(cashAdd)); }
QCoro::Task<bool> LedgerCubit::updateLoss(StockLoss loss) {
  // Matches the date form that addLoss and addBillWithLoss store.
  loss.date = localMidnight(loss.date);
  return updateRow(std::move(loss));
}

namespace {
// The task is taken by value and so lives in this coroutine's frame until it is awaited; the
// callers pass temporaries that are gone when they return.
QCoro::Task<RowEdit> asEdit(QCoro::Task<bool> update) {
  co_return (co_await std::move(update)) ? RowEdit::written : RowEdit::gone;
}
}  // namespace

QCoro::Task<RowEdit> LedgerCubit::editItem(Item item) { return asEdit(updateItem(std::move(item))); }
QCoro::Task<RowEdit> LedgerCubit::editParty(Party party) { return asEdit(updateParty(std::move(party))); }
QCoro::Task<RowEdit> LedgerCubit::editPayment(Payment payment) { return asEdit(updatePayment(std::move(payment))); }
QCoro::Task<RowEdit> LedgerCubit::editTransfer(Transfer transfer) {
  return asEdit(updateTransfer(std::move(transfer)));
}
QCoro::Task<RowEdit> LedgerCubit::editExpense(Expense expense) { return asEdit(updateExpense(std::move(expense))); }
QCoro::Task<RowEdit> LedgerCubit::editCashAdd(CashAdd cashAdd) { return asEdit(updateCashAdd(std::move(cashAdd))); }
QCoro::Task<RowEdit> LedgerCubit::editLoss(StockLoss loss) { return asEdit(updateLoss(std::move(loss))); }

QCoro::Task<> LedgerCubit::reorderAccounts(std::vector<std::string> ids) {
  // One transaction for the whole list, so a failure part-way does not leave a half-changed order.
  return db_.transaction([ids](Connection& c) { ledger_store::reorderAccounts(c, ids); });
}

template <typename R>
QCoro::Task<> LedgerCubit::deleteRow(std::string id) {
  // R selects the table and has to be named by the caller, since an id string does not tell it.
  return db_.transaction([id](Connection& c) { ledger_store::deleteById<R>(c, id); });
}

QCoro::Task<> LedgerCubit::deletePayment(std::string id) { return deleteRow<Payment>(std::move(id)); }
QCoro::Task<> LedgerCubit::deleteTransfer(std::string id) { return deleteRow<Transfer>(std::move(id)); }
QCoro::Task<> LedgerCubit::deleteExpense(std::string id) { return deleteRow<Expense>(std::move(id)); }
QCoro::Task<> LedgerCubit::deleteCashAdd(std::string id) { return deleteRow<CashAdd>(std::move(id)); }
QCoro::Task<> LedgerCubit::deleteLoss(std::string id) { return deleteRow<StockLoss>(std::move(id)); }
QCoro::Task<> LedgerCubit::deleteRate(std::string id) { return deleteRow<MarketRate>(std::move(id)); }
QCoro::Task<> LedgerCubit::deleteBalance(std::string id) { return deleteRow<AccountBalance>(std::move(id)); }

// Items, parties and accounts have delete functions of their own in the store. They answer with a
// bool, unlike the deleteRow methods, and the caller has to look at it.
QCoro::Task<bool> LedgerCubit::deleteItem(std::string id) {
  return db_.transaction([id](Connection& c) { return ledger_store::deleteItem(c, id); });
}

QCoro::Task<bool> LedgerCubit::deleteParty(std::string id) {
  return db_.transaction([id](Connection& c) { return ledger_store::deleteParty(c, id); });
}

QCoro::Task<bool> LedgerCubit::deleteAccount(std::string id) {
  return db_.transaction([id](Connection& c) { return ledger_store::deleteAccount(c, id); });
}

// ---------------------------------------------------------------------------------------------
// Day records

QCoro::Task<> LedgerCubit::setOpening(DateTime day, int64_t amount) {
  return db_.transaction([day, amount](Connection& c) { ledger_store::setOpening(c, day, amount); });
}

QCoro::Task<bool> LedgerCubit::setOpeningIfNone(DateTime day, int64_t amount) {
  // The check and the write share a transaction, so no other write can put in an opening between
  // them.
  return db_.transaction([day, amount](Connection& c) { return ledger_store::setOpeningIfNone(c, day, amount); });
}

QCoro::Task<> LedgerCubit::setCounted(DateTime day, std::optional<int64_t> amount) {
  // An absent amount is passed on as absent and is not the same as a count of zero.
  return db_.transaction([day, amount](Connection& c) { ledger_store::setCounted(c, day, amount); });
}

QCoro::Task<> LedgerCubit::setBalance(std::string accountId, DateTime day, int64_t amount) {
  return db_.transaction(
      [accountId, day, amount](Connection& c) { ledger_store::setBalance(c, accountId, day, amount); });
}

QCoro::Task<> LedgerCubit::setTodayRates(std::vector<std::pair<std::string, int64_t>> rates, DateTime day) {
  // The rates are written together: if one fails, none of the list is stored.
  return db_.transaction([rates, day](Connection& c) { ledger_store::setTodayRates(c, rates, day); });
}

}  // namespace kestrava
