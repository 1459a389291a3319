#pragma once
// The book's backups: where the database file lies, backup copies of the open book, the
// acceptance check of a candidate backup, and restore of a closed book.
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

#include "data/book_file_ops.h"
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

// Writes a copy of the open book ("VACUUM INTO") to `folder` under `name`, or under
// backupName(now), and answers its path. The copy is written under a temporary name in the same
// folder and renamed into place, so a failure leaves an earlier file of that name as it was; it
// is readable by this user only (0600).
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
// A byte copy of a file picked to restore from, in this user's scratch folder (replacing an
// earlier one), made on a worker thread: what is checked and restored is this copy, never the
// picked file itself. Answers the copy's path; throws when it cannot be made.
QCoro::Task<QString> copyPickedBackup(QString from);

// A restore that could not complete. `unchanged`: the book and its side files are back as they
// were; false when putting them back failed too (the old book is then kept as `keptAs`).
class RestoreError : public std::runtime_error {
 public:
  RestoreError(const std::string& what, bool unchanged, QString keptAs = {})
      : std::runtime_error(what), unchanged(unchanged), keptAs(std::move(keptAs)) {}
  bool unchanged;
  QString keptAs;
};

// Replaces `databaseFile` (no connection may have it open) by a copy of `source` and answers the
// path of the before-restore copy ("kestrava.before-restore-<day>.sqlite", with the time added
// when that name is taken; empty when there was no book). The old book is copied there and its
// side files are moved beside the copy; the copy of `source` then replaces the book in one rename,
// so the book's name always points at a whole book. Any failure puts everything back and throws
// RestoreError.
QString restoreBackupNow(const QString& source, const QString& databaseFile, const DateTime& now,
                         BookFileOps& ops = BookFileOps::real());
QCoro::Task<QString> restoreBackup(QString source, QString databaseFile, DateTime now);

// Takes a completed restore back: the before-restore copy `keptAs` (empty: there was no book)
// becomes the book again with its side files, and side files of the rejected book are removed.
// Throws RestoreError (unchanged false) when a step fails.
void undoRestoreNow(const QString& databaseFile, const QString& keptAs, BookFileOps& ops = BookFileOps::real());

}  // namespace kestrava
