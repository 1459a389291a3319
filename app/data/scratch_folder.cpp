#include "data/scratch_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include <mutex>

#include "data/book_file_paths.h"

namespace kestrava {

using book_paths::failed;

namespace {

#ifndef _WIN32
// Whether `path` is a folder of this user, not a link, that no one else may enter; a folder of
// ours open to others is narrowed to 0700 first.
bool isOwnPrivateFolder(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

// Whether no one but this user (and the system) can rename or remove what lies in `folder`: it
// is this user's or the system's, and open to others only with the sticky bit.
bool othersCannotReplaceEntriesOf(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && (st.st_uid == ::geteuid() || st.st_uid == 0) &&
                  ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
  ::close(fd);
  return ok;
}

// The fresh folder used when the usual name was taken, by temporary folder, for this run.
std::mutex& fallbackMutex() {
  static std::mutex m;
  return m;
}
QHash<QString, QString>& fallbackFolders() {
  static QHash<QString, QString> folders;
  return folders;
}
#endif

QString usualScratchFolder(const QString& tempFolder) {
  const QString base = QDir(tempFolder).absolutePath();
#ifdef _WIN32
  // The temporary folder is the user's own here.
  QString user = qEnvironmentVariable("USERNAME");
  user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  return base + "/kestrava-" + (user.isEmpty() ? QStringLiteral("user") : user);
#else
  return base + "/kestrava-" + QString::number(::geteuid());
#endif
}

}  // namespace

QString scratchFolder(const QString& tempFolder) {
  const QString usual = usualScratchFolder(tempFolder);
#ifdef _WIN32
  if (!QDir().mkpath(usual)) failed("Could not make the folder " + usual, QStringLiteral("mkpath failed"));
  return QDir::toNativeSeparators(usual);
#else
  if (!othersCannotReplaceEntriesOf(tempFolder)) {
    failed("Could not use the temporary folder " + tempFolder,
           QStringLiteral("other users may replace what lies in it (set TMPDIR to a folder of your own)"));
  }
  // mkdir never follows a link at the name, and 0700 is only narrowed by the umask.
  if (::mkdir(QFile::encodeName(usual).constData(), 0700) != 0 && errno != EEXIST) {
    failed("Could not make the folder " + usual, QString::fromLocal8Bit(std::strerror(errno)));
  }
  if (isOwnPrivateFolder(usual)) return usual;
  std::lock_guard lock(fallbackMutex());
  QString& kept = fallbackFolders()[QDir(tempFolder).absolutePath()];
  if (!kept.isEmpty() && isOwnPrivateFolder(kept)) return kept;
  QByteArray pattern = QFile::encodeName(usual + "-XXXXXX");
  if (!::mkdtemp(pattern.data())) {
    failed("Could not make a private folder in " + tempFolder, QString::fromLocal8Bit(std::strerror(errno)));
  }
  kept = QFile::decodeName(pattern);
  qWarning("%s is not a private folder of this user; using %s", usual.toUtf8().constData(), kept.toUtf8().constData());
  return kept;
#endif
}

QStringList scratchFolders(const QString& tempFolder) {
  QStringList out;
  const QString usual = usualScratchFolder(tempFolder);
#ifdef _WIN32
  if (QFileInfo(usual).isDir()) out << QDir::toNativeSeparators(usual);
#else
  if (isOwnPrivateFolder(usual)) out << usual;
  // Each run that found the usual name taken made a fresh folder and only that run knew it; a
  // copy in one of an earlier run is as much the program's as the others.
  const QString prefix = QFileInfo(usual).fileName() + QLatin1Char('-');
  static const QRegularExpression fresh(QStringLiteral("\\A[A-Za-z0-9]{6}\\z"));
  const QDir base(QFileInfo(usual).absolutePath());
  for (const QString& name : base.entryList(
           {prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
    if (!fresh.match(name.mid(prefix.size())).hasMatch()) continue;
    const QString path = base.filePath(name);
    if (isOwnPrivateFolder(path)) out << path;
  }
#endif
  return out;
}

}  // namespace kestrava
