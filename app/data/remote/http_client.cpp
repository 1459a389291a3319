#include "data/remote/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <map>

#include <qcoro/qcorosignal.h>

#include "data/logging.h"
#include "data/remote/interceptors.h"

namespace kestrava {

void ApiRequest::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
      h.second = value;
      return;
    }
  }
  headers.append({name, value});
}

std::optional<QByteArray> ApiRequest::header(const QByteArray& name) const {
  for (const auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  }
  return std::nullopt;
}

std::optional<QString> errorCode(const ApiResponse& r) {
  if (r.kind != ApiResponse::Kind::json || !r.json.isObject()) return std::nullopt;
  const QJsonValue v = r.json.toObject().value(QStringLiteral("error"));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

std::optional<QString> errorCode(const std::optional<ApiResponse>& r) { return r ? errorCode(*r) : std::nullopt; }

std::shared_ptr<const ApiException> toApiException(const HttpFailure& f) {
  if (f.error) return f.error;
  const std::optional<int> status = f.response ? std::optional<int>(f.response->status) : std::nullopt;
  switch (f.kind) {
    case FailureKind::certificate:
      return std::make_shared<ApiException>(QStringLiteral("insecure_connection"), status);
    case FailureKind::cancelled:
      return std::make_shared<ApiException>(QStringLiteral("offline"), status);
    case FailureKind::tooLarge:
    case FailureKind::badAnswer:
      return std::make_shared<ApiException>(QStringLiteral("bad_response"), status);
    case FailureKind::badStatus: {
      const int s = f.response ? f.response->status : 0;
      const auto code = errorCode(f.response);
      return std::make_shared<ApiException>(code ? *code : QStringLiteral("bad_response"), s);
    }
    default:
      return std::make_shared<ApiException>(QStringLiteral("offline"));
  }
}

QString pathSegment(const QString& id) {
  // "." and ".." would move the request up the path even encoded (URLs decode %2E and drop dot
  // segments), and an empty id would join two segments: no id has those forms.
  if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) {
    throw ApiException(QStringLiteral("bad_response"));
  }
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QCoro::Task<> Interceptor::onRequest(ApiRequest&) { co_return; }
QCoro::Task<std::optional<ApiResponse>> Interceptor::onError(HttpFailure&) { co_return std::nullopt; }

namespace {

// Real timers, one per owner.
class TimerDeadlines : public CallDeadlines {
 public:
  void arm(QObject* owner, CallPhase, std::chrono::milliseconds limit, std::function<void()> expire) override {
    auto* timer = owner->findChild<QTimer*>(QStringLiteral("callDeadline"), Qt::FindDirectChildrenOnly);
    if (!timer) {
      timer = new QTimer(owner);
      timer->setObjectName(QStringLiteral("callDeadline"));
      timer->setSingleShot(true);
    }
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(expire));
    timer->start(limit);
  }
  void disarm(QObject* owner) override {
    if (auto* timer = owner->findChild<QTimer*>(QStringLiteral("callDeadline"), Qt::FindDirectChildrenOnly))
      timer->stop();
  }
};

// What a socket holds before it stops reading: the program reads on the interface thread, so
// while that thread is busy the kernel's buffers fill and the server has to wait.
constexpr qint64 kSocketBufferBytes = 1024 * 1024;
// The most read from a socket at once.
constexpr qint64 kReadPieceBytes = 256 * 1024;
constexpr int kMaxIdlePerOrigin = 4;
// "100 Continue" and the like before the answer.
constexpr int kMaxInterimHeads = 8;
// A chunk's size line, its extensions included.
constexpr qsizetype kMaxChunkLineBytes = 1024;

bool saysJson(const QByteArray& contentType) {
  const QByteArray mime = contentType.split(';').first().trimmed().toLower();
  return mime == "application/json" || mime.endsWith("+json");
}

ApiResponse responseOf(int status, const QByteArray& contentType, const QByteArray& raw) {
  ApiResponse r;
  r.status = status;
  if (raw.isEmpty()) return r;
  if (saysJson(contentType)) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &err);
    if (err.error == QJsonParseError::NoError) {
      r.kind = ApiResponse::Kind::json;
      r.json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
      return r;
    }
  }
  // Not JSON, or JSON that does not parse: kept as text, which no reader accepts.
  r.kind = ApiResponse::Kind::text;
  r.text = QString::fromUtf8(raw);
  return r;
}

QString originOf(const QUrl& url) {
  const bool tls = url.scheme() == QLatin1String("https");
  return url.scheme() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
         QString::number(url.port(tls ? 443 : 80));
}

bool isTokenChar(char c) { return c > 0x20 && c < 0x7f && !std::strchr("\"(),/:;<=>?@[\\]{}", c); }

// A request header may carry no line break or NUL: a value from elsewhere (a token the server
// handed out) could otherwise add headers of its own.
bool fitsHeader(const QByteArray& name, const QByteArray& value) {
  if (name.isEmpty()) return false;
  for (char c : name)
    if (!isTokenChar(c)) return false;
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

struct AnswerHead {
  int status = 0;
  int minor = 1;  // HTTP/1.<minor>
  QList<std::pair<QByteArray, QByteArray>> fields;

  QList<QByteArray> all(const char* name) const {
    QList<QByteArray> out;
    for (const auto& [n, v] : fields)
      if (n.compare(name, Qt::CaseInsensitive) == 0) out.append(v);
    return out;
  }
  QByteArray field(const char* name) const {
    const auto a = all(name);
    return a.isEmpty() ? QByteArray() : a.first();
  }
  // The comma-separated items of every field of that name, trimmed and lower-case.
  QList<QByteArray> items(const char* name) const {
    QList<QByteArray> out;
    for (const QByteArray& v : all(name))
      for (const QByteArray& item : v.split(',')) {
        const QByteArray t = item.trimmed().toLower();
        if (!t.isEmpty()) out.append(t);
      }
    return out;
  }
};

// The status line alone: "HTTP/1.x NNN reason".
std::optional<AnswerHead> parseStatusLine(QByteArray line) {
  if (line.endsWith('\r')) line.chop(1);
  if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[8] != ' ') return std::nullopt;
  if (line[7] < '0' || line[7] > '9') return std::nullopt;
  if (line.size() > 12 && line[12] != ' ') return std::nullopt;
  int status = 0;
  for (int i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
    status = status * 10 + (line[i] - '0');
  }
  if (status < 100 || status > 599) return std::nullopt;
  AnswerHead h;
  h.status = status;
  h.minor = line[7] - '0';
  return h;
}

// A whole head, its blank line included.
std::optional<AnswerHead> parseHead(const QByteArray& text) {
  QList<QByteArray> lines = text.split('\n');
  while (!lines.isEmpty() && (lines.last().isEmpty() || lines.last() == "\r")) lines.removeLast();
  if (lines.isEmpty()) return std::nullopt;
  std::optional<AnswerHead> h = parseStatusLine(lines.first());
  if (!h) return std::nullopt;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    const qsizetype colon = line.indexOf(':');
    // No name, a space before the colon, or a folded line: refused, as a proxy could read it
    // otherwise than this reader does.
    if (colon <= 0) return std::nullopt;
    const QByteArray name = line.left(colon);
    for (char c : name)
      if (!isTokenChar(c)) return std::nullopt;
    h->fields.append({name, line.mid(colon + 1).trimmed()});
  }
  return h;
}

// A decimal length of at most 18 digits, or nothing.
std::optional<qint64> parseLength(const QByteArray& text) {
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  qint64 n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// A chunk size in hexadecimal, at most 15 digits, or nothing.
std::optional<qint64> parseChunkSize(QByteArray line) {
  if (line.endsWith('\r')) line.chop(1);
  const qsizetype semi = line.indexOf(';');
  if (semi >= 0) line.truncate(semi);
  line = line.trimmed();
  if (line.isEmpty() || line.size() > 15) return std::nullopt;
  qint64 n = 0;
  for (char c : line) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    n = n * 16 + d;
  }
  return n;
}

}  // namespace

// Idle connections by origin, each still open and with nothing unread on it.
class HttpConnectionPool : public QObject {
 public:
  QSslSocket* take(const QString& origin) {
    auto it = idle_.find(origin);
    if (it == idle_.end()) return nullptr;
    while (!it->second.empty()) {
      QPointer<QSslSocket> s = it->second.back();
      it->second.pop_back();
      if (!s) continue;
      QObject::disconnect(s, nullptr, this, nullptr);
      if (s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0) return s;
      s->abort();
      s->deleteLater();
    }
    return nullptr;
  }

  void put(const QString& origin, QSslSocket* s) {
    auto& list = idle_[origin];
    if (list.size() >= kMaxIdlePerOrigin) {
      s->abort();
      s->deleteLater();
      return;
    }
    list.push_back(s);
    // Closed, failed or talking while idle: no longer fit for a request.
    auto drop = [this, origin, guard = QPointer<QSslSocket>(s)] {
      if (!guard) return;
      auto& l = idle_[origin];
      const auto at = std::find(l.begin(), l.end(), guard);
      if (at == l.end()) return;
      l.erase(at);
      QObject::disconnect(guard, nullptr, this, nullptr);
      guard->abort();
      guard->deleteLater();
    };
    connect(s, &QAbstractSocket::disconnected, this, drop);
    connect(s, &QAbstractSocket::errorOccurred, this, drop);
    connect(s, &QIODevice::readyRead, this, drop);
  }

 private:
  std::map<QString, std::vector<QPointer<QSslSocket>>> idle_;
};

// One attempt of one request over one connection: it opens the connection (or takes an idle one),
// writes the request and reads the answer itself, HTTP/1.1 only. Everything happens on the thread
// that made it, so a time limit that runs out closes the connection at once, and what is read is
// bounded: the head by kMaxAnswerHeadBytes, the body by kMaxAnswerBytes, and what waits unread by
// the socket's buffer.
class HttpExchange : public QObject {
 public:
  using Phase = CallPhase;

  struct Outcome {
    std::optional<FailureKind> failure;
    int status = 0;  // once the status line was read
    QByteArray contentType;
    QByteArray location;
    QByteArray body;
  };

  HttpExchange(HttpClient& client, QUrl url, QByteArray method, QByteArray requestBytes)
      : client_(&client),
        deadlines_(client.deadlines_),
        timeouts_(client.timeouts_),
        url_(std::move(url)),
        origin_(originOf(url_)),
        method_(std::move(method)),
        request_(std::move(requestBytes)),
        totalOwner_(new QObject(this)) {
    client.live_.push_back(this);
  }
  ~HttpExchange() override {
    deadlines_->disarm(this);
    deadlines_->disarm(totalOwner_);
    unregister();
    dropSocket();
  }

  // Awaited once: completes when the attempt has ended.
  struct Ended {
    HttpExchange* x;
    bool await_ready() const noexcept { return x->resumed_; }
    void await_suspend(std::coroutine_handle<> h) noexcept { x->waiter_ = h; }
    void await_resume() const noexcept {}
  };
  Ended ended() { return Ended{this}; }
  const Outcome& outcome() const { return out_; }

  void start() {
    deadlines_->arm(totalOwner_, Phase::total, timeouts_.total, [this] { fail(FailureKind::totalTimeout); });
    socket_ = client_->pool_->take(origin_);
    if (socket_) {
      watch();
      beginSending();
      return;
    }
    socket_ = new QSslSocket(client_->pool_.get());
    socket_->setReadBufferSize(kSocketBufferBytes);
    watch();
    enter(Phase::connect);
    const quint16 port = quint16(url_.port(tls() ? 443 : 80));
    if (tls()) {
      socket_->setSslConfiguration(client_->ssl_);
      socket_->connectToHostEncrypted(url_.host(), port);
    } else {
      socket_->connectToHost(url_.host(), port);
    }
  }

  // The client is going: the caller hears "cancelled", or the end that already came.
  void cancel() {
    if (!done_) fail(FailureKind::cancelled, false);
    resume();
  }

 private:
  bool tls() const { return url_.scheme() == QLatin1String("https"); }

  void watch() {
    QSslSocket* s = socket_;
    connect(s, &QAbstractSocket::connected, this, [this] {
      if (!tls() && phase_ == Phase::connect) beginSending();
    });
    connect(s, &QSslSocket::encrypted, this, [this] {
      if (phase_ == Phase::connect) beginSending();
    });
    connect(s, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      if (!errors.isEmpty()) certificateRefused_ = true;
    });
    connect(s, &QIODevice::bytesWritten, this, &HttpExchange::written);
    connect(s, &QSslSocket::encryptedBytesWritten, this, &HttpExchange::written);
    connect(s, &QIODevice::readyRead, this, &HttpExchange::readable);
    connect(s, &QAbstractSocket::errorOccurred, this, &HttpExchange::socketError);
    connect(s, &QAbstractSocket::disconnected, this, [this] { closed(QAbstractSocket::RemoteHostClosedError); });
  }

  void enter(Phase p) {
    phase_ = p;
    const std::chrono::milliseconds limit = p == Phase::connect ? timeouts_.connect
                                            : p == Phase::send  ? timeouts_.send
                                                                : timeouts_.receive;
    deadlines_->arm(this, p, limit, [this, p] {
      fail(p == Phase::connect ? FailureKind::connectTimeout
           : p == Phase::send  ? FailureKind::sendTimeout
                               : FailureKind::receiveTimeout);
    });
  }

  void beginSending() {
    enter(Phase::send);
    socket_->write(request_);
    request_.clear();
    written();
  }

  qint64 unsent() const { return socket_->bytesToWrite() + socket_->encryptedBytesToWrite(); }

  void written() {
    if (done_ || phase_ != Phase::send) return;
    if (unsent() > 0) {
      enter(Phase::send);  // progress: the limit starts again
      return;
    }
    enter(Phase::head);
    readable();
  }

  void readable() {
    while (!done_ && socket_ && socket_->bytesAvailable() > 0) {
      const QByteArray piece = socket_->read(std::min(socket_->bytesAvailable(), kReadPieceBytes));
      if (piece.isEmpty()) break;
      // An answer may begin before the request is all written (a refusal): it is read all the same.
      if (phase_ == Phase::connect || phase_ == Phase::send)
        enter(Phase::head);
      else if (phase_ == Phase::body)
        enter(Phase::body);
      feed(piece);
    }
  }

  void socketError(QAbstractSocket::SocketError e) {
    if (done_) return;
    if (e == QAbstractSocket::RemoteHostClosedError) {
      closed(e);
      return;
    }
    readable();
    if (done_) return;
    qCWarning(lcData).noquote() << "call to" << url_.path() << "failed:" << socket_->errorString();
    if (e == QAbstractSocket::SslHandshakeFailedError && certificateRefused_) {
      fail(FailureKind::certificate);
    } else {
      fail(FailureKind::connection);
    }
  }

  // The other side closed: the end of a body that runs until the close, otherwise a failure.
  void closed(QAbstractSocket::SocketError) {
    if (done_) return;
    readable();
    if (done_) return;
    reusable_ = false;
    if (state_ == Reading::body && framing_ == Framing::untilClose) {
      succeed();
      return;
    }
    qCWarning(lcData).noquote() << "call to" << url_.path() << "failed: the connection closed before the answer's end";
    if (certificateRefused_) {
      fail(FailureKind::certificate);
    } else {
      fail(FailureKind::connection);
    }
  }

  enum class Reading { head, body, chunkSize, chunkData, chunkEnd, trailer };
  enum class Framing { none, length, chunked, untilClose };

  void feed(const QByteArray& piece) {
    qsizetype at = 0;
    while (!done_ && at < piece.size()) {
      switch (state_) {
        case Reading::head:
          at = feedHead(piece, at);
          break;
        case Reading::body:
          at = feedBody(piece, at);
          break;
        case Reading::chunkSize:
          at = feedChunkSize(piece, at);
          break;
        case Reading::chunkData:
          at = feedChunkData(piece, at);
          break;
        case Reading::chunkEnd:
          at = feedChunkEnd(piece, at);
          break;
        case Reading::trailer:
          at = feedTrailer(piece, at);
          break;
      }
    }
  }

  // Finds the blank line that ends a head in `text`, looking from `from`; the offset after it.
  static std::optional<qsizetype> headEnd(const QByteArray& text, qsizetype from) {
    for (qsizetype i = std::max<qsizetype>(0, from); i < text.size(); ++i) {
      if (text[i] != '\n') continue;
      if (i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
      if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') return i + 3;
    }
    return std::nullopt;
  }

  qsizetype feedHead(const QByteArray& piece, qsizetype at) {
    // Blank lines left over before a status line are skipped.
    if (line_.isEmpty())
      while (at < piece.size() && (piece[at] == '\r' || piece[at] == '\n')) ++at;
    if (at >= piece.size()) return at;
    const qsizetype before = line_.size();
    // Never more than one byte over the bound is kept.
    const qsizetype room = kMaxAnswerHeadBytes + 1 - before;
    const qsizetype take = std::min<qsizetype>(room, piece.size() - at);
    line_.append(piece.constData() + at, take);
    if (out_.status == 0) {
      const qsizetype eol = line_.indexOf('\n');
      if (eol >= 0) {
        const auto status = parseStatusLine(line_.left(eol));
        if (!status) return fail(FailureKind::badAnswer), piece.size();
        out_.status = status->status;
      }
    }
    const std::optional<qsizetype> end = headEnd(line_, before - 2);
    if (!end) {
      if (line_.size() > kMaxAnswerHeadBytes) {
        qCWarning(lcData).noquote() << "call to" << url_.path() << "refused: the answer's head is larger than"
                                    << kMaxAnswerHeadBytes << "bytes";
        fail(FailureKind::tooLarge);
        return piece.size();
      }
      return at + take;
    }
    const qsizetype used = *end - before;
    std::optional<AnswerHead> head = parseHead(line_.left(*end));
    line_.clear();
    if (!head) return fail(FailureKind::badAnswer), piece.size();
    out_.status = head->status;
    if (head->status < 200) {
      // An interim answer; the real one follows.
      if (head->status == 101 || ++interim_ > kMaxInterimHeads) return fail(FailureKind::badAnswer), piece.size();
      out_.status = 0;
      return at + used;
    }
    if (!takeHead(*head)) return piece.size();
    return at + used;
  }

  // Reads how the body is framed; false when the call has failed.
  bool takeHead(const AnswerHead& head) {
    out_.contentType = head.field("Content-Type");
    out_.location = head.field("Location");
    const QList<QByteArray> connection = head.items("Connection");
    reusable_ = head.minor >= 1 && !connection.contains("close");
    state_ = Reading::body;
    enter(Phase::body);
    if (method_ == "HEAD" || head.status == 204 || head.status == 304) {
      framing_ = Framing::none;
      succeed();
      return false;
    }
    const QList<QByteArray> codings = head.items("Transfer-Encoding");
    if (!head.all("Transfer-Encoding").isEmpty()) {
      // Only "chunked" is asked for (no Accept-Encoding goes out); anything else cannot be read.
      if (codings != QList<QByteArray>{"chunked"}) {
        fail(FailureKind::badAnswer);
        return false;
      }
      framing_ = Framing::chunked;
      state_ = Reading::chunkSize;
      return true;
    }
    const QList<QByteArray> lengths = head.items("Content-Length");
    if (!lengths.isEmpty()) {
      std::optional<qint64> n = parseLength(lengths.first());
      for (const QByteArray& l : lengths)
        if (l != lengths.first()) n.reset();
      if (!n) {
        fail(FailureKind::badAnswer);
        return false;
      }
      if (*n > kMaxAnswerBytes) {
        tooLarge();
        return false;
      }
      framing_ = Framing::length;
      remaining_ = *n;
      if (remaining_ == 0) {
        succeed();
        return false;
      }
      return true;
    }
    framing_ = Framing::untilClose;
    reusable_ = false;
    return true;
  }

  void tooLarge() {
    qCWarning(lcData).noquote() << "call to" << url_.path() << "refused: the answer is larger than" << kMaxAnswerBytes
                                << "bytes";
    fail(FailureKind::tooLarge);
  }

  // Keeps a piece of the body; false (and failed) once it would pass the bound. Pieces are joined
  // at the end only, so a growing body is never copied while it grows.
  bool keep(const char* data, qsizetype n) {
    if (bodyBytes_ + n > kMaxAnswerBytes) {
      tooLarge();
      return false;
    }
    if (n > 0) pieces_.emplace_back(data, n);
    bodyBytes_ += n;
    return true;
  }

  qsizetype feedBody(const QByteArray& piece, qsizetype at) {
    qsizetype n = piece.size() - at;
    if (framing_ == Framing::length) n = std::min<qsizetype>(n, remaining_);
    if (framing_ == Framing::none) {
      // Bytes past the answer's end: the connection is not used again.
      reusable_ = false;
      return piece.size();
    }
    if (!keep(piece.constData() + at, n)) return piece.size();
    if (framing_ == Framing::length) {
      remaining_ -= n;
      if (remaining_ == 0) {
        if (at + n < piece.size()) reusable_ = false;
        succeed();
        return piece.size();
      }
    }
    return at + n;
  }

  // A line of at most `bound` bytes from `piece` into line_; true once it is whole.
  bool collectLine(const QByteArray& piece, qsizetype& at, qsizetype bound) {
    const qsizetype eol = piece.indexOf('\n', at);
    const qsizetype end = eol < 0 ? piece.size() : eol + 1;
    if (line_.size() + (end - at) > bound) {
      at = piece.size();
      fail(FailureKind::badAnswer);
      return false;
    }
    line_.append(piece.constData() + at, end - at);
    at = end;
    return eol >= 0;
  }

  qsizetype feedChunkSize(const QByteArray& piece, qsizetype at) {
    if (!collectLine(piece, at, kMaxChunkLineBytes)) return at;
    const std::optional<qint64> size = parseChunkSize(line_.chopped(1));
    line_.clear();
    if (!size) return fail(FailureKind::badAnswer), piece.size();
    if (*size == 0) {
      state_ = Reading::trailer;
      trailerBytes_ = 0;
      return at;
    }
    if (bodyBytes_ + *size > kMaxAnswerBytes) return tooLarge(), piece.size();
    remaining_ = *size;
    state_ = Reading::chunkData;
    return at;
  }

  qsizetype feedChunkData(const QByteArray& piece, qsizetype at) {
    const qsizetype n = std::min<qsizetype>(piece.size() - at, remaining_);
    if (!keep(piece.constData() + at, n)) return piece.size();
    remaining_ -= n;
    if (remaining_ == 0) state_ = Reading::chunkEnd;
    return at + n;
  }

  qsizetype feedChunkEnd(const QByteArray& piece, qsizetype at) {
    if (!collectLine(piece, at, 2)) return at;
    const bool blank = line_ == "\r\n" || line_ == "\n";
    line_.clear();
    if (!blank) return fail(FailureKind::badAnswer), piece.size();
    state_ = Reading::chunkSize;
    return at;
  }

  qsizetype feedTrailer(const QByteArray& piece, qsizetype at) {
    const qsizetype from = at;
    if (!collectLine(piece, at, kMaxAnswerHeadBytes - trailerBytes_)) return at;
    trailerBytes_ += at - from;
    const bool blank = line_ == "\r\n" || line_ == "\n";
    line_.clear();
    if (!blank) return at;
    if (at < piece.size()) reusable_ = false;
    succeed();
    return piece.size();
  }

  void succeed() {
    if (done_) return;
    done_ = true;
    out_.body.reserve(bodyBytes_);
    for (QByteArray& p : pieces_) {
      out_.body.append(p);
      p = QByteArray();
    }
    pieces_.clear();
    reusable_ = reusable_ && socket_ && unsent() == 0 && socket_->bytesAvailable() == 0;
    finish();
  }

  void fail(FailureKind kind, bool later = true) {
    if (done_) return;
    done_ = true;
    out_.failure = kind;
    reusable_ = false;
    pieces_.clear();
    if (later) finish();
  }

  // Gives the connection back or closes it, and lets the caller go on, out of the socket's own
  // signal.
  void finish() {
    deadlines_->disarm(this);
    deadlines_->disarm(totalOwner_);
    if (socket_) {
      QObject::disconnect(socket_, nullptr, this, nullptr);
      if (reusable_ && client_) {
        client_->pool_->put(origin_, socket_);
        socket_ = nullptr;
      } else {
        dropSocket();
      }
    }
    QMetaObject::invokeMethod(
        this, [this] { resume(); }, Qt::QueuedConnection);
  }

  void dropSocket() {
    if (!socket_) return;
    QObject::disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }

  void unregister() {
    if (!client_) return;
    std::erase(client_->live_, this);
    client_ = nullptr;
  }

 public:
  // Its caller's frame is gone: nothing is resumed any more.
  void abandon() {
    waiter_ = nullptr;
    resumed_ = true;
    deadlines_->disarm(this);
    deadlines_->disarm(totalOwner_);
    unregister();
    dropSocket();
  }

 private:
  void resume() {
    if (resumed_ || !done_) return;
    deadlines_->disarm(this);
    deadlines_->disarm(totalOwner_);
    // Ended by the client going: nothing of it stays open.
    dropSocket();
    resumed_ = true;
    unregister();
    if (auto h = std::exchange(waiter_, nullptr)) h.resume();
  }

  HttpClient* client_;
  std::shared_ptr<CallDeadlines> deadlines_;
  HttpTimeouts timeouts_;
  QUrl url_;
  QString origin_;
  QByteArray method_;
  QByteArray request_;
  QObject* totalOwner_;
  QPointer<QSslSocket> socket_;
  Phase phase_ = Phase::connect;
  Reading state_ = Reading::head;
  Framing framing_ = Framing::none;
  QByteArray line_;  // the head, or a chunk's size line, trailer line or line end, as it comes
  qint64 remaining_ = 0;
  qint64 trailerBytes_ = 0;
  std::vector<QByteArray> pieces_;
  qint64 bodyBytes_ = 0;
  int interim_ = 0;
  bool certificateRefused_ = false;
  bool reusable_ = false;
  bool done_ = false;
  bool resumed_ = false;
  Outcome out_;
  std::coroutine_handle<> waiter_;
};

HttpClient::HttpClient(ServerConfig config, Timeouts timeouts, std::shared_ptr<CallDeadlines> deadlines)
    : config_(std::move(config)),
      timeouts_(timeouts),
      deadlines_(deadlines ? std::move(deadlines) : std::make_shared<TimerDeadlines>()),
      pool_(std::make_unique<HttpConnectionPool>()) {
  refusal_ = config_.problem();
  base_ = QUrl(config_.baseUrl);
  ssl_ = QSslConfiguration::defaultConfiguration();
  ssl_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  ssl_.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
  if (!refusal_ && !config_.caFile.isEmpty()) {
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(config_.caFile, QSsl::Pem);
    if (extra.isEmpty()) {
      refusal_ = QStringLiteral("the extra certificate authority file holds no certificate");
    } else {
      ssl_.addCaCertificates(extra);
    }
  }
}

HttpClient::~HttpClient() {
  // A call left waiting would stay suspended for ever: each one hears "cancelled" and unwinds.
  std::vector<QPointer<HttpExchange>> open(live_.begin(), live_.end());
  for (const QPointer<HttpExchange>& x : open)
    if (x) x->cancel();
}

QUrl HttpClient::urlOf(const ApiRequest& request) const {
  QUrl url = base_;
  QString basePath = url.path(QUrl::FullyEncoded);
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  url.setPath(basePath + request.path, QUrl::StrictMode);
  if (!request.query.isEmpty()) {
    QUrlQuery q;
    for (const auto& [k, v] : request.query) {
      q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(k)), QString::fromLatin1(QUrl::toPercentEncoding(v)));
    }
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  }
  return url;
}

QCoro::Task<> HttpClient::shopCallsEnded() {
  while (shopCalls_->count() > 0) co_await qCoro(shopCalls_.get(), &ShopCallsInFlight::idle);
}

namespace {

// Counts a call meant for a shop's book as on its way for as long as it lives.
class ShopCallMark {
 public:
  ShopCallMark(ShopCallsInFlight& calls, bool forShop) : calls_(forShop ? &calls : nullptr) {
    if (calls_) calls_->add();
  }
  ~ShopCallMark() {
    if (calls_) calls_->done();
  }
  ShopCallMark(const ShopCallMark&) = delete;
  ShopCallMark& operator=(const ShopCallMark&) = delete;

 private:
  ShopCallsInFlight* calls_;
};

}  // namespace

QCoro::Task<ApiResponse> HttpClient::fetch(ApiRequest request) {
  for (auto& step : steps_) {
    std::shared_ptr<const ApiException> refused;
    try {
      co_await step->onRequest(request);
    } catch (const ApiException& e) {
      refused = e.clone();
    }
    // Failed before sending: no answer, and the failure steps do not run.
    if (refused) throw HttpFailure(FailureKind::other, request, std::nullopt, refused);
  }
  // Counted from here, with nothing awaited since the steps let it through: a shop change waits
  // for it to end before it asks the server for another shop.
  const ShopCallMark mark(*shopCalls_, request.forShop.has_value());
  std::optional<HttpFailure> failure;
  try {
    co_return co_await send(request);
  } catch (const HttpFailure& f) {
    failure.emplace(f);
  }
  for (auto& step : steps_) {
    std::optional<ApiResponse> answered = co_await step->onError(*failure);
    if (answered) co_return std::move(*answered);
  }
  throw *failure;
}

QCoro::Task<ApiResponse> HttpClient::call(ApiRequest request) {
  std::shared_ptr<const ApiException> error;
  try {
    co_return co_await fetch(std::move(request));
  } catch (const HttpFailure& f) {
    error = toApiException(f);
  }
  error->raise();
}

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b) {
  const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(defaultPort) == b.port(defaultPort);
}

}  // namespace

QCoro::Task<ApiResponse> HttpClient::send(ApiRequest request) {
  if (refusal_) throw HttpFailure(FailureKind::other, request);
  QUrl url = urlOf(request);
  QByteArray method = request.method;
  std::optional<QByteArray> body = request.body;
  // Redirects are followed here, at most 5, and only to the base URL's own origin, so the token
  // and the gateway secret never reach another host or go out in the clear.
  for (int hop = 0;; ++hop) {
    Answer a = co_await sendOnce(request, url, method, body);
    if (a.redirect && hop < 5 && sameOrigin(base_, *a.redirect)) {
      const int st = a.response.status;
      if (st == 303 || ((st == 301 || st == 302) && method == "POST")) {
        method = "GET";
        body.reset();
      }
      url = *a.redirect;
      continue;
    }
    if (a.response.status >= 200 && a.response.status <= 299) co_return std::move(a.response);
    throw HttpFailure(FailureKind::badStatus, request, std::move(a.response));
  }
}

QCoro::Task<HttpClient::Answer> HttpClient::sendOnce(const ApiRequest& request, QUrl url, QByteArray method,
                                                     std::optional<QByteArray> bodyText) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  const bool tls = url.scheme() == QLatin1String("https");
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port(-1) != -1 && url.port() != (tls ? 443 : 80)) host += ':' + QByteArray::number(url.port());
  QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  for (const auto& [name, value] : request.headers) {
    if (!fitsHeader(name, value)) {
      qCWarning(lcData).noquote() << "call to" << url.path() << "refused: a header is not fit to send";
      throw HttpFailure(FailureKind::other, request);
    }
    text += name + ": " + value + "\r\n";
  }
  if (bodyText) text += "Content-Type: application/json\r\n";
  const QByteArray body = bodyText.value_or(QByteArray());
  text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;

  // Sent once only: a connection that fails is never tried again with the same request, since the
  // server may already have handled it.
  std::unique_ptr<HttpExchange, void (*)(HttpExchange*)> x(new HttpExchange(*this, url, method, std::move(text)),
                                                           [](HttpExchange* e) {
                                                             e->abandon();
                                                             e->deleteLater();
                                                           });
  x->start();
  co_await x->ended();
  const HttpExchange::Outcome out = x->outcome();
  const int status = out.status;
  std::optional<ApiResponse> partial;
  if (status > 0) partial = ApiResponse{status};
  if (out.failure) {
    switch (*out.failure) {
      case FailureKind::tooLarge:
      case FailureKind::badAnswer:
      case FailureKind::cancelled:
      case FailureKind::certificate:
        throw HttpFailure(*out.failure, request, partial);
      default:
        throw HttpFailure(*out.failure, request);
    }
  }
  Answer a{responseOf(status, out.contentType, out.body), std::nullopt};
  if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && !out.location.isEmpty()) {
    a.redirect = url.resolved(QUrl::fromEncoded(out.location, QUrl::StrictMode));
  }
  co_return a;
}

std::unique_ptr<HttpClient> buildDio(ServerConfig config, std::function<AuthRepository*()> repository,
                                     HttpClient::Timeouts timeouts, std::shared_ptr<CallDeadlines> deadlines) {
  auto client = std::make_unique<HttpClient>(config, timeouts, std::move(deadlines));
  client->addInterceptor(std::make_unique<AccessHeadersInterceptor>(config));
  client->addInterceptor(std::make_unique<AuthInterceptor>(*client, std::move(repository)));
  client->addInterceptor(std::make_unique<ErrorInterceptor>());
  return client;
}

}  // namespace kestrava
