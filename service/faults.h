#pragma once
// Test-only fault switches, set through the admin control. A request fault names a route (method
// and path, empty for any; a path ending in "*" is a prefix), lets `after` matching calls through,
// then fires on the next `times` calls (0: on every later call). Connection faults act on the next
// new connections, whatever they ask; verdict faults force the push verdict of one table and id.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

#include "requests.h"

namespace kestrava::service {

enum class FaultKind {
  connectStall,   // connection: accepted, but the TLS handshake never starts
  untrustedCert,  // connection: served with a certificate from another CA
  slowHead,       // the real answer, after delay_ms; with `held`, only once the control releases it
  stalledBody,    // the real answer's head and half its body, then nothing
  dropBefore,     // connection closed before the request is handled
  dropAfter,      // the request is handled (and committed), then the connection closed
  htmlError,      // status (default 502) with an HTML page
  malformedJson,  // 200 with a JSON body cut short
  wrongShape,     // 200 with `body` (default a JSON list)
  bigBody,        // 200 with `body` (default {}) padded with spaces to `size` bytes; `declared`
                  // false: no Content-Length, the end of the body is the connection's
  redirect,       // status (default 302) to `location` (default the same path on https://localhost)
  error,          // status with {"error": code}; also "invalid_token", "cursor_ahead" shorthands
  verdict,        // push verdict for `table` and `id`: status, reason, row
};

struct Fault {
  int id = 0;
  FaultKind kind = FaultKind::error;
  QString kindName;
  QString method, path;
  int after = 0, times = 1;
  int seen = 0, fired = 0;
  int status = 0;
  QString code;
  QByteArray body;
  int delayMs = 0;
  bool held = false;   // slow_head: answered on release, not on a timer
  bool spent = false;  // released: fires no more
  QString location;
  qint64 size = 0;       // big_body
  bool declared = true;  // big_body: with Content-Length
  // verdict
  QString table, rowId, verdictStatus, reason;
  bool rowGiven = false;  // "row" was present in the switch
  QJsonValue row;         // null, an object, or the string "server" for the stored row

  QJsonObject toJson() const;
};

class FaultTable {
 public:
  static Parsed<Fault> parse(const QJsonObject& o);

  int add(Fault f);
  void clear() { faults_.clear(); }
  QJsonArray list() const;

  // The request fault that fires on this call, if any; counts the call for every matching fault.
  std::optional<Fault> forRequest(const QByteArray& method, const QString& path);
  // Ends a held fault (0: every held fault): later calls pass. False when no such fault is held.
  bool release(int id);
  // True when a connection fault of that kind fires for a new connection.
  bool forConnection(FaultKind kind);
  // The forced verdict for a pushed row, if any.
  std::optional<Fault> forRow(const QString& table, const QString& id);

 private:
  static bool due(Fault& f);
  std::vector<Fault> faults_;
  int nextId_ = 1;
};

}  // namespace kestrava::service
