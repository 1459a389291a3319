// The test control listens on a loopback port any local user can reach: it answers only calls
// carrying the secret in the service's own service.json, which no other user can read.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslSocket>

#include "service/service_fixture.h"

namespace kestrava::test {
namespace {

QJsonObject serviceInfo(const StandInService& service) {
  QFile info(QDir(service.dataDir()).filePath("service.json"));
  if (!info.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(info.readAll()).object();
}

// A call of the control as any local user can make it: the port is no secret.
StandInService::ControlReply callWith(const StandInService& service, const QByteArray& secret, const char* method,
                                      const char* target, const QByteArray& body) {
  StandInService::ControlReply out;
  QSslSocket socket;
  socket.setSslConfiguration(service.clientTls());
  socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"),
                                static_cast<quint16>(serviceInfo(service).value("admin_port").toInt()));
  if (!socket.waitForEncrypted(120000)) return out;
  QByteArray request = QByteArray(method) + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!secret.isEmpty()) request += "Authorization: Bearer " + secret + "\r\n";
  request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  socket.write(request);
  QByteArray answer;
  while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(120000)) break;
    answer += socket.readAll();
  }
  out.status = answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
  out.body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
  return out;
}

class ControlSecretTest : public ServiceTest {};

TEST_F(ControlSecretTest, CallsWithoutTheSecretAreRefusedAndChangeNothing) {
  ASSERT_EQ(client.post("/v1/auth/otp/request", {{"phone", kPhone}}).status, 204);
  const QString code = service.lastCode(kPhone);
  ASSERT_EQ(code.size(), 6);

  const QByteArray secret = serviceInfo(service).value("admin_secret").toString().toLatin1();
  ASSERT_GE(secret.size(), 32);
  // The same call with the secret is answered.
  EXPECT_EQ(callWith(service, secret, "GET", "/admin/codes", {}).status, 200);
  // Someone who guesses: nothing, the gateway's own values, a secret of the right length.
  QByteArray wrong = secret;
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  const QByteArray guesses[] = {QByteArray(), StandInService::gatewaySecret().toUtf8(), wrong, secret.left(31)};
  struct Call {
    const char* method;
    const char* target;
    QByteArray body;
  };
  const Call calls[] = {
      {"GET", "/admin/codes", {}},     {"GET", "/admin/log?secrets=1", {}},
      {"DELETE", "/admin/log", {}},    {"POST", "/admin/faults", R"({"kind": "drop_before"})"},
      {"DELETE", "/admin/faults", {}}, {"POST", "/admin/release", {}},
  };
  for (const auto& guess : guesses) {
    for (const auto& c : calls) {
      SCOPED_TRACE(std::string(c.method) + " " + c.target + " with " + guess.toStdString());
      const auto r = callWith(service, guess, c.method, c.target, c.body);
      EXPECT_EQ(r.status, 401);
      EXPECT_FALSE(r.body.contains(code.toUtf8()));
      EXPECT_FALSE(r.body.contains("Bearer"));
    }
  }
  // No fault was planted and the log is whole: the service goes on as before.
  EXPECT_TRUE(service.faults().isEmpty());
  EXPECT_EQ(service.requestLog().size(), 1);
  EXPECT_EQ(verify(kPhone, code, "owner-pc").status, 200);
}

TEST_F(ControlSecretTest, TheSecretIsKeptWhereOnlyThisUserReadsIt) {
  const QFileInfo folder(service.dataDir());
  const QFileInfo info(QDir(service.dataDir()).filePath("service.json"));
  ASSERT_TRUE(info.exists());
  const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_EQ(info.permissions() & (own | others), own);
  EXPECT_EQ(folder.permissions() & others, QFileDevice::Permissions());
  // Nor is it on the console, which run.sh keeps in a log.
  const QString secret = serviceInfo(service).value("admin_secret").toString();
  ASSERT_FALSE(secret.isEmpty());
  EXPECT_FALSE(service.consoleOutput().contains(secret));
}

}  // namespace
}  // namespace kestrava::test
