#pragma once
// The open book: one object per book generation. All SQL runs on one worker thread that owns the
// only connection; callers on the UI thread await the answers. The first statement opens the
// file, creating or upgrading the book before anything is answered; a failed opening sticks to
// the object and every later statement fails with the same BookOpenError.
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/app_database_statements.h"
#include "data/book_errors.h"
#include "data/database_subscription.h"
#include "data/migration.h"
#include "data/schema.h"
#include "data/seeds.h"
#include "data/sqlite.h"
#include "data/table_descriptors.h"
#include "domain/sql_value.h"

namespace kestrava {

class DatabaseWorker;

// A statement sent to a database object that was closed.
class DatabaseClosedError : public std::runtime_error {
 public:
  DatabaseClosedError() : std::runtime_error("The book database is closed") {}
};

// Sets SQLite's directory for temporary files to the system's temporary folder, once per
// process, before any connection opens. Every database object calls it; code that opens its own
// connections (backup checks) calls it first too.
void ensureSqliteTempDirectory();

class AppDatabase : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = kBookSchemaVersion;

  // The book in the user's documents folder, with the built-in seed items.
  explicit AppDatabase(QObject* parent = nullptr);
  // The book at `path` (tests, benchmarks, restore checks).
  explicit AppDatabase(const QString& path, std::vector<SeedItem> seedItems = defaultSeedItems(),
                       QObject* parent = nullptr);
  // Runs the jobs already sent, then stops the worker and closes the connection.
  ~AppDatabase() override;

  // "kestrava.sqlite" in the documents folder.
  static QString defaultPath();
  QString path() const { return path_; }
  const std::vector<SeedItem>& seedItems() const { return seedItems_; }

  // ---- Jobs ----
  // GCC 12 destroys a lambda temporary twice when it sits inside a co_await expression and
  // captures something with a destructor by copy ([s] for a std::string s). Name such a job
  // first:  auto job = [s](Connection& c) {...};  auto task = db.run(std::move(job));
  //         co_await std::move(task);
  // Capture-less lambdas and captures of references or plain numbers are not affected.
  // A job is a callable taking Connection&, run on the worker after the book is open. Its
  // committed writes are announced to watchers (the announcement rules applied) before the
  // caller resumes. Exceptions thrown by the job reach the awaiting caller.
  template <typename F>
  auto run(F job, std::vector<TableUpdate> announce = {}) -> QCoro::Task<std::invoke_result_t<F&, Connection&>>;

  // A job inside BEGIN IMMEDIATE ... COMMIT; rolled back when it throws. Nothing is announced
  // unless COMMIT succeeded. `announce` is added to what the job's writes announce themselves.
  template <typename F>
  auto transaction(F job, std::vector<TableUpdate> announce = {}) -> QCoro::Task<std::invoke_result_t<F&, Connection&>>;

  // A job that only reads the book (temporary tables it may write). It does not wait for the
  // opening's whole-file check, which a current book runs beside the first reads; a write to the
  // book from it is refused while that check runs.
  template <typename F>
  auto read(F job) -> QCoro::Task<std::invoke_result_t<F&, Connection&>>;

  // A raw select with bound values (a read job).
  QCoro::Task<std::vector<ResultRow>> customSelect(std::string sql, std::vector<SqlValue> args = {});
  // A raw statement with bound values; answers the number of rows it changed. SQLite does not
  // report the rows of a DELETE without WHERE on a table without delete triggers: name such a
  // table in `announce`.
  QCoro::Task<int64_t> customStatement(std::string sql, std::vector<SqlValue> args = {},
                                       std::vector<TableUpdate> announce = {});

  // Tells watchers about writes they could not see (the announcement rules applied first).
  void notifyUpdates(const std::vector<TableUpdate>& updates);

  // ---- Watchers ----
  using Subscription = DatabaseSubscription;

  // Called on the UI thread with the announced table names, once per announcement that names
  // one of `tables`.
  [[nodiscard]] Subscription onTablesUpdated(std::set<std::string> tables,
                                             std::function<void(const std::set<std::string>&)> callback);

  struct QueryResult {
    std::vector<ResultRow> rows;
    std::exception_ptr error;  // set when the query failed; rows is then empty
  };
  // Runs `sql` now and again after every announcement that names one of `tables`; each answer
  // reaches `callback` on the UI thread, in order.
  [[nodiscard]] Subscription watchQuery(std::set<std::string> tables, std::string sql, std::vector<SqlValue> args,
                                        std::function<void(const QueryResult&)> callback);

  // ---- Tables ----
  const SyncOutbox syncOutbox{this};
  const SyncState syncState{this};
  const SyncApplying syncApplying{this};
  const ItemsTable items{this};
  const PartiesTable parties{this};
  const BillsTable bills{this};
  const TradesTable trades{this};
  const AccountsTable accounts{this};
  const PaymentsTable payments{this};
  const RatesTable rates{this};
  const TransfersTable transfers{this};
  const ExpensesTable expenses{this};
  const CashDaysTable cashDays{this};
  const AccountBalancesTable accountBalances{this};
  const ShopSettingsTable shopSettings{this};
  const CashAddsTable cashAdds{this};
  const StockLossesTable stockLosses{this};

  // This object's descriptor of D (ItemsTable, ...), or of the table of a row or companion type.
  template <typename D>
  const D& table() const;
  template <typename T>
  const typename TableOf<T>::type& tableOf() const {
    return table<typename TableOf<T>::type>();
  }

  // ---- Typed statements (one job each; inside a job use the functions of
  // app_database_statements.h on its Connection) ----
  template <typename D>
  QCoro::Task<std::vector<typename D::Row>> select(const D& table, Where where = {}, std::string orderBy = {});
  // Rows whose deleted_at is NULL.
  template <typename D>
  QCoro::Task<std::vector<typename D::Row>> selectLive(const D& table, std::string orderBy = {});
  // Validated first (InvalidDataError, nothing sent); answers the new rowid.
  template <CompanionType C>
  QCoro::Task<int64_t> insert(C companion);
  // Insert, or write every present column over the row with the same id.
  template <CompanionType C>
  QCoro::Task<int64_t> insertOrUpdate(C companion);
  // UPDATE ... WHERE id = ? with every column of `row`; answers the rows changed.
  template <typename R>
  QCoro::Task<int64_t> replace(R row);
  // The present columns of `companion` on every row passing `where`; answers the rows changed.
  template <CompanionType C>
  QCoro::Task<int64_t> update(C companion, Where where);

  template <typename R>
  struct RowsResult {
    std::vector<R> rows;
    std::exception_ptr error;
  };
  // Rows of `table` passing `where`, now and after every announced write to the table.
  template <typename D>
  [[nodiscard]] Subscription watchRows(const D& table, Where where, std::string orderBy,
                                       std::function<void(const RowsResult<typename D::Row>&)> callback);

  // ---- Whole book ----
  // The 14 book tables' descriptors, in creation order (a new list on every call).
  std::vector<const TableDescriptor*> bookTables() const;
  // The 17 tables' descriptors, in creation order.
  std::vector<const TableDescriptor*> allTables() const;
  // The book table of that SQL name, or nullptr.
  const TableDescriptor* bookTable(std::string_view sqlName) const;
  // The 48 tables, triggers and indexes in creation order.
  static const std::vector<BookSchemaEntity>& allSchemaEntities() { return bookSchema(); }
  // Whether any row of the book tables (shop_settings left out unless `settings`) has
  // updated_at above 0, deleted rows included.
  QCoro::Task<bool> bookHasData(bool settings = true);
  // Empties the book, seeds it again (settings stamp 1) and points the sync state at `shopId`,
  // in one transaction; then announces every book table.
  QCoro::Task<> emptyBookFor(std::string shopId);

  // Stops watchers, closes the connection and ends the worker. Later statements fail with
  // DatabaseClosedError.
  QCoro::Task<> close();
  bool isClosed() const { return closing_; }

  // ---- Damage ----
  // Opening checks the whole file before anything is written to it (every page and index, and
  // every reference); a book that fails is refused with a BookOpenError of kind damaged. A book
  // at the current version is checked beside the first reads, on connections of its own: reads
  // go on meanwhile, every other job waits for the verdict, and a failed check marks the book
  // damaged as below (found at opening). A
  // statement that later meets a damaged file (SQLITE_CORRUPT, SQLITE_NOTADB) marks the book
  // damaged: from then on every statement fails with a BookOpenError of kind damaged, so nothing
  // more is written to it, and damageFound is signalled once.
  bool isDamaged() const { return damaged_->load(); }
  // Tests: each part of the opening's check beside the reads calls `hold` first (empty: none).
  static void setOpeningCheckHold(std::function<void()> hold);
  // What was found, for the log (SQLite's sentence or the check's lines).
  const std::string& damageDetail() const { return damageDetail_; }
  // Whether the damage was found by the opening's check rather than by a later statement.
  bool damagedAtOpening() const { return damagedAtOpening_; }

 signals:
  void damageFound();

 public:
 private:
  // Validates `value` (InvalidDataError, nothing sent), then runs write(connection, its table,
  // value) as one job.
  template <typename V, typename Write>
  QCoro::Task<int64_t> checkedWrite(V value, bool isInserting, Write write);

  enum class JobMode { plain, transaction, read, closing };
  template <typename T>
  class JobAwaiter;

  // Runs `body` on the worker (opening the book first; inside a transaction when asked), then
  // on the UI thread announces its committed writes (and `extra` when it succeeded) and calls
  // `done` with its error. False when the object is closed; nothing is run then.
  bool enqueue(std::function<void(Connection&)> body, JobMode mode, std::vector<TableUpdate> extra,
               std::function<void(std::exception_ptr)> done);

  // Worker side.
  Connection& openedConnection();
  void openBook();
  void createBook(Connection& c);
  // A side file lay beside the book: after SQLite's rollback the book must pass integrity_check
  // (and, at the current version, the schema check) before anything is written; otherwise the
  // safety copy goes back and the side file aside. Throws BookOpenError strayJournal.
  void checkAfterSideFile(std::unique_ptr<Connection>& c, const QString& file, const QString& safety, int version);
  // The whole-file check of a current book, beside the first reads.
  struct OpeningCheck;
  void startOpeningCheck(Connection& c);
  // Before a job that may write: waits for the check's verdict; throws its failure.
  void awaitOpeningCheck();
  // Lets go of a check that has ended, or (stopping) interrupts one still running; then joins.
  void endOpeningCheck(bool stopping);
  // UI side: records damage found by a statement or by the opening's check.
  void markDamaged(const std::string& detail, bool atOpening);

  // UI side.
  void announce(const std::vector<TableUpdate>& updates);
  void rerunQuery(uint64_t id);

  QString path_;
  std::vector<SeedItem> seedItems_;
  std::unique_ptr<DatabaseWorker> worker_;
  bool closing_ = false;

  // Touched only on the worker thread (and by the destructor once the worker has stopped).
  std::unique_ptr<Connection> connection_;
  std::exception_ptr openError_;
  std::shared_ptr<OpeningCheck> openingCheck_;
  std::exception_ptr checkFailure_;  // what the opening's check found, for every later write

  // Set on any thread; shared with jobs that outlive the object.
  std::shared_ptr<std::atomic<bool>> damaged_ = std::make_shared<std::atomic<bool>>(false);
  std::string damageDetail_;  // UI thread
  bool damagedAtOpening_ = false;

  std::shared_ptr<Subscription::Registry> registry_;
};

// ---- templates ----

template <typename T>
class AppDatabase::JobAwaiter {
 public:
  JobAwaiter(AppDatabase* db, std::function<T(Connection&)> job, JobMode mode, std::vector<TableUpdate> extra)
      : db_(db), job_(std::move(job)), mode_(mode), extra_(std::move(extra)), state_(std::make_shared<State>()) {}

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> h) {
    auto state = state_;
    state->handle = h;
    auto job = std::move(job_);
    const bool queued = db_->enqueue(
        [state, job = std::move(job)](Connection& c) {
          if constexpr (std::is_void_v<T>) {
            job(c);
          } else {
            state->value.emplace(job(c));
          }
        },
        mode_, std::move(extra_),
        [state](std::exception_ptr e) {
          state->error = e;
          state->handle.resume();
        });
    if (!queued) state->error = std::make_exception_ptr(DatabaseClosedError());
    return queued;
  }

  T await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 private:
  struct State {
    std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>> value;
    std::exception_ptr error;
    std::coroutine_handle<> handle;
  };
  AppDatabase* db_;
  std::function<T(Connection&)> job_;
  JobMode mode_;
  std::vector<TableUpdate> extra_;
  std::shared_ptr<State> state_;
};

template <typename F>
auto AppDatabase::run(F job, std::vector<TableUpdate> announce) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
  using T = std::invoke_result_t<F&, Connection&>;
  // Named, not a temporary inside co_await: GCC 12 destroys such temporaries twice.
  JobAwaiter<T> awaiter(this, std::function<T(Connection&)>(std::move(job)), JobMode::plain, std::move(announce));
  co_return co_await awaiter;
}

template <typename F>
auto AppDatabase::transaction(F job, std::vector<TableUpdate> announce)
    -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
  using T = std::invoke_result_t<F&, Connection&>;
  JobAwaiter<T> awaiter(this, std::function<T(Connection&)>(std::move(job)), JobMode::transaction, std::move(announce));
  co_return co_await awaiter;
}

template <typename F>
auto AppDatabase::read(F job) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
  using T = std::invoke_result_t<F&, Connection&>;
  JobAwaiter<T> awaiter(this, std::function<T(Connection&)>(std::move(job)), JobMode::read, {});
  co_return co_await awaiter;
}

template <typename D>
const D& AppDatabase::table() const {
  if constexpr (std::is_same_v<D, SyncOutbox>)
    return syncOutbox;
  else if constexpr (std::is_same_v<D, SyncState>)
    return syncState;
  else if constexpr (std::is_same_v<D, SyncApplying>)
    return syncApplying;
  else if constexpr (std::is_same_v<D, ItemsTable>)
    return items;
  else if constexpr (std::is_same_v<D, PartiesTable>)
    return parties;
  else if constexpr (std::is_same_v<D, BillsTable>)
    return bills;
  else if constexpr (std::is_same_v<D, TradesTable>)
    return trades;
  else if constexpr (std::is_same_v<D, AccountsTable>)
    return accounts;
  else if constexpr (std::is_same_v<D, PaymentsTable>)
    return payments;
  else if constexpr (std::is_same_v<D, RatesTable>)
    return rates;
  else if constexpr (std::is_same_v<D, TransfersTable>)
    return transfers;
  else if constexpr (std::is_same_v<D, ExpensesTable>)
    return expenses;
  else if constexpr (std::is_same_v<D, CashDaysTable>)
    return cashDays;
  else if constexpr (std::is_same_v<D, AccountBalancesTable>)
    return accountBalances;
  else if constexpr (std::is_same_v<D, ShopSettingsTable>)
    return shopSettings;
  else if constexpr (std::is_same_v<D, CashAddsTable>)
    return cashAdds;
  else {
    static_assert(std::is_same_v<D, StockLossesTable>, "not a table of the book");
    return stockLosses;
  }
}

template <typename D>
QCoro::Task<std::vector<typename D::Row>> AppDatabase::select(const D& table, Where where, std::string orderBy) {
  auto job = [table = D(table), where = std::move(where), orderBy = std::move(orderBy)](Connection& c) {
    return selectRows(c, table, where, orderBy);
  };
  auto task = read(std::move(job));
  co_return co_await std::move(task);
}

template <typename D>
QCoro::Task<std::vector<typename D::Row>> AppDatabase::selectLive(const D& table, std::string orderBy) {
  auto task = select(table, whereLive(), std::move(orderBy));
  co_return co_await std::move(task);
}

template <typename V, typename Write>
QCoro::Task<int64_t> AppDatabase::checkedWrite(V value, bool isInserting, Write write) {
  const auto& t = tableOf<V>();
  checkValid(t.validateIntegrity(value, isInserting), value);
  auto job = [table = t, value = std::move(value), write = std::move(write)](Connection& c) {
    return write(c, table, value);
  };
  auto task = run(std::move(job));
  co_return co_await std::move(task);
}

template <CompanionType C>
QCoro::Task<int64_t> AppDatabase::insert(C companion) {
  return checkedWrite(std::move(companion), true,
                      [](Connection& c, const auto& t, const C& v) { return insertRow(c, t, v); });
}

template <CompanionType C>
QCoro::Task<int64_t> AppDatabase::insertOrUpdate(C companion) {
  return checkedWrite(std::move(companion), true,
                      [](Connection& c, const auto& t, const C& v) { return insertOrUpdateRow(c, t, v); });
}

template <typename R>
QCoro::Task<int64_t> AppDatabase::replace(R row) {
  return checkedWrite(std::move(row), true,
                      [](Connection& c, const auto& t, const R& v) { return replaceRow(c, t, v); });
}

template <CompanionType C>
QCoro::Task<int64_t> AppDatabase::update(C companion, Where where) {
  return checkedWrite(
      std::move(companion), false,
      [where = std::move(where)](Connection& c, const auto& t, const C& v) { return updateRows(c, t, v, where); });
}

template <typename D>
AppDatabase::Subscription AppDatabase::watchRows(const D& table, Where where, std::string orderBy,
                                                 std::function<void(const RowsResult<typename D::Row>&)> callback) {
  const std::string sql = statements::selectSql(table, where, orderBy);
  return watchQuery({std::string(table.actualTableName())}, sql, std::move(where.args),
                    [table = D(table), callback = std::move(callback)](const QueryResult& r) {
                      RowsResult<typename D::Row> out;
                      out.error = r.error;
                      if (!out.error) {
                        try {
                          for (const auto& row : r.rows) out.rows.push_back(table.map(row));
                        } catch (...) {
                          out.rows.clear();
                          out.error = std::current_exception();
                        }
                      }
                      callback(out);
                    });
}

}  // namespace kestrava
