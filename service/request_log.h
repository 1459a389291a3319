#pragma once
// Every request the service received: method, target, headers and body text exactly as received,
// with the status answered. Kept in memory for the admin control; written to a file as JSON lines
// with the secrets (tokens, codes, gateway secret) masked, since the file outlives the run.
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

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
  explicit RequestLog(const QString& filePath);

  // Returns the entry's index, for `answered`.
  size_t add(LogEntry e);
  void answered(size_t index, int status, const QString& fault);
  void setRoute(size_t index, const QString& route) {
    if (index < entries_.size()) entries_[index].route = route;
  }
  void clear() { entries_.clear(); }

  QJsonArray toJson(bool withSecrets) const;

  // The masked forms written to the file and given without secrets.
  static HeaderList maskHeaders(const HeaderList& headers);
  static QByteArray maskBody(const QByteArray& body);

 private:
  QJsonObject entryJson(const LogEntry& e, bool withSecrets) const;
  void writeLine(const LogEntry& e);

  std::vector<LogEntry> entries_;
  QFile file_;
};

}  // namespace kestrava::service
