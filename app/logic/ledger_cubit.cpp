#include "logic/ledger_cubit.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <future>
#include <chrono>
#include <system_error>
#include <utility>

#include <qcoro/qcorosignal.h>

#include "data/record_ids.h"
#include "logic/keyed_rows.h"
#include "logic/ledger_rows.h"

namespace kestrava {

using namespace ledger_rows;

namespace {


// Inserts a partial row; an absent id gets a new id, absent stamps the given time, every other
// absent column its table default.
template <CompanionType C>
void insertCompanion(Connection& c, const char* table, const C& row, int64_t stampMs) {
  ColumnMap cols = toColumns(row);
  if (!findColumn(cols, "id")) cols.insert(cols.begin(), {"id", newId()});
  if (!findColumn(cols, "created_at")) cols.emplace_back("created_at", stampMs);
  if (!findColumn(cols, "updated_at")) cols.emplace_back("updated_at", stampMs);
  std::string names;
  std::string marks;
  std::vector<SqlValue> values;
  for (auto& [name, value] : cols) {
    if (!values.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += name;
    marks += "?";
    values.push_back(std::move(value));
  }
  c.execute(std::string("INSERT INTO ") + table + " (" + names + ") VALUES (" + marks + ")", values);
}

void insertLines(Connection& c, const std::string& billId, const std::string& rev,
                 const std::vector<TradesCompanion>& lines, int64_t stampMs) {
  for (const auto& line : lines) {
    TradesCompanion t;
    t.billId = billId;
    t.billRev = Nullable<std::string>(rev);
    t.itemId = line.itemId;
    t.quantity = line.quantity;
    t.bags = line.bags;
    t.deductionPct = line.deductionPct;
    t.bagKg = line.bagKg;
    t.rate = line.rate;
    insertCompanion(c, "trades", t, stampMs);
  }
}

// Payments of a bill write; nothing of zero or less is ever written as a payment.
void insertPaid(Connection& c, const std::string& billId, const std::string& rev, TradeKind kind,
                const DateTime& date, const Nullable<std::string>& partyId, const std::vector<AccountAmount>& paid,
                int64_t stampMs) {
  for (const auto& p : paid) {
    if (p.amount <= 0) continue;
    PaymentsInsert opt;
    opt.partyId = partyId;
    opt.billId = Nullable<std::string>(billId);
    opt.billRev = Nullable<std::string>(rev);
    const auto row = PaymentsCompanion::insert(
        p.accountId, date, p.amount, kind == TradeKind::sale ? PaymentDirection::received : PaymentDirection::paid, opt);
    insertCompanion(c, "payments", row, stampMs);
  }
}

std::vector<Trade> liveLinesOf(Connection& c, const std::string& billId) {
  return select<Trade>(c, "deleted_at IS NULL AND bill_id = ?", {billId});
}

TradesCompanion copyLine(const Trade& t) {
  TradesCompanion r;
  r.billId = t.billId;
  r.itemId = t.itemId;
  r.quantity = t.quantity;
  r.bags = t.bags;
  r.deductionPct = t.deductionPct;
  r.bagKg = t.bagKg;
  r.rate = t.rate;
  return r;
}

// Rewrites the bill under a new revision; `keepPayments` re-inserts the stored payments whole
// (notes included) instead of writing `paid`.
void writeBill(Connection& c, const Bill& bill, const std::vector<TradesCompanion>& lines,
               const std::vector<AccountAmount>& paid, bool keepPayments, int64_t stampMs) {
  const std::string rev = newId();
  Bill b = bill;
  b.rev = rev;
  b.updatedAt = DateTime::utcFromMillis(stampMs);
  b.deletedAt = std::nullopt;
  // Only a live bill is rewritten; a bill deleted meanwhile stays deleted and nothing is written.
  if (updateWhole(c, b, /*liveOnly=*/true) == 0) throw BillGoneError(bill.id);
  std::vector<Payment> stored;
  if (keepPayments) stored = select<Payment>(c, "deleted_at IS NULL AND bill_id = ?", {bill.id}, "id ASC");
  softDelete(c, "trades", "bill_id = ?", {bill.id}, stampMs);
  softDelete(c, "payments", "bill_id = ?", {bill.id}, stampMs);
  insertLines(c, bill.id, rev, lines, stampMs);
  if (!keepPayments) {
    insertPaid(c, bill.id, rev, bill.kind, bill.date, bill.partyId, paid, stampMs);
    return;
  }
  for (Payment p : stored) {
    if (p.amount <= 0) continue;
    p.id = newId();
    p.createdAt = p.updatedAt = DateTime::utcFromMillis(stampMs);
    p.deletedAt = std::nullopt;
    p.billRev = rev;
    insert(c, p);
  }
}

DateTime localMidnight(const DateTime& t) { return t.toLocal().startOfDay(); }

}  // namespace

struct LedgerCubit::JointCache {
  std::string log;  // name of the temporary table of changed rowids
  bool primed = false;
  KeyedRows<Bill> bills;
  KeyedRows<Trade> trades;
  KeyedRows<Payment> payments;

  void createLog(Connection& c) {
    c.execute("CREATE TEMP TABLE IF NOT EXISTS " + log +
              " (tbl INTEGER NOT NULL, rid INTEGER NOT NULL, PRIMARY KEY (tbl, rid)) WITHOUT ROWID");
    const char* tables[] = {"bills", "trades", "payments"};
    for (int t = 0; t < 3; ++t) {
      const std::string tag = std::to_string(t);
      const std::string table = tables[t];
      const std::string head = "CREATE TEMP TRIGGER IF NOT EXISTS " + log + "_" + table;
      // Names inside a trigger body may not be qualified; the temp table is found first.
      const std::string add = "INSERT OR IGNORE INTO " + log + " (tbl, rid) VALUES (" + tag + ", ";
      c.execute(head + "_i AFTER INSERT ON main." + table + " BEGIN " + add + "new.rowid); END");
      c.execute(head + "_u AFTER UPDATE ON main." + table + " BEGIN " + add + "old.rowid); " + add +
                "new.rowid); END");
      c.execute(head + "_d AFTER DELETE ON main." + table + " BEGIN " + add + "old.rowid); END");
    }
  }

  void dropLog(Connection& c) {
    for (const char* table : {"bills", "trades", "payments"})
      for (const char* kind : {"_i", "_u", "_d"}) c.execute("DROP TRIGGER IF EXISTS temp." + log + "_" + table + kind);
    c.execute("DROP TABLE IF EXISTS temp." + log);
  }

  // One read transaction: a bill never shows without the lines and payments committed with it.
  void refresh(Connection& c) {
    Transaction tx(c, Transaction::Mode::deferred);
    if (!primed) {
      createLog(c);
      c.execute("DELETE FROM temp." + log);
      bills.load(c);
      trades.load(c);
      payments.load(c);
      primed = true;
    } else {
      std::array<std::vector<int64_t>, 3> changed;
      Statement st = c.prepare("SELECT tbl, rid FROM temp." + log + " ORDER BY tbl, rid");
      while (st.step()) {
        const int64_t t = sqlite3_column_int64(st.handle(), 0);
        if (t >= 0 && t < 3) changed[static_cast<size_t>(t)].push_back(sqlite3_column_int64(st.handle(), 1));
      }
      c.execute("DELETE FROM temp." + log);
      // A change of most of the book (a sync pull, an emptied book) reads whole tables instead.
      auto big = [](const std::vector<int64_t>& ch, size_t have) { return ch.size() > 1000 && ch.size() > have / 4; };
      if (big(changed[0], bills.published.size())) bills.load(c); else bills.read(c, changed[0]);
      if (big(changed[1], trades.published.size())) trades.load(c); else trades.read(c, changed[1]);
      if (big(changed[2], payments.published.size())) payments.load(c); else payments.read(c, changed[2]);
    }
    tx.commit();
    bills.build();
    trades.build();
    payments.build();
  }
};

// ---------------------------------------------------------------------------------------------
// Loading

LedgerCubit::LedgerCubit(AppDatabase& db, QObject* parent)
    : StateHolder(LedgerState(), parent), db_(db), joint_(std::make_shared<JointCache>()) {
  static std::atomic<uint64_t> serial{0};
  joint_->log = "ledger_changes_" + std::to_string(++serial);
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
    subs_.push_back(db_.onTablesUpdated(tables[i], [this, s](const std::set<std::string>&) { startSource(s); }));
    startSource(s);
  }
}

LedgerCubit::~LedgerCubit() {
  for (auto& sub : subs_) sub.cancel();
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
  std::shared_ptr<JointCache> cache = joint_;
  // Queued behind any re-read in flight; the triggers stop recording for a holder that is gone.
  auto task = db_.run([cache](Connection& c) {
    cache->dropLog(c);
    cache->primed = false;
  });
  [](QCoro::Task<> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
    }
  }(std::move(task));
}

void LedgerCubit::startSource(Source s) {
  if (isClosed()) return;
  auto& st = sources_[s];
  // Re-reads of one source never overlap; a change announced meanwhile is read after it.
  if (st.reading) {
    st.again = true;
    return;
  }
  st.reading = true;
  st.again = false;
  readSource(s);
}

QCoro::Task<> LedgerCubit::readSource(Source s) {
  QPointer<LedgerCubit> self(this);
  AppDatabase* db = &db_;
  std::optional<LedgerChanges> changes;
  std::string failure;
  try {
    LedgerChanges ch;
    switch (s) {
      case kItems:
        ch.items = makeRows(co_await db->run([](Connection& c) { return select<Item>(c); }));
        break;
      case kParties:
        ch.parties = makeRows(co_await db->run([](Connection& c) { return select<Party>(c); }));
        break;
      case kBillsTradesPayments: {
        struct Joint {
          RowList<Bill> bills;
          RowList<Trade> trades;
          RowList<Payment> payments;
        };
        std::shared_ptr<JointCache> cache = joint_;
        auto task = db->run([cache](Connection& c) {
          try {
            cache->refresh(c);
          } catch (...) {
            // Read afresh next time rather than trust a copy that may have missed a change.
            cache->primed = false;
            throw;
          }
          return Joint{cache->bills.published, cache->trades.published, cache->payments.published};
        });
        Joint j = co_await std::move(task);
        ch.bills = std::move(j.bills);
        ch.trades = std::move(j.trades);
        ch.payments = std::move(j.payments);
        break;
      }
      case kRates:
        ch.rates = makeRows(co_await db->run([](Connection& c) { return select<MarketRate>(c); }));
        break;
      case kAccounts:
        ch.accounts = makeRows(co_await db->run([](Connection& c) {
          return select<Account>(c, "deleted_at IS NULL", {}, "(kind = 'cash') DESC, sort_order ASC, id ASC");
        }));
        break;
      case kTransfers:
        ch.transfers = makeRows(co_await db->run([](Connection& c) { return select<Transfer>(c); }));
        break;
      case kExpenses:
        ch.expenses = makeRows(co_await db->run([](Connection& c) { return select<Expense>(c); }));
        break;
      case kCashDays:
        ch.cashDays = makeRows(co_await db->run([](Connection& c) { return select<CashDay>(c); }));
        break;
      case kBankBalances:
        ch.bankBalances = makeRows(co_await db->run([](Connection& c) { return select<AccountBalance>(c); }));
        break;
      case kCashAdds:
        ch.cashAdds = makeRows(co_await db->run([](Connection& c) { return select<CashAdd>(c); }));
        break;
      case kLosses:
        ch.losses = makeRows(co_await db->run([](Connection& c) { return select<StockLoss>(c); }));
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
  const bool again = std::exchange(st.again, false);
  if (changes) {
    try {
      self->deliver(s, std::move(*changes));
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

void LedgerCubit::reportFailure(Source s, const std::string& what) {
  static const char* const names[kSourceCount] = {"items", "parties", "bills, trades and payments", "rates",
                                                  "accounts", "transfers", "expenses", "cash days",
                                                  "account balances", "cash adds", "stock losses"};
  qWarning("Ledger: reading %s failed: %s", names[s], what.c_str());
}

void LedgerCubit::deliver(Source s, LedgerChanges changes) {
  if (!delivered_[s]) {
    delivered_[s] = true;
    ++deliveredCount_;
  }
  changes.loaded = deliveredCount_ == kSourceCount;
  LedgerState previous = state();
  publish(state().copyWith(changes));
  retire(std::move(previous));
}

void LedgerCubit::retire(LedgerState previous) {
  // Freeing an old state's whole-book maps (and any lists a full read replaced) can take longer
  // than building the new state; do it off the user-interface thread and off the database queue.
  std::erase_if(retiring_, [](std::future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  try {
    retiring_.push_back(std::async(std::launch::async, [p = std::move(previous)]() mutable { p = LedgerState(); }));
  } catch (const std::system_error&) {
    // No thread to be had: the old lists are freed here instead (previous goes out of scope).
  }
}

// ---------------------------------------------------------------------------------------------
// Bills

QCoro::Task<std::string> LedgerCubit::addBill(BillsCompanion header, std::vector<TradesCompanion> lines,
                                              std::vector<AccountAmount> paid) {
  return db_.transaction([header, lines, paid](Connection& c) {
    const int64_t stamp = nowMs();
    const std::string id = newId();
    const std::string rev = newId();
    BillsCompanion h = header.copyWith({.id = Value<std::string>(id), .rev = Value<Nullable<std::string>>(rev)});
    insertCompanion(c, "bills", h, stamp);
    insertLines(c, id, rev, lines, stamp);
    const Nullable<std::string> party = header.partyId.present() ? header.partyId.value() : std::nullopt;
    insertPaid(c, id, rev, header.kind.value(), header.date.value(), party, paid, stamp);
    return id;
  });
}

QCoro::Task<> LedgerCubit::replaceBill(Bill bill, std::vector<TradesCompanion> lines, std::vector<AccountAmount> paid) {
  return db_.transaction([bill, lines, paid](Connection& c) { writeBill(c, bill, lines, paid, false, nowMs()); });
}

QCoro::Task<> LedgerCubit::updateBill(Bill bill, std::vector<Trade> changedLines, std::vector<AccountAmount> paid) {
  return db_.transaction([bill, changedLines, paid](Connection& c) {
    std::vector<TradesCompanion> lines;
    for (const Trade& stored : liveLinesOf(c, bill.id)) {
      auto it = std::find_if(changedLines.begin(), changedLines.end(), [&](const Trade& t) { return t.id == stored.id; });
      lines.push_back(copyLine(it != changedLines.end() ? *it : stored));
    }
    writeBill(c, bill, lines, paid, false, nowMs());
  });
}

QCoro::Task<> LedgerCubit::deleteBill(std::string billId) {
  return db_.transaction([billId](Connection& c) {
    const int64_t stamp = nowMs();
    softDelete(c, "trades", "bill_id = ?", {billId}, stamp);
    softDelete(c, "payments", "bill_id = ?", {billId}, stamp);
    softDelete(c, "bills", "id = ?", {billId}, stamp);
  });
}

QCoro::Task<> LedgerCubit::deleteTrade(std::string lineId) {
  return db_.transaction([lineId](Connection& c) {
    const auto line = select<Trade>(c, "deleted_at IS NULL AND id = ?", {lineId});
    if (line.empty()) return;
    const std::string billId = line.front().billId;
    const auto bill = select<Bill>(c, "deleted_at IS NULL AND id = ?", {billId});
    if (bill.empty()) throw BillGoneError(billId);
    std::vector<TradesCompanion> remaining;
    for (const Trade& t : liveLinesOf(c, billId))
      if (t.id != lineId) remaining.push_back(copyLine(t));
    const int64_t stamp = nowMs();
    if (!remaining.empty()) {
      writeBill(c, bill.front(), remaining, {}, /*keepPayments=*/true, stamp);
      return;
    }
    softDelete(c, "trades", "id = ?", {lineId}, stamp);
    softDelete(c, "payments", "bill_id = ?", {billId}, stamp);
    softDelete(c, "bills", "id = ?", {billId}, stamp);
  });
}

QCoro::Task<LedgerState> LedgerCubit::stateWithBill(std::string billId) {
  QPointer<LedgerCubit> self(this);
  auto countsTask = db_.run([billId](Connection& c) {
    const auto lines = c.selectValue("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL AND bill_id = ?", {billId});
    const auto pays = c.selectValue("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL AND bill_id = ?", {billId});
    return std::pair<int64_t, int64_t>(std::get<int64_t>(lines), std::get<int64_t>(pays));
  });
  const auto counts = co_await std::move(countsTask);
  if (!self) co_return LedgerState();
  auto ready = [&](const LedgerState& s) {
    return s.bill(billId) != nullptr && static_cast<int64_t>(s.linesOf(billId).size()) == counts.first &&
           static_cast<int64_t>(s.paymentsOf(billId).size()) == counts.second;
  };
  const QDeadlineTimer deadline(std::chrono::milliseconds(5000));
  while (true) {
    if (ready(self->state()) || self->isClosed()) co_return self->state();
    const auto left = deadline.remainingTimeAsDuration();
    if (left.count() <= 0) co_return self->state();
    const auto got = co_await qCoro(self.data(), &StateHolderBase::changed,
                                    std::chrono::duration_cast<std::chrono::milliseconds>(left));
    if (!self) co_return LedgerState();
    if (!got) co_return self->state();
  }
}

// ---------------------------------------------------------------------------------------------
// Entries

QCoro::Task<> LedgerCubit::addItem(ItemsCompanion item) {
  return db_.transaction([item](Connection& c) { insertCompanion(c, "items", item, nowMs()); });
}

QCoro::Task<std::string> LedgerCubit::addParty(PartiesCompanion party) {
  return db_.transaction([party](Connection& c) {
    const std::string id = newId();
    insertCompanion(c, "parties", party.copyWith({.id = Value<std::string>(id)}), nowMs());
    return id;
  });
}

QCoro::Task<> LedgerCubit::addPayment(PaymentsCompanion payment) {
  return db_.transaction([payment](Connection& c) { insertCompanion(c, "payments", payment, nowMs()); });
}

QCoro::Task<> LedgerCubit::addTransfer(TransfersCompanion transfer) {
  return db_.transaction([transfer](Connection& c) { insertCompanion(c, "transfers", transfer, nowMs()); });
}

QCoro::Task<> LedgerCubit::addExpense(ExpensesCompanion expense) {
  return db_.transaction([expense](Connection& c) { insertCompanion(c, "expenses", expense, nowMs()); });
}

QCoro::Task<> LedgerCubit::addCashAdd(CashAddsCompanion cashAdd) {
  return db_.transaction([cashAdd](Connection& c) { insertCompanion(c, "cash_adds", cashAdd, nowMs()); });
}

QCoro::Task<> LedgerCubit::addRate(RatesCompanion rate) {
  return db_.transaction([rate](Connection& c) { insertCompanion(c, "rates", rate, nowMs()); });
}

QCoro::Task<> LedgerCubit::addLoss(std::string itemId, DateTime date, double kg, std::string note) {
  const auto row = StockLossesCompanion::insert(itemId, localMidnight(date), kg, NoteInsert{Value<std::string>(note)});
  return db_.transaction([row](Connection& c) { insertCompanion(c, "stock_losses", row, nowMs()); });
}

QCoro::Task<std::string> LedgerCubit::addAccount(std::string name) {
  return db_.transaction([name](Connection& c) {
    const std::string id = newId();
    const SqlValue top = c.selectValue("SELECT MAX(sort_order) FROM accounts");
    const int64_t order = std::holds_alternative<int64_t>(top) ? std::get<int64_t>(top) + 1 : 1;
    AccountsInsert opt;
    opt.id = id;
    opt.sortOrder = order;
    insertCompanion(c, "accounts", AccountsCompanion::insert(name, AccountKind::bank, opt), nowMs());
    return id;
  });
}

template <typename R, typename F>
QCoro::Task<bool> LedgerCubit::updateRow(R row, F adjust) {
  return db_.transaction([row, adjust](Connection& c) {
    R r = row;
    r.updatedAt = DateTime::utcFromMillis(nowMs());
    adjust(r);
    // By id and only while live: a row deleted meanwhile (here or by sync) is not brought back.
    return updateWhole(c, r, /*liveOnly=*/true) > 0;
  });
}

namespace {
template <typename R>
void unchanged(R&) {}
}  // namespace

QCoro::Task<bool> LedgerCubit::updateItem(Item item) { return updateRow(std::move(item), unchanged<Item>); }
QCoro::Task<bool> LedgerCubit::updateParty(Party party) { return updateRow(std::move(party), unchanged<Party>); }
QCoro::Task<bool> LedgerCubit::updateAccount(Account account) { return updateRow(std::move(account), unchanged<Account>); }
QCoro::Task<bool> LedgerCubit::updatePayment(Payment payment) { return updateRow(std::move(payment), unchanged<Payment>); }
QCoro::Task<bool> LedgerCubit::updateTransfer(Transfer transfer) {
  return updateRow(std::move(transfer), unchanged<Transfer>);
}
QCoro::Task<bool> LedgerCubit::updateExpense(Expense expense) { return updateRow(std::move(expense), unchanged<Expense>); }
QCoro::Task<bool> LedgerCubit::updateCashAdd(CashAdd cashAdd) { return updateRow(std::move(cashAdd), unchanged<CashAdd>); }
QCoro::Task<bool> LedgerCubit::updateLoss(StockLoss loss) {
  return updateRow(std::move(loss), [](StockLoss& l) { l.date = localMidnight(l.date); });
}

template <typename R, typename F>
QCoro::Task<RowEdit> LedgerCubit::editRow(R row, F adjust) {
  return db_.transaction([row, adjust](Connection& c) {
    const auto stored = select<R>(c, "id = ?", {row.id});
    if (stored.empty() || stored.front().deletedAt) return RowEdit::gone;
    if (stored.front().updatedAt.millisecondsSinceEpoch() != row.updatedAt.millisecondsSinceEpoch())
      return RowEdit::changed;
    R r = row;
    r.updatedAt = DateTime::utcFromMillis(nowMs());
    adjust(r);
    updateWhole(c, r, /*liveOnly=*/true);
    return RowEdit::written;
  });
}

QCoro::Task<RowEdit> LedgerCubit::editItem(Item item) { return editRow(std::move(item), unchanged<Item>); }
QCoro::Task<RowEdit> LedgerCubit::editParty(Party party) { return editRow(std::move(party), unchanged<Party>); }
QCoro::Task<RowEdit> LedgerCubit::editPayment(Payment payment) {
  return editRow(std::move(payment), unchanged<Payment>);
}
QCoro::Task<RowEdit> LedgerCubit::editTransfer(Transfer transfer) {
  return editRow(std::move(transfer), unchanged<Transfer>);
}
QCoro::Task<RowEdit> LedgerCubit::editExpense(Expense expense) {
  return editRow(std::move(expense), unchanged<Expense>);
}
QCoro::Task<RowEdit> LedgerCubit::editCashAdd(CashAdd cashAdd) {
  return editRow(std::move(cashAdd), unchanged<CashAdd>);
}
QCoro::Task<RowEdit> LedgerCubit::editLoss(StockLoss loss) {
  return editRow(std::move(loss), [](StockLoss& l) { l.date = localMidnight(l.date); });
}

QCoro::Task<> LedgerCubit::reorderAccounts(std::vector<std::string> ids) {
  return db_.transaction([ids](Connection& c) {
    const int64_t stamp = nowMs();
    for (size_t i = 0; i < ids.size(); ++i)
      c.execute("UPDATE accounts SET sort_order = ?, updated_at = ? WHERE id = ?",
                {static_cast<int64_t>(i), stamp, ids[i]});
  });
}

QCoro::Task<> LedgerCubit::softDeleteById(const char* table, std::string id) {
  return db_.transaction([table, id](Connection& c) { softDelete(c, table, "id = ?", {id}, nowMs()); });
}

QCoro::Task<> LedgerCubit::deletePayment(std::string id) { return softDeleteById("payments", std::move(id)); }
QCoro::Task<> LedgerCubit::deleteTransfer(std::string id) { return softDeleteById("transfers", std::move(id)); }
QCoro::Task<> LedgerCubit::deleteExpense(std::string id) { return softDeleteById("expenses", std::move(id)); }
QCoro::Task<> LedgerCubit::deleteCashAdd(std::string id) { return softDeleteById("cash_adds", std::move(id)); }
QCoro::Task<> LedgerCubit::deleteLoss(std::string id) { return softDeleteById("stock_losses", std::move(id)); }
QCoro::Task<> LedgerCubit::deleteRate(std::string id) { return softDeleteById("rates", std::move(id)); }
QCoro::Task<> LedgerCubit::deleteBalance(std::string id) { return softDeleteById("account_balances", std::move(id)); }

QCoro::Task<bool> LedgerCubit::deleteItem(std::string id) {
  return db_.transaction([id](Connection& c) {
    if (any(c, "trades", "item_id = ?", {id})) return false;
    if (any(c, "stock_losses", "item_id = ?", {id})) return false;
    const int64_t stamp = nowMs();
    softDelete(c, "rates", "item_id = ?", {id}, stamp);
    softDelete(c, "items", "id = ?", {id}, stamp);
    return true;
  });
}

QCoro::Task<bool> LedgerCubit::deleteParty(std::string id) {
  return db_.transaction([id](Connection& c) {
    if (any(c, "bills", "party_id = ?", {id})) return false;
    if (any(c, "payments", "party_id = ?", {id})) return false;
    softDelete(c, "parties", "id = ?", {id}, nowMs());
    return true;
  });
}

QCoro::Task<bool> LedgerCubit::deleteAccount(std::string id) {
  return db_.transaction([id](Connection& c) {
    if (id == kCashAccountId) return false;
    if (any(c, "payments", "account_id = ?", {id})) return false;
    if (any(c, "expenses", "account_id = ?", {id})) return false;
    if (any(c, "transfers", "from_account_id = ? OR to_account_id = ?", {id, id})) return false;
    softDelete(c, "accounts", "id = ?", {id}, nowMs());
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Day records

namespace {
template <typename Change>
void setCashDay(Connection& c, const DateTime& day, Change change) {
  const std::string id = cashDayId(day);
  const auto stored = select<CashDay>(c, "id = ?", {id});
  const DateTime now = DateTime::utcFromMillis(nowMs());
  CashDay row;
  if (stored.empty() || stored.front().deletedAt) {
    row.id = id;
    row.createdAt = stored.empty() ? now : stored.front().createdAt;
    row.date = localMidnight(day);
  } else {
    row = stored.front();
  }
  change(row);
  row.updatedAt = now;
  upsert(c, row);
}
}  // namespace

QCoro::Task<> LedgerCubit::setOpening(DateTime day, int64_t amount) {
  return db_.transaction([day, amount](Connection& c) { setCashDay(c, day, [&](CashDay& r) { r.opening = amount; }); });
}

QCoro::Task<bool> LedgerCubit::setOpeningIfNone(DateTime day, int64_t amount) {
  return db_.transaction([day, amount](Connection& c) {
    const auto stored = select<CashDay>(c, "id = ? AND deleted_at IS NULL", {cashDayId(day)});
    if (!stored.empty()) return false;
    setCashDay(c, day, [&](CashDay& r) { r.opening = amount; });
    return true;
  });
}

QCoro::Task<> LedgerCubit::setCounted(DateTime day, std::optional<int64_t> amount) {
  return db_.transaction([day, amount](Connection& c) { setCashDay(c, day, [&](CashDay& r) { r.counted = amount; }); });
}

QCoro::Task<> LedgerCubit::setBalance(std::string accountId, DateTime day, int64_t amount) {
  return db_.transaction([accountId, day, amount](Connection& c) {
    const std::string id = balanceId(accountId, day);
    const auto stored = select<AccountBalance>(c, "id = ?", {id});
    const DateTime now = DateTime::utcFromMillis(nowMs());
    AccountBalance row;
    row.id = id;
    row.createdAt = stored.empty() ? now : stored.front().createdAt;
    row.updatedAt = now;
    row.accountId = accountId;
    row.date = localMidnight(day);
    row.amount = amount;
    upsert(c, row);
  });
}

QCoro::Task<> LedgerCubit::setTodayRates(std::vector<std::pair<std::string, int64_t>> rates, DateTime day) {
  return db_.transaction([rates, day](Connection& c) {
    const DateTime start = localMidnight(day);
    const DateTime end = start.addDays(1);
    const int64_t stamp = nowMs();
    for (const auto& [itemId, rate] : rates) {
      // Read inside the write, so a second quick save or a rate just pulled by sync is updated
      // rather than joined by another row for the same item and day.
      const auto existing =
          select<MarketRate>(c, "deleted_at IS NULL AND item_id = ? AND date >= ? AND date < ?",
                             {itemId, entryDate(start), entryDate(end)}, "date DESC, id DESC");
      if (existing.empty()) {
        insertCompanion(c, "rates", RatesCompanion::insert(itemId, day, rate), stamp);
        continue;
      }
      MarketRate r = existing.front();
      r.rate = rate;
      r.updatedAt = DateTime::utcFromMillis(stamp);
      updateWhole(c, r, /*liveOnly=*/true);
    }
  });
}

}  // namespace kestrava
