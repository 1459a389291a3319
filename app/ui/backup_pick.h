#pragma once
// The restore offered where the book could not be opened: a backup the trader picks, checked
// and asked about before anything changes.
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/file_services.h"

class QWidget;

namespace kestrava {

// Picks a file through `files.pick` (which refuses the book itself), copies it to the scratch
// folder, checks the copy as a backup and asks `question`, Cancel first. Answers the checked
// copy to restore from, or none when nothing is to be done; an unreadable file, a file that is
// no backup, one from a newer version and a dismissed question are each said in a snack bar and
// leave no copy. `context` may go meanwhile.
QCoro::Task<std::optional<QString>> pickCheckedBackup(QWidget* context, FileServices files, QString question);

class AppActions;

// The same restore where the program's root runs: a checked backup, then the whole-book procedure
// with the restore as its action, which opens the restored book. The book file as it was is kept
// as the before-restore copy. `page` may go meanwhile.
QCoro::Task<> restoreBackupOverBook(QWidget* page, AppActions& app, QString databaseFile);

}  // namespace kestrava
