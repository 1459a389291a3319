#pragma once
// Two devices of one user against the real stand-in service: each with its own preferences
// (so its own device id), its own saved session, its own book file and sync engine, and the
// ledger holder open on the book as the program always has it (its change-log triggers fire on
// every write of the sync). A shop made by the first device is selected on the second; the first
// book is pushed whole, the second emptied for the shop, as linking does. The pieces a device is
// made of (its server objects, sign-in, its book's rows and the server's) serve the tests of the
// whole program too.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <map>
#include <memory>

#include "data/app_database.h"
#include "data/remote/stand_in_fixture.h"
#include "data/settings_rows.h"
#include "data/sync/sync_engine.h"
#include "logic/app_device_ids.h"
#include "logic/build_sync.h"
#include "logic/device_id.h"
#include "logic/ledger_cubit.h"
#include "logic/preferences.h"
#include "support/await_task.h"
#include "support/memory_secret_store.h"
#include "support/stand_in_service.h"
#include "support/wait_for.h"

namespace kestrava::test {

inline const QString kSyncPhone = QStringLiteral("+919876543210");

inline std::string newRowId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// table -> id -> the row's values, as written in the book.
using BookRows = std::map<std::string, std::map<std::string, LocalRow>>;

// The server objects of one device against the stand-in, its session kept in `secrets`.
inline std::unique_ptr<ServerObjects> deviceServer(const StandInService& service, AppDeviceIds& ids,
                                                   SecretStore& secrets, HttpTimeouts timeouts = patientTimeouts(),
                                                   std::shared_ptr<CallDeadlines> deadlines = nullptr) {
  BuildSyncOptions o;
  o.config = ServerConfig{service.baseUrl().toString(), StandInService::gatewayId(), StandInService::gatewaySecret(),
                          service.caCertificatePath()};
  o.secretStore = std::make_unique<ForwardingStore>(secrets);
  o.timeouts = timeouts;
  o.deadlines = std::move(deadlines);
  return buildSync(ids, std::move(o));
}

// Every device signs in as the same user, so they share its shops.
inline void signInAsSyncUser(ServerObjects& server, const StandInService& service) {
  wait(server.auth->requestCode(kSyncPhone));
  wait(server.auth->verify(service.lastCode(kSyncPhone), kSyncPhone));
}

// Every stored row of the fourteen tables of `book`, as its values.
inline BookRows bookRows(AppDatabase& book) {
  BookRows out;
  for (std::string_view t : kSyncOrder) {
    for (const WireRow& w : wait(wireRows(book, std::string(t)))) {
      out[std::string(t)][w.value(QStringLiteral("id")).toString().toStdString()] =
          sync_rows::fromWire(*sync_rows::bookTable(t), w);
    }
  }
  return out;
}

// The book the server holds for the shop the session of `server` names: every row, its last
// version, read from cursor 0.
inline BookRows serverBook(ServerObjects& server) {
  BookRows out;
  int64_t cursor = 0;
  for (;;) {
    const SyncPage page = wait(server.syncApi->pull(cursor, 500));
    for (const auto& [table, list] : page.rows) {
      const TableDecl* decl = sync_rows::bookTable(table.toStdString());
      if (!decl) continue;
      for (const WireRow& w : list)
        out[table.toStdString()][w.value(QStringLiteral("id")).toString().toStdString()] =
            sync_rows::fromWire(*decl, w);
    }
    cursor = page.nextCursor;
    if (!page.hasMore) break;
  }
  return out;
}

inline size_t rowCount(const BookRows& book) {
  size_t n = 0;
  for (const auto& [t, rows] : book) n += rows.size();
  return n;
}

class SyncDevice {
 public:
  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs;
  std::unique_ptr<AppDeviceIds> ids;
  MemorySecretStore secrets;
  std::unique_ptr<ServerObjects> server;
  std::unique_ptr<AppDatabase> book;
  std::unique_ptr<LedgerCubit> ledger;
  std::unique_ptr<SyncEngine> engine;
  QString shopId;
  int books = 0;

  void connect(const StandInService& service, HttpTimeouts timeouts,
               std::shared_ptr<CallDeadlines> deadlines = nullptr) {
    prefs = PreferencesStore::open(dir.filePath(QStringLiteral("prefs/preferences.json")));
    ids = std::make_unique<AppDeviceIds>(Preferences::unprefixed(prefs), QStringLiteral("1.2.2+22"),
                                         QStringLiteral("test-host"));
    server = deviceServer(service, *ids, secrets, timeouts, std::move(deadlines));
  }

  QString deviceId() const { return ids->current().deviceId; }

  void signIn(const StandInService& service) { signInAsSyncUser(*server, service); }

  ApiResponse call(QByteArray method, QString path, QJsonObject body) {
    ApiRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.auth = true;
    return wait(server->client->call(std::move(r)));
  }

  // A fresh book for `shop`: pushed whole on the next run, or emptied to take the shop's book.
  void openBook(const QString& shop, bool pushWhole, SyncEngine::Options options = {}) {
    engine.reset();
    closeLedger();
    book.reset();
    shopId = shop;
    book = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("book%1.sqlite").arg(++books)));
    const std::string device = deviceId().toStdString();
    auto record = [device](Connection& c) { settings_rows::recordSyncDevice(c, device); };
    wait(book->run(std::move(record)));
    if (pushWhole) {
      wait(book->customStatement("UPDATE sync_state SET shop_id = ?, cursor = 0, needs_full_resync = 1 WHERE id = 1",
                                 {shop.toStdString()}));
    } else {
      wait(book->emptyBookFor(shop.toStdString()));
    }
    engine = std::make_unique<SyncEngine>(*book, *server->syncApi, std::move(options));
    ledger = std::make_unique<LedgerCubit>(*book);
    EXPECT_TRUE(waitFor([this] { return ledger->state().loaded(); })) << "the ledger did not load";
  }

  void closeLedger() {
    if (!ledger) return;
    ledger->close();
    ledger.reset();
  }
  ~SyncDevice() {
    engine.reset();
    closeLedger();
  }

  SyncReport sync() { return wait(engine->sync(shopId)); }

  int64_t exec(const std::string& sql, std::vector<SqlValue> args = {}) {
    return wait(book->customStatement(sql, std::move(args)));
  }
  SqlValue value(const std::string& sql, std::vector<SqlValue> args = {}) {
    auto job = [sql, args](Connection& c) { return c.selectValue(sql, args); };
    return wait(book->run(std::move(job)));
  }
  int64_t count(const std::string& sql, std::vector<SqlValue> args = {}) {
    return std::get<int64_t>(value(sql, std::move(args)));
  }

  BookRows rows() { return bookRows(*book); }
};

struct SyncWorld {
  StandInService service;
  SyncDevice a, b;
  bool started = false;
  int shops = 0;

  explicit SyncWorld(HttpTimeouts timeouts = patientTimeouts(), std::shared_ptr<CallDeadlines> deadlines = nullptr) {
    started = service.start();
    EXPECT_TRUE(started) << service.error().toStdString();
    if (!started) return;
    a.connect(service, timeouts, deadlines);
    b.connect(service, timeouts, deadlines);
    a.signIn(service);
    b.signIn(service);
  }

  // A new shop on the server, selected on both devices, with a fresh book on each: the first
  // pushes its book whole, the second takes the shop's.
  QString newShop(SyncEngine::Options options = {}) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    a.call("POST", QStringLiteral("/v1/shops"),
           {{"shop_id", id}, {"name", QStringLiteral("Shop %1").arg(++shops)}, {"place", "Kochi"}});
    b.call("POST", QStringLiteral("/v1/shops/select"), {{"shop_id", id}});
    // The sessions learn their shop, as the shop calls' own refresh would do.
    wait(a.server->auth->refreshNow());
    wait(b.server->auth->refreshNow());
    a.openBook(id, true, options);
    b.openBook(id, false, options);
    return id;
  }

  int fault(const QJsonObject& f) const {
    const int id = service.addFault(f);
    EXPECT_GE(id, 0) << QJsonDocument(f).toJson().toStdString();
    return id;
  }

  BookRows serverRows() { return serverBook(*a.server); }
};

inline std::string shown(const SqlValue& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  if (const auto* t = std::get_if<std::string>(&v)) return '"' + *t + '"';
  return "NULL";
}

inline std::string shown(const LocalRow& row) {
  std::string out;
  for (const auto& [k, v] : row) out += " " + k + "=" + shown(v);
  return out;
}

// The first difference between two books, as text; empty when they are equal row for row.
inline std::string firstDifference(const BookRows& x, const BookRows& y, const char* xName, const char* yName) {
  for (std::string_view t : kSyncOrder) {
    const std::string table(t);
    static const std::map<std::string, LocalRow> none;
    const auto& xs = x.count(table) ? x.at(table) : none;
    const auto& ys = y.count(table) ? y.at(table) : none;
    for (const auto& [id, row] : xs) {
      const auto it = ys.find(id);
      if (it == ys.end()) return table + " " + id + " is in " + xName + " only";
      if (it->second != row) {
        for (size_t i = 0; i < row.size(); ++i)
          if (!(row[i].second == it->second[i].second))
            return table + " " + id + " differs in " + row[i].first + " between " + xName + " and " + yName + ":" +
                   shown(row) + " /" + shown(it->second);
      }
    }
    for (const auto& [id, row] : ys)
      if (!xs.count(id)) return table + " " + id + " is in " + yName + " only";
  }
  return {};
}

}  // namespace kestrava::test
