#pragma once
// Which files are the program's own: the open book, its side files and the copies the program
// keeps of it. A file the trader picks in a save or open dialog is checked against them, so a
// statement or a backup is never written over the book, and the book is never read as a backup
// of itself.
#include <QString>
#include <QStringList>

namespace kestrava {

enum class OwnFileUse {
  // As a target to write: the book, its side files (-journal, -wal, -shm, .restoring), the
  // safety copies beside it (before open, before restore, before replace, set aside, partial
  // exports) and anything in the scratch folders.
  write,
  // As a backup to restore from: the book, its side files and the scratch copies. A safety copy
  // is a backup of the book and may be restored.
  restoreFrom,
};

// Whether `path` names one of the program's own files of the book `databaseFile` for `use`.
// `path` need not exist. The same file under another name (a link, a hard link, another case on
// Windows) counts as the same file. `scratchFolders`: the folders of the program's scratch
// copies.
bool isBookOwnFile(const QString& path, const QString& databaseFile, OwnFileUse use, const QStringList& scratchFolders);

}  // namespace kestrava
