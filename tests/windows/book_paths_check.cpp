// The book's file work on Windows paths, run under wine by scripts/windows_program_check.sh: a
// book in a folder and under a file name with Malayalam letters and spaces, a backup exported
// beside it into another such folder, the backup's check, and a restore that replaces the closed
// book by rename and keeps the before-restore copy. Prints one line a step; exits 1 at the first
// step that fails.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <string>

#include <qcoro/qcorotask.h>

#include "data/app_database.h"
#include "data/backup_files.h"

using namespace kestrava;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  std::fflush(stdout);
  if (!ok) ++failures;
}

int64_t countOf(AppDatabase& db, const char* sql) {
  const auto rows = QCoro::waitFor(db.customSelect(sql));
  return std::get<int64_t>(rows.at(0).at("n"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Qt reads the wide command line on Windows, so a Malayalam folder arrives whole.
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: book_paths_check <folder>\n");
    return 2;
  }
  try {
    const QString base = args.at(1);
    const QString bookFolder = base + QStringLiteral("/കടയുടെ ബുക്ക്");
    const QString backupFolder = base + QStringLiteral("/ബാക്കപ്പ് പകർപ്പുകൾ");
    QDir().mkpath(bookFolder);
    QDir().mkpath(backupFolder);
    const QString book = bookFolder + QStringLiteral("/എന്റെ ബുക്ക്.sqlite");

    int64_t items = 0;
    QString backup;
    {
      AppDatabase db(book);
      items = countOf(db, "SELECT count(*) AS n FROM items");
      check(items > 0 && QFileInfo::exists(book), "a new book under a Malayalam name holds its items");
      backup = QCoro::waitFor(exportBackup(db, backupFolder, DateTime::now()));
      check(QFileInfo::exists(backup) && QFileInfo(backup).absolutePath() == QFileInfo(backupFolder).absoluteFilePath(),
            "the backup is written into the other Malayalam folder");
      QCoro::waitFor(db.customStatement("DELETE FROM items", {}, {}));
      check(countOf(db, "SELECT count(*) AS n FROM items") == 0, "the book changes after the backup");
      QCoro::waitFor(db.close());
    }
    check(checkBackup(backup) == BackupCheck::ok, "the backup passes its check");
    const QString kept = restoreBackupNow(backup, book, DateTime::now());
    check(!kept.isEmpty() && QFileInfo::exists(kept), "the restore keeps the book it replaced");
    check(QFileInfo(kept).absolutePath() == QFileInfo(bookFolder).absoluteFilePath(),
          "the before-restore copy lies beside the book");
    {
      AppDatabase db(book);
      check(countOf(db, "SELECT count(*) AS n FROM items") == items, "the restored book holds the backup's rows");
      QCoro::waitFor(db.close());
    }
    {
      AppDatabase old(kept);
      check(countOf(old, "SELECT count(*) AS n FROM items") == 0, "the kept copy is the book as it was");
      QCoro::waitFor(old.close());
    }
    std::printf("book: %s\nbackup: %s\nkept: %s\n", qUtf8Printable(book), qUtf8Printable(backup), qUtf8Printable(kept));
  } catch (const std::exception& e) {
    std::printf("FAILED: %s\n", e.what());
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
