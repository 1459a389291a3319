#include "data/backup_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "data/app_database.h"
#include "data/book_schema_check.h"
#include "data/migration.h"
#include "data/off_thread.h"
#include "data/schema.h"
#include "data/sqlite.h"

namespace kestrava {

namespace {

const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};
// Side files of a safety copy that were found foreign, renamed so that nothing opens them.
const char* const kSetAsideSuffixes[] = {".set-aside-journal", ".set-aside-wal", ".set-aside-shm"};

QString _day(const DateTime& t) {
  const CivilTime c = t.civil();
  return QString::number(c.year) + "-" + QString::number(c.month).rightJustified(2, '0') + "-" +
         QString::number(c.day).rightJustified(2, '0');
}

// Joins with the platform's separator, as the database object names its file.
QString _join(const QString& folder, const QString& name) {
  return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

QString folderOf(const QString& file) {
  return QDir::toNativeSeparators(QFileInfo(file).absolutePath());
}

std::filesystem::path fsPath(const QString& p) {
#ifdef _WIN32
  return std::filesystem::path(p.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(p).toStdString());
#endif
}

[[noreturn]] void failed(const QString& what, const QString& why) {
  throw std::runtime_error((what + ": " + why).toStdString());
}

// A safety-copy name in `folder` whose file and side files are all free: stem + day + ext, else
// with the time added, else with a counter, so that no earlier copy is overwritten.
QString freeSafetyName(const QString& folder, const QString& stem, const QString& ext,
                       const DateTime& now) {
  auto isFree = [&](const QString& name) {
    const QString base = _join(folder, name);
    if (QFileInfo::exists(base)) return false;
    for (const char* s : kSideSuffixes) {
      if (QFileInfo::exists(base + s)) return false;
    }
    for (const char* s : kSetAsideSuffixes) {
      if (QFileInfo::exists(base + s)) return false;
    }
    return true;
  };
  const QString dayName = stem + _day(now);
  if (isFree(dayName + ext)) return dayName + ext;
  const CivilTime c = now.civil();
  const QString timed = dayName + "-" + QString::number(c.hour).rightJustified(2, '0') +
                        QString::number(c.minute).rightJustified(2, '0') +
                        QString::number(c.second).rightJustified(2, '0');
  if (isFree(timed + ext)) return timed + ext;
  for (int n = 2;; ++n) {
    const QString name = timed + "-" + QString::number(n) + ext;
    if (isFree(name)) return name;
  }
}

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// An SQLite failure while reading the candidate: it is not a readable book.
struct CandidateUnreadable {};

class Candidate {
 public:
  explicit Candidate(const QString& path) {
    sqlite3* raw = nullptr;
    // Debian's SQLite takes "file:" names as URIs even without the URI flag; an absolute path
    // never starts with "file:", so the name is always a plain file name.
    const QByteArray file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) throw CandidateUnreadable{};
    // The file is untrusted: nothing in its schema may run code or write through us.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    exec("PRAGMA trusted_schema = OFF");
  }

  std::vector<std::vector<std::string>> rows(const char* sql) {
    try {
      return textRows(db_.get(), sql);
    } catch (const SqliteError&) {
      throw CandidateUnreadable{};
    }
  }

  void exec(const char* sql) { rows(sql); }
  sqlite3* handle() const { return db_.get(); }

 private:
  std::unique_ptr<sqlite3, SqliteCloser> db_;
};

const std::set<std::string>& bookTriggerSql() {
  static const std::set<std::string> sql = [] {
    std::set<std::string> out;
    for (const BookSchemaEntity& e : bookSchema()) {
      if (e.kind == BookSchemaEntity::Kind::trigger) out.insert(normalisedSchemaSql(e.sql));
    }
    return out;
  }();
  return sql;
}

BackupCheck judge(Candidate& c) {
  const auto version = c.rows("PRAGMA user_version");
  if (version.empty()) throw CandidateUnreadable{};
  const long long userVersion = std::stoll(version[0][0]);
  std::set<std::string> tables;
  bool strangeSchema = false;
  for (const auto& row : c.rows("SELECT type, name, sql FROM sqlite_master")) {
    const std::string& type = row[0];
    if (type == "table") {
      tables.insert(row[1]);
    } else if (type == "view") {
      strangeSchema = true;  // the book has none
    } else if (type == "trigger") {
      if (!bookTriggerSql().count(normalisedSchemaSql(row[2]))) strangeSchema = true;
    }
  }
  if (userVersion < 1) return BackupCheck::notKestrava;
  for (const char* required : {"items", "parties", "trades", "payments", "rates"}) {
    if (!tables.count(required)) return BackupCheck::notKestrava;
  }
  if (userVersion >= 2 && !tables.count("bills")) return BackupCheck::notKestrava;
  if (userVersion > kBookSchemaVersion) return BackupCheck::tooNew;
  if (strangeSchema) return BackupCheck::notKestrava;
  // A table or column short of its version would break every later read of it once restored.
  // The current version must match exactly; older ones need their version's columns, which the
  // upgrade steps read by name.
  const int v = static_cast<int>(userVersion);
  if (!schemaDifferences(c.handle(), v, v == kBookSchemaVersion).empty()) {
    return BackupCheck::notKestrava;
  }
  // The full check: quick_check does not compare an index with its table, and a restored book
  // with such damage would only be refused at its opening, after it replaced the book.
  const auto check = c.rows("PRAGMA integrity_check");
  if (check.size() != 1 || check[0][0] != "ok") return BackupCheck::notKestrava;
  // integrity_check does not look at references.
  if (!c.rows("PRAGMA foreign_key_check").empty()) return BackupCheck::notKestrava;
  return BackupCheck::ok;
}

}  // namespace

std::string toString(BackupCheck check) {
  switch (check) {
    case BackupCheck::ok:
      return "BackupCheck.ok";
    case BackupCheck::notKestrava:
      return "BackupCheck.notKestrava";
    case BackupCheck::tooNew:
      return "BackupCheck.tooNew";
  }
  return "BackupCheck.notKestrava";
}

QString backupName(const DateTime& now) { return "kestrava_" + _day(now) + ".db"; }

QString beforeReplaceName(const DateTime& now) {
  return "kestrava_before-replace_" + _day(now) + ".db";
}

QString databaseFile() {
  const QString path = AppDatabase::defaultPath();
  if (path.isEmpty()) throw std::runtime_error("The documents folder is not available");
  return path;
}

QString safetyCopyName(const QString& folder, const QString& stem, const QString& ext,
                       const DateTime& now) {
  return freeSafetyName(folder, stem, ext, now);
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
  const QString safety = _join(folder, freeSafetyName(folder, "kestrava_before-open_", ".db", now));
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
  if (QString why = BookFileOps::real().copy(safety, restoring); !why.isEmpty()) failed("Could not copy " + safety, why);
  for (const char* s : kSideSuffixes) {
    if (!QFileInfo::exists(dbFile + s)) continue;
    QFile side(dbFile + s);
    if (!side.remove()) {
      QFile::remove(restoring);
      failed("Could not remove " + dbFile + s, side.errorString());
    }
  }
  std::error_code ec;
  std::filesystem::rename(fsPath(restoring), fsPath(dbFile), ec);
  if (ec) {
    QFile::remove(restoring);
    failed("Could not put " + safety + " back", QString::fromStdString(ec.message()));
  }
  QString first;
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
  const QString base = _join(folder, freeSafetyName(folder, "kestrava_set-aside_", ".db", now));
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

// A new empty file that only this user can read, so that nothing the program writes into it is
// ever open to others, whatever the umask.
void createPrivateFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    failed("Could not create " + path, f.errorString());
  }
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
  qWarning("%s is not a private folder of this user; using %s", usual.toUtf8().constData(),
           kept.toUtf8().constData());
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
  for (const QString& name : base.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
    if (!fresh.match(name.mid(prefix.size())).hasMatch()) continue;
    const QString path = base.filePath(name);
    if (isOwnPrivateFolder(path)) out << path;
  }
#endif
  return out;
}

void copyPrivately(const QString& from, const QString& to) {
  if (QFileInfo(to).isFile() || QFileInfo(to).isSymLink()) {
    QFile old(to);
    if (!old.remove()) failed("Could not replace " + to, old.errorString());
  }
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) failed("Could not read " + from, in.errorString());
  QFile out(to);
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
  if (in.error() != QFileDevice::NoError) fail(in.errorString());
  if (!out.flush()) fail(out.errorString());
}

QCoro::Task<QString> exportBackup(AppDatabase& db, QString folder, DateTime now,
                                  std::optional<QString> name) {
  const QString target = _join(folder, name.value_or(backupName(now)));
  const QString temp = _join(
      folder, "kestrava_partial-" +
                  QString::number(QRandomGenerator::system()->generate64(), 16) + ".db");
  // VACUUM INTO takes an empty file as it is, with its mode.
  createPrivateFile(temp);
  const std::string tempUtf8 = temp.toStdString();
  // Named, not temporaries inside the awaited expression (GCC 12 destroys those twice).
  auto vacuum = [tempUtf8](Connection& c) { c.execute("VACUUM INTO ?", {tempUtf8}); };
  QCoro::Task<> job = db.run(std::move(vacuum));
  std::exception_ptr error;
  try {
    co_await std::move(job);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    QFile::remove(temp);
    std::rethrow_exception(error);
  }
  std::error_code ec;
  std::filesystem::rename(fsPath(temp), fsPath(target), ec);  // replaces an earlier file
  if (ec) {
    QFile::remove(temp);
    failed("Could not write " + target, QString::fromStdString(ec.message()));
  }
  co_return target;
}

QCoro::Task<QString> exportBeforeReplace(AppDatabase& db, QString folder, DateTime now) {
  const QString name = freeSafetyName(folder, "kestrava_before-replace_", ".db", now);
  QCoro::Task<QString> task = exportBackup(db, folder, now, name);
  const QString file = co_await std::move(task);
  co_return file;
}

BackupCheck checkBackup(const QString& path) {
  ensureSqliteTempDirectory();
  try {
    Candidate c(path);
    return judge(c);
  } catch (const CandidateUnreadable&) {
    return BackupCheck::notKestrava;
  } catch (const SqliteError&) {
    return BackupCheck::notKestrava;
  } catch (const std::invalid_argument&) {  // an unreadable user_version
    return BackupCheck::notKestrava;
  } catch (const std::out_of_range&) {
    return BackupCheck::notKestrava;
  }
}

QCoro::Task<BackupCheck> checkBackupAsync(QString path) {
  auto work = [path] { return checkBackup(path); };
  QCoro::Task<BackupCheck> task = offThread(std::move(work));
  const BackupCheck verdict = co_await std::move(task);
  co_return verdict;
}

QCoro::Task<QString> copyPickedBackup(QString from) {
  auto work = [from] {
    const QString to = QDir::toNativeSeparators(QDir(scratchFolder()).filePath(QStringLiteral("restore.db")));
    copyPrivately(from, to);
    return to;
  };
  QCoro::Task<QString> task = offThread(std::move(work));
  const QString copy = co_await std::move(task);
  co_return copy;
}

QString restoreBackupNow(const QString& source, const QString& dbFile, const DateTime& now,
                         BookFileOps& ops) {
  const QString restoring = dbFile + ".restoring";
  const QString folder = folderOf(dbFile);
  const bool hadBook = QFileInfo::exists(dbFile);
  // The before-restore copy; without a book, only a place for stray side files.
  const QString aside = _join(folder, freeSafetyName(folder, hadBook ? "kestrava.before-restore-" : "kestrava_set-aside_",
                                                     hadBook ? ".sqlite" : ".db", now));
  std::vector<std::pair<QString, QString>> moved;  // side files moved aside, in order
  bool copied = false;
  // Back to the state before the call; answers whether that worked.
  auto putBack = [&]() -> bool {
    bool ok = true;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      if (!ops.rename(it->second, it->first).isEmpty()) ok = false;
    }
    if (QFileInfo::exists(restoring)) ops.remove(restoring);
    if (ok && copied) ops.remove(aside);
    return ok;
  };
  auto fail = [&](const QString& what, const QString& why) {
    const bool unchanged = putBack();
    throw RestoreError((what + ": " + why).toStdString(), unchanged, unchanged ? QString() : aside);
  };

  if (QFileInfo::exists(restoring)) {
    if (QString err = ops.remove(restoring); !err.isEmpty()) fail("Could not remove " + restoring, err);
  }
  if (QString err = ops.copy(source, restoring); !err.isEmpty()) fail("Could not copy " + source, err);
  // Both copies are on the disk before the book's name moves: a power cut after the swap must
  // find a whole book under it, and the old one beside it.
  if (QString err = ops.flush(restoring); !err.isEmpty()) fail("Could not write " + restoring + " to the disk", err);
  if (hadBook) {
    // A copy, not a move: the book's name keeps pointing at the old book until the swap.
    if (QString err = ops.copy(dbFile, aside); !err.isEmpty()) {
      if (QFileInfo::exists(aside)) ops.remove(aside);
      fail("Could not copy " + dbFile + " aside", err);
    }
    copied = true;
    if (QString err = ops.flush(aside); !err.isEmpty()) fail("Could not write " + aside + " to the disk", err);
  }
  // Side files stay with the book they belong to; never deleted, never left for the new one.
  for (const char* s : kSideSuffixes) {
    if (!QFileInfo::exists(dbFile + s)) continue;
    if (QString err = ops.rename(dbFile + s, aside + s); !err.isEmpty()) {
      fail("Could not move " + dbFile + s + " aside", err);
    }
    moved.emplace_back(dbFile + s, aside + s);
  }
  if (QString err = ops.replace(restoring, dbFile); !err.isEmpty()) {
    fail("Could not put the backup in place of " + dbFile, err);
  }
  // The swap itself is on the disk only once the folder is. Too late to put anything back: the
  // restored book is in place and opens either way.
  if (QString err = ops.flush(folder); !err.isEmpty()) {
    qWarning("Could not write the folder %s to the disk: %s", folder.toUtf8().constData(), err.toUtf8().constData());
  }
  return hadBook ? aside : QString();
}

QCoro::Task<QString> restoreBackup(QString source, QString dbFile, DateTime now) {
  auto work = [source, dbFile, now] { return restoreBackupNow(source, dbFile, now); };
  QCoro::Task<QString> task = offThread(std::move(work));
  const QString aside = co_await std::move(task);
  co_return aside;
}

void undoRestoreNow(const QString& dbFile, const QString& keptAs, BookFileOps& ops) {
  auto fail = [&](const QString& what, const QString& why) {
    throw RestoreError((what + ": " + why).toStdString(), false, keptAs);
  };
  // Side files here belong to the rejected book and must not attach to the old one.
  for (const char* s : kSideSuffixes) {
    if (!QFileInfo::exists(dbFile + s)) continue;
    if (QString err = ops.remove(dbFile + s); !err.isEmpty()) fail("Could not remove " + dbFile + s, err);
  }
  if (keptAs.isEmpty()) {
    if (QFileInfo::exists(dbFile)) {
      if (QString err = ops.remove(dbFile); !err.isEmpty()) fail("Could not remove " + dbFile, err);
    }
    return;
  }
  if (QString err = ops.replace(keptAs, dbFile); !err.isEmpty()) fail("Could not put " + keptAs + " back", err);
  for (const char* s : kSideSuffixes) {
    if (!QFileInfo::exists(keptAs + s)) continue;
    if (QString err = ops.rename(keptAs + s, dbFile + s); !err.isEmpty()) {
      fail("Could not put " + keptAs + s + " back", err);
    }
  }
}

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
