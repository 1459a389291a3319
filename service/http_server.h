#pragma once
// The HTTPS side: reads each request off its connection (RequestReader, which refuses heads and
// bodies over their limits before they are kept), checks the access-gateway headers, records it,
// lets the fault switches act, routes it to the service and writes the answer itself (so a fault
// can delay, cut or drop it). The admin control lives here: with --admin it listens on a port of
// its own (service.json "admin_port") and answers only calls that carry "Authorization: Bearer"
// with the secret written to service.json ("admin_secret", a file only this user can read):
//   GET/POST/DELETE /admin/faults   list, add ({...} or {"faults": [...]}, answers {"ids": [...]}), clear
//                                   (which sends what held faults hold back)
//   GET/DELETE      /admin/log      the request log ("?secrets=1" unmasked), clear
//   GET             /admin/codes    {"codes": {phone: last code sent}}
//   POST            /admin/release  ({"id": n} or all) sends what held slow_heads hold back
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

#include "faults.h"
#include "request_log.h"
#include "request_reader.h"
#include "service.h"

namespace kestrava::service {

// Accepts TLS connections; connection faults act here, before any request is read.
class TlsListener : public QSslServer {
  Q_OBJECT
 public:
  // `faults` is null for the control's own listener, which no fault touches.
  TlsListener(FaultTable* faults, QSslConfiguration normal, QSslConfiguration other, QObject* parent);

 protected:
  void incomingConnection(qintptr handle) override;

 private:
  FaultTable* faults_;
  QSslConfiguration normal_, other_;
};

class StandInServer : public QObject {
  Q_OBJECT
 public:
  StandInServer(Service& service, FaultTable& faults, RequestLog& log, QObject* parent = nullptr);

  // Listens on the options' address and port with these TLS settings; returns the port, 0 on failure.
  // With the admin option, the control gets a port of its own (any free one), so that connection
  // faults never hit it.
  quint16 start(const QSslConfiguration& normal, const QSslConfiguration& other);
  quint16 port() const { return port_; }
  quint16 adminPort() const { return adminPort_; }
  // What a call of the control must carry; empty without the admin option.
  QByteArray adminSecret() const { return adminSecret_; }

 private:
  // Reads the connection's requests as they arrive and answers each in turn.
  void serve(QTcpSocket* socket, bool control);
  void readFrom(QTcpSocket* socket, RequestReader& reader, bool control);
  // Answers a request the reader refused, and ends the connection.
  void refuse(QTcpSocket* socket, const RequestReader& reader, bool control);
  void handleRequest(const Request& r, QTcpSocket* socket, bool close);
  bool controlAllowed(const Request& r) const;
  Reply admin(const Request& r);
  // Sends the held answers of that fault (0: of every fault); returns how many.
  int sendHeld(int faultId);
  Reply route(const Request& r, QString& routeName);
  void answer(QTcpSocket* socket, size_t logIndex, const Reply& reply, const std::optional<Fault>& fault, bool close);

  Service& service_;
  FaultTable& faults_;
  RequestLog& log_;
  quint16 port_ = 0;
  quint16 adminPort_ = 0;
  QByteArray adminSecret_;
  // Answers of held slow_head faults, by fault id, written when the control releases them.
  std::vector<std::pair<int, std::function<void()>>> held_;
};

// The bytes of an HTTP/1.1 answer head.
QByteArray replyHead(const Reply& reply, qsizetype bodyLength, bool close);

}  // namespace kestrava::service
