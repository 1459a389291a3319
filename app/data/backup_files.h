#pragma once
// The book's files on disk: where the database file lies, backup copies of the open book, the
// acceptance check of a candidate backup, restore of a closed book, and erasing every book file.
#include <QString>

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "domain/date_time.h"

namespace kestrava {

class AppDatabase;

// Verdict on a candidate backup file. Callers compare positions, so the order is fixed.
enum class BackupCheck { ok, notKestrava, tooNew };

// "BackupCheck.ok", "BackupCheck.notKestrava", "BackupCheck.tooNew".
std::string toString(BackupCheck check);

// "kestrava_2025-03-05.db"
QString backupName(const DateTime& now);
// "kestrava_before-replace_2025-03-05.db"
QString beforeReplaceName(const DateTime& now);

// "kestrava.sqlite" in the user's documents folder, the file the database object opens. Neither
// creates nor checks it. Throws std::runtime_error when there is no documents folder.
QString databaseFile();

// File operations the restore and erase procedures use, replaceable so that tests can make one
// of them fail. Each returns an empty text on success, else the error.
class BookFileOps {
 public:
  virtual ~BookFileOps() = default;
  virtual QString copy(const QString& from, const QString& to);
  // `to` must not exist.
  virtual QString rename(const QString& from, const QString& to);
  virtual QString remove(const QString& path);
  static BookFileOps& real();
};

// Writes a copy of the open book ("VACUUM INTO") to `folder` under `name`, or under
// backupName(now), and answers its path. The copy is written under a temporary name in the same
// folder and renamed into place, so a failure leaves an earlier file of that name as it was.
QCoro::Task<QString> exportBackup(AppDatabase& db, QString folder, DateTime now,
                                  std::optional<QString> name = std::nullopt);

// The copy kept before the shop's book replaces the local one: exportBackup under
// beforeReplaceName(now), or, when that file exists, under a name with the time added, so an
// earlier copy is never overwritten.
QCoro::Task<QString> exportBeforeReplace(AppDatabase& db, QString folder, DateTime now);

// Judges the file at `path` on its own read-only connection; never writes to it. Anything SQLite
// cannot read is notKestrava. Blocks the calling thread.
BackupCheck checkBackup(const QString& path);
// The same check on a worker thread, so the UI thread keeps running.
QCoro::Task<BackupCheck> checkBackupAsync(QString path);

// Replaces `databaseFile` (no connection may have it open) by a copy of `source`. The old book
// and its side files are moved aside under "kestrava.before-restore-<day>.sqlite" (with the time
// added when that name is taken) and moved back if the restore cannot complete. Throws
// std::runtime_error with the failing step.
void restoreBackupNow(const QString& source, const QString& databaseFile, const DateTime& now,
                      BookFileOps& ops = BookFileOps::real());
QCoro::Task<> restoreBackup(QString source, QString databaseFile, DateTime now);

// Deletes the database file, its side files and restoring copy, and every backup, before-restore
// copy and restore candidate directly inside the database file's folder and `otherFolder`. The
// first failure stops it and is thrown (std::runtime_error); what was not reached stays.
void eraseBookFilesNow(const QString& databaseFile, const QString& otherFolder,
                       BookFileOps& ops = BookFileOps::real());
QCoro::Task<> eraseBookFiles(QString databaseFile, QString otherFolder);

}  // namespace kestrava
