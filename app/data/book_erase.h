#pragma once
// Erasing the book: its file and side files, and the program's scratch copies of it.
#include <QString>
#include <QStringList>

#include <vector>

#include <qcoro/qcorotask.h>

#include "data/book_file_ops.h"

namespace kestrava {

// What an erase did.
struct EraseReport {
  QStringList deleted;
  // Scratch copies that could not be deleted, with the reason.
  struct Left {
    QString path;
    QString reason;
  };
  std::vector<Left> left;
};

// Deletes the database file, its side files and restoring copy, then the program's scratch
// copies directly inside each of `scratchFolders` (shared backup copies, their partial copies
// and the restore candidate). Backups and safety copies beside the book stay; when a folder is
// the book's folder, only the restore candidate goes from it. A failure on the book's own files
// stops it and is thrown (std::runtime_error); a scratch copy that cannot be deleted is listed
// in the report and the rest go on.
EraseReport eraseBookFilesNow(const QString& databaseFile, const QStringList& scratchFolders,
                              BookFileOps& ops = BookFileOps::real());
QCoro::Task<EraseReport> eraseBookFiles(QString databaseFile, QStringList scratchFolders);

}  // namespace kestrava
