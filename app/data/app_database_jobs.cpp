// The database object's job queue: every statement goes to the worker as a job, in order, and its
// answer and committed writes come back to the UI thread.
#include "data/app_database.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "data/database_worker.h"
#include "data/logging.h"
#include "data/watch_registry.h"

namespace kestrava {

bool AppDatabase::enqueue(std::function<void(Connection&)> body, JobMode mode, std::vector<TableUpdate> extra,
                          std::function<void(std::exception_ptr)> done) {
  if (closing_ || !worker_) return false;
  Q_ASSERT(QCoreApplication::instance());
  QPointer<AppDatabase> self(this);
  const bool posted = worker_->post(
      [this, self, body = std::move(body), mode, extra = std::move(extra), done = std::move(done)]() mutable {
        std::exception_ptr error;
        std::vector<TableUpdate> updates;
        std::string damage;
        bool atOpening = false;
        if (mode == JobMode::closing) {
          endOpeningCheck(true);
          connection_.reset();
        } else {
          try {
            // A damaged book is not written to again, nor read: its answers cannot be trusted.
            if (damaged_->load()) {
              throw BookOpenError(BookOpenError::Kind::damaged, "The book file is damaged");
            }
            Connection& c = openedConnection();
            if (mode != JobMode::read) {
              awaitOpeningCheck();
            } else if (openingCheck_) {
              endOpeningCheck(false);
            }
            // The check may have found damage meanwhile.
            if (damaged_->load()) {
              throw BookOpenError(BookOpenError::Kind::damaged, "The book file is damaged");
            }
            if (mode == JobMode::transaction) {
              Transaction t(c);
              body(c);
              t.commit();
            } else {
              body(c);
              if (c.inTransaction()) {
                sqlite3_exec(c.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                c.dropPendingUpdates();
                throw std::logic_error("a database job left its transaction open");
              }
            }
          } catch (const BookOpenError& e) {
            error = std::current_exception();
            // Opening found the file damaged: it stays damaged for every later statement.
            if (e.kind() == BookOpenError::Kind::damaged && !damaged_->load()) {
              damaged_->store(true);
              damage = e.what();
              atOpening = true;
            }
          } catch (const SqliteError& e) {
            error = std::current_exception();
            if (e.primaryCode() == SQLITE_CORRUPT || e.primaryCode() == SQLITE_NOTADB) {
              damaged_->store(true);
              damage = e.what();
            }
          } catch (...) {
            error = std::current_exception();
          }
          if (connection_) updates = connection_->takeCommittedUpdates();
          if (!error) updates.insert(updates.end(), extra.begin(), extra.end());
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, updates = std::move(updates), error, damage = std::move(damage), atOpening, done = std::move(done)] {
              if (self && !updates.empty()) self->announce(updates);
              if (self && !damage.empty()) self->markDamaged(damage, atOpening);
              // A caller whose database went meanwhile hears so, instead of going on with it.
              done(self ? error : std::make_exception_ptr(DatabaseClosedError()));
            },
            Qt::QueuedConnection);
      });
  if (posted && mode == JobMode::closing) closing_ = true;
  return posted;
}

QCoro::Task<std::vector<ResultRow>> AppDatabase::customSelect(std::string sql, std::vector<SqlValue> args) {
  // Lambdas are named before co_await: GCC 12 destroys a lambda temporary in it twice.
  auto job = [sql = std::move(sql), args = std::move(args)](Connection& c) { return c.select(sql, args); };
  auto task = read(std::move(job));
  co_return co_await std::move(task);
}

QCoro::Task<int64_t> AppDatabase::customStatement(std::string sql, std::vector<SqlValue> args,
                                                  std::vector<TableUpdate> announce) {
  auto job = [sql = std::move(sql), args = std::move(args)](Connection& c) { return c.execute(sql, args); };
  auto task = run(std::move(job), std::move(announce));
  co_return co_await std::move(task);
}

QCoro::Task<> AppDatabase::close() {
  if (closing_) co_return;
  registry_->watches.clear();
  try {
    JobAwaiter<void> awaiter(this, std::function<void(Connection&)>(), JobMode::closing, {});
    co_await awaiter;
  } catch (const std::exception& e) {
    qCWarning(lcData, "closing the book: %s", e.what());
  } catch (...) {
    qCWarning(lcData, "closing the book failed");
  }
  if (worker_) worker_->stop();
}

}  // namespace kestrava
