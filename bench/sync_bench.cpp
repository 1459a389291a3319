// Generated books pushed whole to the real stand-in service and pulled whole into a new book, in
// rows per second, next to a raw insert of the same rows into a new book in one transaction: the
// five-year book, then the one-year book, in one run. KESTRAVA_BENCH_SMALL=1: the one-year book only.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <vector>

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
  QCoro::Task<SyncPage> pull(int64_t cursor, int limit, std::optional<QString> shop) override {
    // Only the first pull after reset() starts this clock; later pages leave it running, so its
    // elapsed time reaches back to the moment the sync turned from pushing to pulling.
    if (!firstPull.isValid()) firstPull.start();
    QElapsedTimer t;
    t.start();
    SyncPage page = co_await SyncApi::pull(cursor, limit, std::move(shop));
    // The timer runs across the co_await, so the sum holds the whole wait for the answer but none
    // of the caller's work on the page. A pull that throws adds nothing.
    inPull += t.nsecsElapsed();
    co_return page;
  }
  QCoro::Task<std::vector<PushResult>> push(PushBody rows, std::optional<QString> shop) override {
    QElapsedTimer t;
    t.start();
    auto r = co_await SyncApi::push(std::move(rows), std::move(shop));
    inPush += t.nsecsElapsed();
    co_return r;
  }
  void reset() {
    // An invalid timer makes the next pull start it afresh. Without this, the second book of a run
    // would be measured against the first book's pull.
    firstPull.invalidate();
    inPull = inPush = 0;
  }
  QElapsedTimer firstPull;
  // Nanoseconds summed over the calls; measure() divides them by 1e9.
  qint64 inPull = 0, inPush = 0;
};

// One signed-in device with its own preferences, ids and secrets. The member order matters, as
// destruction runs backwards: api goes before the server whose client it refers to, and secrets
// outlives the server whose store forwards to it.
struct Device {
  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs;
  std::unique_ptr<AppDeviceIds> ids;
  test::MemorySecretStore secrets;
  std::unique_ptr<ServerObjects> server;
  std::unique_ptr<TimedApi> api;

  // The sync options take ownership of their store, while secrets is a plain member; this passes
  // each call on by reference, so the values stay in the Device.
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
    // The request has to finish first, because the next line reads from the service the code
    // issued for this phone.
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

// Counts only the tables in kSyncOrder, so the source and the pulled book are compared over the
// same set. Table names cannot be bound as SQL parameters, hence the joined text.
int64_t bookRows(AppDatabase& db) {
  auto job = [](Connection& c) {
    int64_t n = 0;
    for (std::string_view t : kSyncOrder)
      n += std::get<int64_t>(c.selectValue("SELECT COUNT(*) FROM " + std::string(t)));
    return n;
  };
  return await(db.run(job));
}

// Has to run before the book's first sync: it records the device's id in the book, then ties the
// book to the shop in one of two ways, keeping its rows for a push or emptying it for a pull.
void link(AppDatabase& db, const Device& d, const QString& shop, bool pushWhole) {
  const std::string device = d.ids->current().deviceId.toStdString();
  auto record = [device](Connection& c) { settings_rows::recordSyncDevice(c, device); };
  await(db.run(std::move(record)));
  if (pushWhole) {
    await(db.customStatement("UPDATE sync_state SET shop_id = ?, cursor = 0, needs_full_resync = 1",
                             {shop.toStdString()}));
  } else {
    await(db.emptyBookFor(shop.toStdString()));
  }
}

double seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

// Every row of `sourcePath`, read as wire rows in slices, inserted into `raw` in one transaction
// with one prepared statement per table; only the inserts are timed.
double rawInsert(AppDatabase& raw, const std::string& sourcePath) {
  auto insertAll = [sourcePath](Connection& c) {
    // A second, read-only connection reads the source, so the reads are not part of the
    // transaction being measured.
    auto source = Connection::open(sourcePath, SQLITE_OPEN_READONLY);
    QElapsedTimer clock;
    qint64 spent = 0;
    // This marker row exists only inside the transaction: it is deleted again before the commit,
    // so the finished book does not keep it.
    c.execute("INSERT INTO sync_applying (id) VALUES (1)");
    // Foreign keys are then checked at the commit instead of at each insert, so a row may arrive
    // before the one it refers to. SQLite drops this setting when the transaction ends, so it has
    // to be set inside it.
    c.execute("PRAGMA defer_foreign_keys = ON");
    for (std::string_view t : kSyncOrder) {
      const TableDecl* decl = sync_rows::bookTable(t);
      // Rows the new book already holds go first, so they cannot collide with the source's keys.
      c.execute("DELETE FROM " + std::string(t) + " WHERE true");
      std::string names, marks;
      for (const ColumnDecl& col : decl->columns) {
        // Columns a and b give the names "a, b" and the marks "?, ?". The bind loop below counts
        // upwards, so it relies on fromWire giving its values in this same column order.
        names += (names.empty() ? "" : ", ") + std::string(col.name);
        marks += marks.empty() ? "?" : ", ?";
      }
      const std::string sql = "INSERT INTO " + std::string(t) + " (" + names + ") VALUES (" + marks + ")";
      // Pages by the last rowid seen instead of an offset, so a late slice costs no more to find
      // than an early one. 45,000 rows come as 20,000, 20,000 and 5,000; an empty fourth slice
      // ends the loop.
      int64_t after = 0;
      for (;;) {
        std::vector<WireRow> slice;
        int64_t last = after;
        for (const ResultRow& r : source->select(
                 "SELECT rowid AS rowid_, * FROM " + std::string(t) + " WHERE rowid > ? ORDER BY rowid LIMIT 20000",
                 {after})) {
          last = std::get<int64_t>(r.at("rowid_"));
          slice.push_back(sync_rows::toWire(*decl, r));
        }
        if (slice.empty()) break;
        after = last;
        // From here the time covers turning wire rows back into column values, binding and
        // running; reading the source and toWire stay outside it.
        clock.start();
        auto insert = c.cached(sql);
        for (const WireRow& w : slice) {
          int i = 0;
          // SQLite numbers parameters from 1, so i is raised before its first use.
          for (auto& [k, v] : sync_rows::fromWire(*decl, w)) insert->bind(++i, v);
          insert->run();
          insert->reset();
        }
        spent += clock.nsecsElapsed();
      }
    }
    c.execute("DELETE FROM sync_applying WHERE true");
    // Restarted as the last step and handed out by value: the commit happens after this function
    // returns, so the caller's reading of the clock adds it. 1.2 s of inserts and 0.3 s until the
    // commit is done give 1.5 s.
    clock.start();
    return std::pair<qint64, QElapsedTimer>{spent, clock};
  };
  auto [spent, commitClock] = await(raw.transaction(std::move(insertAll)));
  return static_cast<double>(spent + commitClock.nsecsElapsed()) / 1e9;
}

struct SyncFigures {
  BookSize size;
  int64_t rows = 0, pulled = 0;
  double raw = 0, push = 0, pull = 0, pushWait = 0, pullWait = 0;
  double pushPeakMiB = 0, beforePushMiB = 0;  // this process's resident memory (the stand-in is another)
};

SyncFigures measure(BookSize size, const QString& folder, Device& first, Device& second) {
  SyncFigures f{size};
  // A new shop for each book, so the second book of a run does not pull the first one's rows.
  const QString shop = QUuid::createUuid().toString(QUuid::WithoutBraces);
  first.call("/v1/shops", {{"shop_id", shop}, {"name", "Bench"}, {"place", "Kochi"}});
  first.call("/v1/shops/select", {{"shop_id", shop}});
  second.call("/v1/shops/select", {{"shop_id", shop}});
  await(first.server->auth->refreshNow());
  await(second.server->auth->refreshNow());
  first.api->reset();
  second.api->reset();

  const QString tag = QString::fromLatin1(tagOf(size));
  const QString sourcePath = folder + "/source-" + tag + ".sqlite";
  generateBookFile(size, sourcePath);
  AppDatabase source(sourcePath);
  f.rows = bookRows(source);

  {
    AppDatabase raw(folder + "/raw-" + tag + ".sqlite");
    await(raw.customSelect("SELECT 1"));
    f.raw = rawInsert(raw, sourcePath.toStdString());
    await(raw.close());
    QFile::remove(folder + "/raw-" + tag + ".sqlite");
  }

  const char* n = nameOf(size);
  std::printf("[%s] raw insert done, pushing the book\n", n);
  // A long stage follows; the flush shows the progress line at once even when the output goes to a
  // pipe or a file.
  std::fflush(stdout);
  // Full push (the run's pull of its own rows left out), then the initial pull on the second device.
  link(source, first, shop, true);
  {
    // The block ends the engine's life before the database it works on is closed.
    SyncEngine pusher(source, *first.api);
    f.beforePushMiB = statusMiB("VmRSS:");
    // Generating the book and the raw insert ran in this same process; without the reset their
    // peak could be reported as the push's.
    resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    await(pusher.sync(shop));
    f.pushPeakMiB = statusMiB("VmHWM:");
    // Takes off everything since the first pull began: a sync of 10 s whose first pull started 2 s
    // before the end counts as 8 s of push. It needs the sync to have pulled at least once, since
    // an unstarted timer has no defined elapsed time.
    f.push = static_cast<double>(clock.nsecsElapsed() - first.api->firstPull.nsecsElapsed()) / 1e9;
    f.pushWait = first.api->inPush / 1e9;
  }
  await(source.close());
  QFile::remove(sourcePath);

  std::printf("[%s] push done, pulling the book\n", n);
  std::fflush(stdout);
  const QString targetPath = folder + "/target-" + tag + ".sqlite";
  AppDatabase target(targetPath);
  link(target, second, shop, false);
  {
    SyncEngine puller(target, *second.api);
    QElapsedTimer clock;
    clock.start();
    await(puller.sync(shop));
    // The whole sync counts here, including writing the rows into the book; pullWait is the share
    // spent inside the pull calls.
    f.pull = seconds(clock);
    f.pullWait = second.api->inPull / 1e9;
  }
  f.pulled = bookRows(target);
  await(target.close());
  QFile::remove(targetPath);

  std::printf("[%s] %lld rows\n", n, static_cast<long long>(f.rows));
  std::printf("[%s] raw insert into a new book:  %.2f s, %.0f rows/s\n", n, f.raw, f.rows / f.raw);
  std::printf("[%s] full push to the stand-in:   %.2f s, %.0f rows/s (waiting for the answers %.2f s)\n", n, f.push,
              f.rows / f.push, f.pushWait);
  std::printf("[%s] peak resident memory during the push %.0f MiB (%.0f MiB before it; aim <= 600 MiB)  [%s]\n", n,
              f.pushPeakMiB, f.beforePushMiB, qPrintable(machine()));
  std::printf(
      "[%s] initial pull of %lld rows: %.2f s, %.0f rows/s (waiting for the pages %.2f s), %.1fx the raw insert's "
      "time\n",
      n, static_cast<long long>(f.pulled), f.pull, f.pulled / f.pull, f.pullWait, f.pull / f.raw);
  std::fflush(stdout);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<BookSize> sizes = {BookSize::fiveYears, BookSize::oneYear};
  // Being set is enough, whatever the value: KESTRAVA_BENCH_SMALL=0 also leaves only the one-year
  // book.
  if (qEnvironmentVariableIsSet("KESTRAVA_BENCH_SMALL")) sizes = {BookSize::oneYear};
  test::StandInService service;
  if (!service.start()) {
    std::fprintf(stderr, "the stand-in service did not start: %s\n", qPrintable(service.error()));
    return 1;
  }
  const QString phone = "+919876543210";
  // Both devices sign in with the same phone and serve every book of the run. Declared after the
  // service, they are destroyed before it.
  Device first(service, phone), second(service, phone);
  QTemporaryDir dir;
  std::vector<SyncFigures> all;
  for (BookSize size : sizes) {
    try {
      all.push_back(measure(size, dir.path(), first, second));
    } catch (const ApiException& e) {
      // What the service saw last, to tell a slow answer from a dropped one.
      const QJsonArray log = service.requestLog();
      // Signed arithmetic keeps a short log in range: 10 entries start at index 7, while 2 entries
      // give -1, which is raised to 0.
      for (qsizetype i = std::max<qsizetype>(0, log.size() - 3); i < log.size(); ++i) {
        const QJsonObject o = log[i].toObject();
        std::fprintf(stderr, "  %s %s -> %d %s\n", qPrintable(o.value("method").toString()),
                     qPrintable(o.value("target").toString().left(80)), o.value("status").toInt(),
                     qPrintable(o.value("fault").toString()));
      }
      std::fprintf(stderr, "[%s] failed: %s\n", nameOf(size), qPrintable(e.code()));
      return 1;
    }
  }

  std::printf(
      "\nbook                     rows    raw insert/s   push rows/s   pull rows/s   pull/raw time (aim: pull >= 50000 "
      "rows/s, <= 3x)\n");
  bool whole = true;
  for (const SyncFigures& f : all) {
    std::printf("%-22s %9lld %14.0f %13.0f %13.0f %10.1fx\n", nameOf(f.size), static_cast<long long>(f.rows),
                f.rows / f.raw, f.rows / f.push, f.pulled / f.pull, f.pull / f.raw);
    // Only the row counts decide the exit code; the aims for speed and memory are printed but not
    // enforced. One missing row in any book makes the program return 1.
    whole = whole && f.pulled == f.rows;
  }
  return whole ? 0 : 1;
}
