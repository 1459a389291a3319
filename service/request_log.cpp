#include "request_log.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace kestrava::service {

RequestLog::RequestLog(const QString& filePath, bool keep) : keep_(keep), file_(filePath) {
  if (!filePath.isEmpty()) file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

size_t RequestLog::add(LogEntry e) {
  const auto id = nextId_++;
  open_.emplace(id, std::move(e));
  return id;
}

void RequestLog::setRoute(size_t id, const QString& route) {
  if (auto it = open_.find(id); it != open_.end()) it->second.route = route;
}

void RequestLog::answered(size_t id, int status, const QString& fault) {
  auto it = open_.find(id);
  if (it == open_.end()) return;
  auto e = std::move(it->second);
  open_.erase(it);
  e.status = status;
  if (!fault.isEmpty()) e.fault = fault;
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
  static const QRegularExpression secret(
      QStringLiteral("(\"(?:code|refresh_token|access_token)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""));
  auto text = QString::fromUtf8(body);
  text.replace(secret, QStringLiteral("\\1\"<hidden>\""));
  return text.toUtf8();
}

QJsonObject RequestLog::entryJson(const LogEntry& e, bool withSecrets) const {
  QJsonArray headers;
  for (const auto& h : withSecrets ? e.headers : maskHeaders(e.headers))
    headers.append(QJsonArray{QString::fromLatin1(h.first), QString::fromUtf8(h.second)});
  return QJsonObject{{"at", e.at},
                     {"method", QString::fromLatin1(e.method)},
                     {"target", e.target},
                     {"headers", headers},
                     {"body", QString::fromUtf8(withSecrets ? e.body : maskBody(e.body))},
                     {"status", e.status},
                     {"route", e.route},
                     {"fault", e.fault}};
}

QJsonArray RequestLog::toJson(bool withSecrets) const {
  QJsonArray a;
  for (const auto& e : entries_) a.append(entryJson(e, withSecrets));
  return a;
}

void RequestLog::writeLine(const LogEntry& e) {
  if (!file_.isOpen()) return;
  file_.write(QJsonDocument(entryJson(e, false)).toJson(QJsonDocument::Compact));
  file_.write("\n");
  file_.flush();
}

}  // namespace kestrava::service
