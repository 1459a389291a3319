#include "data/opening_check.h"

#include <QtGlobal>

#include <cstring>
#include <system_error>

#include "data/book_errors.h"
#include "data/book_integrity.h"

namespace kestrava {

namespace {

// While the check runs, the book connection takes reads only: its temporary tables may change,
// the book may not.
int refuseBookWrites(void*, int action, const char* first, const char* second, const char* database, const char*) {
  const bool temporary = database && std::strcmp(database, "temp") == 0;
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      // A temporary trigger on a book table is asked as a write of the book's schema table; a
      // change of the book's schema itself is refused by its own action below.
      if (first && (sqlite3_stricmp(first, "sqlite_master") == 0 || sqlite3_stricmp(first, "sqlite_temp_master") == 0))
        return SQLITE_OK;
      return temporary ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
      return temporary ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA: {
      // Pragmas that change the file when given a value.
      static const char* const writing[] = {"user_version", "application_id", "schema_version",     "journal_mode",
                                            "page_size",    "auto_vacuum",    "incremental_vacuum", "writable_schema"};
      if (!second || !first) return SQLITE_OK;
      for (const char* w : writing)
        if (sqlite3_stricmp(first, w) == 0) return SQLITE_DENY;
      return SQLITE_OK;
    }
    default:
      return SQLITE_OK;
  }
}

std::mutex checkHoldMutex;
std::function<void()> checkHold;

}  // namespace

void AppDatabase::OpeningCheck::setHold(std::function<void()> hold) {
  std::lock_guard lock(checkHoldMutex);
  checkHold = std::move(hold);
}

void AppDatabase::OpeningCheck::allowWrites(Connection& book) {
  sqlite3_set_authorizer(book.handle(), nullptr, nullptr);
}

AppDatabase::OpeningCheck::OpeningCheck(Connection& book, std::shared_ptr<std::atomic<bool>> damaged, OnDamage onDamage)
    : file_(sqlite3_db_filename(book.handle(), "main")), damaged_(std::move(damaged)), onDamage_(std::move(onDamage)) {
  sqlite3_set_authorizer(book.handle(), refuseBookWrites, nullptr);
  running_ = 2;
  // One part each: the pages and indexes, and the references; both on the book as it is now.
  try {
    parts_.emplace_back([this] { runPart(false); });
    parts_.emplace_back([this] { runPart(true); });
  } catch (const std::system_error&) {
    // No thread to be had: what has none is run here, before anything else.
    if (parts_.empty()) runPart(false);
    runPart(true);
  }
}

AppDatabase::OpeningCheck::~OpeningCheck() {
  std::exception_ptr ignored;
  end(true, &ignored);
}

void AppDatabase::OpeningCheck::runPart(bool references) {
  std::exception_ptr failure;
  try {
    std::function<void()> hold;
    {
      std::lock_guard lock(checkHoldMutex);
      hold = checkHold;
    }
    if (hold) hold();
    auto conn = Connection::open(file_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    sqlite3_busy_timeout(conn->handle(), 30000);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      handles_.push_back(conn->handle());
    }
    try {
      if (references) {
        checkReferences(*conn, "Could not check the book file");
      } else {
        checkPages(*conn, "on opening");
      }
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    std::erase(handles_, conn->handle());
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  // An interrupted check (the book is closing) found nothing.
  if (stopping_) failure = nullptr;
  if (failure && !failure_) {
    failure_ = failure;
    try {
      std::rethrow_exception(failure);
    } catch (const BookOpenError& e) {
      if (e.kind() == BookOpenError::Kind::damaged && !damaged_->exchange(true)) onDamage_(e.what());
    } catch (...) {
    }
  }
  if (--running_ == 0) ended_.notify_all();
}

std::exception_ptr AppDatabase::OpeningCheck::verdict() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return running_ == 0; });
  return failure_;
}

bool AppDatabase::OpeningCheck::end(bool stopping, std::exception_ptr* failure) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping && running_ > 0) return false;  // still going
    if (!stopping) *failure = failure_;
    stopping_ = running_ > 0;
    for (sqlite3* h : handles_) sqlite3_interrupt(h);
  }
  for (std::thread& t : parts_)
    if (t.joinable()) t.join();
  parts_.clear();
  return true;
}

}  // namespace kestrava
