#pragma once
// The file steps the restore and erase procedures take, and the private copy every copy of a
// book is made with.
#include <QString>

namespace kestrava {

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

// Copies `from` to `to` as a new file only this user can read (0600), replacing an earlier
// file; a half-written copy is removed. Throws std::runtime_error.
void copyPrivately(const QString& from, const QString& to);

}  // namespace kestrava
