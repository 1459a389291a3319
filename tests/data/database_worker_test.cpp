// The worker connection, job order, watchers and their deliveries.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

#include "data/app_database.h"
#include "data/seeds.h"
#include "database_test_support.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Jobs are sent from the test's thread and run on the database's worker thread, while wait() keeps
// the event loop turning until the answer is back. The tests check the order of jobs and answers,
// which watchers hear a commit and what they are told. Several start with SELECT 1 so that the
// book is open before anything is measured or subscribed. The last two use files of their own, one
// that is not a database and one whose AppDatabase is destroyed with a task still unawaited.
class DatabaseWorkerTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  AppDatabase db{dir.filePath("kestrava.sqlite")};

  static void insertBillWithLines(Connection& c, const std::string& bill) {
    // The other ids are built from the bill's, so b1 brings b1a, b1b and b1p, and bills with
    // different names do not collide.
    c.execute("INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES (?, 1, 1, 'sale', 0)", {bill});
    for (const char* line : {"a", "b"})
      c.execute(
          "INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) "
          "VALUES (?, 1, 1, ?, ?, 2, 5)",
          {bill + line, bill, std::string(seed_ids::itemCC)});
    c.execute(
        "INSERT INTO payments (id, created_at, updated_at, bill_id, account_id, date, amount, direction) "
        "VALUES (?, 1, 1, ?, ?, 0, 10, 'received')",
        {bill + "p", bill, std::string(seed_ids::cashAccount)});
  }
};

// One entry per call, holding the full set of tables it named, so a test can check both how often
// a watcher was called and with what.
struct Heard {
  std::vector<std::set<std::string>> calls;
};

TEST_F(DatabaseWorkerTest, JobsRunInOrderOnOneWorkerThreadAndAnswerInOrder) {
  scalar(db, "SELECT 1");  // opened
  std::vector<int> ran;    // written on the worker only
  std::set<std::thread::id> threads;
  std::vector<int> answered;
  std::vector<QCoro::Task<int>> tasks;
  for (int i = 0; i < 200; ++i) {
    // ran and threads are captured by reference, which holds because the test waits for every job
    // before they go out of scope. i is copied, as it changes with each round.
    auto job = [i, &ran, &threads](Connection& c) {
      ran.push_back(i);
      threads.insert(std::this_thread::get_id());
      c.execute("INSERT INTO cash_adds (id, created_at, updated_at, date, amount) VALUES (?, 1, 1, 0, ?)",
                {std::to_string(i), int64_t{i}});
      return i;
    };
    // The tasks are stored without being awaited, so sending a job does not wait for the answer to
    // the one before.
    tasks.push_back(db.run(job));
  }
  // A lambda coroutine finds its captures in the lambda object, so collect must outlive the wait
  // below and is not written as a passing temporary.
  auto collect = [&]() -> QCoro::Task<> {
    for (auto& t : tasks) answered.push_back(co_await std::move(t));
  };
  wait(collect());
  std::vector<int> expected(200);
  for (int i = 0; i < 200; ++i) expected[i] = i;
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(answered, expected);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
  // Row ids follow the order the statements were sent in.
  const auto rows = wait(db.customSelect("SELECT amount FROM cash_adds ORDER BY rowid"));
  ASSERT_EQ(rows.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(asInt(rows[i].at("amount")), i);
}

TEST_F(DatabaseWorkerTest, TheEventLoopTurnsWhileALongJobRuns) {
  scalar(db, "SELECT 1");
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  QElapsedTimer clock;
  clock.start();
  wait(db.run([](Connection&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }));
  // Both bounds are loose. A 5 ms timer could fire about 60 times in 300 ms, and 10 is enough to
  // show that the loop was not blocked, even on a slow machine.
  EXPECT_GE(clock.elapsed(), 290);
  EXPECT_GE(ticks, 10);  // the UI thread kept handling its timer
}

TEST_F(DatabaseWorkerTest, WatchersOfWrittenTablesAndTheOutboxHearEachCommitOnce) {
  scalar(db, "SELECT 1");
  Heard bills, outbox, parties, syncState;
  auto s1 = db.onTablesUpdated({"bills"}, [&](const auto& t) { bills.calls.push_back(t); });
  auto s2 = db.onTablesUpdated({"sync_outbox"}, [&](const auto& t) { outbox.calls.push_back(t); });
  auto s3 = db.onTablesUpdated({"parties"}, [&](const auto& t) { parties.calls.push_back(t); });
  auto s4 = db.onTablesUpdated({"sync_state"}, [&](const auto& t) { syncState.calls.push_back(t); });

  wait(db.transaction([](Connection& c) { insertBillWithLines(c, "b1"); }));
  ASSERT_EQ(bills.calls.size(), 1u);
  // The watcher asked for bills alone but is told every table of the commit. sync_outbox is among
  // them although no statement here names it, because the triggers write to it.
  EXPECT_EQ(bills.calls[0], (std::set<std::string>{"bills", "payments", "sync_outbox", "trades"}));
  EXPECT_EQ(outbox.calls.size(), 1u);
  EXPECT_TRUE(parties.calls.empty());

  wait(db.transaction([](Connection& c) { insertBillWithLines(c, "b2"); }));
  EXPECT_EQ(bills.calls.size(), 2u);
  EXPECT_EQ(outbox.calls.size(), 2u);

  // A rolled-back transaction announces nothing.
  EXPECT_THROW(wait(db.transaction([](Connection& c) {
                 // Rows are written before the throw, so the rollback has something to undo.
                 insertBillWithLines(c, "b3");
                 throw std::runtime_error("changed my mind");
               })),
               std::runtime_error);
  EXPECT_EQ(bills.calls.size(), 2u);
  EXPECT_EQ(asInt(scalar(db, "SELECT count(*) FROM bills")), 2);

  // A failing statement announces nothing either.
  EXPECT_THROW(wait(db.customStatement("INSERT INTO bills (id) VALUES ('x')")), SqliteError);
  EXPECT_EQ(bills.calls.size(), 2u);

  // A delete reaches the table's watchers but not the outbox's; sync_state writes neither.
  wait(db.customStatement("DELETE FROM payments WHERE bill_id = 'b2'"));
  wait(db.customStatement("DELETE FROM trades WHERE bill_id = 'b2'"));
  // The bill goes last because its payment and lines refer to it. Of the three deletes only this
  // one touches bills, so that count rises from 2 to 3.
  wait(db.customStatement("DELETE FROM bills WHERE id = 'b2'"));
  EXPECT_EQ(bills.calls.size(), 3u);
  EXPECT_EQ(outbox.calls.size(), 2u);
  wait(db.customStatement("UPDATE sync_state SET device_id = 'dev'"));
  EXPECT_EQ(outbox.calls.size(), 2u);
  EXPECT_EQ(syncState.calls.size(), 1u);

  // Cancelled watchers hear nothing more.
  s1.cancel();
  wait(db.transaction([](Connection& c) { insertBillWithLines(c, "b4"); }));
  EXPECT_EQ(bills.calls.size(), 3u);
  // The outbox watcher still hears this commit, so the silence of s1 comes from its cancelling.
  EXPECT_EQ(outbox.calls.size(), 3u);
}

TEST_F(DatabaseWorkerTest, AnnouncedUpdatesReachWatchersWithTheRulesApplied) {
  scalar(db, "SELECT 1");
  int outboxHeard = 0;
  auto s = db.onTablesUpdated({"sync_outbox"}, [&](const auto&) { ++outboxHeard; });
  db.notifyUpdates({{"items", UpdateKind::insert}});
  db.notifyUpdates({{"bills", UpdateKind::remove}});
  db.notifyUpdates({{"sync_state", std::nullopt}});
  // Only the insert into items counts: a removal queues nothing, and sync_state has no outbox
  // rule. There is no wait in between, so notifyUpdates has called the watcher by the time it
  // returns.
  EXPECT_EQ(outboxHeard, 1);
  // A raw statement can name what it wrote when SQLite does not report it.
  wait(db.customStatement("DELETE FROM sync_outbox", {}, {{"sync_outbox", UpdateKind::remove}}));
  // The outbox was already empty, so the call comes from the write named in the third argument and
  // not from a row that went.
  EXPECT_EQ(outboxHeard, 2);
}

TEST_F(DatabaseWorkerTest, WatchedQueriesDeliverNowAndAfterEveryWriteInOrder) {
  std::vector<int64_t> counts;
  int errors = 0;
  auto sub = db.watchQuery({"parties"}, "SELECT count(*) AS n FROM parties WHERE place = ?", {std::string("Kochi")},
                           [&](const AppDatabase::QueryResult& r) {
                             // A failed query is only counted, because reading its first row with
                             // at(0) could throw inside the callback.
                             if (r.error) {
                               ++errors;
                               return;
                             }
                             counts.push_back(asInt(r.rows.at(0).at("n")));
                           });
  // Each insert is waited for before the next is sent, which gives one delivery per insert: 1, 2
  // and 3 after the initial 0.
  for (int i = 0; i < 3; ++i)
    wait(db.customStatement(
        "INSERT INTO parties (id, created_at, updated_at, name, place) VALUES (?, 1, 1, 'p', 'Kochi')",
        {std::to_string(i)}));
  wait(db.customStatement("UPDATE sync_state SET cursor = 5"));  // not watched
  barrier(db);
  // A delivery for the sync_state write would show up here as a second 3.
  EXPECT_EQ(counts, (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(errors, 0);
  sub.cancel();
  wait(db.customStatement(
      "INSERT INTO parties (id, created_at, updated_at, name, place) VALUES ('x', 1, 1, 'p', 'Kochi')"));
  // Gives a stray delivery time to arrive before the size is checked.
  barrier(db);
  EXPECT_EQ(counts.size(), 4u);
}

TEST_F(DatabaseWorkerTest, AFailedOpeningReachesWatchedQueriesAsAnError) {
  QTemporaryDir other;
  const QString path = other.filePath("junk.sqlite");
  {
    // The file is closed at the end of this block, so its bytes are written out before the book is
    // opened.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of one letter lack the header of an SQLite file, so SQLite cannot read them as a
    // database.
    f.write(QByteArray(4096, 'j'));
  }
  // The constructor does not throw on the bad file. The failure arrives later, through the
  // watcher's result.
  AppDatabase broken(path);
  std::exception_ptr error;
  auto sub = broken.watchQuery({"items"}, "SELECT * FROM items", {},
                               [&](const AppDatabase::QueryResult& r) { error = r.error; });
  ASSERT_TRUE(waitFor([&] { return error != nullptr; }));
  // Rethrowing is the way to check the type, since an exception_ptr does not reveal it.
  EXPECT_THROW(std::rethrow_exception(error), BookOpenError);
}

TEST_F(DatabaseWorkerTest, JobsSentBeforeDestructionStillRun) {
  QTemporaryDir other;
  const QString path = other.filePath("k.sqlite");
  {
    AppDatabase temp(path);
    // The call sends the job at once, so the insert does not depend on the task being awaited.
    auto task =
        temp.customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES ('late', 1, 1, 'x')");
    Q_UNUSED(task);
  }  // destroyed without awaiting
  // Handles what the destroyed database may have left in the event loop, such as the answer to the
  // unawaited task.
  QCoreApplication::processEvents();
  // A second AppDatabase on the same path sees the row, so the insert was committed to the file
  // and did not go with the first object.
  AppDatabase again(path);
  EXPECT_EQ(asInt(scalar(again, "SELECT count(*) FROM parties WHERE id = 'late'")), 1);
}

}  // namespace
