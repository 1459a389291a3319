#pragma once
// Every request the service received: method, target, headers and body text exactly as received,
// with the status answered. Kept in memory for the admin control; written to a file as JSON lines
// with the secrets (tokens, codes, gateway secret) masked, since the file outlives the run. The
// file is this user's alone and is rotated by size (requests.log.1 the newest of the old ones),
// since every full resync writes the whole book into it again; it holds the first
// kFileBodyBytes of each body only, with the body's full size.
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <vector>

#include "http_types.h"

namespace kestrava::service {

struct LogEntry {
  qint64 at = 0;  // ms since the epoch
  QByteArray method;
  QString target;
  HeaderList headers;
  QByteArray body;
  int status = 0;  // 0 when no answer was sent
  QString route;   // the matched route, empty when none
  QString fault;   // the fault that acted on it, empty when none
};

class RequestLog {
 public:
  // A file that reaches this size goes to .1 before the next line; the oldest kept is .3.
  static constexpr qint64 kRotateBytes = 8 * 1024 * 1024;
  static constexpr int kOldFiles = 3;
  static constexpr qsizetype kFileBodyBytes = 4096;

  // `keep`: hold answered entries in memory for the test control; otherwise only the file has them.
  RequestLog(const QString& filePath, bool keep);

  // Returns the entry's id, for `setRoute` and `answered`.
  size_t add(LogEntry e);
  void setRoute(size_t id, const QString& route);
  // Completes the entry (status 0: the connection was dropped) and writes it out.
  void answered(size_t id, int status, const QString& fault);
  void clear() { entries_.clear(); }

  QJsonArray toJson(bool withSecrets) const;

  // The masked forms written to the file and given without secrets.
  static HeaderList maskHeaders(const HeaderList& headers);
  static QByteArray maskBody(const QByteArray& body);

 private:
  // `bodyBytes`: at most that much of the body (-1: all of it).
  QJsonObject entryJson(const LogEntry& e, bool withSecrets, qsizetype bodyBytes = -1) const;
  void writeLine(const LogEntry& e);
  void openFile();
  void rotate();

  bool keep_;
  size_t nextId_ = 0;
  std::map<size_t, LogEntry> open_;  // received, not yet answered
  std::vector<LogEntry> entries_;
  QString path_;
  QFile file_;
};

}  // namespace kestrava::service
