/*
 * Turns the command line into Options, or into no options and a text to print. Flags win over the
 * environment, which wins over the defaults in Options. Help takes the same way out as an error;
 * main tells them apart by the text starting with "Usage" and then exits with 0.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

namespace kestrava::service {

namespace {

// An absent flag leaves out at its default and counts as success. With min 1, "0" or "abc" sets
// error and leaves out unchanged.
bool readInt(const QCommandLineParser& p, const QString& name, int min, int& out, QString& error) {
  if (!p.isSet(name)) return true;
  bool ok = false;
  const int v = p.value(name).toInt(&ok);
  if (!ok || v < min) {
    error = QStringLiteral("--%1 must be a whole number of at least %2").arg(name).arg(min);
    return false;
  }
  out = v;
  return true;
}

}  // namespace

ParsedOptions parseOptions(const QStringList& arguments) {
  QCommandLineParser p;
  p.setApplicationDescription("Local stand-in of the Kestrava shop service (HTTPS on loopback).");
  p.addHelpOption();
  p.addOptions({
      {"data-dir", "Folder of the service's database and request log.", "dir"},
      {"cert-dir", "Folder of ca.pem, server.pem, server.key (made by scripts/make-certs.sh).", "dir"},
      {"port", "Port on 127.0.0.1 (0 picks a free one).", "port", "0"},
      {"gateway-id", "Access-gateway client id to demand (env KESTRAVA_GATEWAY_ID).", "id"},
      {"gateway-secret", "Access-gateway client secret to demand (env KESTRAVA_GATEWAY_SECRET).", "secret"},
      {"admin", "Enable the test-only control under /admin/ (faults, request log, codes)."},
      {"access-ttl", "Life of an access token in seconds.", "seconds"},
      {"code-limit", "Codes one phone may be sent per 10 minutes.", "count"},
      {"code-tries", "Wrong codes before a code is void.", "count"},
  });
  // The parser expects a program name first, which main has cut off. parse returns its errors,
  // where process would exit the program.
  if (!p.parse(QStringList{QStringLiteral("kestrava-service")} + arguments)) return {std::nullopt, p.errorText()};
  if (p.isSet("help")) return {std::nullopt, p.helpText()};

  Options o;
  o.dataDir = p.value("data-dir");
  if (o.dataDir.isEmpty())
    o.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kestrava-service";
  // Resolved after dataDir, on which the default rests: --data-dir /tmp/k alone gives
  // /tmp/k/certs.
  o.certDir = p.value("cert-dir");
  if (o.certDir.isEmpty()) o.certDir = o.dataDir + "/certs";
  bool ok = false;
  // toUInt fails on "-1" and on text; 65536 parses but would not fit quint16.
  const auto port = p.value("port").toUInt(&ok);
  if (!ok || port > 65535) return {std::nullopt, "--port must be 0 to 65535"};
  o.port = static_cast<quint16>(port);
  const auto envId = qEnvironmentVariable("KESTRAVA_GATEWAY_ID");
  const auto envSecret = qEnvironmentVariable("KESTRAVA_GATEWAY_SECRET");
  // An empty variable counts as unset, so the default stays.
  if (!envId.isEmpty()) o.gatewayId = envId;
  if (!envSecret.isEmpty()) o.gatewaySecret = envSecret;
  if (p.isSet("gateway-id")) o.gatewayId = p.value("gateway-id");
  if (p.isSet("gateway-secret")) o.gatewaySecret = p.value("gateway-secret");
  o.admin = p.isSet("admin");
  QString error;
  if (!readInt(p, "access-ttl", 1, o.accessTtlSeconds, error) ||
      !readInt(p, "code-limit", 1, o.codesPerWindow, error) || !readInt(p, "code-tries", 1, o.codeTries, error))
    return {std::nullopt, error};
  return {o, {}};
}

}  // namespace kestrava::service
