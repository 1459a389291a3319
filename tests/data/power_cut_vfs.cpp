/*
 * Forwards SQLite's file calls to the system's VFS and appends those that change the watched
 * folder to one ordered log once they have succeeded. Each file gets an incarnation, a number that
 * indexes its starting bytes in initial_ and ties its events together, so a name that is deleted
 * and made again stands for two different files. xOpen, xDelete and the file methods fill the log
 * while SQLite runs. filesAfterCut later replays a prefix of it in memory, from the names and
 * bytes read at construction, without touching the disk. The log and the name table are shared by
 * the connections and guarded by mutex_.
 */
#include "power_cut_vfs.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

namespace kestrava::test {

namespace {

constexpr int kPiece = 512;  // the unit in which a write can land in part

// QByteArray::resize leaves added bytes uninitialised, while a file grown past its end reads as
// zeros there, so the new tail is cleared. A smaller size just cuts the tail off.
void resizeZeroed(QByteArray& bytes, qsizetype size) {
  const qsizetype old = bytes.size();
  bytes.resize(size);
  if (size > old) memset(bytes.data() + old, 0, static_cast<size_t>(size - old));
}

}  // namespace

// SQLite allocates szOsFile bytes and hands them over as a sqlite3_file, so base must stay the
// first member for the casts to hold. No constructor runs on this memory; xOpen sets each field.
struct PowerCutVfs::File {
  sqlite3_file base;
  PowerCutVfs* owner;
  int incarnation;   // -1: a file outside the folder, not recorded
  bool syncsFolder;  // its first sync also syncs the folder
  // The system VFS's file lies right behind this one.
  static constexpr size_t realAt = (sizeof(sqlite3_file) + sizeof(void*) + 2 * sizeof(int) + 15) & ~size_t{15};
  // The offset is rounded up to a multiple of 16 to keep the system's file aligned. With 8-byte
  // pointers and 4-byte ints it is (8 + 8 + 8 + 15) & ~15 = 32.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + realAt); }
};

// The methods SQLite calls on an open file. Each unwraps the system's file and forwards to it;
// write, truncate and sync also log an event, but only after the system has reported success.
struct FileMethods {
  using File = PowerCutVfs::File;
  using Event = PowerCutVfs::Event;
  // realAt adds up the members by hand, so a new field in File would overlap the system's file
  // unnoticed without this check.
  static_assert(sizeof(File) <= File::realAt);
  static File* f(sqlite3_file* p) { return reinterpret_cast<File*>(p); }
  static sqlite3_file* r(sqlite3_file* p) { return f(p)->real(); }

  static int close(sqlite3_file* p) { return r(p)->pMethods->xClose(r(p)); }
  static int read(sqlite3_file* p, void* buf, int n, sqlite3_int64 at) {
    return r(p)->pMethods->xRead(r(p), buf, n, at);
  }
  static int write(sqlite3_file* p, const void* buf, int n, sqlite3_int64 at) {
    const int rc = r(p)->pMethods->xWrite(r(p), buf, n, at);
    if (rc == SQLITE_OK && f(p)->incarnation >= 0) {
      Event e{Event::Kind::write};
      e.file = f(p)->incarnation;
      e.offset = at;
      // The bytes are copied because SQLite may reuse its buffer as soon as the write returns.
      e.bytes = QByteArray(static_cast<const char*>(buf), n);
      f(p)->owner->record(std::move(e));
    }
    return rc;
  }
  static int truncate(sqlite3_file* p, sqlite3_int64 size) {
    const int rc = r(p)->pMethods->xTruncate(r(p), size);
    if (rc == SQLITE_OK && f(p)->incarnation >= 0) {
      Event e{Event::Kind::truncate};
      e.file = f(p)->incarnation;
      e.offset = size;
      f(p)->owner->record(std::move(e));
    }
    return rc;
  }
  // The event is logged after the system's sync returns, so writes logged before it count as
  // durable only in cuts that include the completed sync.
  static int sync(sqlite3_file* p, int flags) {
    const int rc = r(p)->pMethods->xSync(r(p), flags);
    if (rc == SQLITE_OK && f(p)->incarnation >= 0) {
      Event e{Event::Kind::sync};
      e.file = f(p)->incarnation;
      f(p)->owner->record(std::move(e));
      // The system's VFS syncs the folder of a journal it opened for creating on that journal's
      // first sync, after the journal itself.
      if (f(p)->syncsFolder) {
        // Cleared so that one open file yields at most one such folder sync. A cut between the two
        // events has the journal's bytes durable while its name can still be lost.
        f(p)->syncsFolder = false;
        f(p)->owner->record(Event{Event::Kind::folderSync});
      }
    }
    return rc;
  }
  static int fileSize(sqlite3_file* p, sqlite3_int64* size) { return r(p)->pMethods->xFileSize(r(p), size); }
  static int lock(sqlite3_file* p, int level) { return r(p)->pMethods->xLock(r(p), level); }
  static int unlock(sqlite3_file* p, int level) { return r(p)->pMethods->xUnlock(r(p), level); }
  static int checkReserved(sqlite3_file* p, int* out) { return r(p)->pMethods->xCheckReservedLock(r(p), out); }
  static int fileControl(sqlite3_file* p, int op, void* arg) { return r(p)->pMethods->xFileControl(r(p), op, arg); }
  static int sectorSize(sqlite3_file* p) { return r(p)->pMethods->xSectorSize(r(p)); }
  static int characteristics(sqlite3_file* p) { return r(p)->pMethods->xDeviceCharacteristics(r(p)); }

  // Version 1: no shared memory and no memory mapping, so every page goes through write.
  static constexpr sqlite3_io_methods methods = {
      1,       &close,         &read,        &write,      &truncate,        &sync,   &fileSize, &lock,
      &unlock, &checkReserved, &fileControl, &sectorSize, &characteristics, nullptr, nullptr,   nullptr,
      nullptr, nullptr,        nullptr};
};

// The folder must already exist, since canonicalPath is empty otherwise. The canonical form
// matters because nameIn compares paths as plain text.
PowerCutVfs::PowerCutVfs(const QString& folder) : folder_(QDir(folder).canonicalPath().toStdString()) {
  // Looked up before this layer registers itself: afterwards the default would be this object, and
  // forwarding would call itself without end.
  real_ = sqlite3_vfs_find(nullptr);
  if (!real_) throw std::runtime_error("no VFS");
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + name.toStdString());
    // The number is taken before the push, so it is the index the bytes are about to get: 0 for
    // the first file, 1 for the second.
    present_[name.toStdString()] = static_cast<int>(initial_.size());
    initial_.push_back(f.readAll());
  }
  // present_ changes as files come and go; this copy stays as the starting point of each replay.
  initialNames_ = present_;
  // Version 2 of the structure is the one that adds xCurrentTimeInt64.
  vfs_.iVersion = 2;
  // One allocation holds both files: this layer's up to realAt, then as much as the system's VFS
  // asks for.
  vfs_.szOsFile = static_cast<int>(File::realAt) + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  vfs_.zName = "kestrava-power-cut";
  // The callbacks are static and find their object through this pointer, so the object must keep
  // its address while it is registered.
  vfs_.pAppData = this;
  vfs_.xOpen = &xOpen;
  vfs_.xDelete = &xDelete;
  vfs_.xAccess = &xAccess;
  vfs_.xFullPathname = &xFullPathname;
  vfs_.xRandomness = &xRandomness;
  vfs_.xSleep = &xSleep;
  vfs_.xCurrentTime = &xCurrentTime;
  vfs_.xGetLastError = &xGetLastError;
  vfs_.xCurrentTimeInt64 = &xCurrentTimeInt64;
  // The 1 makes this the default, so connections that name no VFS go through it. It comes last,
  // when the table is complete.
  if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw std::runtime_error("cannot install the VFS");
  installed_ = true;
}

PowerCutVfs::~PowerCutVfs() { uninstall(); }

// A second call does nothing, so the destructor can follow an explicit uninstall. SQLite keeps a
// pointer to vfs_, which therefore has to be unregistered before the object goes away.
void PowerCutVfs::uninstall() {
  if (!installed_) return;
  sqlite3_vfs_unregister(&vfs_);
  // Unregistering the default makes the first one left the default: the system's again.
  sqlite3_vfs_register(real_, 1);
  installed_ = false;
}

// Accepts direct children only. For the folder /t/a, "/t/a/x.db" gives "x.db" and "/t/a/b/x.db"
// gives an empty name. SQLite opens some temporary files with a null name, and these count as
// outside too.
std::string PowerCutVfs::nameIn(const char* path) const {
  if (!path) return {};
  const std::string p(path);
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos || p.compare(0, slash, folder_) != 0 || slash != folder_.size()) return {};
  return p.substr(slash + 1);
}

// Takes the mutex itself, so it must not be called with the mutex held; xOpen and xDelete hold it
// already and push to events_ directly.
void PowerCutVfs::record(Event e) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(e));
}

size_t PowerCutVfs::mark() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

// Counts folder syncs only, not those of single files. events must be at most mark(), as the end
// of the range is computed straight from it.
size_t PowerCutVfs::folderSyncs(size_t events) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(events),
                                           [](const Event& e) { return e.kind == Event::Kind::folderSync; }));
}

int PowerCutVfs::xOpen(sqlite3_vfs* v, const char* name, sqlite3_file* p, int flags, int* outFlags) {
  PowerCutVfs& self = of(v);
  auto* file = reinterpret_cast<File*>(p);
  // SQLite calls xClose after a failed open if this pointer is set, so it stays null until the
  // system's open has succeeded.
  file->base.pMethods = nullptr;
  file->owner = &self;
  file->incarnation = -1;
  file->syncsFolder = false;
  sqlite3_file* real = file->real();
  const int rc = self.real_->xOpen(self.real_, name, real, flags, outFlags);
  if (rc != SQLITE_OK) {
    // SQLite sees no methods on this file and will not close it, so a system file left half open
    // has to be closed here.
    if (real->pMethods) real->pMethods->xClose(real);
    return rc;
  }
  file->base.pMethods = &FileMethods::methods;
  const std::string inFolder = self.nameIn(name);
  if (inFolder.empty()) return rc;
  // Lookup and creation share one lock, so two threads opening the same new name cannot give it
  // two numbers.
  std::lock_guard lock(self.mutex_);
  auto it = self.present_.find(inFolder);
  if (it != self.present_.end()) {
    file->incarnation = it->second;
  } else {
    // A name not present gets a fresh number with empty starting bytes. A journal deleted and
    // opened again moves from, say, 1 to 2, and writes logged for 1 never show up in 2.
    file->incarnation = static_cast<int>(self.initial_.size());
    self.initial_.emplace_back();
    self.present_[inFolder] = file->incarnation;
    Event e{Event::Kind::create};
    e.file = file->incarnation;
    e.name = inFolder;
    self.events_.push_back(std::move(e));
  }
  // As the system's VFS does: a journal opened for creating syncs its folder once.
  file->syncsFolder = (flags & SQLITE_OPEN_CREATE) &&
                      (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL));
  return rc;
}

int PowerCutVfs::xDelete(sqlite3_vfs* v, const char* path, int syncFolder) {
  PowerCutVfs& self = of(v);
  const int rc = self.real_->xDelete(self.real_, path, syncFolder);
  const std::string inFolder = self.nameIn(path);
  if (rc != SQLITE_OK || inFolder.empty()) return rc;
  std::lock_guard lock(self.mutex_);
  if (self.present_.erase(inFolder) > 0) {
    Event e{Event::Kind::remove};
    e.name = inFolder;
    self.events_.push_back(std::move(e));
  }
  // Logged after the removal, which makes that removal durable in any cut that includes this
  // event.
  if (syncFolder) self.events_.push_back(Event{Event::Kind::folderSync});
  return rc;
}

// This and the forwarders below change no file and log nothing. They pass the system's own VFS
// object, because its callbacks must not be given this layer's.
int PowerCutVfs::xAccess(sqlite3_vfs* v, const char* path, int flags, int* out) {
  return of(v).real_->xAccess(of(v).real_, path, flags, out);
}
int PowerCutVfs::xFullPathname(sqlite3_vfs* v, const char* path, int n, char* out) {
  return of(v).real_->xFullPathname(of(v).real_, path, n, out);
}
int PowerCutVfs::xRandomness(sqlite3_vfs* v, int n, char* out) { return of(v).real_->xRandomness(of(v).real_, n, out); }
int PowerCutVfs::xSleep(sqlite3_vfs* v, int us) { return of(v).real_->xSleep(of(v).real_, us); }
int PowerCutVfs::xCurrentTime(sqlite3_vfs* v, double* out) { return of(v).real_->xCurrentTime(of(v).real_, out); }
int PowerCutVfs::xGetLastError(sqlite3_vfs* v, int n, char* out) {
  return of(v).real_->xGetLastError(of(v).real_, n, out);
}
int PowerCutVfs::xCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* out) {
  return of(v).real_->xCurrentTimeInt64(of(v).real_, out);
}

// Rebuilds names first, then the bytes behind each surviving name. Only Fate::random draws from
// rng, so the same generator state gives the same outcome again.
std::map<std::string, QByteArray> PowerCutVfs::filesAfterCut(size_t events, Fate fate, std::mt19937& rng) const {
  std::lock_guard lock(mutex_);
  events = std::min(events, events_.size());
  auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

  // The folder: its changes up to its last sync, then a prefix of the later ones.
  size_t folderDurable = 0;
  // Ends one past the last folder sync, or at 0 without one. For create A, folder sync, create B,
  // remove A it is 2, and later holds events 2 and 3. Keeping 0, 1 or 2 of those leaves A, A and
  // B, or B.
  for (size_t i = 0; i < events; ++i) {
    if (events_[i].kind == Event::Kind::folderSync) folderDurable = i + 1;
  }
  std::vector<size_t> later;
  for (size_t i = folderDurable; i < events; ++i) {
    const auto k = events_[i].kind;
    if (k == Event::Kind::create || k == Event::Kind::remove) later.push_back(i);
  }
  size_t keepLater = 0;
  if (fate == Fate::kept) keepLater = later.size();
  // The added 1 lets the draw reach both ends, no later change and all of them; it also keeps the
  // range valid when there are none.
  if (fate == Fate::random) keepLater = static_cast<size_t>(chance(static_cast<int>(later.size()) + 1));
  std::map<std::string, int> names = initialNames_;
  auto apply = [&](const Event& e) {
    if (e.kind == Event::Kind::create) names[e.name] = e.file;
    if (e.kind == Event::Kind::remove) names.erase(e.name);
  };
  for (size_t i = 0; i < folderDurable; ++i) apply(events_[i]);
  for (size_t i = 0; i < keepLater; ++i) apply(events_[later[i]]);

  // Each file: its changes up to its last completed sync, then each later one by its fate.
  std::map<std::string, QByteArray> out;
  // Names decide what is found after the cut: a file whose creation was lost is missing even if
  // its bytes were synced, and one whose removal was lost is back.
  for (const auto& [name, inc] : names) {
    size_t synced = 0;
    for (size_t i = 0; i < events; ++i) {
      if (events_[i].kind == Event::Kind::sync && events_[i].file == inc) synced = i + 1;
    }
    QByteArray bytes = initial_[static_cast<size_t>(inc)];
    // A write beyond the current end leaves zeros in the gap. If the first 512 bytes of an empty
    // file were lost and the next 512 kept, the file has 1024 bytes, the first half zero.
    auto put = [&bytes](int64_t at, const char* data, qsizetype n) {
      if (bytes.size() < at + n) resizeZeroed(bytes, at + n);
      memcpy(bytes.data() + at, data, static_cast<size_t>(n));
    };
    for (size_t i = 0; i < events; ++i) {
      const Event& e = events_[i];
      if (e.file != inc || (e.kind != Event::Kind::write && e.kind != Event::Kind::truncate)) continue;
      // Stays 1 for changes before the file's last sync, whatever the fate, and for later ones
      // under Fate::kept.
      int choice = 1;  // 0 lost, 1 kept, 2 kept in part
      if (i >= synced) {
        if (fate == Fate::lost) choice = 0;
        // A truncation happens whole or not at all, so it draws from two outcomes. Each change
        // draws for itself, so a later write can survive an earlier one that was lost.
        if (fate == Fate::random) choice = chance(e.kind == Event::Kind::write ? 3 : 2);
      }
      if (choice == 0) continue;
      if (e.kind == Event::Kind::truncate) {
        // This can also lengthen the file, when the writes that had made it longer were lost.
        resizeZeroed(bytes, e.offset);
      } else if (choice == 1) {
        put(e.offset, e.bytes.constData(), e.bytes.size());
      } else {
        // Some of its pieces reached the disk, in no particular order.
        for (qsizetype at = 0; at < e.bytes.size(); at += kPiece) {
          if (chance(2) == 0) continue;
          put(e.offset + at, e.bytes.constData() + at, std::min<qsizetype>(kPiece, e.bytes.size() - at));
        }
      }
    }
    out[name] = bytes;
  }
  return out;
}

}  // namespace kestrava::test
