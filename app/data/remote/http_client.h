#pragma once
// The one HTTP client of the run, shared by the endpoint objects: base URL, JSON bodies, time-outs
// and the request and failure steps (interceptors) every call runs through. It speaks HTTP/1.1
// over its own TLS sockets on the interface thread rather than through QNetworkAccessManager:
// Qt 6.4's reader keeps an answer's head without bound on its network thread, where a time limit's
// abort does not reach it, and goes on reading a body there while the interface thread is busy.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "config/server_config.h"
#include "data/remote/api_exception.h"

namespace kestrava {

class AuthRepository;
class HttpExchange;
class HttpConnectionPool;

struct ApiRequest {
  QByteArray method = "POST";
  // Below the base URL, beginning with "/v1/"; ids in it go through pathSegment.
  QString path;
  QList<std::pair<QString, QString>> query;
  // JSON text, sent as "application/json"; none: no body.
  std::optional<QByteArray> body;
  QList<std::pair<QByteArray, QByteArray>> headers;
  // Request options travelling with the request through every step.
  bool auth = false;         // the access-token step adds "Authorization"
  bool authRetried = false;  // already re-sent once after a refused token
  // Meant for this shop's book: the server takes the shop from the token, so the call is
  // refused unsent ("shop_changed") once the session has moved to another shop.
  std::optional<QString> forShop;

  void setHeader(const QByteArray& name, const QByteArray& value);
  std::optional<QByteArray> header(const QByteArray& name) const;
};

struct ApiResponse {
  int status = 0;
  // Decoded when the answer says it is JSON and it parses; otherwise the body stays text.
  enum class Kind { empty, json, text } kind = Kind::empty;
  QJsonValue json{};
  QString text{};
};

enum class FailureKind {
  connectTimeout,
  sendTimeout,
  receiveTimeout,
  totalTimeout,  // the whole attempt took longer than its total limit
  connection,    // refused, reset or closed other than by a time-out
  certificate,   // the server's certificate was refused: "insecure_connection"
  cancelled,
  badStatus,  // an answer with a status outside 200 to 299
  tooLarge,   // an answer head over kMaxAnswerHeadBytes or body over kMaxAnswerBytes: "bad_response",
              // the rest never read
  badAnswer,  // an answer that is not well-formed HTTP/1.1: "bad_response"
  other,
};

// A failed call: its kind, the answer when there was one, and the error the steps attached.
class HttpFailure : public std::exception {
 public:
  HttpFailure(FailureKind kind, ApiRequest request, std::optional<ApiResponse> response = std::nullopt,
              std::shared_ptr<const ApiException> error = nullptr)
      : kind(kind), request(std::move(request)), response(std::move(response)), error(std::move(error)) {}
  const char* what() const noexcept override { return "HTTP call failed"; }

  FailureKind kind;
  ApiRequest request;
  std::optional<ApiResponse> response;
  std::shared_ptr<const ApiException> error;
};

// The "error" text of a JSON object body, or nothing.
std::optional<QString> errorCode(const ApiResponse& response);
std::optional<QString> errorCode(const std::optional<ApiResponse>& response);
// The error code of a failure: the attached ApiException unchanged, else by the kind of failure.
std::shared_ptr<const ApiException> toApiException(const HttpFailure& failure);

// A path segment with every character outside the unreserved set percent-encoded. An empty id,
// "." or ".." throws ApiException "bad_response" (no status): it would change which path is asked for.
QString pathSegment(const QString& id);

class HttpClient;

// One request and failure step. onRequest may change the request or throw (an ApiException, or
// an HttpFailure carrying one) to fail it unsent. onError may answer in place of the failure, or
// change the failure it passes on.
class Interceptor {
 public:
  virtual ~Interceptor() = default;
  virtual QCoro::Task<> onRequest(ApiRequest& request);
  virtual QCoro::Task<std::optional<ApiResponse>> onError(HttpFailure& failure);
};

// The calls meant for a shop's book that are on their way: past their request steps and not yet
// ended.
class ShopCallsInFlight : public QObject {
  Q_OBJECT
 public:
  int count() const { return count_; }
  void add() { ++count_; }
  void done() {
    if (--count_ == 0) emit idle();
  }
 signals:
  void idle();

 private:
  int count_ = 0;
};

// The phases of one attempt, each with its own time limit, and the limit of the whole attempt.
enum class CallPhase { connect, send, head, body, total };

// Where a call's time limits run out: real timers, unless a test brings its own clock.
class CallDeadlines {
 public:
  virtual ~CallDeadlines() = default;
  // Arms `owner`'s one limit for `phase`: `expire` runs once `limit` has passed, unless the limit
  // is armed again or disarmed first, or `owner` is gone.
  virtual void arm(QObject* owner, CallPhase phase, std::chrono::milliseconds limit, std::function<void()> expire) = 0;
  virtual void disarm(QObject* owner) = 0;
};

// The most of an answer's body that is read; a larger one fails as "bad_response" unread. The
// largest legal answers are a pull page (at most kPullPageLimit rows, 500) and the verdicts on one
// push batch (as many rows). The server takes no request over 32 MiB, so no batch of rows is
// larger, nor a page of as many; twice that leaves a clear margin and still bounds what a broken
// server or proxy can make the program hold.
inline constexpr qint64 kMaxAnswerBytes = 64 * 1024 * 1024;
// The most of an answer's head (status line and header lines, also a chunked body's trailer) that
// is read. The server's heads are well under 1 KiB and proxies allow 8 to 16 KiB; past this the
// answer fails as "bad_response" unread.
inline constexpr qint64 kMaxAnswerHeadBytes = 64 * 1024;

struct HttpTimeouts {
  std::chrono::milliseconds connect{15000};  // until the connection (TLS included) is open
  std::chrono::milliseconds send{30000};     // to write the request
  std::chrono::milliseconds receive{30000};  // for the head, and between two pieces of the body
  // For one attempt from its start to the answer's last byte, whatever pieces keep coming. The
  // largest legal request (32 MiB) goes out in about 4.5 minutes at 1 Mbit/s.
  std::chrono::milliseconds total{300000};
};

class HttpClient {
 public:
  using Timeouts = HttpTimeouts;

  // `deadlines`: null for real timers.
  explicit HttpClient(ServerConfig config, Timeouts timeouts = {}, std::shared_ptr<CallDeadlines> deadlines = nullptr);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void addInterceptor(std::unique_ptr<Interceptor> step) { steps_.push_back(std::move(step)); }
  const ServerConfig& config() const { return config_; }
  const Timeouts& timeouts() const { return timeouts_; }
  // Why requests are refused before sending (unusable base URL or CA file), or nothing.
  const std::optional<QString>& refusal() const { return refusal_; }

  // Runs the request through every step; a failure reaches the caller as HttpFailure.
  QCoro::Task<ApiResponse> fetch(ApiRequest request);
  // fetch with a failure rethrown as its ApiException (or LastOwnerException).
  QCoro::Task<ApiResponse> call(ApiRequest request);

  QUrl urlOf(const ApiRequest& request) const;

  // Completes once no call meant for a shop's book is on its way (at once when none is).
  QCoro::Task<> shopCallsEnded();

 private:
  // One answer, and where it redirects to.
  struct Answer {
    ApiResponse response;
    std::optional<QUrl> redirect;
  };
  QCoro::Task<ApiResponse> send(ApiRequest request);
  QCoro::Task<Answer> sendOnce(const ApiRequest& request, QUrl url, QByteArray method, std::optional<QByteArray> body);
  friend class HttpExchange;

  ServerConfig config_;
  Timeouts timeouts_;
  QUrl base_;
  std::optional<QString> refusal_;
  QSslConfiguration ssl_;
  std::shared_ptr<CallDeadlines> deadlines_;
  // Open connections between calls; a connection that failed or timed out is never put back.
  std::unique_ptr<HttpConnectionPool> pool_;
  // The attempts on their way, ended as "cancelled" when the client goes.
  std::vector<HttpExchange*> live_;
  std::vector<std::unique_ptr<Interceptor>> steps_;
  std::unique_ptr<ShopCallsInFlight> shopCalls_ = std::make_unique<ShopCallsInFlight>();
};

// The shared client with its three steps in order: access headers, access token, error mapping.
// `repository` is asked for the AuthRepository only when a request is sent.
std::unique_ptr<HttpClient> buildDio(ServerConfig config, std::function<AuthRepository*()> repository,
                                     HttpClient::Timeouts timeouts = {},
                                     std::shared_ptr<CallDeadlines> deadlines = nullptr);

}  // namespace kestrava
