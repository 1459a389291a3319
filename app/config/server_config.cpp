/*
 * Builds the server settings in layers and judges the address on request. Each value starts from a
 * compile-time macro, with a fallback defined here when the build sets none, and a value found in
 * the environment then replaces it. Loading checks nothing, so a bad address surfaces only when
 * problem() is called.
 */
#include "config/server_config.h"

#include <QHostAddress>

#ifndef KESTRAVA_SERVER_URL_DEFAULT
#define KESTRAVA_SERVER_URL_DEFAULT "https://127.0.0.1:8443"
#endif
#ifndef KESTRAVA_GATEWAY_ID_DEFAULT
#define KESTRAVA_GATEWAY_ID_DEFAULT "kestrava-local"
#endif
#ifndef KESTRAVA_GATEWAY_SECRET_DEFAULT
#define KESTRAVA_GATEWAY_SECRET_DEFAULT "kestrava-local-secret"
#endif
#ifndef KESTRAVA_CA_FILE_DEFAULT
#define KESTRAVA_CA_FILE_DEFAULT ""
#endif

namespace kestrava {

ServerConfig ServerConfig::built() {
  return ServerConfig{QString::fromUtf8(KESTRAVA_SERVER_URL_DEFAULT), QString::fromUtf8(KESTRAVA_GATEWAY_ID_DEFAULT),
                      QString::fromUtf8(KESTRAVA_GATEWAY_SECRET_DEFAULT), QString::fromUtf8(KESTRAVA_CA_FILE_DEFAULT)};
}

ServerConfig ServerConfig::fromEnvironment(const std::function<std::optional<QString>(const char*)>& env) {
  // A supplied lookup takes the place of the process environment entirely: a name it does not
  // answer keeps the build's value. A variable that is set but empty still counts, so an empty
  // KESTRAVA_CA_FILE clears a built path.
  auto read = [&env](const char* name) -> std::optional<QString> {
    if (env) return env(name);
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name);
  };
  ServerConfig c = built();
  if (auto v = read("KESTRAVA_SERVER_URL")) c.baseUrl = *v;
  if (auto v = read("KESTRAVA_GATEWAY_ID")) c.gatewayId = *v;
  if (auto v = read("KESTRAVA_GATEWAY_SECRET")) c.gatewaySecret = *v;
  if (auto v = read("KESTRAVA_CA_FILE")) c.caFile = *v;
  return c;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress a;
  // Only literal addresses parse here and no name is looked up, so every host name except
  // localhost gives false.
  return a.setAddress(host) && a.isLoopback();
}

std::optional<QString> ServerConfig::problem() const {
  const QUrl url(baseUrl, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty())
    return QStringLiteral("the server address is not a valid URL with a host");
  if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
    return QStringLiteral("the server address may not carry user info, a query or a fragment");
  }
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return std::nullopt;
  // Plain HTTP to localhost passes here; plain HTTP to another host name falls through to the
  // message.
  if (scheme == QLatin1String("http") && isLoopbackHost(url.host())) return std::nullopt;
  return QStringLiteral("the server address must use HTTPS (plain HTTP only on a loopback address)");
}

}  // namespace kestrava
