#pragma once
// The folder of this user's scratch copies in the temporary folder: the shared backup copy and
// the restore candidate.
#include <QDir>
#include <QString>
#include <QStringList>

namespace kestrava {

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

}  // namespace kestrava
