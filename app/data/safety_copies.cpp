/*
 * Finds free file names beside a book, copies the book and its side files there, puts such a copy
 * back, and moves stray side files out of the way. The path that keepSafetyCopy answers is the one
 * putSafetyCopyBack expects, since both append the same side suffixes to it. No state is kept
 * between calls: what exists is read from the folder each time, so a name is known to be free just
 * at the moment it is checked.
 */
#include "data/safety_copies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>
#include <vector>

#include "data/book_file_ops.h"
#include "data/book_file_paths.h"

namespace kestrava {

using book_paths::dayText;
using book_paths::failed;
using book_paths::folderOf;
using book_paths::fsPath;
using book_paths::join;
using book_paths::kSetAsideSuffixes;
using book_paths::kSideSuffixes;

QString safetyCopyName(const QString& folder, const QString& stem, const QString& ext, const DateTime& now) {
  auto isFree = [&](const QString& name) {
    const QString base = join(folder, name);
    if (QFileInfo::exists(base)) return false;
    // A side file left behind without its book still makes the name taken, because SQLite would
    // pair it with a new copy of that name.
    for (const char* s : kSideSuffixes) {
      if (QFileInfo::exists(base + s)) return false;
    }
    for (const char* s : kSetAsideSuffixes) {
      if (QFileInfo::exists(base + s)) return false;
    }
    return true;
  };
  const QString dayName = stem + dayText(now);
  if (isFree(dayName + ext)) return dayName + ext;
  const CivilTime c = now.civil();
  const QString timed = dayName + "-" + QString::number(c.hour).rightJustified(2, '0') +
                        QString::number(c.minute).rightJustified(2, '0') +
                        QString::number(c.second).rightJustified(2, '0');
  if (isFree(timed + ext)) return timed + ext;
  // The plain timed name counts as the first, so the counter starts at 2: at 09:05:07 the names
  // tried end in "-090507", then "-090507-2", then "-090507-3".
  for (int n = 2;; ++n) {
    const QString name = timed + "-" + QString::number(n) + ext;
    if (isFree(name)) return name;
  }
}

SideFiles sideFilesOf(const QString& dbFile) {
  SideFiles out;
  // An empty journal is not hot: SQLite neither rolls it back nor needs it.
  const QFileInfo journal(dbFile + "-journal");
  out.journal = journal.exists() && (!journal.isFile() || journal.size() > 0);
  out.wal = QFileInfo::exists(dbFile + "-wal");
  return out;
}

QString keepSafetyCopy(const QString& dbFile, const DateTime& now) {
  const QString folder = folderOf(dbFile);
  const QString safety = join(folder, safetyCopyName(folder, "kestrava_before-open_", ".db", now));
  std::vector<QString> made;
  auto undo = [&] {
    for (const QString& p : made) QFile::remove(p);
  };
  std::vector<QString> suffixes{""};
  for (const char* s : kSideSuffixes) suffixes.emplace_back(s);
  for (const QString& s : suffixes) {
    if (!QFileInfo::exists(dbFile + s)) continue;
    // A copy of the book is as private as the book.
    if (QString why = BookFileOps::real().copy(dbFile + s, safety + s); !why.isEmpty()) {
      // Must come before failed(), which throws; the copies already made would otherwise stay
      // behind.
      undo();
      failed("Could not keep a safety copy of " + dbFile + s, why);
    }
    made.push_back(safety + s);
  }
  return safety;
}

QString putSafetyCopyBack(const QString& dbFile, const QString& safety) {
  // The copy goes in under a temporary name and is renamed over the book, so the book's name
  // never points at half a file.
  const QString restoring = dbFile + ".restoring";
  QFile::remove(restoring);
  if (QString why = BookFileOps::real().copy(safety, restoring); !why.isEmpty())
    failed("Could not copy " + safety, why);
  // The side files go before the rename, or SQLite could apply them to the restored book. They go
  // after the copy, so a failed copy leaves the book and its side files as they were.
  for (const char* s : kSideSuffixes) {
    if (!QFileInfo::exists(dbFile + s)) continue;
    QFile side(dbFile + s);
    if (!side.remove()) {
      QFile::remove(restoring);
      failed("Could not remove " + dbFile + s, side.errorString());
    }
  }
  std::error_code ec;
  // Unlike QFile::rename, this replaces an existing target.
  std::filesystem::rename(fsPath(restoring), fsPath(dbFile), ec);
  if (ec) {
    QFile::remove(restoring);
    failed("Could not put " + safety + " back", QString::fromStdString(ec.message()));
  }
  QString first;
  // The two suffix lists are paired by index, so they must keep the same order.
  for (size_t i = 0; i < std::size(kSideSuffixes); ++i) {
    const QString from = safety + kSideSuffixes[i];
    if (!QFileInfo::exists(from)) continue;
    const QString to = safety + kSetAsideSuffixes[i];
    QFile f(from);
    if (!f.rename(to)) failed("Could not set " + from + " aside", f.errorString());
    if (first.isEmpty()) first = to;
  }
  return first;
}

QString setSideFilesAside(const QString& dbFile, const DateTime& now) {
  const QString folder = folderOf(dbFile);
  // One base name serves all the side files, so they stay recognisable as a set. The result is
  // empty when nothing had to be moved.
  const QString base = join(folder, safetyCopyName(folder, "kestrava_set-aside_", ".db", now));
  QString first;
  for (size_t i = 0; i < std::size(kSideSuffixes); ++i) {
    const QString from = dbFile + kSideSuffixes[i];
    if (!QFileInfo::exists(from)) continue;
    const QString to = base + kSetAsideSuffixes[i];
    QFile f(from);
    if (!f.rename(to)) failed("Could not set " + from + " aside", f.errorString());
    if (first.isEmpty()) first = to;
  }
  return first;
}

}  // namespace kestrava
