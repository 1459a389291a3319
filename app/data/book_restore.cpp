#include "data/book_restore.h"

#include <QFile>

#include <exception>
#include <memory>

#include "data/app_database.h"
#include "data/off_thread.h"

namespace kestrava {

namespace {

// Opens the restored book and reads it once; the database object runs it on its own worker.
QCoro::Task<> openOnce(QString dbFile) {
  auto db = std::make_unique<AppDatabase>(dbFile);
  std::exception_ptr error;
  try {
    auto read = db->customSelect("SELECT count(*) FROM accounts");
    co_await std::move(read);
  } catch (...) {
    error = std::current_exception();
  }
  auto close = db->close();
  co_await std::move(close);
  if (error) std::rethrow_exception(error);
}

// restoreBackupNow on a pool thread.
QCoro::Task<QString> swapIn(QString copy, QString dbFile, DateTime now, BookFileOps* ops) {
  auto work = [copy, dbFile, now, ops] { return restoreBackupNow(copy, dbFile, now, *ops); };
  QCoro::Task<QString> task = offThread(std::move(work));
  const QString kept = co_await std::move(task);
  co_return kept;
}

}  // namespace

QCoro::Task<> restoreBookFromCopy(QString copy, QString dbFile, DateTime now, BookFileOps& ops) {
  QString kept;
  bool swapped = false;
  std::exception_ptr error;
  BookFileOps* opsPtr = &ops;
  try {
    auto task = swapIn(copy, dbFile, now, opsPtr);
    kept = co_await std::move(task);
    swapped = true;
    auto check = openOnce(dbFile);
    co_await std::move(check);
  } catch (...) {
    error = std::current_exception();
  }
  QFile::remove(copy);
  if (!error) co_return;
  // undoRestoreNow throws a RestoreError naming the kept file when it cannot put the book back.
  if (swapped) undoRestoreNow(dbFile, kept, *opsPtr);
  std::rethrow_exception(error);
}

}  // namespace kestrava
