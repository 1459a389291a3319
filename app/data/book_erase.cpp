#include "data/book_erase.h"

#include <QDir>
#include <QFileInfo>

#include <set>

#include "data/book_file_paths.h"
#include "data/off_thread.h"

namespace kestrava {

using book_paths::failed;
using book_paths::folderOf;
using book_paths::kSideSuffixes;

EraseReport eraseBookFilesNow(const QString& dbFile, const QStringList& folders, BookFileOps& ops) {
  EraseReport report;
  for (const char* s : {"", "-journal", "-wal", "-shm", ".restoring"}) {
    const QString path = dbFile + s;
    if (!QFileInfo::exists(path)) continue;
    if (QString err = ops.remove(path); !err.isEmpty()) failed("Could not delete " + path, err);
    report.deleted << path;
  }
  // Beside the book lie the trader's exported backups and the safety copies the program made
  // before a restore, a replacement or a repair: they are what is left of the book once it is
  // erased, so they stay. Only the program's scratch copies go (the shared backup copy and the
  // restore candidate); in the book's own folder, only the candidate. The book is gone by now:
  // a copy that stays is said, and stops nothing.
  std::set<QString> seen;
  for (const QString& folder : folders) {
    const QString other = QDir::cleanPath(QDir(folder).absolutePath());
    if (!seen.insert(other).second) continue;
    const bool sameFolder = other == QDir::cleanPath(folderOf(dbFile));
    QDir dir(other);
    if (!dir.exists()) continue;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
      if (!entry.isFile()) continue;
      const QString name = entry.fileName();
      QString stem = name;
      for (const char* s : kSideSuffixes) {
        if (stem.endsWith(s)) stem.chop(static_cast<int>(qstrlen(s)));
      }
      const bool scratch =
          stem == "restore.db" || (!sameFolder && name.startsWith("kestrava_") && stem.endsWith(".db"));
      if (!scratch) continue;
      const QString path = QDir::toNativeSeparators(entry.absoluteFilePath());
      if (QString err = ops.remove(path); !err.isEmpty()) {
        report.left.push_back({path, err});
      } else {
        report.deleted << path;
      }
    }
  }
  return report;
}

QCoro::Task<EraseReport> eraseBookFiles(QString dbFile, QStringList folders) {
  auto work = [dbFile, folders] { return eraseBookFilesNow(dbFile, folders); };
  QCoro::Task<EraseReport> task = offThread(std::move(work));
  const EraseReport report = co_await std::move(task);
  co_return report;
}

}  // namespace kestrava
