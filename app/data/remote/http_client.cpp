#include "data/remote/http_client.h"

#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrlQuery>

#include <cstring>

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

std::optional<QString> errorCode(const std::optional<ApiResponse>& r) {
  return r ? errorCode(*r) : std::nullopt;
}

std::shared_ptr<const ApiException> toApiException(const HttpFailure& f) {
  if (f.error) return f.error;
  const std::optional<int> status = f.response ? std::optional<int>(f.response->status) : std::nullopt;
  switch (f.kind) {
    case FailureKind::certificate:
    case FailureKind::cancelled: return std::make_shared<ApiException>(QStringLiteral("offline"), status);
    case FailureKind::tooLarge: return std::make_shared<ApiException>(QStringLiteral("bad_response"), status);
    case FailureKind::badStatus: {
      const int s = f.response ? f.response->status : 0;
      const auto code = errorCode(f.response);
      return std::make_shared<ApiException>(code ? *code : QStringLiteral("bad_response"), s);
    }
    default: return std::make_shared<ApiException>(QStringLiteral("offline"));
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

// The time-outs of one attempt: connect, then send, then the head, then each piece of the body.
class Watchdog : public QObject {
 public:
  using Phase = CallPhase;

  Watchdog(QNetworkReply* reply, const HttpClient::Timeouts& t, CallDeadlines& deadlines)
      : QObject(reply), reply_(reply), t_(t), deadlines_(deadlines) {
    connect(reply, &QNetworkReply::encrypted, this, [this] {
      if (phase_ == Phase::connect) enter(Phase::send);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this] {
      if (phase_ == Phase::send) enter(Phase::send);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
      if (phase_ == Phase::connect || phase_ == Phase::send) enter(Phase::head);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { enter(Phase::body); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { enter(Phase::body); });
    // A followed redirect may open a new connection.
    connect(reply, &QNetworkReply::redirected, this, [this] { enter(Phase::connect); });
    connect(reply, &QNetworkReply::finished, this, [this] { deadlines_.disarm(this); });
    enter(Phase::connect);
  }
  ~Watchdog() override { deadlines_.disarm(this); }

  std::optional<Phase> expired() const { return expired_; }

 private:
  void enter(Phase p) {
    phase_ = p;
    const std::chrono::milliseconds limit = p == Phase::connect ? t_.connect : p == Phase::send ? t_.send : t_.receive;
    deadlines_.arm(this, p, limit, [this] {
      if (expired_ || reply_->isFinished()) return;
      expired_ = phase_;
      reply_->abort();
    });
  }

  QNetworkReply* reply_;
  HttpClient::Timeouts t_;
  CallDeadlines& deadlines_;
  Phase phase_ = Phase::connect;
  std::optional<Phase> expired_;
};

// Ends an answer whose body would pass kMaxAnswerBytes: at its head when its length says so,
// otherwise once that much has come. The end is left to the event loop, out of the reply's own
// signal.
class SizeGuard : public QObject {
 public:
  explicit SizeGuard(QNetworkReply* reply) : QObject(reply), reply_(reply) {
    connect(reply, &QNetworkReply::metaDataChanged, this, &SizeGuard::check);
    connect(reply, &QNetworkReply::readyRead, this, &SizeGuard::check);
  }
  bool exceeded() const { return exceeded_; }

 private:
  void check() {
    if (exceeded_ || reply_->isFinished()) return;
    const QVariant declared = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (reply_->bytesAvailable() <= kMaxAnswerBytes && (!declared.isValid() || declared.toLongLong() <= kMaxAnswerBytes))
      return;
    exceeded_ = true;
    QTimer::singleShot(0, reply_, [r = reply_] {
      if (!r->isFinished()) r->abort();
    });
  }

  QNetworkReply* reply_;
  bool exceeded_ = false;
};

// A request body that can be read once only. Qt sends a request again on its own when the
// connection closes before the answer, for calls without a body too; it first rewinds the body,
// and when that is refused it fails the call instead, so a call the server may already have
// handled is never sent twice. Qt never rewinds a body on the first sending, and its report that
// the request went out can come after the rewind, so every rewind is refused, an empty body's
// included.
class OnceBody : public QIODevice {
 public:
  OnceBody(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) { open(QIODevice::ReadOnly); }
  qint64 size() const override { return data_.size(); }
  bool seek(qint64) override { return false; }
  bool reset() override { return false; }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 at = pos();
    const qint64 n = std::min(max, data_.size() - at);
    if (n <= 0) return 0;
    std::memcpy(out, data_.constData() + at, static_cast<size_t>(n));
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
};

bool saysJson(const QByteArray& contentType) {
  const QByteArray mime = contentType.split(';').first().trimmed().toLower();
  return mime == "application/json" || mime.endsWith("+json");
}

ApiResponse responseOf(QNetworkReply* reply, int status) {
  ApiResponse r;
  r.status = status;
  const QByteArray raw = reply->readAll();
  if (raw.isEmpty()) return r;
  if (saysJson(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())) {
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

}  // namespace

HttpClient::HttpClient(ServerConfig config, Timeouts timeouts, std::shared_ptr<CallDeadlines> deadlines)
    : config_(std::move(config)),
      timeouts_(timeouts),
      deadlines_(deadlines ? std::move(deadlines) : std::make_shared<TimerDeadlines>()) {
  refusal_ = config_.problem();
  base_ = QUrl(config_.baseUrl);
  ssl_ = QSslConfiguration::defaultConfiguration();
  ssl_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!refusal_ && !config_.caFile.isEmpty()) {
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(config_.caFile, QSsl::Pem);
    if (extra.isEmpty()) {
      refusal_ = QStringLiteral("the extra certificate authority file holds no certificate");
    } else {
      ssl_.addCaCertificates(extra);
    }
  }
  nam_ = newManager();
}

std::unique_ptr<QNetworkAccessManager> HttpClient::newManager() const {
  auto nam = std::make_unique<QNetworkAccessManager>();
  nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // Kept until a connection times out; no cookies, no disk cache.
  nam->setCookieJar(nullptr);
  return nam;
}

namespace {

bool hasOpenReplies(const QNetworkAccessManager& nam) {
  for (const QNetworkReply* r : nam.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
    if (!r->isFinished()) return true;
  return false;
}

}  // namespace

void HttpClient::dropConnections() {
  // A connection stuck in its handshake would hold the calls after it: they go through a new
  // manager, which opens a new connection. The old one goes with its manager once the calls
  // still on it have ended (a manager deleted under a reply leaves its caller waiting for ever).
  retired_.push_back(std::move(nam_));
  nam_ = newManager();
  sweepRetired();
}

void HttpClient::sweepRetired() {
  for (auto it = retired_.begin(); it != retired_.end();) {
    if (hasOpenReplies(**it)) {
      ++it;
      continue;
    }
    // Later, not here: the reply that just ended may still be on the stack.
    (*it).release()->deleteLater();
    it = retired_.erase(it);
  }
}

HttpClient::~HttpClient() {
  // A reply the manager deletes never says "finished", and the call waiting on it would stay
  // suspended for ever: end each one first, so its caller hears "cancelled" and unwinds.
  std::vector<QNetworkAccessManager*> all;
  for (auto& r : retired_) all.push_back(r.get());
  if (nam_) all.push_back(nam_.get());
  for (QNetworkAccessManager* nam : all) {
    const QList<QNetworkReply*> open = nam->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply* r : open) {
      if (!r->isFinished()) r->abort();
    }
  }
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
  QNetworkRequest nr(url);
  nr.setSslConfiguration(ssl_);
  nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  nr.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  nr.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  nr.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  for (const auto& [name, value] : request.headers) nr.setRawHeader(name, value);
  if (bodyText) nr.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  // Every body, an empty one included, goes out through a device that cannot be rewound.
  const QByteArray text = bodyText.value_or(QByteArray());
  nr.setHeader(QNetworkRequest::ContentLengthHeader, text.size());
  nr.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
  auto* body = new OnceBody(text, nullptr);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(nam_->sendCustomRequest(nr, method, body),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });
  body->setParent(reply.get());
  auto* watchdog = new Watchdog(reply.get(), timeouts_, *deadlines_);
  auto* sizeGuard = new SizeGuard(reply.get());
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  if (!retired_.empty()) sweepRetired();

  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (sizeGuard->exceeded()) {
    qCWarning(lcData).noquote() << "call to" << url.path() << "refused: the answer is larger than" << kMaxAnswerBytes
                                << "bytes";
    throw HttpFailure(FailureKind::tooLarge, request, status > 0 ? std::optional<ApiResponse>(ApiResponse{status})
                                                                 : std::nullopt);
  }
  if (auto expired = watchdog->expired()) {
    using P = Watchdog::Phase;
    if (*expired == P::connect) dropConnections();
    const FailureKind k = *expired == P::connect ? FailureKind::connectTimeout
                          : *expired == P::send  ? FailureKind::sendTimeout
                                                 : FailureKind::receiveTimeout;
    throw HttpFailure(k, request);
  }
  const QNetworkReply::NetworkError e = reply->error();
  // Content, protocol and server errors come with an answer.
  if (status > 0 && (e == QNetworkReply::NoError || (e >= 200 && e < 500))) {
    Answer a{responseOf(reply.get(), status), std::nullopt};
    const QByteArray location = reply->rawHeader(QByteArrayLiteral("Location"));
    if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && !location.isEmpty()) {
      a.redirect = url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    }
    co_return a;
  }
  std::optional<ApiResponse> partial;
  if (status > 0) partial = ApiResponse{status};
  // The caller hears only "offline" or a certificate failure; the transport's own words go to the
  // log (no header or body is in them).
  qCWarning(lcData).noquote() << "call to" << url.path() << "failed:" << reply->errorString();
  switch (e) {
    case QNetworkReply::SslHandshakeFailedError: throw HttpFailure(FailureKind::certificate, request, partial);
    case QNetworkReply::OperationCanceledError: throw HttpFailure(FailureKind::cancelled, request, partial);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: throw HttpFailure(FailureKind::connection, request);
    // Also ContentReSendError: Qt wanted to send the request a second time by itself.
    default: throw HttpFailure(FailureKind::other, request);
  }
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
