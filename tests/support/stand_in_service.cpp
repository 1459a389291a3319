/*
 * Runs the service as a child process in a temporary folder and drives its admin port with
 * hand-written HTTP over TLS. start() learns both ports from the service.json that the child
 * writes, and control() reads the admin secret from the same file. The log, fault and code helpers
 * wrap control() and unpack its JSON. Until start() has succeeded, and again after stop(), the
 * admin port is 0, so control() gives status 0 without connecting and the helpers return their
 * empty or failure values.
 */
#include "support/stand_in_service.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslSocket>
#include <QThread>

#include <mutex>

#ifdef __linux__
#include <sys/prctl.h>
#include <csignal>
#endif

namespace kestrava::test {

namespace {

QString servicePath() { return QStringLiteral(KESTRAVA_BUILD_DIR "/service/kestrava-service"); }

// Far above what starting the service or one control call takes on a slow or busy machine: the
// bound only stops a test whose service hangs.
constexpr int kBoundMs = 120000;

}  // namespace

// The folder and the once-flag are static, so the script runs once per test program and concurrent
// callers wait for it. Its result is not checked here and a failed run is not repeated; start()
// notices the failure by the absent ca.pem.
QString StandInService::certificateDir() {
  static QTemporaryDir dir(QDir::tempPath() + "/kestrava-test-certs-XXXXXX");
  static std::once_flag made;
  std::call_once(made, [] {
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral(KESTRAVA_SOURCE_DIR "/scripts/make-certs.sh"), dir.path()});
    p.waitForFinished(kBoundMs);
  });
  return dir.path();
}

StandInService::~StandInService() { stop(); }

// Can be called again on the same object: the old process is stopped first, because replacing dir_
// deletes the folder it was working in.
bool StandInService::start(const QStringList& extraArguments) {
  stop();
  error_.clear();
  dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kestrava-service-XXXXXX");
  const auto certs = certificateDir();
  if (!QFile::exists(certs + "/ca.pem")) {
    error_ = "the certificates could not be made in " + certs;
    return false;
  }
  process_ = std::make_unique<QProcess>();
  // Into a file, not a pipe: nobody has to keep reading it while the test runs.
  process_->setStandardOutputFile(dir_->filePath("console.txt"));
  process_->setStandardErrorFile(dir_->filePath("console.txt"), QIODevice::Append);
  auto env = QProcessEnvironment::systemEnvironment();
  // The child would otherwise inherit these from the shell that runs the tests, while gatewayId()
  // and gatewaySecret() return fixed values.
  env.remove("KESTRAVA_GATEWAY_ID");
  env.remove("KESTRAVA_GATEWAY_SECRET");
  process_->setProcessEnvironment(env);
#ifdef __linux__
  // A test program that dies leaves no service behind.
  process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
  // Port 0 lets the system pick a free port, so services can run side by side; the number chosen
  // is read back from service.json below.
  process_->start(servicePath(),
                  QStringList{"--data-dir", dir_->filePath("data"), "--cert-dir", certs, "--port", "0", "--admin"} +
                      extraArguments);
  if (!process_->waitForStarted(kBoundMs)) {
    error_ = "cannot start " + servicePath() + ": " + process_->errorString();
    return false;
  }
  // It writes service.json once it listens.
  QDeadlineTimer deadline(kBoundMs);
  const auto info = dir_->filePath("data/service.json");
  while (!deadline.hasExpired()) {
    if (process_->state() != QProcess::Running) break;
    QFile f(info);
    if (f.open(QIODevice::ReadOnly)) {
      const auto o = QJsonDocument::fromJson(f.readAll()).object();
      port_ = static_cast<quint16>(o.value("port").toInt());
      adminPort_ = static_cast<quint16>(o.value("admin_port").toInt());
      // A file that is absent, half written or without a port leaves port_ at 0, and the loop
      // tries again after 20 ms.
      if (port_ != 0) return true;
    }
    QThread::msleep(20);
  }
  error_ = "the service did not start: " + consoleOutput();
  stop();
  return false;
}

// Asks the process to end, waits up to 5 seconds, then kills it and waits up to 5 more. dir_
// stays, so consoleOutput() and dataDir() still work until the next start() or the destructor.
// Does nothing harmful when no process was started.
void StandInService::stop() {
  if (process_) {
    if (process_->state() != QProcess::NotRunning) {
      process_->terminate();
      if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
      }
    }
    process_.reset();
  }
  port_ = 0;
  adminPort_ = 0;
}

bool StandInService::running() const { return process_ && process_->state() == QProcess::Running; }

QUrl StandInService::baseUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port_)); }

QString StandInService::caCertificatePath() const { return certificateDir() + "/ca.pem"; }

// Works on a copy, so the process-wide default configuration stays unchanged.
QSslConfiguration StandInService::clientTls() const {
  auto c = QSslConfiguration::defaultConfiguration();
  c.addCaCertificates(caCertificatePath(), QSsl::Pem);
  return c;
}

QString StandInService::dataDir() const { return dir_ ? dir_->filePath("data") : QString(); }

QString StandInService::consoleOutput() const {
  if (!dir_) return {};
  QFile f(dir_->filePath("console.txt"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Sends one request and reads until the whole body has arrived. Status stays 0 when the handshake
// fails, the time runs out or the connection closes before the answer is complete.
StandInService::ControlReply StandInService::control(const QByteArray& method, const QString& target,
                                                     const QByteArray& body) const {
  // The control answers only who shows the secret the service wrote to its own service.json.
  QFile info(dataDir() + "/service.json");
  // Read afresh for each call, so the secret matches the service now running after a restart. If
  // it is empty, the Authorization header is left out.
  const QByteArray secret =
      info.open(QIODevice::ReadOnly)
          ? QJsonDocument::fromJson(info.readAll()).object().value("admin_secret").toString().toLatin1()
          : QByteArray();
  ControlReply out;
  if (!adminPort_) return out;
  QSslSocket socket;
  socket.setSslConfiguration(clientTls());
  socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), adminPort_);
  if (!socket.waitForEncrypted(kBoundMs)) return out;
  QByteArray request = method + ' ' + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!secret.isEmpty()) request += "Authorization: Bearer " + secret + "\r\n";
  if (!body.isEmpty()) request += "Content-Type: application/json\r\n";
  request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  socket.write(request);
  QByteArray answer;
  QDeadlineTimer deadline(kBoundMs);
  while (!deadline.hasExpired()) {
    if (socket.waitForReadyRead(200)) answer += socket.readAll();
    // Read again even when the wait reported nothing, since the last bytes may already be buffered
    // when the peer closes.
    answer += socket.readAll();
    const auto headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd >= 0) {
      const auto head = answer.left(headEnd);
      // Without a Content-Length header this stays 0, and the answer then counts as complete with
      // an empty body.
      qsizetype length = 0;
      for (const auto& line : head.split('\n'))
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
      // The 4 is the blank line's "\r\n\r\n". With the head ending at 80 and a length of 20, the
      // answer is complete at 104 bytes.
      if (answer.size() >= headEnd + 4 + length) {
        // "HTTP/1.1 " takes 9 characters, so "HTTP/1.1 200 OK" gives 200.
        out.status = head.mid(9, 3).toInt();
        out.body = answer.mid(headEnd + 4, length);
        return out;
      }
    }
    if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) break;
  }
  return out;
}

QJsonArray StandInService::requestLog(bool withSecrets) const {
  const auto r = control("GET", withSecrets ? "/admin/log?secrets=1" : "/admin/log");
  // A failed call also gives an empty array, so an empty log alone does not prove that the service
  // answered.
  return QJsonDocument::fromJson(r.body).object().value("entries").toArray();
}

void StandInService::clearRequestLog() const { control("DELETE", "/admin/log"); }

int StandInService::addFault(const QJsonObject& fault) const {
  const auto r = control("POST", "/admin/faults", QJsonDocument(fault).toJson(QJsonDocument::Compact));
  if (r.status != 200) return -1;
  // Returns the first id of the reply; an empty or absent list gives -1 as well.
  return QJsonDocument::fromJson(r.body).object().value("ids").toArray().at(0).toInt(-1);
}

void StandInService::clearFaults() const { control("DELETE", "/admin/faults"); }

bool StandInService::release(int faultId) const {
  // For 0 the body stays empty, so the request names no id.
  const QByteArray body = faultId ? QJsonDocument(QJsonObject{{"id", faultId}}).toJson(QJsonDocument::Compact) : "";
  return control("POST", "/admin/release", body).status == 200;
}

QJsonArray StandInService::faults() const {
  return QJsonDocument::fromJson(control("GET", "/admin/faults").body).object().value("faults").toArray();
}

QString StandInService::lastCode(const QString& phone) const {
  const auto r = control("GET", "/admin/codes");
  // An unknown phone and a failed call both end in an empty string.
  return QJsonDocument::fromJson(r.body).object().value("codes").toObject().value(phone).toString();
}

}  // namespace kestrava::test
