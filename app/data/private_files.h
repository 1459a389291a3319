#pragma once
// Files and folders only this user may read or enter: the book and its copies hold every party,
// bill and payment, the profile folder the device id and the one-copy socket. On Windows the
// user's folders are private already and these do nothing.
#include <QString>

namespace kestrava {

// Takes the group and other bits off a file or folder of this user (a link is followed, as the
// book may be one); a file of another user is left alone. True when `path` is this user's and
// no longer open to others.
bool narrowToOwner(const QString& path);

// Makes an empty file that only this user can read at `path` when nothing lies there, so that
// what is written into it later is never open to others, whatever the umask. Never follows a
// link at the name. True when a file was made.
bool createPrivateFileIfMissing(const QString& path);

// A folder of this user that no one else may enter: made 0700 when missing (its parents as
// usual), narrowed when it is wider. False when the name is anything else (another user's
// folder, a file) or it cannot be made.
bool makePrivateFolder(const QString& path);

}  // namespace kestrava
