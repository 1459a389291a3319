#pragma once
// An I/O layer under SQLite for power-cut tests. Installed as the default VFS, it passes every call
// to the system's own VFS and records, for the files of one folder, every write, truncation and
// completed sync, and every creation, removal and sync of the folder itself. A cut after any
// recorded event can then be rebuilt: what a file held at its last completed sync is kept, each
// later change of it is lost, kept or kept in part, and of the folder's changes after its last
// sync only a prefix is kept.
#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace kestrava::test {

class PowerCutVfs {
 public:
  // What becomes of the changes that were not yet synced when the power went.
  enum class Fate {
    lost,    // none reached the disk
    kept,    // all of them did
    random,  // each write lost, kept or kept in part; a random prefix of the folder's changes
  };

  // Records the files of `folder` (absolute) from now on, their contents as they are now taken
  // as on the disk. Installs itself as SQLite's default VFS until uninstall() or destruction.
  explicit PowerCutVfs(const QString& folder);
  ~PowerCutVfs();
  PowerCutVfs(const PowerCutVfs&) = delete;
  PowerCutVfs& operator=(const PowerCutVfs&) = delete;

  // Back to the system's VFS; every connection opened through this one must be closed first.
  void uninstall();

  // The number of events recorded so far: a cut at this point keeps whatever was durable now.
  size_t mark() const;
  // How many files were synced and how often the folder was, up to `events` (for the test's
  // own checks that the layer saw what SQLite did).
  size_t folderSyncs(size_t events) const;

  // The folder's files (name -> bytes) after a power cut following the first `events` events.
  std::map<std::string, QByteArray> filesAfterCut(size_t events, Fate fate, std::mt19937& rng) const;

 private:
  struct Event {
    enum class Kind { create, remove, write, truncate, sync, folderSync };
    explicit Event(Kind k) : kind(k) {}
    Kind kind;
    int file = -1;       // incarnation, for write/truncate/sync/create
    std::string name;    // for create/remove
    int64_t offset = 0;  // write offset, or the size of a truncation
    QByteArray bytes;    // written bytes
  };
  struct File;  // sqlite3_file of this layer
  static int xOpen(sqlite3_vfs*, const char*, sqlite3_file*, int, int*);
  static int xDelete(sqlite3_vfs*, const char*, int);
  static int xAccess(sqlite3_vfs*, const char*, int, int*);
  static int xFullPathname(sqlite3_vfs*, const char*, int, char*);
  static int xRandomness(sqlite3_vfs*, int, char*);
  static int xSleep(sqlite3_vfs*, int);
  static int xCurrentTime(sqlite3_vfs*, double*);
  static int xGetLastError(sqlite3_vfs*, int, char*);
  static int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64*);
  static PowerCutVfs& of(sqlite3_vfs* v) { return *static_cast<PowerCutVfs*>(v->pAppData); }

  friend struct FileMethods;
  // The folder's file name of a full path, or empty when it lies elsewhere.
  std::string nameIn(const char* path) const;
  void record(Event e);

  std::string folder_;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  bool installed_ = false;

  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<QByteArray> initial_;     // per incarnation: its bytes when recording began
  std::map<std::string, int> present_;  // name -> incarnation, as the running system sees it
  std::map<std::string, int> initialNames_;
};

}  // namespace kestrava::test
