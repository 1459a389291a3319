/*
 * Carries out the single file steps from which a book's restore and erase are built. Each step
 * answers an empty string on success and the system's error text on failure, so a caller can undo
 * earlier steps before it reports. copyPrivately does the byte copying and throws instead; the
 * copy step turns that exception into text.
 */
#include "data/book_file_ops.h"

#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "data/book_file_paths.h"

namespace kestrava {

using book_paths::failed;
using book_paths::fsPath;

QString BookFileOps::copy(const QString& from, const QString& to) {
  // Every copy is of a book: only this user may read it, whatever the mode of the original.
  if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) return QStringLiteral("Destination file exists");
  try {
    copyPrivately(from, to);
  } catch (const std::runtime_error& e) {
    return QString::fromStdString(e.what());
  }
  return {};
}

// QFile::rename refuses an existing target, unlike replace, which puts the file over it.
QString BookFileOps::rename(const QString& from, const QString& to) {
  QFile f(from);
  if (!f.rename(to)) return f.errorString();
  return {};
}

QString BookFileOps::replace(const QString& from, const QString& to) {
  std::error_code ec;
  std::filesystem::rename(fsPath(from), fsPath(to), ec);
  if (ec) return QString::fromStdString(ec.message());
  return {};
}

QString BookFileOps::remove(const QString& path) {
  QFile f(path);
  if (!f.remove()) return f.errorString();
  return {};
}

QString BookFileOps::flush(const QString& path) {
#ifdef _WIN32
  // NTFS journals its folders; a file's bytes are flushed through its handle.
  if (QFileInfo(path).isDir()) return {};
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return f.errorString();
  if (_commit(f.handle()) != 0) return QString::fromLocal8Bit(std::strerror(errno));
  return {};
#else
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  const int rc = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (rc != 0) return QString::fromLocal8Bit(std::strerror(err));
  return {};
#endif
}

BookFileOps& BookFileOps::real() {
  static BookFileOps ops;
  return ops;
}

void copyPrivately(const QString& from, const QString& to) {
  // isFile follows links, so a dangling link needs its own test; remove deletes the link, not what
  // it points to.
  if (QFileInfo(to).isFile() || QFileInfo(to).isSymLink()) {
    QFile old(to);
    if (!old.remove()) failed("Could not replace " + to, old.errorString());
  }
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) failed("Could not read " + from, in.errorString());
  QFile out(to);
  // NewOnly fails if the name has reappeared since the removal, and the owner-only mode applies
  // from creation.
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    failed("Could not write " + to, out.errorString());
  }
  auto fail = [&](const QString& why) {
    out.close();
    QFile::remove(to);
    failed("Could not copy " + from + " to " + to, why);
  };
  QByteArray chunk;
  while (!(chunk = in.read(1 << 20)).isEmpty()) {
    if (out.write(chunk) != chunk.size()) fail(out.errorString());
  }
  // An empty chunk means either the end of the file or a read error; only this test tells them
  // apart.
  if (in.error() != QFileDevice::NoError) fail(in.errorString());
  // Hands Qt's buffered bytes to the system, so a late write error still removes the partial copy.
  // Forcing them to the disk is left to BookFileOps::flush.
  if (!out.flush()) fail(out.errorString());
}

}  // namespace kestrava
