#pragma once
// Where the shop server is and the two access-gateway values sent with every request. The values
// come from the build (KESTRAVA_SERVER_URL, KESTRAVA_GATEWAY_ID, KESTRAVA_GATEWAY_SECRET,
// KESTRAVA_CA_FILE cache options) and may be overridden at run time by environment variables of
// the same names. None of them is ever logged or shown.
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestrava {

struct ServerConfig {
  QString baseUrl;
  QString gatewayId;
  QString gatewaySecret;
  // An extra trusted certificate authority (PEM file); empty: the system's only.
  QString caFile;

  // The values of the build.
  static ServerConfig built();
  // The build's values with each set environment variable in place of its value; `env` answers
  // a variable's value or nothing (default: the process environment).
  static ServerConfig fromEnvironment(const std::function<std::optional<QString>(const char*)>& env = {});

  // Why the base URL cannot be used, or nothing: it must be HTTPS with a host, or plain HTTP on a
  // loopback address only.
  std::optional<QString> problem() const;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const QString& host);

}  // namespace kestrava
