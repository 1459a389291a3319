#pragma once
// The server objects of the whole run, built once at start after the device id is known: one
// HTTP client shared by the endpoint objects, the saved-session store and the auth repository.
#include <memory>

#include "config/server_config.h"
#include "data/remote/auth_api.h"
#include "data/remote/http_client.h"
#include "data/remote/shop_api.h"
#include "data/repositories/auth_repository.h"
#include "data/repositories/secret_store.h"
#include "data/repositories/secure_token_storage.h"
#include "data/repositories/shop_repository.h"
#include "data/sync/sync_api.h"

namespace kestrava {

class AppDeviceIds;

struct ServerObjects {
  std::unique_ptr<SecretStore> secretStore;
  std::unique_ptr<HttpClient> client;
  std::unique_ptr<AuthApi> authApi;
  std::unique_ptr<SecureTokenStorage> storage;
  std::unique_ptr<AuthRepository> auth;
  std::unique_ptr<ShopApi> shopApi;
  std::unique_ptr<ShopRepository> shops;
  std::unique_ptr<SyncApi> syncApi;
  // Further endpoint objects join here, on the same client.
};

struct BuildSyncOptions {
  ServerConfig config = ServerConfig::fromEnvironment();
  std::unique_ptr<SecretStore> secretStore;  // null: the platform's secret store
  HttpClient::Timeouts timeouts;
  std::shared_ptr<CallDeadlines> deadlines;  // null: real timers
  AuthRepository::Clock clock;               // empty: local time now
};

// Never fails: an unusable server address makes every call fail "offline" instead.
std::unique_ptr<ServerObjects> buildSync(AppDeviceIds& deviceIds, BuildSyncOptions options = {});

}  // namespace kestrava
