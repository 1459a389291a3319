// The whole restore of a closed book from a backup copy on real files: the swap, the test open of
// the restored book, and the swap taken back when the restored book does not open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <exception>
#include <functional>

#include "data/app_database.h"
#include "data/book_restore.h"
#include "database_test_support.h"
#include "domain/date_time.h"

namespace kestrava {
namespace {

using test::fileBytes;

// Made on use: the test entry sets the time zone after static initialisation.
DateTime restoreDay() { return DateTime::local(2025, 3, 5, 14, 30, 15); }

void bookWithParty(const QString& path, const std::string& party) {
  AppDatabase db(path);
  test::wait(
      db.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES (?, 1, 1, ?)", {party, party}));
  test::wait(db.close());
}

// Refuses to put the kept book back, so the undo of a swap fails.
struct KeptBookStaysAside : BookFileOps {
  QString replace(const QString& from, const QString& to) override {
    if (from.contains("before-restore")) return "injected";
    return BookFileOps::replace(from, to);
  }
};

TEST(BookRestore, TheRestoredBookMustOpenOrTheOldOneComesBack) {
  struct Case {
    const char* name;
    bool sourceIsABook;  // else bytes that are no database: the swap succeeds, the open fails
    bool undoFails;
  };
  const Case cases[] = {
      {"a backup that opens", true, false},
      {"a backup that does not open", false, false},
      {"a backup that does not open, and the old book cannot be put back", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir docs;
    QTemporaryDir temp;
    const QString dbFile = QDir::toNativeSeparators(docs.filePath("kestrava.sqlite"));
    const QString copy = QDir::toNativeSeparators(temp.filePath("restore.db"));
    bookWithParty(dbFile, "old");
    const QByteArray oldBytes = fileBytes(dbFile);
    if (c.sourceIsABook) {
      bookWithParty(copy, "restored");
    } else {
      QFile f(copy);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(4096, 'x'));
    }
    KeptBookStaysAside noPutBack;
    BookFileOps& ops = c.undoFails ? static_cast<BookFileOps&>(noPutBack) : BookFileOps::real();
    std::exception_ptr error;
    try {
      test::wait(restoreBookFromCopy(copy, dbFile, restoreDay(), ops));
    } catch (...) {
      error = std::current_exception();
    }
    EXPECT_FALSE(QFileInfo::exists(copy));
    const QString kept = QDir::toNativeSeparators(docs.filePath("kestrava.before-restore-2025-03-05.sqlite"));
    if (c.sourceIsABook) {
      EXPECT_FALSE(error);
      AppDatabase db(dbFile);
      EXPECT_EQ(test::asText(test::scalar(db, "SELECT name FROM parties")), "restored");
      test::wait(db.close());
      EXPECT_EQ(fileBytes(kept), oldBytes);
      continue;
    }
    ASSERT_TRUE(error);
    if (!c.undoFails) {
      // The open's own failure reaches the caller, and the book is as it was, with nothing beside it.
      EXPECT_THROW(std::rethrow_exception(error), BookOpenError);
      EXPECT_EQ(fileBytes(dbFile), oldBytes);
      EXPECT_EQ(QDir(docs.path()).entryList(QDir::Files), QStringList{"kestrava.sqlite"});
      continue;
    }
    // The caller must not hear that nothing changed: it learns where the old book is kept.
    try {
      std::rethrow_exception(error);
    } catch (const RestoreError& e) {
      EXPECT_FALSE(e.unchanged);
      EXPECT_EQ(e.keptAs, kept);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a RestoreError: " << e.what();
    }
    EXPECT_EQ(fileBytes(kept), oldBytes);
  }
}

}  // namespace
}  // namespace kestrava
