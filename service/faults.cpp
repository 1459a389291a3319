/*
 * Holds a list of switches that tell the service when to misbehave on purpose, for a connection, a
 * request or a single row. A JSON description goes through parse, which checks it, and then add,
 * which gives it an id. After that forConnection, forRequest and forRow look for a matching switch
 * and let due() count the call and decide whether it fires. These lookups change the shared
 * counters, so asking twice for one event counts it twice. Where several switches match, the one
 * added first has precedence.
 */
#include "faults.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kestrava::service {

namespace {

struct KindName {
  const char* name;
  FaultKind kind;
};
// Three names share FaultKind::error. parse gives two of them a fixed status and code, so it tells
// them apart by kindName and not by kind.
const KindName kKinds[] = {
    {"connect_stall", FaultKind::connectStall},
    {"untrusted_cert", FaultKind::untrustedCert},
    {"slow_head", FaultKind::slowHead},
    {"stalled_body", FaultKind::stalledBody},
    {"drop_before", FaultKind::dropBefore},
    {"drop_after", FaultKind::dropAfter},
    {"html_error", FaultKind::htmlError},
    {"malformed_json", FaultKind::malformedJson},
    {"wrong_shape", FaultKind::wrongShape},
    {"redirect", FaultKind::redirect},
    {"error", FaultKind::error},
    {"invalid_token", FaultKind::error},
    {"cursor_ahead", FaultKind::error},
    {"verdict", FaultKind::verdict},
    {"big_body", FaultKind::bigBody},
};

bool isConnectionKind(FaultKind k) { return k == FaultKind::connectStall || k == FaultKind::untrustedCert; }

bool pathMatches(const QString& pattern, const QString& path) {
  if (pattern.isEmpty()) return true;
  if (pattern.endsWith(QLatin1Char('*'))) return path.startsWith(pattern.chopped(1));
  return pattern == path;
}

}  // namespace

QJsonObject Fault::toJson() const {
  QJsonObject o{{"id", id},       {"kind", kindName}, {"method", method}, {"path", path},
                {"after", after}, {"times", times},   {"seen", seen},     {"fired", fired}};
  // Fields that still hold zero, false or empty text are left out, so the listing shows only what
  // was set.
  if (status) o.insert("status", status);
  if (!code.isEmpty()) o.insert("code", code);
  if (delayMs) o.insert("delay_ms", delayMs);
  if (held) o.insert("held", true);
  if (spent) o.insert("spent", true);
  if (!location.isEmpty()) o.insert("location", location);
  if (kind == FaultKind::bigBody) {
    o.insert("size", size);
    o.insert("declared", declared);
  }
  if (kind == FaultKind::verdict) {
    o.insert("table", table);
    o.insert("id", rowId);
    o.insert("status", verdictStatus);
    if (!reason.isEmpty()) o.insert("reason", reason);
    if (rowGiven) o.insert("row", row);
  }
  return o;
}

Parsed<Fault> FaultTable::parse(const QJsonObject& o) {
  Fault f;
  f.kindName = o.value("kind").toString();
  bool known = false;
  for (const auto& k : kKinds)
    if (f.kindName == QLatin1String(k.name)) {
      f.kind = k.kind;
      known = true;
    }
  if (!known) return Parsed<Fault>::fail("bad_request", "kind", "unknown fault kind");
  f.method = o.value("method").toString().toUpper();
  f.path = o.value("path").toString();
  f.after = o.value("after").toInt(0);
  // A switch fires once unless told otherwise; 0 means without limit, see due(). The defaults also
  // apply when a field holds something other than a whole number.
  f.times = o.value("times").toInt(1);
  f.delayMs = o.value("delay_ms").toInt(0);
  f.held = o.value("held").toBool(false);
  f.location = o.value("location").toString();
  f.code = o.value("code").toString();
  f.size = o.value("size").toInteger(0);
  f.declared = o.value("declared").toBool(true);
  // A string is sent as its raw bytes, which allows a body that is not valid JSON. An object or
  // array is written as compact JSON, and a missing body stays empty.
  if (o.value("body").isString())
    f.body = o.value("body").toString().toUtf8();
  else if (!o.value("body").isUndefined())
    f.body = QJsonDocument::fromVariant(o.value("body").toVariant()).toJson(QJsonDocument::Compact);
  if (f.held && f.kind != FaultKind::slowHead)
    return Parsed<Fault>::fail("bad_request", "held", "only a slow_head can be held");
  // Bounded so a mistyped switch cannot take the machine's memory.
  if (f.size < 0 || f.size > qint64{1} << 30)
    return Parsed<Fault>::fail("bad_request", "size", "size must be 0 to 1 GiB");
  if (f.after < 0 || f.times < 0) return Parsed<Fault>::fail("bad_request", "after", "after and times must be >= 0");
  // The status and code are fixed by the name here and replace a code given in the JSON.
  if (f.kindName == QLatin1String("invalid_token")) {
    f.status = 401;
    f.code = "invalid_token";
  } else if (f.kindName == QLatin1String("cursor_ahead")) {
    f.status = 409;
    f.code = "cursor_ahead";
  } else if (f.kind == FaultKind::verdict) {
    f.table = o.value("table").toString();
    f.rowId = o.value("id").toString();
    f.verdictStatus = o.value("status").toString();
    f.reason = o.value("reason").toString();
    f.rowGiven = o.contains("row");
    f.row = o.value("row");
    if (f.table.isEmpty() || f.rowId.isEmpty() || f.verdictStatus.isEmpty())
      return Parsed<Fault>::fail("bad_request", "table", "a verdict needs table, id and status");
    // toString() gives empty text for numbers, booleans and arrays, so these are refused along
    // with any string other than "server". A missing row is accepted and stays distinct from null
    // through rowGiven.
    if (f.rowGiven && !f.row.isNull() && !f.row.isObject() && f.row.toString() != QLatin1String("server"))
      return Parsed<Fault>::fail("bad_request", "row", "row must be null, an object or \"server\"");
    if (!o.contains("times")) f.times = 1;
  } else {
    f.status = o.value("status").toInt(0);
    if (f.kind == FaultKind::error && (f.status < 400 || f.status > 599 || f.code.isEmpty()))
      return Parsed<Fault>::fail("bad_request", "status", "an error needs a status 400-599 and a code");
  }
  // A status of 0 means none was given and passes; the error kind has already been held to 400-599
  // above.
  if (f.status && (f.status < 100 || f.status > 599))
    return Parsed<Fault>::fail("bad_request", "status", "status must be 100-599");
  return Parsed<Fault>::of(f);
}

int FaultTable::add(Fault f) {
  // Ids only count up, and the one assigned here replaces whatever the passed fault carried.
  f.id = nextId_++;
  faults_.push_back(f);
  return f.id;
}

QJsonArray FaultTable::list() const {
  QJsonArray a;
  for (const auto& f : faults_) a.append(f.toJson());
  return a;
}

// Marks held switches as spent without removing them, so they still appear in list(). An id of 0
// releases all of them; the answer is false when nothing was waiting.
bool FaultTable::release(int id) {
  bool found = false;
  for (auto& f : faults_)
    if (f.held && !f.spent && (id == 0 || f.id == id)) {
      f.spent = true;
      found = true;
    }
  return found;
}

// Counts the call even when it does not fire, so it may run only after everything else about the
// switch has matched. With after 2 and times 1, calls one and two pass, the third fires, and from
// the fourth on fired has reached times.
bool FaultTable::due(Fault& f) {
  ++f.seen;
  if (f.spent) return false;
  if (f.seen <= f.after) return false;
  if (f.times != 0 && f.fired >= f.times) return false;
  ++f.fired;
  return true;
}

std::optional<Fault> FaultTable::forRequest(const QByteArray& method, const QString& path) {
  std::optional<Fault> hit;
  for (auto& f : faults_) {
    if (isConnectionKind(f.kind) || f.kind == FaultKind::verdict) continue;
    if (!f.method.isEmpty() && f.method.toLatin1() != method) continue;
    if (!pathMatches(f.path, path)) continue;
    // Every matching switch counts the call; the first one due fires.
    if (hit) {
      // Only seen goes up, so a switch that lost to an earlier one keeps its firings. With two
      // matching switches of after 0 and times 1, the first fires on call one and the second on
      // call two.
      ++f.seen;
      continue;
    }
    // The copy is taken after due() has raised the counters; later changes to the table, such as a
    // release, do not reach it.
    if (due(f)) hit = f;
  }
  return hit;
}

// Stops at the first switch that is due, so unlike in forRequest the later ones do not count this
// connection. The method and path of a switch play no part here.
bool FaultTable::forConnection(FaultKind kind) {
  for (auto& f : faults_)
    if (f.kind == kind && due(f)) return true;
  return false;
}

std::optional<Fault> FaultTable::forRow(const QString& table, const QString& id) {
  for (auto& f : faults_)
    if (f.kind == FaultKind::verdict && f.table == table && f.rowId == id && due(f)) return f;
  return std::nullopt;
}

}  // namespace kestrava::service
