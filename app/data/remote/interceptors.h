#pragma once
// The three steps of the shared client, installed in this order by buildDio.
#include <functional>

#include "config/server_config.h"
#include "data/remote/http_client.h"

namespace kestrava {

class AuthRepository;

// Sets the two access-gateway headers on every request, re-sent ones included.
class AccessHeadersInterceptor : public Interceptor {
 public:
  explicit AccessHeadersInterceptor(ServerConfig config) : config_(std::move(config)) {}
  QCoro::Task<> onRequest(ApiRequest& request) override;

 private:
  ServerConfig config_;
};

// Adds "Authorization" to calls with the "auth" option, and re-sends such a call once with a
// fresh token when the server refuses its token with "invalid_token".
class AuthInterceptor : public Interceptor {
 public:
  AuthInterceptor(HttpClient& client, std::function<AuthRepository*()> repository)
      : client_(client), repository_(std::move(repository)) {}
  QCoro::Task<> onRequest(ApiRequest& request) override;
  QCoro::Task<std::optional<ApiResponse>> onError(HttpFailure& failure) override;

 private:
  AuthRepository& repository() const;
  void checkShop(const ApiRequest& request) const;

  HttpClient& client_;
  std::function<AuthRepository*()> repository_;
};

// Replaces the failure's error by its ApiException; the failed answer stays attached.
class ErrorInterceptor : public Interceptor {
 public:
  QCoro::Task<std::optional<ApiResponse>> onError(HttpFailure& failure) override;
};

}  // namespace kestrava
