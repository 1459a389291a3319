#include "data/joint_rows.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>

#include "data/logging.h"

namespace kestrava::ledger_store {

// Full reads tried in parts before one is read on the worker's connection alone.
constexpr int kReadAttempts = 3;

// The change log's tags: 0 bills, 1 trades, 2 payments.
void JointRows::createLog(Connection& c) {
  c.execute("CREATE TEMP TABLE IF NOT EXISTS " + log_ +
            " (tbl INTEGER NOT NULL, rid INTEGER NOT NULL, PRIMARY KEY (tbl, rid)) WITHOUT ROWID");
  const char* tables[] = {"bills", "trades", "payments"};
  for (int t = 0; t < 3; ++t) {
    const std::string tag = std::to_string(t);
    const std::string table = tables[t];
    const std::string head = "CREATE TEMP TRIGGER IF NOT EXISTS " + log_ + "_" + table;
    // Names inside a trigger body may not be qualified; the temp table is found first.
    // The entry goes in only when it is not there yet, so the insert can never conflict: an OR
    // IGNORE here would be overridden by the conflict handling of the statement that fired the
    // trigger (an upsert's update runs as ABORT) and fail that write on a row logged already.
    auto add = [&](const char* row) {
      return "INSERT INTO " + log_ + " (tbl, rid) SELECT " + tag + ", " + row + " WHERE NOT EXISTS (SELECT 1 FROM " +
             log_ + " WHERE tbl = " + tag + " AND rid = " + row + "); ";
    };
    c.execute(head + "_i AFTER INSERT ON main." + table + " BEGIN " + add("new.rowid") + "END");
    c.execute(head + "_u AFTER UPDATE ON main." + table + " BEGIN " + add("old.rowid") + add("new.rowid") + "END");
    c.execute(head + "_d AFTER DELETE ON main." + table + " BEGIN " + add("old.rowid") + "END");
  }
}

void JointRows::drop(Connection& c) {
  lineIndexes_.reset();
  paymentIndexes_.reset();
  billIds_.reset();
  lineIds_.reset();
  paymentIds_.reset();
  for (const char* table : {"bills", "trades", "payments"})
    for (const char* kind : {"_i", "_u", "_d"}) c.execute("DROP TRIGGER IF EXISTS temp." + log_ + "_" + table + kind);
  c.execute("DROP TABLE IF EXISTS temp." + log_);
  primed_ = false;
}

void JointRows::refresh(Connection& c) {
  try {
    refreshOnce(c);
  } catch (...) {
    // Read afresh next time rather than trust a copy that may have missed a change.
    primed_ = false;
    throw;
  }
}

void JointRows::refreshOnce(Connection& c) {
  for (int attempt = 1;; ++attempt) {
    Transaction tx(c, Transaction::Mode::deferred);
    if (!primed_) {
      createLog(c);
      c.execute("DELETE FROM temp." + log_);
      // A writer of another connection about to commit keeps readers out: the read lock is let
      // go for it to commit (the next read lock waits for that), and the read in parts tried again.
      if (!loadAll(c, attempt < kReadAttempts)) {
        tx.commit();
        continue;
      }
      primed_ = true;
    } else {
      std::array<std::vector<int64_t>, 3> changed;
      Statement st = c.prepare("SELECT tbl, rid FROM temp." + log_ + " ORDER BY tbl, rid");
      while (st.step()) {
        const int64_t t = sqlite3_column_int64(st.handle(), 0);
        if (t >= 0 && t < 3) changed[static_cast<size_t>(t)].push_back(sqlite3_column_int64(st.handle(), 1));
      }
      c.execute("DELETE FROM temp." + log_);
      // A change of most of the book (a sync pull, an emptied book) reads whole tables instead.
      auto big = [](const std::vector<int64_t>& ch, size_t have) { return ch.size() > 1000 && ch.size() > have / 4; };
      if (big(changed[0], bills_.published.size()))
        bills_.load(c);
      else
        bills_.read(c, changed[0]);
      if (big(changed[1], trades_.published.size()))
        trades_.load(c);
      else
        trades_.read(c, changed[1]);
      if (big(changed[2], payments_.published.size()))
        payments_.load(c);
      else
        payments_.read(c, changed[2]);
    }
    tx.commit();
    break;
  }
  bills_.build();
  trades_.build();
  payments_.build();
  // Chunks read in parts come indexed already; the rest of a full read, and what a change made,
  // are indexed here, on the worker, so no look-up on the published state has to.
  auto from = [](const auto& fresh, const auto& before) { return fresh.empty() ? before.get() : &fresh; };
  lineIndexes_ = billChunkIndexes(trades_.published, from(freshLineIndexes_, lineIndexes_));
  paymentIndexes_ = billChunkIndexes(payments_.published, from(freshPaymentIndexes_, paymentIndexes_));
  billIds_ = idChunkIndexes(bills_.published, from(freshBillIds_, billIds_));
  lineIds_ = idChunkIndexes(trades_.published, from(freshLineIds_, lineIds_));
  paymentIds_ = idChunkIndexes(payments_.published, from(freshPaymentIds_, paymentIds_));
  freshLineIndexes_.clear();
  freshPaymentIndexes_.clear();
  freshBillIds_.clear();
  freshLineIds_.clear();
  freshPaymentIds_.clear();
}

namespace {

// Parts a full read is cut into at most, and the fewest rowids a part is worth a connection for.
constexpr int kReadParts = 6;
constexpr int64_t kRowidsPerPart = 4096;

// A read-only connection of the book file in a read transaction of its own. It is opened while
// the worker's connection holds its read lock; the book is never in WAL mode, so no commit can
// land before every read lock is gone, and both see one committed state.
std::unique_ptr<Connection> openReader(const std::string& file) {
  auto r = Connection::open(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  // A writer about to commit keeps new readers out while it waits for the worker's lock to go:
  // waiting here would only stall both, so the read is made on the worker's connection instead.
  sqlite3_busy_timeout(r->handle(), 0);
  r->execute("PRAGMA trusted_schema = OFF");
  r->execute("BEGIN DEFERRED");
  r->selectValue("SELECT count(*) FROM main.sqlite_schema");
  if (sqlite3_txn_state(r->handle(), "main") != SQLITE_TXN_READ)
    throw std::runtime_error("a reader of the book holds no read transaction");
  return r;
}

struct ReadRange {
  int table;  // 0 bills, 1 trades, 2 payments
  int64_t first, last;
};

template <typename R>
struct ReadPart {
  typename KeyedRows<R>::Chunks chunks;
  IdChunkIndexes<R> ids;
  BillChunkIndexes<R> byBill;  // lines and payments only
};

template <typename R>
void readPart(Connection& c, const ReadRange& r, ReadPart<R>& out) {
  out.chunks = KeyedRows<R>::readRange(c, std::pair(r.first, r.last));
  for (const auto& chunk : out.chunks.rows) {
    out.ids.push_back(std::make_shared<const IdChunkIndex<R>>(chunk));
    if constexpr (!std::is_same_v<R, Bill>) out.byBill.push_back(std::make_shared<const BillChunkIndex<R>>(chunk));
  }
}

template <typename R>
std::vector<typename KeyedRows<R>::Chunks> takeChunks(std::vector<ReadPart<R>>& parts) {
  std::vector<typename KeyedRows<R>::Chunks> out;
  for (auto& p : parts) out.push_back(std::move(p.chunks));
  return out;
}

template <typename I>
void append(std::vector<I>& to, std::vector<I>& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

bool JointRows::loadAll(Connection& c, bool mayRetry) {
  lastParallelParts_ = 0;
  freshLineIndexes_.clear();
  freshPaymentIndexes_.clear();
  freshBillIds_.clear();
  freshLineIds_.clear();
  freshPaymentIds_.clear();
  if (reads_ == Reads::parallel) {
    const PartsRead r = loadInParts(c);
    if (r == PartsRead::done) return true;
    if (r == PartsRead::keptOut && mayRetry) return false;
  }
  bills_.load(c);
  trades_.load(c);
  payments_.load(c);
  return true;
}

JointRows::PartsRead JointRows::loadInParts(Connection& c) {
  // Readers can only be proved to see the worker's state through its read lock on a book file in
  // rollback-journal mode; anything else is read on the worker's connection.
  const char* name = sqlite3_db_filename(c.handle(), "main");
  if (!name || !*name) return PartsRead::failed;
  const std::string file = name;
  const SqlValue mode = c.selectValue("PRAGMA main.journal_mode");
  const auto* modeText = std::get_if<std::string>(&mode);
  if (!modeText || *modeText == "wal" || *modeText == "memory") return PartsRead::failed;
  c.selectValue("SELECT count(*) FROM main.sqlite_schema");
  const int held = sqlite3_txn_state(c.handle(), "main");
  if (held != SQLITE_TXN_READ && held != SQLITE_TXN_WRITE) return PartsRead::failed;

  // Rowid ranges by the tables' largest rowids, so the parts hold about as many rows each.
  const char* tables[] = {"bills", "trades", "payments"};
  std::array<int64_t, 3> top{};
  int64_t total = 0;
  for (int t = 0; t < 3; ++t) {
    const SqlValue v = c.selectValue(std::string("SELECT max(rowid) FROM main.") + tables[t]);
    top[static_cast<size_t>(t)] = std::holds_alternative<int64_t>(v) ? std::max<int64_t>(0, std::get<int64_t>(v)) : 0;
    total += top[static_cast<size_t>(t)];
  }
  if (total < kRowidsPerPart / 2) return PartsRead::failed;  // not worth a connection
  const int64_t per = std::max(kRowidsPerPart, total / kReadParts);
  std::vector<ReadRange> ranges;
  for (int t = 0; t < 3; ++t) {
    const int64_t m = top[static_cast<size_t>(t)];
    const int64_t n = std::max<int64_t>(1, (m + per / 2) / per);
    int64_t first = std::numeric_limits<int64_t>::min();
    for (int64_t i = 1; i <= n; ++i) {
      const int64_t last = i == n ? std::numeric_limits<int64_t>::max() : m * i / n;
      ranges.push_back({t, first, last});
      if (i < n) first = last + 1;
    }
  }

  std::vector<ReadPart<Bill>> bills;
  std::vector<ReadPart<Trade>> trades;
  std::vector<ReadPart<Payment>> payments;
  std::vector<size_t> slot(ranges.size());
  for (size_t i = 0; i < ranges.size(); ++i) {
    switch (ranges[i].table) {
      case 0:
        slot[i] = bills.size(), bills.emplace_back();
        break;
      case 1:
        slot[i] = trades.size(), trades.emplace_back();
        break;
      default:
        slot[i] = payments.size(), payments.emplace_back();
        break;
    }
  }
  auto readOne = [&](size_t i, Connection& on) {
    const ReadRange& r = ranges[i];
    if (r.table == 0)
      readPart(on, r, bills[slot[i]]);
    else if (r.table == 1)
      readPart(on, r, trades[slot[i]]);
    else
      readPart(on, r, payments[slot[i]]);
  };

  // The first part on the worker's connection, the others each on a reader of its own, all
  // opened before anything is read; the worker's transaction stays open until every reader is done.
  std::vector<std::unique_ptr<Connection>> readers;
  try {
    for (size_t i = 1; i < ranges.size(); ++i) readers.push_back(openReader(file));
  } catch (const SqliteError& e) {
    if (e.primaryCode() == SQLITE_BUSY) return PartsRead::keptOut;
    qCWarning(lcData, "A reader of the book could not be opened (%s); reading it on one connection", e.what());
    return PartsRead::failed;
  } catch (const std::exception& e) {
    qCWarning(lcData, "A reader of the book could not be opened (%s); reading it on one connection", e.what());
    return PartsRead::failed;
  }
  std::vector<std::exception_ptr> errors(ranges.size());
  std::vector<std::thread> threads;
  bool started = true;
  try {
    for (size_t i = 1; i < ranges.size(); ++i) {
      threads.emplace_back([&, i] {
        try {
          readOne(i, *readers[i - 1]);
        } catch (...) {
          errors[i] = std::current_exception();
        }
      });
    }
  } catch (const std::system_error&) {
    started = false;  // no thread to be had
  }
  try {
    readOne(0, c);
  } catch (...) {
    errors[0] = std::current_exception();
  }
  for (auto& t : threads) t.join();
  if (!started) return PartsRead::failed;
  for (const auto& e : errors) {
    if (!e) continue;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& err) {
      qCWarning(lcData, "Reading the ledger in parts failed (%s); reading it on one connection", err.what());
    } catch (...) {
      qCWarning(lcData, "Reading the ledger in parts failed; reading it on one connection");
    }
    return PartsRead::failed;
  }

  for (auto& p : bills) append(freshBillIds_, p.ids);
  for (auto& p : trades) append(freshLineIds_, p.ids), append(freshLineIndexes_, p.byBill);
  for (auto& p : payments) append(freshPaymentIds_, p.ids), append(freshPaymentIndexes_, p.byBill);
  bills_.loadParts(takeChunks(bills));
  trades_.loadParts(takeChunks(trades));
  payments_.loadParts(takeChunks(payments));
  lastParallelParts_ = static_cast<int>(ranges.size());
  return PartsRead::done;
}

namespace {
// The rowids of the bill's rows in the copy (`keys` holds each chunk's rowids), leaving out those
// the change log names; ascending, as the chunks are in rowid order.
template <typename R>
std::vector<int64_t> copiedRowids(const BillChunkIndexes<R>& indexes, const std::vector<RowKeys>& keys,
                                  const std::string& billId, const std::vector<int64_t>& logged) {
  std::vector<int64_t> out;
  const uint64_t key = billKey(billId);
  for (size_t j = 0; j < indexes.size() && j < keys.size(); ++j)
    indexes[j]->forEach(billId, key, [&](uint32_t pos, const R&) {
      const int64_t rid = keys[j][pos];
      if (!std::binary_search(logged.begin(), logged.end(), rid)) out.push_back(rid);
    });
  std::sort(out.begin(), out.end());
  return out;
}

// Adds those of the logged rowids whose stored row is now a live row of the bill.
void addLogged(Connection& c, const char* table, const std::string& billId, const std::vector<int64_t>& logged,
               std::vector<int64_t>& out) {
  if (logged.empty()) return;
  Statement st =
      c.prepare(std::string("SELECT 1 FROM ") + table + " WHERE rowid = ? AND deleted_at IS NULL AND bill_id = ?");
  for (int64_t rid : logged) {
    st.reset();
    st.bind(1, rid);
    st.bind(2, billId);
    if (st.step()) out.push_back(rid);
  }
  std::sort(out.begin(), out.end());
}
}  // namespace

std::optional<JointRows::BillRowids> JointRows::billRowids(Connection& c, const std::string& billId) const {
  if (!primed_ || !lineIndexes_ || !paymentIndexes_) return std::nullopt;
  if (!indexesMatch(*lineIndexes_, trades_.published) || !indexesMatch(*paymentIndexes_, payments_.published))
    return std::nullopt;
  // Rows changed since the copy was made; past a few thousand a scan is as quick.
  std::array<std::vector<int64_t>, 3> logged;
  {
    Statement st = c.prepare("SELECT tbl, rid FROM temp." + log_ + " WHERE tbl IN (1, 2) ORDER BY tbl, rid LIMIT 5001");
    size_t n = 0;
    while (st.step()) {
      if (++n > 5000) return std::nullopt;
      const int64_t t = sqlite3_column_int64(st.handle(), 0);
      if (t == 1 || t == 2) logged[static_cast<size_t>(t)].push_back(sqlite3_column_int64(st.handle(), 1));
    }
  }
  BillRowids out;
  out.lines = copiedRowids(*lineIndexes_, trades_.keys, billId, logged[1]);
  out.payments = copiedRowids(*paymentIndexes_, payments_.keys, billId, logged[2]);
  addLogged(c, "trades", billId, logged[1], out.lines);
  addLogged(c, "payments", billId, logged[2], out.payments);
  return out;
}

}  // namespace kestrava::ledger_store
