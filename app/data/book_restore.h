#pragma once
// The whole restore of a closed book from a checked backup copy: the swap, then one test open of
// the restored book, and the swap taken back when either fails.
#include <QString>

#include <qcoro/qcorotask.h>

#include "data/backup_files.h"
#include "domain/date_time.h"

namespace kestrava {

// Puts `copy` in place of `databaseFile` (no connection may have it open) with restoreBackupNow,
// then opens the restored book on a database object of its own and reads it once, so a book that
// cannot be opened (or upgraded) is found while the old one can still be put back. A failure of
// either step puts the old book back byte for byte and is rethrown; when the old book could not
// be put back, a RestoreError with `unchanged` false names the file it is kept in. `copy` is
// deleted whatever the outcome.
QCoro::Task<> restoreBookFromCopy(QString copy, QString databaseFile, DateTime now,
                                  BookFileOps& ops = BookFileOps::real());

}  // namespace kestrava
