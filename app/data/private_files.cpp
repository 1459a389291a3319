#include "data/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrava {

bool narrowToOwner(const QString& path) {
#ifdef _WIN32
  return QFileInfo::exists(path);
#else
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::stat(name.constData(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) == 0) return true;
  return ::chmod(name.constData(), st.st_mode & 07700) == 0;
#endif
}

bool createPrivateFileIfMissing(const QString& path) {
#ifdef _WIN32
  if (QFileInfo::exists(path)) return false;
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#else
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
#endif
}

bool makePrivateFolder(const QString& path) {
#ifdef _WIN32
  return QDir().mkpath(path);
#else
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString parent = QFileInfo(absolute).absolutePath();
  if (!QDir().mkpath(parent)) return false;
  const QByteArray name = QFile::encodeName(absolute);
  // 0700 from the start: the umask can only narrow it.
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
  // A link to a folder is followed (the trader may have moved the folder elsewhere); what counts
  // is the folder it leads to.
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 07700) == 0;
  ::close(fd);
  return ok;
#endif
}

}  // namespace kestrava
