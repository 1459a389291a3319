#pragma once
// Starts the real kestrava-service for a test: on 127.0.0.1, a free port, a fresh data folder and
// the test control switched on. Tells where it listens and which CA it trusts, reads its request
// log and sets its fault switches. The control calls block briefly (they run no event loop).
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace kestrava::test {

class StandInService {
 public:
  StandInService() = default;
  ~StandInService();
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  // Starts the service with these further arguments (for example {"--access-ttl", "2"}); waits
  // until it listens. False when it did not start; `error()` then says why.
  bool start(const QStringList& extraArguments = {});
  void stop();
  bool running() const;
  QString error() const { return error_; }

  quint16 port() const { return port_; }
  QUrl baseUrl() const;                 // https://127.0.0.1:<port>
  QString caCertificatePath() const;    // the CA that signed the service's certificate
  QSslConfiguration clientTls() const;  // the default TLS setting with that CA added
  QString dataDir() const;
  QString consoleOutput() const;  // what the service printed (codes included)
  // The access-gateway values the service demands (its defaults).
  static QString gatewayId() { return QStringLiteral("kestrava-local"); }
  static QString gatewaySecret() { return QStringLiteral("kestrava-local-secret"); }

  // Test control. Each entry of the log: method, target, headers ([name, value] pairs in the
  // order received), body, status (0 when the connection was dropped), route, fault. Without
  // `withSecrets` the Authorization value, the gateway secret and codes and tokens are masked.
  QJsonArray requestLog(bool withSecrets = false) const;
  void clearRequestLog() const;
  // Adds one fault switch (see service/faults.h); returns its id, or -1 when refused.
  int addFault(const QJsonObject& fault) const;
  void clearFaults() const;
  // Lets a held slow_head (`{"held": true}`) answer the calls it holds and pass later ones;
  // 0 releases every held fault. False when none such is held.
  bool release(int faultId = 0) const;
  QJsonArray faults() const;
  // The last sign-in code sent to that phone ("+91..."), empty when none.
  QString lastCode(const QString& phone) const;

  struct ControlReply {
    int status = 0;  // 0 when the service could not be reached
    QByteArray body;
  };
  // One call of the control over a fresh TLS connection to its own port, blocking.
  ControlReply control(const QByteArray& method, const QString& target, const QByteArray& body = {}) const;

  // The folder of the certificates shared by every service a test program starts.
  static QString certificateDir();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QProcess> process_;
  quint16 port_ = 0;
  quint16 adminPort_ = 0;
  QString error_;
};

}  // namespace kestrava::test
