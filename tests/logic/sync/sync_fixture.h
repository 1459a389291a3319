#pragma once
// The real stand-in service, this device's server objects signed in against it, and real
// temporary books: the device's own book and, for filling the shop's book on the server, a second
// book pushed through its own engine.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include "data/app_database.h"
#include "data/companions.h"
#include "data/record_ids.h"
#include "data/remote/stand_in_fixture.h"
#include "data/repositories/book_link_repository.h"
#include "data/sync/sync_engine.h"
#include "logic/book_link_cubit.h"
#include "logic/sync_cubit.h"
#include "support/wait_for.h"

namespace kestrava::test {

// Whole states, every field named or defaulted.
inline BookLinkState linkAt(LinkStatus status, std::optional<QString> shop = std::nullopt,
                            std::optional<QString> error = std::nullopt, bool declined = false, bool busy = false) {
  return BookLinkState{status, std::move(shop), std::move(error), declined, busy};
}
inline SyncInfo syncAt(SyncStatus status, std::optional<QDateTime> lastSynced = std::nullopt,
                       std::optional<QString> error = std::nullopt, int waiting = 0, int refused = 0) {
  return SyncInfo{status, std::move(lastSynced), std::move(error), waiting, refused};
}

inline SqlValue scalarOf(AppDatabase& db, std::string sql) {
  return wait(db.run([sql](Connection& c) { return c.selectValue(sql, {}); }));
}
inline int64_t countOf(AppDatabase& db, std::string sql) { return std::get<int64_t>(scalarOf(db, std::move(sql))); }
inline std::optional<std::string> textOf(AppDatabase& db, std::string sql) {
  const SqlValue v = scalarOf(db, std::move(sql));
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

// The sync state row, as the tests read it.
struct SyncRow {
  std::optional<std::string> shopId;
  int64_t cursor = -1;
  int64_t full = -1;
  std::optional<std::string> deviceId;
};
inline SyncRow syncRow(AppDatabase& db) {
  const auto rows = wait(db.customSelect("SELECT shop_id, cursor, needs_full_resync, device_id FROM sync_state"));
  EXPECT_EQ(rows.size(), 1u);
  SyncRow r;
  if (rows.empty()) return r;
  const auto& row = rows.front();
  if (const auto* s = std::get_if<std::string>(&row.at("shop_id"))) r.shopId = *s;
  if (const auto* s = std::get_if<std::string>(&row.at("device_id"))) r.deviceId = *s;
  r.cursor = std::get<int64_t>(row.at("cursor"));
  r.full = std::get<int64_t>(row.at("needs_full_resync"));
  return r;
}

inline std::string addParty(AppDatabase& db, const std::string& name) {
  const std::string id = newId();
  wait(db.insert(PartiesCompanion::insert(name).copyWith({.id = Value<std::string>(id)})));
  return id;
}

// A new shop of the signed-in user, selected for this device on the server; the session learns
// it with the next refresh (announce: refresh now).
inline QString createShopOn(ServerObjects& server, const QString& name, bool announce = true) {
  const QString id = QString::fromStdString(newId());
  ApiRequest r;
  r.method = "POST";
  r.path = QStringLiteral("/v1/shops");
  r.auth = true;
  r.body = QJsonDocument(QJsonObject{{"shop_id", id}, {"name", name}, {"place", ""}}).toJson(QJsonDocument::Compact);
  wait(server.client->call(r));
  if (announce) wait(server.auth->refreshNow());
  return id;
}

// Puts rows into the selected shop's book on the server from the book `from` (a second device's
// book) through its own engine.
// The second book shares this device's session, which may not know the shop yet, so its calls are
// not bound to the session's shop.
class AnyShopApi : public SyncApi {
 public:
  using SyncApi::SyncApi;
  QCoro::Task<SyncPage> pull(int64_t cursor, int limit, std::optional<QString>) override {
    co_return co_await SyncApi::pull(cursor, limit);
  }
  QCoro::Task<std::vector<PushResult>> push(PushBody rows, std::optional<QString>) override {
    co_return co_await SyncApi::push(std::move(rows));
  }
};

inline void pushWholeBook(AppDatabase& from, ServerObjects& server, const QString& shop) {
  wait(
      from.customStatement("UPDATE sync_state SET shop_id = ?, needs_full_resync = 1", {SqlValue(shop.toStdString())}));
  AnyShopApi api(*server.client);
  SyncEngine engine(from, api);
  wait(engine.sync(shop));
}

class SyncFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(stand.started);
    ASSERT_TRUE(dir.isValid());
    server = stand.build(patientTimeouts());
    db = openBook("book.sqlite");
    stand.signIn(*server->auth);
  }
  void TearDown() override {
    // Holders first, then anything still under way, then the books.
    if (sync) sync->close();
    if (link) link->close();
    if (sync) wait(waitForRun(sync->runInProgress()));
    sync.reset();
    link.reset();
    for (auto* b : {&db, &other}) {
      if (*b) wait((*b)->close());
      b->reset();
    }
  }

  std::unique_ptr<AppDatabase> openBook(const QString& name) {
    auto book = std::make_unique<AppDatabase>(dir.filePath(name));
    wait(checkSyncDevice(*book, stand.ids->current().deviceId));
    return book;
  }

  QString createShop(const QString& name, bool announce = true) { return createShopOn(*server, name, announce); }
  // Puts rows into the selected shop's book on the server through a second book and its engine.
  void fillServerBook(const QString& shop, const std::string& party = "Server party") {
    if (!other) other = openBook("other.sqlite");
    addParty(*other, party);
    pushWholeBook(*other, *server, shop);
  }

  std::shared_ptr<BookLinkRepository> repository(std::optional<QString> folder = std::nullopt) {
    const QString f = folder.value_or(dir.path());
    return std::make_shared<BookLinkRepository>(*db, *server->syncApi, [f] { return f; });
  }
  void makeLink(std::optional<QString> folder = std::nullopt) {
    link = std::make_unique<BookLinkCubit>(repository(folder), server->auth.get());
  }
  void makeSync(SyncCubit::Options o = quick()) {
    engine = std::make_shared<SyncEngine>(*db, *server->syncApi);
    sync = std::make_unique<SyncCubit>(db.get(), engine, link.get(), o);
  }
  static SyncCubit::Options quick() {
    SyncCubit::Options o;
    o.delay = std::chrono::milliseconds(300);
    o.period = std::chrono::hours(1);
    return o;
  }

  bool linkIs(LinkStatus status) {
    return waitFor([&] { return link->state().status == status; });
  }
  int syncRequests() const {
    int n = 0;
    for (const auto& r : stand.log(false))
      if (r.target.startsWith(QLatin1String("/v1/sync/"))) ++n;
    return n;
  }
  int pulls() const {
    int n = 0;
    for (const auto& r : stand.log(false))
      if (r.target.startsWith(QLatin1String("/v1/sync/pull"))) ++n;
    return n;
  }

  StandIn stand;
  QTemporaryDir dir;
  std::unique_ptr<ServerObjects> server;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<AppDatabase> other;
  std::unique_ptr<BookLinkCubit> link;
  std::shared_ptr<SyncEngine> engine;
  std::unique_ptr<SyncCubit> sync;
};

}  // namespace kestrava::test
