/*
 * Turns the bytes of each TLS connection into requests and answers them, with faults able to act
 * at several points on the way. start opens the listeners and serve gives each socket its own
 * reader; readFrom passes what the reader yields to admin or to handleRequest. handleRequest logs
 * a call first, and the index it gets back ties the later route and status to that entry. The
 * socket property kestravaDone stops further reading after a closing or refused request. Answers
 * of held faults wait in held_ until sendHeld runs them.
 */
#include "http_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace kestrava::service {

namespace {

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

// Acknowledge what arrives at once: the client's stack holds back the last small piece of a large
// request until the earlier ones are acknowledged (Nagle), and a delayed acknowledgement would
// then cost tens of milliseconds on every push.
void acknowledgeAtOnce(QTcpSocket* socket) {
#if defined(__linux__) && defined(TCP_QUICKACK)
  const qintptr fd = socket->socketDescriptor();
  if (fd < 0) return;
  const int on = 1;
  (void)::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  (void)socket;
#endif
}

// Quick acknowledgement is not a lasting setting on Linux, so it is set again after each read and
// write. The property makes a second call on the same socket do nothing; otherwise the handlers
// would be connected twice.
void speedUp(QTcpSocket* socket) {
  if (socket->property("kestravaFast").toBool()) return;
  socket->setProperty("kestravaFast", true);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  QObject::connect(socket, &QIODevice::readyRead, socket, [socket] { acknowledgeAtOnce(socket); });
  QObject::connect(socket, &QIODevice::bytesWritten, socket, [socket] { acknowledgeAtOnce(socket); });
}

}  // namespace

TlsListener::TlsListener(FaultTable* faults, QSslConfiguration normal, QSslConfiguration other, QObject* parent)
    : QSslServer(parent), faults_(faults), normal_(std::move(normal)), other_(std::move(other)) {
  setSslConfiguration(normal_);
}

// Runs for each accepted descriptor, before TLS. The stall is asked about first, so a connection
// it takes does not count against an untrustedCert fault.
void TlsListener::incomingConnection(qintptr handle) {
  if (faults_ && faults_->forConnection(FaultKind::connectStall)) {
    // Accepted by the kernel, but no handshake ever: the client waits for the connection to open.
    auto* held = new QTcpSocket(this);
    if (!held->setSocketDescriptor(handle)) {
      delete held;
      return;
    }
    // This plain socket is never queued as a pending connection, so serve does not see it; it
    // lives until the client gives up.
    connect(held, &QTcpSocket::disconnected, held, &QObject::deleteLater);
    return;
  }
  if (faults_ && faults_->forConnection(FaultKind::untrustedCert)) {
    // The socket takes its configuration when it is made, here, inside the base call.
    setSslConfiguration(other_);
    QSslServer::incomingConnection(handle);
    setSslConfiguration(normal_);
    return;
  }
  QSslServer::incomingConnection(handle);
}

StandInServer::StandInServer(Service& service, FaultTable& faults, RequestLog& log, QObject* parent)
    : QObject(parent), service_(service), faults_(faults), log_(log) {}

// If either listener cannot listen, whatever was opened is deleted and 0 returned, so no
// half-started server is left. Connections that arrive before the handlers are attached wait for
// the event loop.
quint16 StandInServer::start(const QSslConfiguration& normal, const QSslConfiguration& other) {
  auto* listener = new TlsListener(&faults_, normal, other, this);
  if (!listener->listen(service_.options().address, service_.options().port)) {
    delete listener;
    return 0;
  }
  auto accept = [this](QTcpServer* from, bool control) {
    // A QSslServer emits this after the handshake, so serve gets encrypted sockets. Several may be
    // queued by then, hence the loop.
    connect(from, &QTcpServer::pendingConnectionAvailable, this, [this, from, control] {
      while (auto* socket = from->nextPendingConnection()) serve(socket, control);
    });
  };
  if (service_.options().admin) {
    auto* control = new TlsListener(nullptr, normal, other, this);
    if (!control->listen(service_.options().address, 0)) {
      delete listener;
      delete control;
      return 0;
    }
    // Any local user can reach a loopback port; only who can read service.json knows this.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    adminSecret_ = random.toHex();
    accept(control, true);
    adminPort_ = control->serverPort();
  }
  accept(listener, false);
  port_ = listener->serverPort();
  return port_;
}

// The handler shares ownership of the reader, so a half-received request survives between signals
// and the reader goes with the socket.
void StandInServer::serve(QTcpSocket* socket, bool control) {
  speedUp(socket);
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  auto reader = std::make_shared<RequestReader>();
  connect(socket, &QIODevice::readyRead, this, [this, socket, reader, control] { readFrom(socket, *reader, control); });
  // Bytes that came before the handler was connected raise no new signal; without this call they
  // would wait for more data.
  if (socket->bytesAvailable() > 0) readFrom(socket, *reader, control);
}

void StandInServer::readFrom(QTcpSocket* socket, RequestReader& reader, bool control) {
  QPointer<QTcpSocket> guard(socket);
  const QByteArray bytes = socket->readAll();
  // After a refusal or a closing request, whatever more comes is passed over.
  if (reader.failed() || socket->property("kestravaDone").toBool()) return;
  reader.feed(bytes);
  while (auto raw = reader.next()) {
    Request r;
    r.method = raw->method;
    // The host only completes the URL for QUrl to split. "/a%20b?x=1" gives the path "/a%20b",
    // still percent-encoded, and the target "/a%20b?x=1".
    const QUrl url = QUrl::fromEncoded("https://localhost" + raw->target);
    r.path = url.path(QUrl::FullyEncoded);
    r.target = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    r.query = QUrlQuery(url);
    r.headers = std::move(raw->headers);
    r.body = std::move(raw->body);
    if (raw->close) socket->setProperty("kestravaDone", true);
    if (control) {
      // The control is neither logged nor subject to faults.
      answer(socket, SIZE_MAX, controlAllowed(r) ? admin(r) : Reply::error(401, "unauthorized"), std::nullopt,
             raw->close);
    } else {
      handleRequest(r, socket, raw->close);
    }
    // A drop fault leaves the socket unconnected, and requests already buffered behind it must not
    // be handled. guard is tested first because the reader belongs to the socket's handler and
    // goes with it.
    if (!guard || raw->close || guard->state() != QAbstractSocket::ConnectedState) return;
  }
  if (reader.failed()) refuse(socket, reader, control);
}

// The log entry has method, target and headers if the reader still has the head, and never the
// body. Control refusals get no entry, which SIZE_MAX stands for.
void StandInServer::refuse(QTcpSocket* socket, const RequestReader& reader, bool control) {
  socket->setProperty("kestravaDone", true);
  size_t index = SIZE_MAX;
  if (!control) {
    LogEntry entry{QDateTime::currentMSecsSinceEpoch(), {}, {}, {}, {}, 0, {}, {}};
    if (const auto& head = reader.failedHead()) {
      entry.method = head->method;
      entry.target = QString::fromUtf8(head->target);
      entry.headers = head->headers;
    }
    index = log_.add(std::move(entry));
  }
  answer(socket, index, Reply::error(reader.errorStatus(), reader.errorCode()), std::nullopt, true);
}

// An empty secret refuses every call, so a bare "Bearer " does not pass. Otherwise 7 + 64 = 71
// bytes are expected, and the length is checked first because the loop indexes both arrays alike.
bool StandInServer::controlAllowed(const Request& r) const {
  const QByteArray given = r.header("Authorization");
  const QByteArray expected = "Bearer " + adminSecret_;
  if (adminSecret_.isEmpty() || given.size() != expected.size()) return false;
  // Every byte compared, so the time taken tells nothing of where a guess went wrong.
  unsigned char diff = 0;
  for (qsizetype i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

// bodyLength is separate because it can differ from the body in reply: bigBody passes an empty
// Reply with the padded length. An empty content type leaves that header out.
QByteArray replyHead(const Reply& reply, qsizetype bodyLength, bool close) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  if (!reply.contentType.isEmpty()) head += "Content-Type: " + reply.contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(bodyLength) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

// Logging comes first, so calls refused for their gateway headers are recorded too, but they use
// up none of a fault's after or times. Faults that replace the answer return before route;
// slowHead, stalledBody and dropAfter let the request be handled.
void StandInServer::handleRequest(const Request& r, QTcpSocket* socket, bool close) {
  LogEntry entry{QDateTime::currentMSecsSinceEpoch(), r.method, r.target, r.headers, r.body, 0, {}, {}};
  const auto index = log_.add(entry);

  if (r.header("CF-Access-Client-Id") != service_.options().gatewayId.toUtf8() ||
      r.header("CF-Access-Client-Secret") != service_.options().gatewaySecret.toUtf8()) {
    answer(socket, index, Reply::error(403, "access_denied"), std::nullopt, close);
    return;
  }

  const auto fault = faults_.forRequest(r.method, r.path);
  if (fault && fault->kind == FaultKind::dropBefore) {
    log_.answered(index, 0, fault->kindName);
    socket->abort();
    return;
  }
  if (fault && fault->kind == FaultKind::redirect) {
    auto location = fault->location;
    if (location.isEmpty()) location = QStringLiteral("https://localhost:%1%2").arg(port_).arg(r.target);
    Reply redirect = Reply::error(fault->status ? fault->status : 302, "moved");
    redirect.headers.push_back({"Location", location.toUtf8()});
    answer(socket, index, redirect, fault, close);
    return;
  }
  if (fault && fault->kind == FaultKind::htmlError) {
    Reply html{fault->status ? fault->status : 502,
               "text/html; charset=utf-8",
               "<!DOCTYPE html><html><head><title>Bad gateway</title></head>"
               "<body><h1>Bad gateway</h1><p>The shop server did not answer.</p></body></html>",
               {}};
    answer(socket, index, html, fault, close);
    return;
  }
  if (fault && fault->kind == FaultKind::error) {
    answer(socket, index, Reply::error(fault->status, fault->code), fault, close);
    return;
  }
  if (fault && fault->kind == FaultKind::malformedJson) {
    // Content-Length matches the shortened text, so the answer arrives whole and only JSON parsing
    // fails.
    answer(socket, index, Reply{200, "application/json", "{\"results\": [{\"table\": \"ite", {}}, fault, close);
    return;
  }
  if (fault && fault->kind == FaultKind::wrongShape) {
    answer(socket, index, Reply{200, "application/json", fault->body.isEmpty() ? QByteArray("[]") : fault->body, {}},
           fault, close);
    return;
  }

  if (fault && fault->kind == FaultKind::bigBody) {
    QByteArray body = fault->body.isEmpty() ? QByteArray("{}") : fault->body;
    // Trailing spaces keep valid JSON valid: "{}" with size 1000 gets 998. A body already that
    // long is sent unchanged.
    if (body.size() < fault->size) body.append(QByteArray(fault->size - body.size(), ' '));
    log_.answered(index, 200, fault->kindName);
    if (fault->declared) {
      socket->write(replyHead(Reply{200, "application/json", {}, {}}, body.size(), close) + body);
      if (close) socket->disconnectFromHost();
    } else {
      // With no length given, only the end of the connection ends the body, so it is closed
      // whatever close says.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + body);
      socket->disconnectFromHost();
    }
    return;
  }

  QString routeName;
  Reply reply = route(r, routeName);
  log_.setRoute(index, routeName);
  if (fault && fault->kind == FaultKind::dropAfter) {
    log_.answered(index, 0, fault->kindName);
    socket->abort();
    return;
  }
  answer(socket, index, reply, fault, close);
  return;
}

// routeName stays empty when nothing matches. A handler's exception becomes a 500 here, because Qt
// does not support exceptions passing through its event loop.
Reply StandInServer::route(const Request& r, QString& routeName) {
  const auto m = service_.router().match(r.method, r.path);
  if (!m.handler) return m.pathKnown ? Reply::error(405, "method_not_allowed") : Reply::error(404, "not_found");
  routeName = m.route;
  try {
    return (*m.handler)(r, m.params);
  } catch (const std::exception& e) {
    qWarning("kestrava-service: %s %s failed: %s", r.method.constData(), qPrintable(r.path), e.what());
    return Reply::error(500, "server_error");
  }
}

// The status is logged at once, even if the bytes go later or only in part. A delayed answer is
// copied into a closure whose guard makes it do nothing once the socket is gone.
// disconnectFromHost still sends pending data, which abort would discard.
void StandInServer::answer(QTcpSocket* socket, size_t logIndex, const Reply& reply, const std::optional<Fault>& fault,
                           bool close) {
  const QString faultName = fault ? fault->kindName : QString();
  log_.answered(logIndex, reply.status, faultName);
  const auto body = reply.body;
  QPointer<QTcpSocket> guard(socket);
  if (fault && fault->kind == FaultKind::slowHead) {
    auto send = [guard, reply, close] {
      if (!guard) return;
      guard->write(replyHead(reply, reply.body.size(), close) + reply.body);
      if (close) guard->disconnectFromHost();
    };
    if (fault->held)
      held_.emplace_back(fault->id, std::move(send));
    else
      QTimer::singleShot(fault->delayMs > 0 ? fault->delayMs : 2000, socket, std::move(send));
    return;
  }
  if (fault && fault->kind == FaultKind::stalledBody) {
    // The head promises the whole body; only the first half ever comes.
    socket->write(replyHead(reply, body.size(), close) + body.left(body.size() / 2));
    // A body of 101 bytes is announced as 101 and 50 are sent. Without a delay the connection then
    // stays open until the client ends it.
    if (fault->delayMs > 0)
      QTimer::singleShot(fault->delayMs, socket, [guard] {
        if (guard) guard->abort();
      });
    return;
  }
  socket->write(replyHead(reply, body.size(), close) + body);
  if (close) socket->disconnectFromHost();
}

// erase returns the next entry, so the iterator is advanced only past skipped ones. With ids 3, 5,
// 3 held, sendHeld(3) returns 2 and leaves 5.
int StandInServer::sendHeld(int faultId) {
  int sent = 0;
  for (auto it = held_.begin(); it != held_.end();) {
    if (faultId != 0 && it->first != faultId) {
      ++it;
      continue;
    }
    it->second();
    it = held_.erase(it);
    ++sent;
  }
  return sent;
}

Reply StandInServer::admin(const Request& r) {
  const auto& path = r.path;
  if (path == QLatin1String("/admin/faults")) {
    if (r.method == "GET") return Reply::json(200, {{"faults", faults_.list()}});
    if (r.method == "DELETE") {
      // Cleared faults hold nothing back any more.
      faults_.clear();
      sendHeld(0);
      return Reply::empty(204);
    }
    if (r.method == "POST") {
      auto body = parseObject(r.body);
      if (!body.ok()) return badRequest(body.error);
      // A body without "faults" is itself the one switch. A "faults" that is not an array gives an
      // empty list and no ids.
      QJsonArray list =
          body.value->contains("faults") ? body.value->value("faults").toArray() : QJsonArray{*body.value};
      // All are parsed before the first is added, so one bad switch leaves the table as it was.
      std::vector<Fault> parsed;
      for (const auto& item : list) {
        auto f = FaultTable::parse(item.toObject());
        if (!f.ok()) return badRequest(f.error);
        parsed.push_back(*f.value);
      }
      QJsonArray ids;
      for (auto& f : parsed) ids.append(faults_.add(f));
      return Reply::json(200, {{"ids", ids}});
    }
  }
  if (path == QLatin1String("/admin/release") && r.method == "POST") {
    // 0 means every held fault; an empty body, a missing id or one that is not a number comes to
    // that.
    int id = 0;
    if (!r.body.trimmed().isEmpty()) {
      auto body = parseObject(r.body);
      if (!body.ok()) return badRequest(body.error);
      id = body.value->value("id").toInt(0);
    }
    // The fault is ended before its answers go out, so the client's next call is not held again.
    if (!faults_.release(id)) return Reply::error(404, "not_held");
    return Reply::json(200, {{"answers", sendHeld(id)}});
  }
  if (path == QLatin1String("/admin/log")) {
    if (r.method == "GET") {
      const bool secrets = r.query.queryItemValue("secrets") == QLatin1String("1");
      return Reply::json(200, {{"entries", log_.toJson(secrets)}});
    }
    if (r.method == "DELETE") {
      log_.clear();
      return Reply::empty(204);
    }
  }
  if (path == QLatin1String("/admin/codes") && r.method == "GET") {
    QJsonObject codes;
    for (auto it = service_.lastCodes().begin(); it != service_.lastCodes().end(); ++it)
      codes.insert(it.key(), it.value());
    return Reply::json(200, {{"codes", codes}});
  }
  return Reply::error(404, "not_found");
}

}  // namespace kestrava::service
