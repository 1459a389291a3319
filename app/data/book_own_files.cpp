#include "data/book_own_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>
#include <vector>

namespace kestrava {

namespace {

namespace fs = std::filesystem;

constexpr Qt::CaseSensitivity kNameCase =
#ifdef _WIN32
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm", ".restoring"};

// Names the program gives its copies of the book beside it, with their side files.
const char* const kCopyPrefixes[] = {"kestrava.before-restore-", "kestrava_before-open_", "kestrava_before-replace_",
                                     "kestrava_set-aside_", "kestrava_partial-"};
const char* const kSetAsideSuffixes[] = {".set-aside-journal", ".set-aside-wal", ".set-aside-shm"};

fs::path fsPath(const QString& p) {
#ifdef _WIN32
  return fs::path(p.toStdWString());
#else
  return fs::path(QFile::encodeName(p).toStdString());
#endif
}

// Both exist and are one file: same device and inode (volume and file index on Windows).
bool sameFile(const QString& a, const QString& b) {
  std::error_code ec;
  const bool same = fs::equivalent(fsPath(a), fsPath(b), ec);
  return !ec && same;
}

// `path` with the links at its name followed (a write through a link lands where it points).
QString followed(const QString& path) {
  QFileInfo fi(path);
  for (int hops = 0; hops < 32 && fi.isSymLink(); ++hops) {
    const QString target = fi.symLinkTarget();
    if (target.isEmpty()) break;
    fi = QFileInfo(target);
  }
  return fi.absoluteFilePath();
}

// A file's folder with its links resolved, and its name; for a file that need not exist.
struct Place {
  QString folder;
  QString name;
};

Place placeOf(const QString& path) {
  const QFileInfo fi(path);
  const QString folder = fi.absolutePath();
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return {canonical.isEmpty() ? QDir::cleanPath(folder) : canonical, fi.fileName()};
}

bool sameFolder(const QString& a, const QString& b) { return a.compare(b, kNameCase) == 0 || sameFile(a, b); }

bool isCopyName(const QString& name) {
  for (const char* prefix : kCopyPrefixes) {
    if (name.startsWith(QLatin1String(prefix), kNameCase)) return true;
  }
  for (const char* suffix : kSetAsideSuffixes) {
    if (name.endsWith(QLatin1String(suffix), kNameCase)) return true;
  }
  return false;
}

}  // namespace

bool isBookOwnFile(const QString& path, const QString& databaseFile, OwnFileUse use,
                   const QStringList& scratchFolders) {
  if (path.isEmpty()) return false;
  // The picked name and where it leads; the book as named and where it leads.
  std::vector<Place> picked{placeOf(path)};
  if (const QString f = followed(path); f != QFileInfo(path).absoluteFilePath()) picked.push_back(placeOf(f));
  std::vector<QString> books{databaseFile};
  if (const QString f = followed(databaseFile); f != QFileInfo(databaseFile).absoluteFilePath()) books.push_back(f);

  for (const QString& book : books) {
    if (sameFile(path, book)) return true;
    for (const char* s : kSideSuffixes) {
      if (sameFile(path, book + QLatin1String(s))) return true;
    }
    const Place b = placeOf(book);
    for (const Place& p : picked) {
      if (!sameFolder(p.folder, b.folder)) continue;
      if (p.name.compare(b.name, kNameCase) == 0) return true;
      for (const char* s : kSideSuffixes) {
        if (p.name.compare(b.name + QLatin1String(s), kNameCase) == 0) return true;
      }
      if (use == OwnFileUse::write && isCopyName(p.name)) return true;
    }
  }
  for (const QString& folder : scratchFolders) {
    const Place inside = placeOf(QDir(folder).filePath(QStringLiteral("x")));
    for (const Place& p : picked) {
      if (sameFolder(p.folder, inside.folder)) return true;
    }
  }
  return false;
}

}  // namespace kestrava
