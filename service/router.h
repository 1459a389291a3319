#pragma once
// Maps a method and path to a handler. Patterns are literal segments and "{name}" segments, whose
// decoded values reach the handler in order.
#include <QStringList>

#include <functional>
#include <vector>

#include "http_types.h"

namespace kestrava::service {

using Handler = std::function<Reply(const Request&, const QStringList& params)>;

class Router {
 public:
  void add(const QByteArray& method, const QString& pattern, Handler handler);

  struct Match {
    const Handler* handler = nullptr;
    QStringList params;
    QString route;           // "POST /v1/shops/{id}/invites": the route's name in the log
    bool pathKnown = false;  // some route has this path, maybe under another method
  };
  Match match(const QByteArray& method, const QString& path) const;

 private:
  struct Route {
    QByteArray method;
    QString pattern;
    QStringList segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace kestrava::service
