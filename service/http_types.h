#pragma once
// A request as the service handles it (copied out of the HTTP layer) and the reply it gives.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <utility>
#include <vector>

namespace kestrava::service {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Request {
  QByteArray method;  // "GET", "POST", ...
  QString path;       // decoded path, no query
  QString target;     // path and query as sent
  QUrlQuery query;
  HeaderList headers;
  QByteArray body;

  // The first header of that name, compared without letter case; empty when absent.
  QByteArray header(const QByteArray& name) const {
    for (const auto& h : headers)
      if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
  }
};

struct Reply {
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  std::vector<std::pair<QByteArray, QByteArray>> headers;

  static Reply json(int status, const QJsonObject& o) {
    return Reply{status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}};
  }
  // An error answer: {"error": code, ...extra}.
  static Reply error(int status, const QString& code, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("error"), code);
    return json(status, extra);
  }
  static Reply empty(int status = 204) { return Reply{status, {}, {}, {}}; }
};

}  // namespace kestrava::service
