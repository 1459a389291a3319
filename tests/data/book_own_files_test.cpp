// Which chosen paths are the book's own: the book and its side files under any name that leads to
// them, the program's copies beside it when something is to be written, and the scratch copies.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <string>

#include "data/book_own_files.h"

using namespace kestrava;

namespace {

void touchFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("x");
}

}  // namespace

TEST(BookOwnFiles, TheBookItsSideFilesAndCopiesUnderAnyName) {
  QTemporaryDir dir;
  const QString docs = dir.filePath(QStringLiteral("Documents"));
  const QString book = docs + QStringLiteral("/kestrava.sqlite");
  const QString scratch = dir.filePath(QStringLiteral("tmp/kestrava-0"));
  touchFile(book);
  touchFile(scratch + QStringLiteral("/restore.db"));
  // The documents folder through a link, a link to the book, a hard link to it.
  ASSERT_TRUE(QFile::link(docs, dir.filePath(QStringLiteral("docs-link"))));
  ASSERT_TRUE(QFile::link(book, dir.filePath(QStringLiteral("elsewhere.pdf"))));
  ASSERT_EQ(::link(QFile::encodeName(book).constData(), QFile::encodeName(dir.filePath("hard.sqlite")).constData()), 0);
  touchFile(dir.filePath(QStringLiteral("Kestrava.sqlite-other")));

  struct Case {
    const char* path;  // under the temporary folder
    bool write;
    bool restoreFrom;
  };
  const Case cases[] = {
      {"Documents/kestrava.sqlite", true, true},
      {"Documents/./sub/../kestrava.sqlite", true, true},
      {"docs-link/kestrava.sqlite", true, true},
      {"elsewhere.pdf", true, true},
      {"hard.sqlite", true, true},
      // Side files, there or not.
      {"Documents/kestrava.sqlite-journal", true, true},
      {"Documents/kestrava.sqlite-wal", true, true},
      {"docs-link/kestrava.sqlite-shm", true, true},
      {"Documents/kestrava.sqlite.restoring", true, true},
      // The program's copies beside the book: never written over, but each may be restored.
      {"Documents/kestrava.before-restore-2026-03-05.sqlite", true, false},
      {"Documents/kestrava_before-open_2026-03-05.db", true, false},
      {"Documents/kestrava_before-open_2026-03-05.db-journal", true, false},
      {"Documents/kestrava_before-replace_2026-03-05.db", true, false},
      {"Documents/kestrava_set-aside_2026-03-05.db.set-aside-wal", true, false},
      {"Documents/kestrava_before-open_2026-03-05.db.set-aside-journal", true, false},
      {"Documents/kestrava_partial-1a2b3c.db", true, false},
      // The scratch copies.
      {"tmp/kestrava-0/restore.db", true, true},
      {"tmp/kestrava-0/kestrava_2026-03-05.db", true, true},
      // Not the book's: an exported backup, other files and folders, the same name elsewhere.
      {"Documents/kestrava_2026-03-05.db", false, false},
      {"Documents/Statement - Ravi.pdf", false, false},
      {"Documents/sub/kestrava.sqlite", false, false},
      {"Documents/kestrava.sqlite.pdf", false, false},
      {"kestrava.sqlite", false, false},
      {"Kestrava.sqlite-other", false, false},
      {"tmp/kestrava-0-other/restore.db", false, false},
      {"Documents/kestrava.before-restore-2026-03-05.sqlite/../notes.txt", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QString path = dir.filePath(QString::fromLatin1(c.path));
    EXPECT_EQ(isBookOwnFile(path, book, OwnFileUse::write, {scratch}), c.write);
    EXPECT_EQ(isBookOwnFile(path, book, OwnFileUse::restoreFrom, {scratch}), c.restoreFrom);
  }
  // The book named through the link is the same book.
  const QString linkedBook = dir.filePath(QStringLiteral("docs-link/kestrava.sqlite"));
  EXPECT_TRUE(isBookOwnFile(book + QStringLiteral("-wal"), linkedBook, OwnFileUse::write, {}));
  EXPECT_TRUE(isBookOwnFile(dir.filePath(QStringLiteral("hard.sqlite")), linkedBook, OwnFileUse::restoreFrom, {}));
  EXPECT_FALSE(isBookOwnFile(QString(), book, OwnFileUse::write, {scratch}));
}
