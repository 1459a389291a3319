// A request over the body limit is refused without being kept: a declared length over it at the
// head, a chunked body once it grows past it; the service's memory stays bounded and its log
// holds a few KiB of any body.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSslSocket>

#include "requests.h"
#include "service/service_fixture.h"

namespace kestrava::test {
namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kMaxBodyBytes = service::kMaxBodyBytes;
constexpr int kLimitsBoundMs = 120000;

// The most memory the process has held so far, in bytes (VmHWM).
qint64 peakMemory(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// One request over a TLS connection of its own, written by hand.
class RawConnection {
 public:
  explicit RawConnection(const StandInService& service) {
    socket_.setSslConfiguration(service.clientTls());
    socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port());
    connected_ = socket_.waitForEncrypted(kLimitsBoundMs);
  }
  bool connected() const { return connected_; }

  // Writes and waits until the bytes left this side; false once the service ended the connection.
  bool send(const QByteArray& bytes) {
    if (!open()) return false;
    socket_.write(bytes);
    QDeadlineTimer deadline(kLimitsBoundMs);
    while (socket_.bytesToWrite() > 0 && open() && !deadline.hasExpired()) {
      socket_.waitForBytesWritten(200);
      take();
    }
    take();
    return open() && received_.isEmpty();
  }
  // The answer's status once its head has come (0 when the connection ended without one).
  int status() {
    QDeadlineTimer deadline(kLimitsBoundMs);
    while (received_.indexOf("\r\n\r\n") < 0 && !deadline.hasExpired()) {
      if (!open() && socket_.bytesAvailable() == 0) break;
      socket_.waitForReadyRead(200);
      take();
    }
    return received_.startsWith("HTTP/1.1 ") ? received_.mid(9, 3).toInt() : 0;
  }
  QByteArray received() const { return received_; }
  // True once the service closed the connection.
  bool closedByService() {
    QDeadlineTimer deadline(kLimitsBoundMs);
    while (open() && !deadline.hasExpired()) {
      socket_.waitForDisconnected(200);
      take();
    }
    return !open();
  }

 private:
  bool open() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  void take() { received_ += socket_.readAll(); }
  QSslSocket socket_;
  bool connected_ = false;
  QByteArray received_;
};

QByteArray head(const QByteArray& framing) {
  return "POST /v1/auth/otp/request HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + framing +
         "\r\n\r\n";
}

class RequestLimitsTest : public ServiceTest {
 protected:
  void SetUp() override {
    // A sanitizer build holds freed blocks back for a while (ASan's quarantine), which a bound
    // on the service's peak memory would count as held; its service frees them at once.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
    ServiceTest::SetUp();
    if (asan.isNull())
      qunsetenv("ASAN_OPTIONS");
    else
      qputenv("ASAN_OPTIONS", asan);
  }
  qint64 servicePid() {
    QFile info(QDir(service.dataDir()).filePath("service.json"));
    if (!info.open(QIODevice::ReadOnly)) return 0;
    return QJsonDocument::fromJson(info.readAll()).object().value("pid").toInteger();
  }
  // The log entry of the last request the service saw.
  QJsonObject lastLogged() { return service.requestLog().last().toObject(); }
};

TEST_F(RequestLimitsTest, ADeclaredLengthOverTheLimitIsRefusedAtTheHead) {
  const qint64 pid = servicePid();
  const qint64 before = peakMemory(pid);
  ASSERT_GT(before, 0);
  for (const qint64 length : {qint64(kMaxBodyBytes) + 1, 300 * kMiB, qint64(1) << 62}) {
    SCOPED_TRACE(length);
    RawConnection c(service);
    ASSERT_TRUE(c.connected());
    // Only the head goes: the answer comes without a byte of the body.
    c.send(head("Content-Length: " + QByteArray::number(length)));
    EXPECT_EQ(c.status(), 413) << c.received().toStdString();
    EXPECT_TRUE(c.received().contains("\"too_large\"")) << c.received().toStdString();
    EXPECT_TRUE(c.closedByService());
    const QJsonObject logged = lastLogged();
    EXPECT_EQ(logged.value("status").toInt(), 413);
    EXPECT_EQ(logged.value("target").toString(), "/v1/auth/otp/request");
    EXPECT_EQ(logged.value("body").toString(), "");
  }
  // A length of digits too many for any number, and framing read two ways, are refused too.
  for (const QByteArray& framing :
       {QByteArray("Content-Length: 99999999999999999999999999"), QByteArray("Content-Length: 5\r\nContent-Length: 6"),
        QByteArray("Content-Length: -1"), QByteArray("Content-Length: 5\r\nTransfer-Encoding: chunked"),
        QByteArray("Transfer-Encoding: gzip")}) {
    SCOPED_TRACE(framing.toStdString());
    RawConnection c(service);
    ASSERT_TRUE(c.connected());
    c.send(head(framing));
    EXPECT_EQ(c.status(), framing.contains("999") ? 413 : 400) << c.received().toStdString();
    EXPECT_TRUE(c.closedByService());
  }
  EXPECT_LT(peakMemory(pid) - before, 32 * kMiB);
  EXPECT_EQ(client.post("/v1/auth/otp/request", {{"phone", kPhone}}).status, 204);
}

TEST_F(RequestLimitsTest, AChunkedBodyGrowingPastTheLimitIsCutOffWithMemoryBounded) {
  const qint64 pid = servicePid();
  const qint64 before = peakMemory(pid);
  ASSERT_GT(before, 0);
  RawConnection c(service);
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.send(head("Transfer-Encoding: chunked")));
  const QByteArray chunk = "100000\r\n" + QByteArray(kMiB, 'x') + "\r\n";
  // Four times the limit is on offer; the service stops taking it at the limit, so the client
  // gets rid of no more than that and what the kernel's buffers take (up to tcp_rmem's and
  // tcp_wmem's largest, 32 and 4 MiB here).
  qint64 sent = 0;
  while (sent < 4 * kMaxBodyBytes && c.send(chunk)) sent += kMiB;
  EXPECT_LT(sent, 4 * kMaxBodyBytes);
  EXPECT_EQ(c.status(), 413) << c.received().left(200).toStdString();
  EXPECT_TRUE(c.closedByService());
  EXPECT_EQ(lastLogged().value("status").toInt(), 413);
  // It held the limit's worth of body and what one read off the socket brings, not what was sent.
  const qint64 grown = peakMemory(pid) - before;
  EXPECT_LT(grown, 4 * kMaxBodyBytes) << grown / kMiB << " MiB";
  EXPECT_EQ(client.post("/v1/auth/otp/request", {{"phone", kPhone}}).status, 204);
}

TEST_F(RequestLimitsTest, BodiesWithinTheLimitAreReadChunkedOrNotAndLoggedInPart) {
  // A chunked request in odd pieces, with an extension and a trailer, is the request it spells.
  {
    RawConnection c(service);
    ASSERT_TRUE(c.connected());
    const QByteArray gateway = "CF-Access-Client-Id: " + StandInService::gatewayId().toUtf8() +
                               "\r\nCF-Access-Client-Secret: " + StandInService::gatewaySecret().toUtf8() + "\r\n";
    c.send("POST /v1/auth/otp/request HTTP/1.1\r\nHost: 127.0.0.1\r\n" + gateway +
           "Transfer-Encoding: chunked\r\n\r\n");
    c.send("a;x=1\r\n{\"phone\": \r\n");
    c.send("10\r\n\"+919876543210\"}\r\n0\r\nX-Trailer: 1\r\n\r\n");
    EXPECT_EQ(c.status(), 204) << c.received().toStdString();
    EXPECT_EQ(service.lastCode(kPhone).size(), 6);
  }
  // A large body without the gateway's headers is answered 403, and the file keeps its start only.
  const QByteArray large = "{\"phone\": \"+919876543210\", \"pad\": \"" + QByteArray(3 * kMiB, 'p') + "\"}";
  auto a = client.call("POST", "/v1/auth/otp/request", large, {{}, false});
  EXPECT_EQ(a.status, 403);
  const QJsonObject logged = lastLogged();
  EXPECT_EQ(logged.value("body").toString().toUtf8(), large);  // the control's log is as received
  QFile file(QDir(service.dataDir()).filePath("requests.log"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
  const QJsonObject line = QJsonDocument::fromJson(lines.last()).object();
  EXPECT_LT(lines.last().size(), 8 * 1024);
  EXPECT_EQ(line.value("status").toInt(), 403);
  EXPECT_EQ(line.value("body_bytes").toInteger(), large.size());
  EXPECT_TRUE(large.startsWith(line.value("body").toString().toUtf8()));
}

}  // namespace
}  // namespace kestrava::test
