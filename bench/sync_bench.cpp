// A generated book pushed whole to the real stand-in service and pulled whole into a new book,
// in rows per second, next to a raw insert of the same rows into a new book in one transaction.
// KESTRAVA_BENCH_SMALL=1: the one-year book instead of the five-year one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

#include "bench_support.h"
#include "data/settings_rows.h"
#include "data/sync/sync_engine.h"
#include "data/table_descriptors.h"
#include "logic/app_device_ids.h"
#include "logic/build_sync.h"
#include "logic/preferences.h"
#include "support/memory_secret_store.h"
#include "support/stand_in_service.h"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

// Notes when the first pull of a run starts, so the push phase can be timed on its own.
class TimedApi : public SyncApi {
 public:
  explicit TimedApi(HttpClient& client) : SyncApi(client) {}
  QCoro::Task<SyncPage> pull(int64_t cursor, int limit) override {
    if (!firstPull.isValid()) firstPull.start();
    QElapsedTimer t;
    t.start();
    SyncPage page = co_await SyncApi::pull(cursor, limit);
    inPull += t.nsecsElapsed();
    co_return page;
  }
  QCoro::Task<std::vector<PushResult>> push(PushBody rows) override {
    QElapsedTimer t;
    t.start();
    auto r = co_await SyncApi::push(std::move(rows));
    inPush += t.nsecsElapsed();
    co_return r;
  }
  QElapsedTimer firstPull;
  qint64 inPull = 0, inPush = 0;
};

struct Device {
  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs;
  std::unique_ptr<AppDeviceIds> ids;
  test::MemorySecretStore secrets;
  std::unique_ptr<ServerObjects> server;
  std::unique_ptr<TimedApi> api;

  class Forward : public SecretStore {
   public:
    explicit Forward(SecretStore& to) : to_(to) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await to_.read(key); }
    QCoro::Task<> write(QString key, QString value) override { co_await to_.write(key, value); }
    QCoro::Task<> remove(QString key) override { co_await to_.remove(key); }

   private:
    SecretStore& to_;
  };

  Device(const test::StandInService& s, const QString& phone) {
    prefs = PreferencesStore::open(dir.filePath("prefs/preferences.json"));
    ids = std::make_unique<AppDeviceIds>(Preferences::unprefixed(prefs), "1.0", "bench");
    BuildSyncOptions o;
    o.config = ServerConfig{s.baseUrl().toString(), test::StandInService::gatewayId(),
                            test::StandInService::gatewaySecret(), s.caCertificatePath()};
    o.secretStore = std::make_unique<Forward>(secrets);
    server = buildSync(*ids, std::move(o));
    api = std::make_unique<TimedApi>(*server->client);
    await(server->auth->requestCode(phone));
    await(server->auth->verify(s.lastCode(phone), phone));
  }

  void call(const char* path, QJsonObject body) {
    ApiRequest r;
    r.path = QString::fromLatin1(path);
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.auth = true;
    await(server->client->call(std::move(r)));
  }
};

int64_t bookRows(AppDatabase& db) {
  auto job = [](Connection& c) {
    int64_t n = 0;
    for (std::string_view t : kSyncOrder)
      n += std::get<int64_t>(c.selectValue("SELECT COUNT(*) FROM " + std::string(t)));
    return n;
  };
  return await(db.run(job));
}

void link(AppDatabase& db, const Device& d, const QString& shop, bool pushWhole) {
  const std::string device = d.ids->current().deviceId.toStdString();
  auto record = [device](Connection& c) { settings_rows::recordSyncDevice(c, device); };
  await(db.run(std::move(record)));
  if (pushWhole) {
    await(db.customStatement("UPDATE sync_state SET shop_id = ?, cursor = 0, needs_full_resync = 1", {shop.toStdString()}));
  } else {
    await(db.emptyBookFor(shop.toStdString()));
  }
}

double seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const BookSize size = qEnvironmentVariableIsSet("KESTRAVA_BENCH_SMALL") ? BookSize::oneYear : BookSize::fiveYears;
  test::StandInService service;
  if (!service.start()) {
    std::fprintf(stderr, "the stand-in service did not start: %s\n", qPrintable(service.error()));
    return 1;
  }
  const QString phone = "+919876543210";
  Device first(service, phone), second(service, phone);
  const QString shop = QUuid::createUuid().toString(QUuid::WithoutBraces);
  first.call("/v1/shops", {{"shop_id", shop}, {"name", "Bench"}, {"place", "Kochi"}});
  second.call("/v1/shops/select", {{"shop_id", shop}});

  QTemporaryDir dir;
  AppDatabase source(dir.filePath("source.sqlite"));
  generateBookNow(source, size);
  const int64_t rows = bookRows(source);

  // Raw insert: every row of the book, read as wire rows, into a new book in one transaction.
  std::vector<std::pair<const TableDecl*, std::vector<WireRow>>> all;
  for (std::string_view t : kSyncOrder) all.emplace_back(sync_rows::bookTable(t), await(wireRows(source, std::string(t))));
  AppDatabase raw(dir.filePath("raw.sqlite"));
  await(raw.customSelect("SELECT 1"));
  QElapsedTimer clock;
  clock.start();
  auto insertAll = [&all](Connection& c) {
    c.execute("INSERT INTO sync_applying (id) VALUES (1)");
    c.execute("PRAGMA defer_foreign_keys = ON");
    for (const auto& [decl, list] : all) {
      c.execute("DELETE FROM " + std::string(decl->name) + " WHERE true");
      std::string names, marks;
      for (const ColumnDecl& col : decl->columns) {
        names += (names.empty() ? "" : ", ") + std::string(col.name);
        marks += marks.empty() ? "?" : ", ?";
      }
      const std::string sql = "INSERT INTO " + std::string(decl->name) + " (" + names + ") VALUES (" + marks + ")";
      for (const WireRow& w : list) {
        std::vector<SqlValue> args;
        for (auto& [k, v] : sync_rows::fromWire(*decl, w)) args.push_back(std::move(v));
        c.cached(sql)->bindAll(args).run();
      }
    }
    c.execute("DELETE FROM sync_applying WHERE true");
  };
  await(raw.transaction(std::move(insertAll)));
  const double rawSeconds = seconds(clock);
  AppDatabase written(dir.filePath("written.sqlite"));
  await(written.customSelect("SELECT 1"));
  clock.restart();
  auto writeAll = [&all](Connection& c) {
    c.execute("INSERT INTO sync_applying (id) VALUES (1)");
    c.execute("PRAGMA defer_foreign_keys = ON");
    for (const auto& [decl, list] : all)
      for (const WireRow& w : list) sync_rows::writeServerRow(c, decl->name, w, 1);
    c.execute("DELETE FROM sync_applying WHERE true");
  };
  await(written.transaction(std::move(writeAll)));
  const double writtenSeconds = seconds(clock);
  all.clear();

  // Full push (the run's pull of its own rows left out), then the initial pull on the second device.
  link(source, first, shop, true);
  SyncEngine pusher(source, *first.api);
  clock.restart();
  await(pusher.sync(shop));
  const double pushSeconds = static_cast<double>(clock.nsecsElapsed() - first.api->firstPull.nsecsElapsed()) / 1e9;

  AppDatabase target(dir.filePath("target.sqlite"));
  link(target, second, shop, false);
  SyncEngine puller(target, *second.api);
  clock.restart();
  await(puller.sync(shop));
  const double pullSeconds = seconds(clock);
  const int64_t pulled = bookRows(target);

  std::printf("[%s] %lld rows\n", nameOf(size), static_cast<long long>(rows));
  std::printf("[%s] raw insert into a new book: %.2f s, %.0f rows/s\n", nameOf(size), rawSeconds, rows / rawSeconds);
  std::printf("[%s] the same rows written as pulled rows in one transaction: %.2f s\n", nameOf(size), writtenSeconds);
  std::printf("[%s] full push to the stand-in:  %.2f s, %.0f rows/s\n", nameOf(size), pushSeconds, rows / pushSeconds);
  std::printf("[%s] waiting for the server: push %.2f s, pull %.2f s\n", nameOf(size), first.api->inPush / 1e9,
              second.api->inPull / 1e9);
  std::printf("[%s] initial pull of %lld rows:  %.2f s, %.0f rows/s (%.1fx the raw insert's time; aim >= 50000 rows/s, <= 3x)\n",
              nameOf(size), static_cast<long long>(pulled), pullSeconds, pulled / pullSeconds, pullSeconds / rawSeconds);
  await(source.close());
  await(raw.close());
  await(written.close());
  await(target.close());
  return pulled == rows ? 0 : 1;
}
