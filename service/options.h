#pragma once
// What the service is started with: where it keeps its data, where it listens, its certificates,
// the access-gateway values it demands, and the limits of sign-in codes and tokens.
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrava::service {

struct Options {
  QString dataDir;  // the SQLite file, the request log and service.json live here
  QString certDir;  // ca.pem, server.pem, server.key, other-server.pem, other-server.key
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 0;
  // The plain build's defaults; the client takes the same values from its own settings.
  QString gatewayId = QStringLiteral("kestrava-local");
  QString gatewaySecret = QStringLiteral("kestrava-local-secret");
  bool admin = false;  // the test-only control under /admin/
  int accessTtlSeconds = 3600;
  int codeTtlSeconds = 600;
  int codesPerWindow = 5;  // codes one phone may be sent per window
  int codeWindowSeconds = 600;
  int codeTries = 5;  // wrong codes before the code is void
};

// Reads the command line (after the program name) with the environment as fallback for the
// gateway values. Gives an error text instead when the arguments are unusable.
struct ParsedOptions {
  std::optional<Options> options;
  QString error;
};
ParsedOptions parseOptions(const QStringList& arguments);

}  // namespace kestrava::service
