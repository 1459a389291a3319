/*
 * Finds the handler for a request by comparing path segments with each registered pattern. The
 * pattern is split once, in add(), and the path in match() by the same rule, so the leading slash
 * gives both an empty first segment. The first fit in registration order wins.
 */
#include "router.h"

#include <QUrl>

namespace kestrava::service {

void Router::add(const QByteArray& method, const QString& pattern, Handler handler) {
  routes_.push_back({method, pattern, pattern.split(QLatin1Char('/')), std::move(handler)});
}

Router::Match Router::match(const QByteArray& method, const QString& path) const {
  Match m;
  // Split the raw path first, so an encoded "/" inside an id stays inside its segment.
  const auto parts = path.split(QLatin1Char('/'));
  for (const auto& r : routes_) {
    if (r.segments.size() != parts.size()) continue;
    QStringList params;
    bool same = true;
    for (qsizetype i = 0; i < parts.size() && same; ++i) {
      const auto& seg = r.segments[i];
      if (seg.startsWith(QLatin1Char('{'))) {
        const auto value = QUrl::fromPercentEncoding(parts[i].toUtf8());
        // An empty value refuses the route, so "/v1/shops//members" does not match
        // "/v1/shops/{shop_id}/members".
        if (value.isEmpty()) same = false;
        params << value;
      } else {
        same = seg == parts[i];
      }
    }
    if (!same) continue;
    // Set before the method check: a path known under another method leaves this true with a null
    // handler.
    m.pathKnown = true;
    if (r.method != method) continue;
    // Points into routes_, so it holds only until the next add().
    m.handler = &r.handler;
    m.params = params;
    m.route = QString::fromLatin1(r.method) + QLatin1Char(' ') + r.pattern;
    return m;
  }
  return m;
}

}  // namespace kestrava::service
