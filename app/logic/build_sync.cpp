/*
 * Builds the server objects in the order they depend on each other: the client, the sign-in chain
 * over the secret store, then the shop and sync endpoints on that same client.
 */
#include "logic/build_sync.h"

#include "logic/app_device_ids.h"

namespace kestrava {

std::unique_ptr<ServerObjects> buildSync(AppDeviceIds& deviceIds, BuildSyncOptions options) {
  auto s = std::make_unique<ServerObjects>();
  // Returning the owner moves only the pointer, not the object, so the address held by the
  // client's lambda stays good.
  ServerObjects* raw = s.get();
  // The client comes first; it reaches the repository, made a moment later, only when it sends.
  s->client = buildDio(
      options.config, [raw] { return raw->auth.get(); }, options.timeouts, std::move(options.deadlines));
  s->authApi = std::make_unique<AuthApi>(*s->client);
  s->secretStore = options.secretStore ? std::move(options.secretStore) : std::make_unique<KeychainSecretStore>();
  s->storage = std::make_unique<SecureTokenStorage>(*s->secretStore);
  s->auth = std::make_unique<AuthRepository>(*s->authApi, *s->storage, deviceIds, std::move(options.clock));
  s->shopApi = std::make_unique<ShopApi>(*s->client);
  s->shops = std::make_unique<ShopRepository>(*s->shopApi, *s->auth);
  s->syncApi = std::make_unique<SyncApi>(*s->client);
  return s;
}

}  // namespace kestrava
