// The database object's watchers: subscriptions to announced tables and watched queries, run
// again after every announcement that names one of their tables.
#include "data/app_database.h"

#include <QPointer>

#include <utility>

#include "data/watch_registry.h"

namespace kestrava {

// Moving a weak_ptr empties it, so the moved-from handle's destructor finds no registry and the
// watch goes on under its new owner.
DatabaseSubscription::DatabaseSubscription(DatabaseSubscription&& o) noexcept
    : registry_(std::move(o.registry_)), id_(std::exchange(o.id_, 0)) {}

DatabaseSubscription& DatabaseSubscription::operator=(DatabaseSubscription&& o) noexcept {
  // The watch held so far ends before the new one is taken over; without this test,
  // self-assignment would cancel the handle's own watch.
  if (this != &o) {
    cancel();
    registry_ = std::move(o.registry_);
    id_ = std::exchange(o.id_, 0);
  }
  return *this;
}

DatabaseSubscription::~DatabaseSubscription() { cancel(); }

// The weak pointer lets a handle outlive the registry. Both fields are cleared, so a second call
// finds nothing to erase.
void DatabaseSubscription::cancel() {
  if (auto r = registry_.lock()) r->watches.erase(id_);
  registry_.reset();
  id_ = 0;
}

bool DatabaseSubscription::active() const {
  auto r = registry_.lock();
  return r && r->watches.contains(id_);
}

void AppDatabase::notifyUpdates(const std::vector<TableUpdate>& updates) {
  if (!updates.empty()) announce(updates);
}

void AppDatabase::announce(const std::vector<TableUpdate>& updates) {
  const std::set<std::string> tables = tablesOf(applyAnnouncementRules(updates));
  // Ids are gathered first because a callback may add or cancel watches and so change the map
  // during the walk. If items and trades are announced, a watch on both is listed once, because of
  // the break.
  std::vector<uint64_t> hits;
  for (const auto& [id, w] : registry_->watches) {
    for (const auto& t : w->tables) {
      if (tables.contains(t)) {
        hits.push_back(id);
        break;
      }
    }
  }
  // A callback may delete this object; the QPointer is then null and the loop stops before it
  // touches a member.
  QPointer<AppDatabase> self(this);
  auto registry = registry_;
  for (uint64_t id : hits) {
    if (!self) return;
    auto it = registry->watches.find(id);
    if (it == registry->watches.end()) continue;  // cancelled by an earlier callback
    // This reference keeps the callback alive even when it cancels its own subscription.
    auto watch = it->second;
    if (watch->isQuery) {
      rerunQuery(id);
    } else {
      watch->onTables(tables);
    }
  }
}

void AppDatabase::rerunQuery(uint64_t id) {
  auto it = registry_->watches.find(id);
  if (it == registry_->watches.end()) return;
  auto watch = it->second;
  auto rows = std::make_shared<std::vector<ResultRow>>();
  // A weak pointer, so a waiting query does not keep the registry alive. The completion looks the
  // id up again, since the watch may be cancelled before the rows arrive.
  std::weak_ptr<Subscription::Registry> registry = registry_;
  enqueue([rows, sql = watch->sql, args = watch->args](Connection& c) { *rows = c.select(sql, args); }, JobMode::read,
          {},
          [rows, registry, id](std::exception_ptr error) {
            auto r = registry.lock();
            if (!r) return;
            auto found = r->watches.find(id);
            if (found == r->watches.end()) return;
            auto watch = found->second;  // keeps the callback alive while it runs
            QueryResult result;
            if (error) {
              result.error = error;
            } else {
              result.rows = std::move(*rows);
            }
            watch->onRows(result);
          });
}

AppDatabase::Subscription AppDatabase::onTablesUpdated(std::set<std::string> tables,
                                                       std::function<void(const std::set<std::string>&)> callback) {
  auto w = std::make_shared<Subscription::Registry::Watch>();
  w->tables = std::move(tables);
  w->onTables = std::move(callback);
  const uint64_t id = registry_->nextId++;
  registry_->watches.emplace(id, w);
  return Subscription(registry_, id);
}

AppDatabase::Subscription AppDatabase::watchQuery(std::set<std::string> tables, std::string sql,
                                                  std::vector<SqlValue> args,
                                                  std::function<void(const QueryResult&)> callback) {
  auto w = std::make_shared<Subscription::Registry::Watch>();
  w->tables = std::move(tables);
  w->isQuery = true;
  w->sql = std::move(sql);
  w->args = std::move(args);
  w->onRows = std::move(callback);
  const uint64_t id = registry_->nextId++;
  registry_->watches.emplace(id, w);
  // Must follow the emplace, since rerunQuery finds the watch by its id; it queues the first
  // result without waiting for an announcement.
  rerunQuery(id);
  return Subscription(registry_, id);
}

}  // namespace kestrava
