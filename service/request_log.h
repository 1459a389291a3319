#pragma once
// Every request the service received: method, target, headers and body text exactly as received,
// with the status answered. Kept in memory for the admin control; written to a file as JSON lines
// with the secrets (tokens, codes, gateway secret) masked, since the file outlives the run.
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
  int status = 0;       // 0 when no answer was sent
  QString route;        // the matched route, empty when none
  QString fault;        // the fault that acted on it, empty when none
};

class RequestLog {
 public:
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
  QJsonObject entryJson(const LogEntry& e, bool withSecrets) const;
  void writeLine(const LogEntry& e);

  bool keep_;
  size_t nextId_ = 0;
  std::map<size_t, LogEntry> open_;  // received, not yet answered
  std::vector<LogEntry> entries_;
  QFile file_;
};

}  // namespace kestrava::service
