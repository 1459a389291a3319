// The ledger's full read of bills, lines and payments: in parts on read-only connections beside
// the worker's, or on the worker's alone, on real book files.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "data/ledger_store.h"
#include "data/record_ids.h"
#include "data/seeds.h"
#include "database_test_support.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Adds a bill with `lines` lines and one payment, in the caller's transaction.
std::string addBillRows(Connection& c, const std::string& item, int lines, int64_t n) {
  const std::string id = newId();
  c.execute("INSERT INTO bills (id, created_at, updated_at, kind, date, note) VALUES (?, 1, 1, 'purchase', ?, ?)",
            {id, n, "bill " + std::to_string(n)});
  for (int l = 0; l < lines; ++l)
    c.execute(
        "INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) VALUES (?, 1, 1, ?, ?, ?, "
        "?)",
        {newId(), id, item, 1.5 + static_cast<double>(l), n + l});
  c.execute(
      "INSERT INTO payments (id, created_at, updated_at, bill_id, account_id, date, amount, direction) "
      "VALUES (?, 1, 1, ?, ?, ?, ?, 'paid')",
      {newId(), id, std::string(seed_ids::cashAccount), n, 100 + n});
  return id;
}

struct Read {
  RowList<Bill> bills;
  RowList<Trade> trades;
  RowList<Payment> payments;
  int parts = 0;
  std::vector<std::string> problems;  // look-ups that did not answer the row
};

// The lists of `j` after a refresh, with every row looked up again through its indexes.
Read refreshed(Connection& c, ledger_store::JointRows& j) {
  j.refresh(c);
  Read r{j.bills(), j.trades(), j.payments(), j.lastParallelParts(), {}};
  for (const Bill& b : r.bills)
    if (firstById(*j.billIds(), b.id) != &b) r.problems.push_back("bill " + std::string(b.id));
  for (const Trade& t : r.trades)
    if (firstById(*j.lineIds(), t.id) != &t) r.problems.push_back("line " + std::string(t.id));
  for (const Payment& p : r.payments)
    if (firstById(*j.paymentIds(), p.id) != &p) r.problems.push_back("payment " + std::string(p.id));
  if (!indexesMatch(*j.lineIndexes(), r.trades) || !indexesMatch(*j.paymentIndexes(), r.payments))
    r.problems.push_back("bill indexes of other chunks");
  return r;
}

class LedgerReads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.path() + QStringLiteral("/book.sqlite");
    db = std::make_unique<AppDatabase>(path);
    item = asText(scalar(*db, "SELECT id FROM items ORDER BY id LIMIT 1"));
  }
  void TearDown() override {
    if (db) wait(db->close());
  }
  // `count` bills of three lines and a payment each; every fifth line and payment deleted, so
  // the tables have holes across the parts.
  std::vector<std::string> fill(int count) {
    std::vector<std::string> ids;
    wait(db->transaction([&](Connection& c) {
      for (int i = 0; i < count; ++i) ids.push_back(addBillRows(c, item, 3, i));
      c.execute("UPDATE trades SET deleted_at = 2 WHERE rowid % 5 = 0");
      c.execute("DELETE FROM payments WHERE rowid % 5 = 1");
    }));
    return ids;
  }

  QTemporaryDir dir;
  QString path;
  std::unique_ptr<AppDatabase> db;
  std::string item;
};

}  // namespace

TEST_F(LedgerReads, PartsOnReadersGiveTheRowsOfOneConnection) {
  const auto ids = fill(2500);
  auto parallel = std::make_shared<ledger_store::JointRows>("reads_parallel");
  auto single = std::make_shared<ledger_store::JointRows>("reads_single", ledger_store::JointRows::Reads::single);
  auto both = [&] {
    return wait(db->run(
        [parallel, single](Connection& c) { return std::pair(refreshed(c, *parallel), refreshed(c, *single)); }));
  };
  const auto [p, s] = both();
  // Lines fill more than one part; each table at least one.
  EXPECT_GE(p.parts, 4);
  EXPECT_EQ(s.parts, 0);
  EXPECT_EQ(p.bills.size(), 2500u);
  EXPECT_EQ(p.bills, s.bills);
  EXPECT_EQ(p.trades, s.trades);
  EXPECT_EQ(p.payments, s.payments);
  EXPECT_EQ(p.problems, std::vector<std::string>{});
  EXPECT_EQ(s.problems, std::vector<std::string>{});

  // Changes across the book are then merged into the chunks the parts made: the rowids they keep
  // must be right for the lists to stay equal, and a bill's rows are found from them.
  wait(db->transaction([&](Connection& c) {
    c.execute("UPDATE bills SET note = 'edited', updated_at = 3 WHERE id IN (?, ?)", {ids[3], ids[2400]});
    c.execute("UPDATE trades SET deleted_at = 3, updated_at = 3 WHERE bill_id = ?", {ids[1200]});
    c.execute("UPDATE trades SET rate = 7, updated_at = 3 WHERE bill_id = ?", {ids[1900]});
    c.execute("DELETE FROM payments WHERE bill_id = ?", {ids[10]});
    addBillRows(c, item, 2, 9999);
  }));
  const auto [p2, s2] = both();
  EXPECT_EQ(p2.bills, s2.bills);
  EXPECT_EQ(p2.trades, s2.trades);
  EXPECT_EQ(p2.payments, s2.payments);
  EXPECT_EQ(p2.bills.size(), 2501u);
  EXPECT_EQ(p2.problems, std::vector<std::string>{});
  const auto rowids = wait(db->run([parallel, single, ids](Connection& c) {
    std::vector<std::pair<std::vector<int64_t>, std::vector<int64_t>>> out;
    for (size_t i : {size_t{0}, size_t{10}, size_t{1200}, size_t{1900}, size_t{2499}}) {
      const auto a = parallel->billRowids(c, ids[i]);
      const auto b = single->billRowids(c, ids[i]);
      out.emplace_back(a ? a->lines : std::vector<int64_t>{-1}, b ? b->lines : std::vector<int64_t>{-2});
      out.emplace_back(a ? a->payments : std::vector<int64_t>{-1}, b ? b->payments : std::vector<int64_t>{-2});
    }
    parallel->drop(c);
    single->drop(c);
    return out;
  }));
  for (const auto& [a, b] : rowids) EXPECT_EQ(a, b);
  EXPECT_TRUE(rowids[3].first.empty());  // the payment that went
  EXPECT_TRUE(rowids[4].first.empty());  // the lines that went
  EXPECT_FALSE(rowids[6].first.empty());
}

TEST_F(LedgerReads, AWriteRacingTheLoadNeverShowsABillWithoutItsRows) {
  fill(2500);
  // Another writer of the same file adds bills (three lines and a payment, one transaction each)
  // and deletes whole bills while the ledger reads the book afresh again and again.
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::string writerError;
  const std::string file = path.toStdString();
  std::thread writer([&] {
    try {
      auto c = Connection::open(file);
      sqlite3_busy_timeout(c->handle(), 20000);
      std::vector<std::string> mine;
      for (int64_t n = 100000; !stop.load(); ++n) {
        Transaction t(*c);
        if (n % 4 == 3 && !mine.empty()) {
          const std::string gone = mine.back();
          mine.pop_back();
          for (const char* table : {"trades", "payments"})
            c->execute(std::string("UPDATE ") + table + " SET deleted_at = 5, updated_at = 5 WHERE bill_id = ?",
                       {gone});
          c->execute("UPDATE bills SET deleted_at = 5, updated_at = 5 WHERE id = ?", {gone});
        } else {
          mine.push_back(addBillRows(*c, item, 3, n));
        }
        t.commit();
        ++written;
        // A writer about to commit keeps new readers out; pausing lets some reads start in parts.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } catch (const std::exception& e) {
      writerError = e.what();
    }
  });

  std::set<size_t> billCounts;
  int parallelLoads = 0;
  for (int round = 0; round < 60 && (round < 8 || parallelLoads < 3); ++round) {
    struct Seen {
      size_t bills = 0;
      int parts = 0;
      std::vector<std::string> problems;
    };
    const Seen seen = wait(db->run([round](Connection& c) {
      ledger_store::JointRows j("race_" + std::to_string(round));
      j.refresh(c);
      Seen out{j.bills().size(), j.lastParallelParts(), {}};
      // Every stored bill has three lines; fill() deleted some of them, by rowid.
      std::unordered_map<std::string, int> lines, pays;
      for (const Trade& t : j.trades()) ++lines[std::string(t.billId)];
      for (const Payment& p : j.payments()) ++pays[std::string(*p.billId)];
      std::unordered_map<std::string, bool> live;
      for (const Bill& b : j.bills()) live[std::string(b.id)] = true;
      for (const Bill& b : j.bills()) {
        const std::string id(b.id);
        if (b.note.view().starts_with("bill 1") && b.note.size() == 11 && (lines[id] != 3 || pays[id] != 1))
          out.problems.push_back(b.note + " shows " + std::to_string(lines[id]) + " lines and " +
                                 std::to_string(pays[id]) + " payments");
      }
      for (const auto& [bill, n] : lines)
        if (!live.count(bill)) out.problems.push_back("lines of a bill not shown: " + bill);
      for (const auto& [bill, n] : pays)
        if (!live.count(bill)) out.problems.push_back("payments of a bill not shown: " + bill);
      j.drop(c);
      return out;
    }));
    EXPECT_EQ(seen.problems, std::vector<std::string>{}) << "round " << round;
    billCounts.insert(seen.bills);
    if (seen.parts > 0) ++parallelLoads;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(writerError, "");
  EXPECT_GT(written.load(), 0);
  // The writer got in between the reads, so they saw different books.
  EXPECT_GT(billCounts.size(), 1u);
  // Readers that could not join the worker's state fell back to one connection; some joined.
  EXPECT_GE(parallelLoads, 3);
}

// The pull writes a server copy with an upsert; its update half runs with abort-on-conflict, which
// must not turn a second change of an already logged row into a failed write.
TEST_F(LedgerReads, UpsertsOfLoggedRowsKeepTheChangeLogWhole) {
  const auto ids = fill(3);
  ledger_store::JointRows j("reads_upsert");
  wait(db->run([&j](Connection& c) { refreshed(c, j); }));
  const std::string upsert =
      "INSERT INTO bills (id, created_at, updated_at, kind, date, note) VALUES (?, 1, ?, 'purchase', 0, ?)"
      " ON CONFLICT (id) DO UPDATE SET updated_at = excluded.updated_at, note = excluded.note";
  wait(db->transaction([&](Connection& c) {
    // Twice the same row (logged by the first), then a row new to the book.
    c.execute(upsert, {ids[1], int64_t{5}, std::string("first")});
    c.execute(upsert, {ids[1], int64_t{6}, std::string("second")});
    c.execute(upsert, {std::string("from-server"), int64_t{6}, std::string("new")});
    c.execute(upsert, {std::string("from-server"), int64_t{7}, std::string("newer")});
    c.execute("UPDATE trades SET rate = 9, updated_at = 9 WHERE bill_id = ?", {ids[2]});
    c.execute("UPDATE trades SET rate = 10, updated_at = 10 WHERE bill_id = ?", {ids[2]});
  }));
  const Read r = wait(db->run([&j](Connection& c) { return refreshed(c, j); }));
  std::map<std::string, std::string> notes;
  for (const Bill& b : r.bills) notes[b.id.str()] = b.note;
  EXPECT_EQ(notes[ids[1]], "second");
  EXPECT_EQ(notes["from-server"], "newer");
  EXPECT_EQ(r.bills.size(), 4u);
  for (const Trade& t : r.trades) {
    if (t.billId.str() == ids[2] && !t.deletedAt) {
      EXPECT_EQ(t.rate, 10);
    }
  }
  EXPECT_EQ(r.problems, std::vector<std::string>{});
}
