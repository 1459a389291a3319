#include "data/remote/interceptors.h"

#include <stdexcept>

#include "data/repositories/auth_repository.h"

namespace kestrava {

QCoro::Task<> AccessHeadersInterceptor::onRequest(ApiRequest& request) {
  request.setHeader(QByteArrayLiteral("CF-Access-Client-Id"), config_.gatewayId.toUtf8());
  request.setHeader(QByteArrayLiteral("CF-Access-Client-Secret"), config_.gatewaySecret.toUtf8());
  co_return;
}

void AuthInterceptor::checkShop(const ApiRequest& request) const {
  if (!request.forShop) return;
  const MaybeSession& s = repository().session();
  if (!s || s->shopId != request.forShop) throw ApiException(QStringLiteral("shop_changed"));
}

AuthRepository& AuthInterceptor::repository() const {
  AuthRepository* r = repository_ ? repository_() : nullptr;
  if (!r) throw std::logic_error("the auth repository is asked for before it exists");
  return *r;
}

QCoro::Task<> AuthInterceptor::onRequest(ApiRequest& request) {
  if (!request.auth) co_return;
  std::optional<QString> token;
  for (int round = 0;; ++round) {
    // An ApiException from the token (a refresh that failed "offline") fails the request unsent.
    token = co_await repository().accessToken();
    if (!token) throw ApiException(QStringLiteral("not_signed_in"));
    if (!request.forShop) break;
    // The server takes the shop from the device: while the device's shop is changing, or not
    // known since a change, a call meant for a shop's book waits and then learns the shop.
    AuthRepository& r = repository();
    if (round == 4) throw ApiException(QStringLiteral("shop_changed"));
    if (r.shopChanging()) {
      // A re-send belongs to a call counted as on its way, which the change waits for.
      if (request.authRetried) throw ApiException(QStringLiteral("shop_changed"));
      co_await r.shopChangesEnded();
      continue;
    }
    if (!r.shopInDoubt()) break;
    co_await r.learnShop();
  }
  // Nothing is awaited from here until the call is counted as on its way. Also asked for the
  // re-send after a renewed token, which may speak for another shop by now.
  checkShop(request);
  request.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8());
}

QCoro::Task<std::optional<ApiResponse>> AuthInterceptor::onError(HttpFailure& failure) {
  const ApiRequest& first = failure.request;
  if (!first.auth || first.authRetried || !failure.response || failure.response->status != 401 ||
      errorCode(failure.response) != QStringLiteral("invalid_token")) {
    co_return std::nullopt;
  }
  QByteArray refused = first.header(QByteArrayLiteral("Authorization")).value_or(QByteArray());
  if (refused.startsWith("Bearer ")) refused = refused.mid(7);
  std::optional<QString> token;
  std::shared_ptr<const ApiException> renewError;
  try {
    token = co_await repository().renewAfterRejected(QString::fromUtf8(refused));
  } catch (const ApiException& e) {
    renewError = e.clone();
  }
  if (renewError) {
    failure = HttpFailure(FailureKind::other, first, std::nullopt, renewError);
    co_return std::nullopt;
  }
  if (!token) co_return std::nullopt;
  ApiRequest again = first;
  again.authRetried = true;
  again.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8());
  std::optional<HttpFailure> second;
  try {
    co_return co_await client_.fetch(std::move(again));
  } catch (const HttpFailure& f) {
    second.emplace(f);
  }
  // The re-sent call's failure (already mapped by its own steps) replaces the first one.
  failure = *second;
  co_return std::nullopt;
}

QCoro::Task<std::optional<ApiResponse>> ErrorInterceptor::onError(HttpFailure& failure) {
  failure.error = toApiException(failure);
  co_return std::nullopt;
}

}  // namespace kestrava
