#pragma once
// The book's files on disk: where the database file lies, backup copies of the open book, the
// acceptance check of a candidate backup, restore of a closed book, and erasing every book file.
#include <QDir>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// A name in `folder` for a safety copy: stem + day + ext, else with the time added, else with a
// counter; the name and every side file or set-aside file of it are free, so no earlier copy is
// ever overwritten.
QString safetyCopyName(const QString& folder, const QString& stem, const QString& ext,
                       const DateTime& now);

// What lay beside a book that was about to be opened.
struct SideFiles {
  bool journal = false;  // a -journal that SQLite may roll back
  bool wal = false;      // a -wal (with or without its -shm)
  bool any() const { return journal || wal; }
};
SideFiles sideFilesOf(const QString& databaseFile);

// Copies the book and each of its side files, as they lie, to a fresh safety name in the book's
// folder ("kestrava_before-open_<day>.db" and the same name with the side suffixes) and answers
// its path. Throws std::runtime_error when a copy cannot be made; nothing is left half-copied.
QString keepSafetyCopy(const QString& databaseFile, const DateTime& now);

// After a side file proved foreign: the book becomes the safety copy again, with no side file
// beside it, and the copied side files are renamed beside the safety copy so that nothing opens
// them (".set-aside-journal", ...). Answers the path of the journal (or wal) set aside. Throws
// std::runtime_error on a failing step.
QString putSafetyCopyBack(const QString& databaseFile, const QString& safetyCopy);

// Side files without their book, or beside an empty one, belong to nothing: they are moved aside
// under unique names so that SQLite neither deletes nor applies them. Answers the first new path.
QString setSideFilesAside(const QString& databaseFile, const DateTime& now);

// File operations the restore and erase procedures use, replaceable so that tests can make one
// of them fail. Each returns an empty text on success, else the error.
class BookFileOps {
 public:
  virtual ~BookFileOps() = default;
  // A new file at `to` (which must not exist) that only this user can read.
  virtual QString copy(const QString& from, const QString& to);
  // `to` must not exist.
  virtual QString rename(const QString& from, const QString& to);
  // Renames over an existing `to` in one step, so its name never points at nothing.
  virtual QString replace(const QString& from, const QString& to);
  virtual QString remove(const QString& path);
  // Waits until the file's bytes, or a folder's entries, are on the disk.
  virtual QString flush(const QString& path);
  static BookFileOps& real();
};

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

// The folder of this user's scratch copies (the shared backup copy, the restore candidate) in
// `tempFolder`: "kestrava-<user id>", a real folder of this user that no one else may enter (its
// mode is narrowed to 0700 when it is wider). When that name is anything else (another user's,
// a link, a file), a fresh private folder "kestrava-<user id>-XXXXXX" is made and used for the
// rest of the run. Made when missing. Throws std::runtime_error when no private folder can be had,
// and when others may rename what lies in `tempFolder` (open to them without the sticky bit, or
// another user's): the folder is used by its path, so nobody may put another in its place.
QString scratchFolder(const QString& tempFolder = QDir::tempPath());
// The scratch folders of this user in `tempFolder` that exist, the fresh ones of earlier runs
// too; makes none. For the erase.
QStringList scratchFolders(const QString& tempFolder = QDir::tempPath());

// Copies `from` to `to` as a new file only this user can read (0600), replacing an earlier
// file; a half-written copy is removed. Throws std::runtime_error.
void copyPrivately(const QString& from, const QString& to);

// What an erase did.
struct EraseReport {
  QStringList deleted;
  // Scratch copies that could not be deleted, with the reason.
  struct Left {
    QString path;
    QString reason;
  };
  std::vector<Left> left;
};

// Deletes the database file, its side files and restoring copy, then the program's scratch
// copies directly inside each of `scratchFolders` (shared backup copies, their partial copies
// and the restore candidate). Backups and safety copies beside the book stay; when a folder is
// the book's folder, only the restore candidate goes from it. A failure on the book's own files
// stops it and is thrown (std::runtime_error); a scratch copy that cannot be deleted is listed
// in the report and the rest go on.
EraseReport eraseBookFilesNow(const QString& databaseFile, const QStringList& scratchFolders,
                              BookFileOps& ops = BookFileOps::real());
QCoro::Task<EraseReport> eraseBookFiles(QString databaseFile, QStringList scratchFolders);

}  // namespace kestrava
