#pragma once
// Real book files for the opening tests: a book with rows on several pages, damage done to its
// bytes, and a hot journal left by a writer killed in the middle of a transaction.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <functional>
#include <string>

#include "data/app_database.h"
#include "data/sqlite.h"
#include "database_test_support.h"

namespace kestrava::test {

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write");
  f.write(bytes);
}

// A current book with `parties` parties and as many bills, spread over many pages.
inline void makeFilledBook(const QString& path, int parties = 300, const std::string& prefix = "p") {
  AppDatabase db(path);
  auto job = [parties, prefix](Connection& c) {
    for (int i = 0; i < parties; ++i) {
      const std::string id = prefix + std::to_string(i);
      c.execute("INSERT INTO parties (id, created_at, updated_at, name, place) VALUES (?, 1, 1, ?, ?)",
                {id, "Party " + id, std::string(40, 'x')});
      c.execute(
          "INSERT INTO bills (id, created_at, updated_at, kind, date, party_id, note) VALUES (?, 1, "
          "1, 'sale', 1735000000, ?, ?)",
          {"bill-" + id, id, std::string(30, 'n')});
    }
  };
  wait(db.transaction(std::move(job)));
  wait(db.close());
}

// Root page number and page size of a table, read without the book's own layer.
inline std::pair<int, int> rootPageOf(const QString& path, const std::string& table) {
  auto c = Connection::open(path.toStdString(), SQLITE_OPEN_READONLY);
  const int root =
      static_cast<int>(asInt(c->selectValue("SELECT rootpage FROM sqlite_master WHERE name = ?", {table})));
  const int size = static_cast<int>(asInt(c->selectValue("PRAGMA page_size")));
  return {root, size};
}

// In a child process: opens `path` with plain SQLite, runs `committed` statements each in its own
// transaction, then starts one more transaction that writes far more than the page cache holds
// (so pages reach the file and the journal is synced) and dies without committing. Leaves
// `path`-journal hot.
inline void killWriterMidTransaction(const QString& path, const std::function<void(sqlite3*)>& committed,
                                     const std::string& uncommittedSql) {
  const std::string file = path.toStdString();
  const pid_t pid = fork();
  if (pid == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) _exit(2);
    if (committed) committed(db);
    sqlite3_exec(db, "PRAGMA cache_size = 2", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
    if (sqlite3_exec(db, uncommittedSql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) _exit(4);
    _exit(0);  // no COMMIT, no close: the journal stays hot
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the writer did not die as planned: " + std::to_string(status));
  }
  QFileInfo journal(path + "-journal");
  if (!journal.exists() || journal.size() == 0) throw std::runtime_error("no hot journal was left");
}

// Files in `folder` whose names start with `prefix`.
inline QStringList filesStartingWith(const QString& folder, const QString& prefix) {
  return QDir(folder).entryList({prefix + "*"}, QDir::Files, QDir::Name);
}

// Moves the header's change counter, as every other writer of the file does: an open connection
// then drops the pages it holds and reads them again.
inline void moveChangeCounter(const QString& path) {
  QByteArray bytes = fileBytes(path);
  bytes[27] = static_cast<char>(bytes[27] + 1);
  writeBytes(path, bytes);
}

// Writes one byte of the parties' id index: the last entry of its last leaf names the row after
// its own. Every page stays well formed and the table whole, so quick_check passes; only
// integrity_check, which compares each index with its table, finds it.
inline void misdirectIndexEntry(const QString& path) {
  auto [page, size] = rootPageOf(path, "sqlite_autoindex_parties_1");
  QByteArray bytes = fileBytes(path);
  auto at = [&](int offset) -> unsigned char& {
    return reinterpret_cast<unsigned char&>(bytes[static_cast<qsizetype>(page - 1) * size + offset]);
  };
  while (at(0) == 0x02) page = (at(8) << 24) | (at(9) << 16) | (at(10) << 8) | at(11);  // right-most child
  if (at(0) != 0x0a) throw std::runtime_error("not an index leaf");
  const int cells = (at(3) << 8) | at(4);
  const int cell = (at(8 + 2 * (cells - 1)) << 8) | at(8 + 2 * (cells - 1) + 1);
  const int payload = at(cell);  // one byte for a short key; the record's last byte is the rowid's
  if (payload >= 0x80) throw std::runtime_error("a long index key");
  ++at(cell + payload);
  writeBytes(path, bytes);
  auto c = Connection::open(path.toStdString(), SQLITE_OPEN_READONLY);
  if (asText(c->selectValue("PRAGMA quick_check")) != "ok" ||
      asText(c->selectValue("PRAGMA integrity_check")) == "ok") {
    throw std::runtime_error("the index damage is not of the kind meant");
  }
}

}  // namespace kestrava::test
