// The sync holder against the real stand-in and engine on real books: when runs start (linking,
// new outbox entries after the delay, the period, resume, "Sync now"), one run at a time, what a
// run publishes, and that nothing runs once the link is gone. Tests about the delay or the period
// put the holder's timers on a virtual clock; elsewhere the delay is short and the timers real.
#include <qcoro/qcorotimer.h>

#include "logic/sync/sync_fixture.h"
#include "support/virtual_timers.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace kestrava::test;
using namespace std::chrono_literals;

namespace {

TEST(WaitingForShopBook, ByLinkStatusAndSyncInfo) {
  const QDateTime t = QDateTime::currentDateTime();
  struct Case {
    BookLinkState link;
    SyncInfo sync;
    bool want;
  } cases[] = {
      {linkAt(LinkStatus::checking), {}, true},
      {linkAt(LinkStatus::needsReplace), {}, true},
      {linkAt(LinkStatus::needsReplace, std::nullopt, std::nullopt, true), {}, false},
      {linkAt(LinkStatus::linked), syncAt(SyncStatus::idle), true},
      {linkAt(LinkStatus::linked), syncAt(SyncStatus::syncing), true},
      {linkAt(LinkStatus::linked), syncAt(SyncStatus::failed), false},
      {linkAt(LinkStatus::linked), syncAt(SyncStatus::idle, t), false},
      {linkAt(LinkStatus::off), {}, false},
      {linkAt(LinkStatus::waiting), {}, false},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(waitingForShopBook(c.link, c.sync), c.want) << "case " << i++;
}

TEST(CheckSyncDevice, RecordsTheIdAndAsksForAFullResyncOnlyAfterAnotherDevice) {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath(QStringLiteral("book.sqlite")));
  // A new book has no device: the id is recorded, the flag left.
  wait(checkSyncDevice(db, QStringLiteral("device-1")));
  EXPECT_EQ(syncRow(db).deviceId, "device-1");
  EXPECT_EQ(syncRow(db).full, 0);
  // The same id again writes nothing.
  int changes = 0;
  auto sub = db.onTablesUpdated({"sync_state"}, [&](const std::set<std::string>&) { ++changes; });
  wait(checkSyncDevice(db, QStringLiteral("device-1")));
  EXPECT_EQ(changes, 0);
  // Another id: recorded, and the next run sends everything.
  wait(checkSyncDevice(db, QStringLiteral("device-2")));
  EXPECT_EQ(syncRow(db).deviceId, "device-2");
  EXPECT_EQ(syncRow(db).full, 1);
  EXPECT_EQ(changes, 1);
  sub.cancel();
  wait(db.close());
}

class Sync : public SyncFixture {
 protected:
  // Links this (unused) book to a shop and turns the holder on.
  void linkAndStart(SyncCubit::Options o = quick()) {
    makeLink();
    makeSync(o);
    QObject::connect(sync.get(), &StateHolderBase::changed, [this] {
      const SyncStatus s = sync->state().status;
      if (s == SyncStatus::syncing && last != SyncStatus::syncing) ++runs;
      last = s;
      statuses.push_back(s);
    });
    shop = createShop(QStringLiteral("Shop A"));
    ASSERT_TRUE(linkIs(LinkStatus::linked));
  }
  bool settled() {
    return waitFor([&] {
      const SyncStatus st = sync->state().status;
      return !sync->runInProgress() && (st == SyncStatus::idle || st == SyncStatus::failed);
    });
  }
  QString shop;
  int runs = 0;
  SyncStatus last = SyncStatus::off;
  std::vector<SyncStatus> statuses;
};

TEST_F(Sync, OffUntilLinkedThenARunAtOnceBringsTheShopsBook) {
  makeLink();
  makeSync();
  EXPECT_EQ(sync->state(), SyncInfo{});
  // Off: nothing runs and the answer is there at once.
  auto task = sync->syncNow();
  EXPECT_TRUE(task.isReady());
  EXPECT_FALSE(sync->runInProgress());

  // Another device filled the shop's book; this unused book pulls it whole.
  shop = createShop(QStringLiteral("Shop A"), false);
  fillServerBook(shop, "From the other device");
  wait(server->auth->refreshNow());
  ASSERT_TRUE(linkIs(LinkStatus::linked));
  ASSERT_TRUE(waitFor([&] { return sync->state().status == SyncStatus::idle && sync->state().lastSynced; }));
  EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM parties WHERE name = 'From the other device'"), 1);
  EXPECT_FALSE(sync->state().error);
  EXPECT_EQ(sync->state().waiting, 0);
  EXPECT_FALSE(waitingForShopBook(link->state(), sync->state()));
  // The last-synced time is the sync state's last pull.
  const int64_t pulled = std::get<int64_t>(scalarOf(*db, "SELECT last_pull_at FROM sync_state"));
  EXPECT_EQ(sync->state().lastSynced->toMSecsSinceEpoch(), pulled);
}

TEST_F(Sync, CallsDuringARunGiveExactlyOneMoreRun) {
  auto clock = std::make_shared<VirtualTimers>();
  SyncCubit::Options o = quick();
  o.timers = clock;
  linkAndStart(o);
  ASSERT_TRUE(settled());
  const int before = runs;
  stand.hold(QStringLiteral("/v1/sync/pull"));
  auto first = sync->syncNow();
  ASSERT_TRUE(sync->runInProgress());
  auto flight = sync->runInProgress();
  auto second = sync->syncNow();
  auto third = sync->syncNow();
  auto fourth = sync->syncNow();
  EXPECT_EQ(sync->runInProgress(), flight);
  // Every call ends with the run and the one it owes.
  stand.release();
  wait(std::move(third));
  EXPECT_TRUE(flight->done());
  EXPECT_EQ(runs - before, 2);
  EXPECT_TRUE(second.isReady());
  EXPECT_TRUE(fourth.isReady());
  EXPECT_TRUE(first.isReady());
  EXPECT_EQ(sync->state().status, SyncStatus::idle);
  // Nothing is owed any more: no timer but the period.
  EXPECT_EQ(clock->running(), std::vector{o.period});
  clock->advance(o.delay);
  EXPECT_FALSE(sync->runInProgress());
  EXPECT_EQ(runs - before, 2);
}

TEST_F(Sync, EditsStartOneRunADelayAfterTheLastNewEntry) {
  // The holder's timers on a virtual clock: only the test moves time on, so however slow the
  // writes are, the second entry lands inside the delay the first one started.
  auto clock = std::make_shared<VirtualTimers>();
  SyncCubit::Options o = quick();
  o.delay = std::chrono::seconds(10);
  o.timers = clock;
  linkAndStart(o);
  ASSERT_TRUE(settled());
  const int before = runs;
  // Linked and idle: only the period runs.
  EXPECT_EQ(clock->running(), std::vector{o.period});
  addParty(*db, "First");
  ASSERT_TRUE(waitFor([&] { return sync->state().waiting == 1; }));
  EXPECT_TRUE(clock->running(o.delay));
  clock->advance(o.delay - 1ms);
  addParty(*db, "Second");
  ASSERT_TRUE(waitFor([&] { return sync->state().waiting == 2; }));
  // The second entry started the delay over.
  clock->advance(o.delay - 1ms);
  EXPECT_EQ(runs, before);
  EXPECT_FALSE(sync->runInProgress());
  clock->advance(1ms);
  EXPECT_EQ(runs, before + 1);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitFor([&] { return sync->state().waiting == 0; }));
  // The outbox only lost entries: no delay is running, and no further run comes.
  EXPECT_EQ(clock->running(), std::vector{o.period});
  clock->advance(o.delay * 3);
  EXPECT_EQ(runs - before, 1);
  EXPECT_EQ(sync->state().status, SyncStatus::idle);
}

TEST_F(Sync, TheWaitingCountIsTheBooksOutboxAlsoWhileOff) {
  makeLink();
  makeSync();
  ASSERT_EQ(sync->state().status, SyncStatus::off);
  // Many entries in one write, an edit of rows already waiting, and entries sent.
  wait(db->transaction([](Connection& c) {
    for (int i = 0; i < 1500; ++i)
      c.execute("INSERT INTO parties (id, name, created_at, updated_at) VALUES (?, ?, 1, 1)",
                {newId(), "Party " + std::to_string(i)});
  }));
  ASSERT_TRUE(waitFor([&] { return sync->state().waiting == 1500; }));
  wait(db->transaction(
      [](Connection& c) { c.execute("UPDATE parties SET name = name || '!', updated_at = updated_at + 1"); }));
  wait(db->transaction([](Connection& c) {
    c.execute("DELETE FROM sync_outbox WHERE rowid IN (SELECT rowid FROM sync_outbox ORDER BY rowid LIMIT 400)");
  }));
  ASSERT_TRUE(waitFor([&] { return sync->state().waiting == 1100; }));
  EXPECT_EQ(sync->state().waiting, countOf(*db, "SELECT COUNT(*) FROM sync_outbox"));
  EXPECT_EQ(sync->state().status, SyncStatus::off);
  EXPECT_FALSE(sync->runInProgress());
}

TEST_F(Sync, AFailedRunKeepsWhatWasKnownAndTheNextSuccessClearsTheError) {
  linkAndStart();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(sync->state().lastSynced);
  const QDateTime lastSynced = *sync->state().lastSynced;
  stand.addFault({{"kind", "error"}, {"path", "/v1/sync/push"}, {"status", 503}, {"code", "unavailable"}});
  addParty(*db, "Ravi");
  ASSERT_TRUE(waitFor([&] { return sync->state().status == SyncStatus::failed; }));
  SyncInfo failed = sync->state();
  EXPECT_EQ(failed.error, QStringLiteral("unavailable"));
  EXPECT_EQ(failed.lastSynced, lastSynced);
  EXPECT_EQ(failed.waiting, 1);
  EXPECT_EQ(failed.refused, 0);
  EXPECT_FALSE(waitingForShopBook(link->state(), failed));
  // "Sync now" tries again.
  wait(sync->syncNow());
  EXPECT_EQ(sync->state().status, SyncStatus::idle);
  EXPECT_FALSE(sync->state().error);
  EXPECT_EQ(sync->state().waiting, 0);
}

TEST_F(Sync, RefusedRowsAreCountedOverRunsAndKept) {
  linkAndStart();
  ASSERT_TRUE(settled());
  const std::string a = newId(), b = newId();
  stand.addFault({{"kind", "verdict"},
                  {"table", "parties"},
                  {"id", QString::fromStdString(a)},
                  {"status", "rejected"},
                  {"reason", "not_allowed"}});
  stand.addFault(
      {{"kind", "verdict"}, {"table", "parties"}, {"id", QString::fromStdString(b)}, {"status", "rejected"}});
  wait(db->insert(PartiesCompanion::insert("A").copyWith({.id = Value<std::string>(a)})));
  wait(sync->syncNow());
  EXPECT_EQ(sync->state().refused, 1);
  wait(db->insert(PartiesCompanion::insert("B").copyWith({.id = Value<std::string>(b)})));
  wait(sync->syncNow());
  EXPECT_EQ(sync->state().refused, 2);
  ASSERT_EQ(sync->refusedRows().size(), 2u);
  EXPECT_EQ(sync->refusedRows()[0], (RefusedRow{"parties", a, "not_allowed"}));
  EXPECT_EQ(sync->refusedRows()[1].id, b);
}

TEST_F(Sync, ThePeriodKeepsRunningAfterAFailure) {
  auto clock = std::make_shared<VirtualTimers>();
  SyncCubit::Options o = quick();
  o.timers = clock;
  linkAndStart(o);
  ASSERT_TRUE(settled());
  const int before = runs;
  stand.addFault({{"kind", "error"}, {"path", "/v1/sync/pull"}, {"status", 500}, {"code", "server_error"}});
  // One run a period, the one after a failure too.
  clock->advance(o.period - 1ms);
  EXPECT_EQ(runs, before);
  clock->advance(1ms);
  EXPECT_EQ(runs, before + 1);
  ASSERT_TRUE(waitFor([&] { return sync->state().status == SyncStatus::failed; }));
  EXPECT_EQ(clock->running(), std::vector{o.period});
  clock->advance(o.period);
  EXPECT_EQ(runs, before + 2);
  ASSERT_TRUE(settled());
  EXPECT_EQ(sync->state().status, SyncStatus::idle);
  EXPECT_FALSE(sync->state().error);
}

TEST_F(Sync, ResumeRunsOnlyWhileLinked) {
  linkAndStart();
  ASSERT_TRUE(settled());
  const int before = runs;
  sync->resumed();
  EXPECT_TRUE(sync->runInProgress());
  ASSERT_TRUE(settled());
  EXPECT_EQ(runs - before, 1);

  wait(server->auth->signOut());
  ASSERT_TRUE(waitFor([&] { return sync->state().status == SyncStatus::off; }));
  stand.service.clearRequestLog();
  sync->resumed();
  EXPECT_FALSE(sync->runInProgress());
  EXPECT_TRUE(sync->syncNow().isReady());
  EXPECT_EQ(syncRequests(), 0);
}

// Unlinked during a run, by signing out or by choosing another shop: the run ends without a word,
// and nothing starts afterwards, neither by the timers nor by new entries.
TEST_F(Sync, NoRunAfterUnlinkAndTheRunningOneSaysNothing) {
  auto clock = std::make_shared<VirtualTimers>();
  for (const bool otherShop : {false, true}) {
    SCOPED_TRACE(otherShop ? "another shop" : "signed out");
    SyncCubit::Options o = quick();
    o.timers = clock;
    linkAndStart(o);
    ASSERT_TRUE(settled());
    // Held until the shop change or sign-out has landed while the run waits.
    stand.hold(QStringLiteral("/v1/sync/pull"));
    addParty(*db, "During the run");
    auto running = sync->syncNow();
    auto flight = sync->runInProgress();
    ASSERT_TRUE(flight);
    if (otherShop) {
      const QString b = createShop(QStringLiteral("Shop B"));
      ASSERT_TRUE(linkIs(LinkStatus::needsReplace));
      EXPECT_EQ(link->state().shopId, b);
    } else {
      wait(server->auth->signOut());
      ASSERT_TRUE(linkIs(LinkStatus::off));
    }
    EXPECT_EQ(sync->state().status, SyncStatus::off);
    const size_t seenBefore = statuses.size();
    stand.release();
    wait(std::move(running));
    EXPECT_TRUE(flight->done());
    // Only waiting counts changed since.
    for (size_t i = seenBefore; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], SyncStatus::off);
    stand.service.clearRequestLog();
    addParty(*db, "After the unlink");
    ASSERT_TRUE(waitFor([&] { return sync->state().waiting == countOf(*db, "SELECT COUNT(*) FROM sync_outbox"); }));
    sync->resumed();
    EXPECT_TRUE(sync->syncNow().isReady());
    // No timer runs, so neither the delay nor the period starts anything.
    EXPECT_EQ(clock->running(), std::vector<std::chrono::milliseconds>{});
    clock->advance(o.period + o.delay);
    EXPECT_FALSE(sync->runInProgress());
    EXPECT_EQ(syncRequests(), 0);
    EXPECT_EQ(sync->state().status, SyncStatus::off);
    EXPECT_GE(sync->state().waiting, 1);
    EXPECT_EQ(sync->state().waiting, countOf(*db, "SELECT COUNT(*) FROM sync_outbox"));
    // Next round: a fresh book, signed in again. A fault this round's run never reached (a
    // sign-out ends it at its push) would slow a call of the next one.
    stand.service.clearFaults();
    sync->close();
    link->close();
    sync.reset();
    link.reset();
    wait(db->close());
    db = openBook(otherShop ? "third.sqlite" : "second.sqlite");
    // Another user, so the new book starts from no selected shop as the first one did.
    stand.signIn(*server->auth, QStringLiteral("+919876500077"));
    runs = 0;
    last = SyncStatus::off;
    statuses.clear();
  }
}

TEST_F(Sync, ClosingDuringARunLetsItEndQuietly) {
  linkAndStart();
  ASSERT_TRUE(settled());
  stand.hold(QStringLiteral("/v1/sync/pull"));
  auto running = sync->syncNow();
  auto flight = sync->runInProgress();
  sync->close();
  link->close();
  // The holder goes while its run is under way; the run still ends, and the book stays usable.
  sync.reset();
  stand.release();
  wait(waitForRun(flight));
  EXPECT_TRUE(flight->done());
  EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM sync_applying"), 0);
}

}  // namespace
