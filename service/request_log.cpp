/*
 * Keeps each request as an open entry from arrival until its answer, then writes it to an
 * append-only file as one compact JSON line and, if asked to, holds it in memory too. A caller
 * gets an id from add, may name the route with setRoute, and closes the entry with answered, the
 * step that writes. entryJson builds both the file's lines and the in-memory listing, so cutting
 * and masking happen in one place.
 */
#include "request_log.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace kestrava::service {

RequestLog::RequestLog(const QString& filePath, bool keep) : keep_(keep), path_(filePath), file_(filePath) {
  if (!filePath.isEmpty()) openFile();
}

void RequestLog::openFile() {
  // Every pushed row is in it, names and phones included: this user's alone, also a file an
  // earlier run left readable.
  constexpr auto ownOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, ownOnly)) file_.setPermissions(ownOnly);
}

// Works from the oldest down, because QFile::rename does not replace an existing file: with
// kOldFiles at 3, .3 is removed, .2 becomes .3, .1 becomes .2 and the current file becomes .1.
void RequestLog::rotate() {
  file_.close();
  const auto old = [this](int n) { return path_ + QLatin1Char('.') + QString::number(n); };
  QFile::remove(old(kOldFiles));
  for (int n = kOldFiles - 1; n >= 1; --n) QFile::rename(old(n), old(n + 1));
  QFile::rename(path_, old(1));
  openFile();
}

size_t RequestLog::add(LogEntry e) {
  const auto id = nextId_++;
  open_.emplace(id, std::move(e));
  return id;
}

void RequestLog::setRoute(size_t id, const QString& route) {
  if (auto it = open_.find(id); it != open_.end()) it->second.route = route;
}

// An unknown or already answered id is ignored, so a second call writes no second line.
void RequestLog::answered(size_t id, int status, const QString& fault) {
  auto it = open_.find(id);
  if (it == open_.end()) return;
  auto e = std::move(it->second);
  open_.erase(it);
  e.status = status;
  if (!fault.isEmpty()) e.fault = fault;
  // Written before the move into entries_, which empties e.
  writeLine(e);
  if (keep_) entries_.push_back(std::move(e));
}

HeaderList RequestLog::maskHeaders(const HeaderList& headers) {
  HeaderList out;
  for (const auto& h : headers) {
    if (h.first.compare("authorization", Qt::CaseInsensitive) == 0)
      out.append({h.first, h.second.startsWith("Bearer ") ? "Bearer <hidden>" : "<hidden>"});
    else if (h.first.compare("cf-access-client-secret", Qt::CaseInsensitive) == 0)
      out.append({h.first, "<hidden>"});
    else
      out.append(h);
  }
  return out;
}

QByteArray RequestLog::maskBody(const QByteArray& body) {
  // Textual, so everything else in the body stays exactly as received.
  // A body cut short may end inside a secret's text: that part is hidden too.
  static const QRegularExpression secret(
      QStringLiteral("(\"(?:code|refresh_token|access_token)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.?)*(?:\"|\\z)"));
  // The match may end at the end of the text, so a body cut to {"code":"12 becomes
  // {"code":"<hidden>".
  auto text = QString::fromUtf8(body);
  text.replace(secret, QStringLiteral("\\1\"<hidden>\""));
  return text.toUtf8();
}

QJsonObject RequestLog::entryJson(const LogEntry& e, bool withSecrets, qsizetype bodyBytes) const {
  QJsonArray headers;
  for (const auto& h : withSecrets ? e.headers : maskHeaders(e.headers))
    headers.append(QJsonArray{QString::fromLatin1(h.first), QString::fromUtf8(h.second)});
  const bool cut = bodyBytes >= 0 && e.body.size() > bodyBytes;
  // Cutting comes before masking, so maskBody must cope with a secret that has lost its closing
  // quote.
  const QByteArray body = cut ? e.body.first(bodyBytes) : e.body;
  QJsonObject o{{"at", e.at},
                {"method", QString::fromLatin1(e.method)},
                {"target", e.target},
                {"headers", headers},
                {"body", QString::fromUtf8(withSecrets ? body : maskBody(body))},
                {"status", e.status},
                {"route", e.route},
                {"fault", e.fault}};
  if (cut) o.insert("body_bytes", e.body.size());
  return o;
}

QJsonArray RequestLog::toJson(bool withSecrets) const {
  QJsonArray a;
  for (const auto& e : entries_) a.append(entryJson(e, withSecrets));
  return a;
}

void RequestLog::writeLine(const LogEntry& e) {
  if (!file_.isOpen()) return;
  QByteArray line = QJsonDocument(entryJson(e, false, kFileBodyBytes)).toJson(QJsonDocument::Compact);
  line += '\n';
  // A line larger than the limit still goes whole, into a file of its own.
  if (file_.size() > 0 && file_.size() + line.size() > kRotateBytes) {
    rotate();
    // Reopening can fail after a rotation; the line is then dropped.
    if (!file_.isOpen()) return;
  }
  file_.write(line);
  file_.flush();
}

}  // namespace kestrava::service
