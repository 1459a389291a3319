#include "data/backup_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "data/app_database.h"
#include "data/book_file_paths.h"
#include "data/book_schema_check.h"
#include "data/migration.h"
#include "data/off_thread.h"
#include "data/safety_copies.h"
#include "data/schema.h"
#include "data/scratch_folder.h"
#include "data/sqlite.h"

namespace kestrava {

using book_paths::dayText;
using book_paths::failed;
using book_paths::folderOf;
using book_paths::fsPath;
using book_paths::join;
using book_paths::kSideSuffixes;

namespace {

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

// A new empty file that only this user can read, so that nothing the program writes into it is
// ever open to others, whatever the umask.
void createPrivateFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    failed("Could not create " + path, f.errorString());
  }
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

QString backupName(const DateTime& now) { return "kestrava_" + dayText(now) + ".db"; }

QString beforeReplaceName(const DateTime& now) { return "kestrava_before-replace_" + dayText(now) + ".db"; }

QString databaseFile() {
  const QString path = AppDatabase::defaultPath();
  if (path.isEmpty()) throw std::runtime_error("The documents folder is not available");
  return path;
}

QCoro::Task<QString> exportBackup(AppDatabase& db, QString folder, DateTime now, std::optional<QString> name) {
  const QString target = join(folder, name.value_or(backupName(now)));
  const QString temp =
      join(folder, "kestrava_partial-" + QString::number(QRandomGenerator::system()->generate64(), 16) + ".db");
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
  const QString name = safetyCopyName(folder, "kestrava_before-replace_", ".db", now);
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

QString restoreBackupNow(const QString& source, const QString& dbFile, const DateTime& now, BookFileOps& ops) {
  const QString restoring = dbFile + ".restoring";
  const QString folder = folderOf(dbFile);
  const bool hadBook = QFileInfo::exists(dbFile);
  // The before-restore copy; without a book, only a place for stray side files.
  const QString aside =
      join(folder, safetyCopyName(folder, hadBook ? "kestrava.before-restore-" : "kestrava_set-aside_",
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

}  // namespace kestrava
