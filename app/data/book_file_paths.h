#pragma once
// The names and path steps the book's file procedures share: the side files SQLite keeps beside
// a book, the day in the copies' names, and paths joined as the database object names its file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <filesystem>
#include <stdexcept>

#include "domain/date_time.h"

namespace kestrava::book_paths {

inline constexpr const char* kSideSuffixes[] = {"-journal", "-wal", "-shm"};
// Side files of a safety copy that were found foreign, renamed so that nothing opens them.
inline constexpr const char* kSetAsideSuffixes[] = {".set-aside-journal", ".set-aside-wal", ".set-aside-shm"};

// "2025-03-05"
inline QString dayText(const DateTime& t) {
  const CivilTime c = t.civil();
  return QString::number(c.year) + "-" + QString::number(c.month).rightJustified(2, '0') + "-" +
         QString::number(c.day).rightJustified(2, '0');
}

// Joins with the platform's separator, as the database object names its file.
inline QString join(const QString& folder, const QString& name) {
  return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

inline QString folderOf(const QString& file) { return QDir::toNativeSeparators(QFileInfo(file).absolutePath()); }

inline std::filesystem::path fsPath(const QString& p) {
#ifdef _WIN32
  return std::filesystem::path(p.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(p).toStdString());
#endif
}

[[noreturn]] inline void failed(const QString& what, const QString& why) {
  throw std::runtime_error((what + ": " + why).toStdString());
}

}  // namespace kestrava::book_paths
