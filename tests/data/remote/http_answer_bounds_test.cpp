// The client against a server of the test's own that breaks HTTP on purpose: heads that never
// end, bodies of a gigabyte (also while the interface thread is held), answers framed every legal
// and several illegal ways, and limits that must close the connection when they run out. The
// server runs on a thread of its own over TLS with the tests' CA, so holding the interface thread
// does not hold it.
#include <gtest/gtest.h>

#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "stand_in_fixture.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

constexpr qint64 kRogueGiB = qint64{1} << 30;
constexpr qint64 kRogueMiB = qint64{1} << 20;
// The most the peak may grow while a gigabyte body is refused: the 64 MiB kept, the sockets'
// buffers and a margin; the address sanitizer also keeps up to 256 MiB of freed blocks resident.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 kHeldBodyBound = (64 + 256 + 96) * kRogueMiB;
#else
constexpr qint64 kHeldBodyBound = 160 * kRogueMiB;
#endif

// What the test server does once a request's head has come.
struct RogueScript {
  QByteArray head;         // written first
  QByteArray repeat;       // then written again and again, while the client takes it
  bool chunked = false;    // each repeat framed as one chunk
  qint64 limit = 0;        // bytes of `repeat` in all; past them the connection is closed
  bool closeAfter = true;  // close once everything is written
};

// A TLS server on its own thread that plays one script per connection.
class RogueServer : public QThread {
 public:
  explicit RogueServer(RogueScript script) : script_(std::move(script)) {
    start();
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return port_ != 0 || failed_; });
  }
  ~RogueServer() override {
    quit();
    wait();
  }

  quint16 port() const { return port_; }
  qint64 sent() const { return sent_.load(); }
  int connections() const { return connections_.load(); }
  // Connections the client closed or that ended.
  int closed() const { return closed_.load(); }

 protected:
  void run() override {
    QSslServer server;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QString dir = StandInService::certificateDir();
    QFile certFile(dir + "/server.pem"), keyFile(dir + "/server.key");
    certFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(tls);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server, this] {
      while (QTcpSocket* s = server.nextPendingConnection()) serve(qobject_cast<QSslSocket*>(s));
    });
    const bool listening = server.listen(QHostAddress::LocalHost, 0);
    {
      std::lock_guard lock(mutex_);
      port_ = listening ? server.serverPort() : 0;
      failed_ = !listening;
    }
    ready_.notify_all();
    if (listening) exec();
  }

 private:
  struct Connection {
    QByteArray received;
    bool started = false;
    qint64 written = 0;
  };

  void serve(QSslSocket* s) {
    ++connections_;
    auto* c = new Connection;
    QObject::connect(s, &QObject::destroyed, [c] { delete c; });
    QObject::connect(s, &QAbstractSocket::disconnected, s, [this, s] {
      ++closed_;
      s->deleteLater();
    });
    auto take = [this, s, c] {
      c->received += s->readAll();
      if (c->started || !c->received.contains("\r\n\r\n")) return;
      c->started = true;
      s->write(script_.head);
      pump(s, c);
    };
    QObject::connect(s, &QIODevice::readyRead, s, take);
    QObject::connect(s, &QSslSocket::encryptedBytesWritten, s, [this, s, c] { pump(s, c); });
    // The request may have come with the handshake, before the connection was handed over.
    take();
  }

  // Keeps about a megabyte waiting to go out, no more: what the client does not take stays unsent.
  void pump(QSslSocket* s, Connection* c) {
    if (!c->started || s->state() != QAbstractSocket::ConnectedState) return;
    while (c->written < script_.limit && s->bytesToWrite() + s->encryptedBytesToWrite() < kRogueMiB) {
      const QByteArray& r = script_.repeat;
      if (script_.chunked) {
        s->write(QByteArray::number(r.size(), 16) + "\r\n" + r + "\r\n");
      } else {
        s->write(r);
      }
      c->written += r.size();
      sent_ += r.size();
    }
    if (c->written >= script_.limit && script_.closeAfter && s->bytesToWrite() + s->encryptedBytesToWrite() == 0)
      s->disconnectFromHost();
  }

  RogueScript script_;
  std::mutex mutex_;
  std::condition_variable ready_;
  quint16 port_ = 0;
  bool failed_ = false;
  std::atomic<qint64> sent_{0};
  std::atomic<int> connections_{0};
  std::atomic<int> closed_{0};
};

// The process's resident memory: now, and its peak since the last reset.
struct ResidentMemory {
  static qint64 field(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith(name)) return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
  }
  static qint64 rss() { return field("VmRSS:"); }
  static qint64 peak() { return field("VmHWM:"); }
  // Sets the peak back to what is resident now.
  static bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
  }
};

// The program's server objects against the rogue server, with a secret store in memory.
struct RogueClient {
  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs = PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")));
  AppDeviceIds ids{Preferences::unprefixed(prefs), QStringLiteral("1.2.2+22"), QStringLiteral("test-host")};
  MemorySecretStore secrets;
  std::unique_ptr<ServerObjects> run;

  explicit RogueClient(quint16 port, HttpTimeouts timeouts = patientTimeouts(),
                       std::shared_ptr<CallDeadlines> deadlines = nullptr) {
    BuildSyncOptions o;
    o.config = ServerConfig{QStringLiteral("https://127.0.0.1:%1").arg(port), StandInService::gatewayId(),
                            StandInService::gatewaySecret(), StandInService::certificateDir() + "/ca.pem"};
    o.secretStore = std::make_unique<ForwardingStore>(secrets);
    o.timeouts = timeouts;
    o.deadlines = std::move(deadlines);
    run = buildSync(ids, std::move(o));
  }
  // A sign-in, which stores the session when it is answered well.
  QCoro::Task<Session> verify() { return run->auth->verify(QStringLiteral("123456"), StandIn::phone); }
};

QByteArray filler(qsizetype n, char c = 'a') { return QByteArray(n, c); }

// Keeps the interface thread busy without handling any event, until the server has sent
// everything it would send or `most` has passed.
void holdInterfaceThread(const RogueServer& server, qint64 all, std::chrono::milliseconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  while (server.sent() < all && std::chrono::steady_clock::now() < until) {
  }
}

std::string failureOf(const Outcome<Session>& out) {
  if (!out.error) return "answered";
  try {
    std::rethrow_exception(out.error);
  } catch (const ApiException& e) {
    return e.toString().toStdString();
  } catch (...) {
    return "not an ApiException";
  }
}

}  // namespace

// A head that never ends is cut at its bound: the call fails "bad_response" within a few of the
// server's writes, and the program's memory stays where it was.
TEST(HttpAnswerBounds, AHeadThatNeverEndsFailsAtItsBoundWithoutGrowingTheProgram) {
  const QByteArray status = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* name;
    QByteArray head;
    QByteArray repeat;
    std::string expected;
  } cases[] = {
      {"a status line without its end", "HTTP/1.1 200 ", filler(64 * 1024), "ApiException(bad_response)"},
      {"a header line without its end", status + "Content-Type: application/json\r\nX-Filler: ", filler(64 * 1024),
       "ApiException(bad_response, 200)"},
      {"header lines without the blank line", status, QByteArray("X-Filler: ") + filler(1000) + "\r\n",
       "ApiException(bad_response, 200)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A gigabyte of head at most: an unbounded reader would hold all of it.
    RogueServer server({c.head, c.repeat, false, kRogueGiB});
    ASSERT_NE(server.port(), 0);
    RogueClient client(server.port());
    ASSERT_TRUE(ResidentMemory::resetPeak());
    const qint64 before = ResidentMemory::rss();
    const Outcome<Session> out = QCoro::waitFor(capture(client.verify()));
    const qint64 growth = ResidentMemory::peak() - before;
    EXPECT_EQ(failureOf(out), c.expected);
    // The head's bound is 64 KiB; what the sockets and TLS hold on top stays within a few MiB.
    EXPECT_LT(growth, 48 * kRogueMiB) << "peak grew by " << growth / kRogueMiB << " MiB";
    // The client closed the connection: the server stopped long before its gigabyte.
    ASSERT_TRUE(waitFor([&] { return server.closed() == 1; }));
    EXPECT_LT(server.sent(), 64 * kRogueMiB);
    EXPECT_FALSE(client.run->auth->session());
    EXPECT_TRUE(client.secrets.values.isEmpty());
  }
}

// A gigabyte of body, said or not said in the head, while the interface thread is held for a
// while: no more is read than the bound, whatever that thread is doing, and the call fails
// "bad_response" with nothing stored.
TEST(HttpAnswerBounds, AGigabyteBodyIsNotReadWhileTheInterfaceThreadIsHeld) {
  const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  const QByteArray block = filler(256 * 1024, ' ');
  struct Case {
    const char* name;
    RogueScript script;
  } cases[] = {
      {"declared",
       {json + "Content-Length: " + QByteArray::number(kRogueGiB) + "\r\n\r\n{\"user_id\":", block, false, kRogueGiB}},
      {"chunked", {json + "Transfer-Encoding: chunked\r\n\r\n", block, true, kRogueGiB}},
      {"until the close", {json + "Connection: close\r\n\r\n", block, false, kRogueGiB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RogueServer server(c.script);
    ASSERT_NE(server.port(), 0);
    RogueClient client(server.port());
    ASSERT_TRUE(ResidentMemory::resetPeak());
    const qint64 before = ResidentMemory::rss();
    std::optional<Outcome<Session>> done;
    auto call = [](RogueClient& cl, std::optional<Outcome<Session>>& into) -> QCoro::Task<> {
      into = co_await capture(cl.verify());
    };
    auto task = call(client, done);
    // Held once the body has begun to flow (or the call has already ended).
    ASSERT_TRUE(waitFor([&] { return done.has_value() || server.sent() > 0; }));
    holdInterfaceThread(server, kRogueGiB, std::chrono::seconds(3));
    ASSERT_TRUE(waitFor([&] { return done.has_value(); }));
    const qint64 growth = ResidentMemory::peak() - before;
    EXPECT_EQ(failureOf(*done), "ApiException(bad_response, 200)");
    // The body's bound is 64 MiB, with the sockets' buffers on top; reading the gigabyte would
    // take well over 1 GiB.
    EXPECT_LT(growth, kHeldBodyBound) << "peak grew by " << growth / kRogueMiB << " MiB";
    ASSERT_TRUE(waitFor([&] { return server.closed() == 1; }));
    EXPECT_LT(server.sent(), 256 * kRogueMiB);
    EXPECT_FALSE(client.run->auth->session());
    EXPECT_TRUE(client.secrets.values.isEmpty());
  }
}

// Every way HTTP/1.1 frames an answer is read, and a framing that cannot be read is a bad answer,
// never a guess.
TEST(HttpAnswerBounds, AnswersAreReadByTheirFramingAndIllFramedOnesFail) {
  const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  const QByteArray body = R"({"n":7})";
  struct Case {
    const char* name;
    QByteArray answer;
    std::string expected;  // "7": answered with n = 7
  } cases[] = {
      {"a length", ok + "Content-Length: 7\r\n\r\n" + body, "7"},
      {"chunks, with an extension and a trailer",
       ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\n{\"n\r\n4\r\n\":7}\r\n0\r\nX-Sum: 1\r\n\r\n", "7"},
      {"until the close", ok + "Connection: close\r\n\r\n" + body, "7"},
      {"bare line ends", "HTTP/1.1 200 OK\nContent-Type: application/json\nContent-Length: 7\n\n" + body, "7"},
      {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 7\r\n\r\n" + body, "7"},
      {"a length said twice alike", ok + "Content-Length: 7\r\nContent-Length: 7\r\n\r\n" + body, "7"},
      {"two lengths", ok + "Content-Length: 7\r\nContent-Length: 8\r\n\r\n" + body + " ",
       "ApiException(bad_response, 200)"},
      {"a length that is no number", ok + "Content-Length: 7x\r\n\r\n" + body, "ApiException(bad_response, 200)"},
      {"a coding it cannot read", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
       "ApiException(bad_response, 200)"},
      {"a chunk size that is no number", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + body + "\r\n0\r\n\r\n",
       "ApiException(bad_response, 200)"},
      {"a chunk without its line end", ok + "Transfer-Encoding: chunked\r\n\r\n7\r\n" + body + "XY0\r\n\r\n",
       "ApiException(bad_response, 200)"},
      {"a chunk larger than the bound",
       ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(kMaxAnswerBytes + 1, 16) + "\r\n",
       "ApiException(bad_response, 200)"},
      {"a length larger than the bound", ok + "Content-Length: " + QByteArray::number(kMaxAnswerBytes + 1) + "\r\n\r\n",
       "ApiException(bad_response, 200)"},
      {"no HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", "ApiException(bad_response)"},
      {"a status out of range", "HTTP/1.1 999 Odd\r\nContent-Length: 0\r\n\r\n", "ApiException(bad_response)"},
      {"a header line without a name", ok + ": x\r\nContent-Length: 7\r\n\r\n" + body,
       "ApiException(bad_response, 200)"},
      {"a folded header line", ok + "X-A: b\r\n c\r\nContent-Length: 7\r\n\r\n" + body,
       "ApiException(bad_response, 200)"},
      {"closed before the length", ok + "Content-Length: 70\r\n\r\n" + body, "ApiException(offline)"},
      {"closed inside a chunk", ok + "Transfer-Encoding: chunked\r\n\r\n70\r\n" + body, "ApiException(offline)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RogueServer server({c.answer, {}, false, 0});
    ASSERT_NE(server.port(), 0);
    RogueClient client(server.port());
    ApiRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/v1/answer");
    std::string got;
    try {
      const ApiResponse r = wait(client.run->client->call(request));
      got = r.kind == ApiResponse::Kind::json ? std::to_string(r.json.toObject().value("n").toInt()) : "not JSON";
    } catch (const ApiException& e) {
      got = e.toString().toStdString();
    }
    EXPECT_EQ(got, c.expected);
  }
}

// The whole attempt has a limit of its own, armed from its start whatever pieces keep coming;
// when it runs out the connection is closed at once, in the head as in the body.
TEST(HttpAnswerBounds, TheTotalLimitEndsTheCallAndClosesItsConnection) {
  const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  struct Case {
    const char* name;
    QByteArray answer;
    CallPhase waitingIn;
  } cases[] = {
      {"inside the head", ok + "X-Filler: aaaa", CallPhase::head},
      {"inside the body", ok + "Content-Length: 100\r\n\r\n{\"user_id\":", CallPhase::body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written, then the connection stays open with nothing more.
    RogueServer server({c.answer, {}, false, 0, false});
    ASSERT_NE(server.port(), 0);
    auto deadlines = std::make_shared<HandDeadlines>();
    RogueClient client(server.port(), patientTimeouts(), deadlines);
    std::optional<Outcome<Session>> done;
    auto call = [](RogueClient& cl, std::optional<Outcome<Session>>& into) -> QCoro::Task<> {
      into = co_await capture(cl.verify());
    };
    auto task = call(client, done);
    ASSERT_TRUE(waitFor([&] {
      return done.has_value() || (deadlines->waiting(c.waitingIn) == 1 && deadlines->waiting(CallPhase::total) == 1);
    }));
    ASSERT_FALSE(done) << failureOf(*done);
    // The request has come and the answer's start has gone out.
    ASSERT_TRUE(waitFor([&] { return server.connections() == 1; }));
    deadlines->expire(CallPhase::total);
    ASSERT_TRUE(waitFor([&] { return done.has_value(); }));
    EXPECT_EQ(failureOf(*done), "ApiException(offline)");
    ASSERT_TRUE(waitFor([&] { return server.closed() == 1; }))
        << server.connections() << " connections, " << server.closed() << " closed";
    EXPECT_TRUE(client.secrets.values.isEmpty());
  }
}
