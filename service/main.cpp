// kestrava-service: serves the shop server's HTTP interface on 127.0.0.1 over HTTPS, for the
// tests and for running the program on this machine.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>

#include <sys/stat.h>

#include "http_server.h"

using namespace kestrava::service;

namespace {

// A server TLS setting from a certificate chain and key in PEM files.
std::optional<QSslConfiguration> tlsSetting(const QString& certPath, const QString& keyPath, QString& error) {
  QFile certFile(certPath), keyFile(keyPath);
  if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("cannot read %1 or %2 (make them with scripts/make-certs.sh)").arg(certPath, keyPath);
    return std::nullopt;
  }
  const auto chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
  const auto keyPem = keyFile.readAll();
  QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
  if (key.isNull()) key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
  if (chain.isEmpty() || key.isNull()) {
    error = QStringLiteral("%1 or %2 holds no usable certificate or key").arg(certPath, keyPath);
    return std::nullopt;
  }
  auto c = QSslConfiguration::defaultConfiguration();
  c.setLocalCertificateChain(chain);
  c.setPrivateKey(key);
  c.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients are not asked for certificates
  c.setProtocol(QSsl::TlsV1_2OrLater);
  return c;
}

int fail(const QString& message) {
  std::fprintf(stderr, "kestrava-service: %s\n", qPrintable(message));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The data folder holds every shop's rows and the sign-in state: nothing the service makes
  // there is for other users of this computer, whatever umask it was started with.
  ::umask(077);
  QCoreApplication app(argc, argv);
  auto parsed = parseOptions(app.arguments().mid(1));
  if (!parsed.options) {
    std::fprintf(stderr, "%s\n", qPrintable(parsed.error));
    return parsed.error.startsWith("Usage") ? 0 : 2;
  }
  const auto& options = *parsed.options;
  if (!QDir().mkpath(options.dataDir)) return fail("cannot make " + options.dataDir);
  // Also a folder an earlier run made open to all.
  if (!QFile::setPermissions(options.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
    return fail("cannot make " + options.dataDir + " private");

  QString error;
  const auto certDir = QDir(options.certDir);
  auto normal = tlsSetting(certDir.filePath("server.pem"), certDir.filePath("server.key"), error);
  if (!normal) return fail(error);
  auto other = tlsSetting(certDir.filePath("other-server.pem"), certDir.filePath("other-server.key"), error);
  if (!other) return fail(error);

  try {
    Store store(QDir(options.dataDir).filePath("service.sqlite").toStdString());
    FaultTable faults;
    RequestLog log(QDir(options.dataDir).filePath("requests.log"), options.admin);
    Service service(options, store, faults, [] { return QDateTime::currentMSecsSinceEpoch(); });
    StandInServer server(service, faults, log);
    const auto port = server.start(*normal, *other);
    if (port == 0)
      return fail(QStringLiteral("cannot listen on %1:%2").arg(options.address.toString()).arg(options.port));

    const auto url = QStringLiteral("https://127.0.0.1:%1").arg(port);
    // Who starts the service reads where it listens from here (tests) or from the console.
    // With the control on it holds the control's secret: this user's alone, like the folder.
    const auto infoPath = QDir(options.dataDir).filePath("service.json");
    QSaveFile info(infoPath);
    QJsonObject infoJson{{"url", url},
                         {"port", port},
                         {"ca", certDir.absoluteFilePath("ca.pem")},
                         {"pid", QCoreApplication::applicationPid()},
                         {"admin_port", server.adminPort()}};
    if (server.adminPort()) infoJson.insert("admin_secret", QString::fromLatin1(server.adminSecret()));
    if (!info.open(QIODevice::WriteOnly) || !info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        info.write(QJsonDocument(infoJson).toJson()) < 0 || !info.commit())
      return fail("cannot write " + infoPath);
    std::printf("kestrava-service listening on %s (CA %s)\n", qPrintable(url),
                qPrintable(certDir.absoluteFilePath("ca.pem")));
    if (server.adminPort()) std::printf("test control on https://127.0.0.1:%u/admin/\n", server.adminPort());
    std::fflush(stdout);
    return app.exec();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
