// How rows are packed into push requests: bills whole, referenced rows first, 500 rows a request.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <set>

#include "data/app_database.h"
#include "data/sqlite.h"
#include "data/sync/push_plan.h"
#include "support/await_task.h"

namespace kestrava {
namespace {

PushRow row(std::string table, std::string id, std::optional<std::string> bill = std::nullopt) {
  PushRow r{table, id, 1, {}};
  r.wire.insert(QStringLiteral("id"), QString::fromStdString(id));
  if (bill) r.wire.insert(QStringLiteral("bill_id"), QString::fromStdString(*bill));
  return r;
}

std::vector<size_t> sizes(const std::vector<PushBatch>& batches) {
  std::vector<size_t> out;
  for (const auto& b : batches) out.push_back(b.rows.size());
  return out;
}

TEST(PushPlan, BatchSizesAtTheLimitAndAroundIt) {
  struct Case {
    int items;
    std::vector<size_t> expected;
  };
  for (const Case& c : {Case{0, {}}, Case{499, {499}}, Case{500, {500}}, Case{501, {500, 1}}}) {
    std::vector<PushRow> rows;
    for (int i = 0; i < c.items; ++i) rows.push_back(row("items", "i" + std::to_string(i)));
    EXPECT_EQ(sizes(packPushes(rows)), c.expected) << c.items;
  }
}

TEST(PushPlan, ABillOfSixHundredLinesGoesWholeInARequestOfItsOwn) {
  std::vector<PushRow> rows{row("items", "a")};
  rows.push_back(row("bills", "b"));
  for (int i = 0; i < 600; ++i) rows.push_back(row("trades", "t" + std::to_string(i), "b"));
  rows.push_back(row("payments", "p", "b"));
  rows.push_back(row("payments", "loose"));
  const auto batches = packPushes(rows);
  EXPECT_EQ(sizes(batches), (std::vector<size_t>{1, 602, 1}));
  EXPECT_EQ(unitOf(batches[1].rows.back()), "bill:b");
  EXPECT_EQ(unitOf(rows.back()), "payments:loose");
  // The bill's tables come in sync order in the request body.
  const auto body = batches[1].body();
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[0].first, "bills");
  EXPECT_EQ(body[1].first, "trades");
  EXPECT_EQ(body[2].first, "payments");
}

TEST(PushPlan, UnitsRankByTheirFirstTableAndKeepTheirOrderOtherwise) {
  // A lone line ranks as trades, after a party that came later in the list.
  const std::vector<PushRow> rows{row("trades", "t", "b"), row("parties", "p"), row("items", "i")};
  const auto batches = packPushes(rows);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].rows[0].table, "items");
  EXPECT_EQ(batches[0].rows[1].table, "parties");
  EXPECT_EQ(batches[0].rows[2].table, "trades");
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

// A real book: a planned push covers every waiting row once, keeps each bill with its lines and
// payments in one batch, and reads each batch's rows only when it is asked for.
TEST(PushPlan, APlanOfKeysCoversEveryRowOnceAndNeverSplitsABill) {
  QTemporaryDir dir;
  AppDatabase db(dir.filePath(QStringLiteral("book.sqlite")));
  struct Made {
    std::map<std::string, std::string> billOf;  // line or payment id -> bill id
    std::vector<std::string> bills;
  };
  const Made made = test::wait(db.transaction([](Connection& c) {
    Made m;
    const std::string item = std::get<std::string>(c.selectValue("SELECT id FROM items LIMIT 1"));
    c.execute("INSERT INTO parties (id, name, created_at, updated_at) VALUES ('party-1', 'Ravi', 1, 1)");
    for (int b = 0; b < 40; ++b) {
      const std::string bill = "bill-" + std::to_string(b);
      m.bills.push_back(bill);
      c.execute(
          "INSERT INTO bills (id, kind, date, party_id, created_at, updated_at) VALUES (?, 'purchase', 0, 'party-1', "
          "1, 1)",
          {bill});
      for (int l = 0; l <= b % 6; ++l) {
        const std::string line = bill + "-line-" + std::to_string(l);
        c.execute(
            "INSERT INTO trades (id, bill_id, item_id, quantity, rate, created_at, updated_at) VALUES (?, ?, ?, 1, "
            "100, 1, 1)",
            {line, bill, item});
        m.billOf[line] = bill;
      }
      if (b % 3 == 0) {
        const std::string pay = bill + "-pay";
        c.execute(
            "INSERT INTO payments (id, bill_id, party_id, account_id, direction, amount, date, created_at, updated_at) "
            "VALUES (?, ?, 'party-1', '00000000-0000-7000-8000-000000000100', 'paid', 100, 0, 1, 1)",
            {pay, bill});
        m.billOf[pay] = bill;
      }
    }
    return m;
  }));
  const int64_t waiting = std::get<int64_t>(
      test::wait(db.run([](Connection& c) { return c.selectValue("SELECT COUNT(*) FROM sync_outbox"); })));
  for (const int limit : {7, 25, 500}) {
    SCOPED_TRACE(limit);
    const PushPlan plan = test::wait(db.run([limit](Connection& c) { return PushPlan::read(c, false, {}, limit); }));
    EXPECT_EQ(plan.rowCount(), size_t(waiting));
    std::map<std::pair<std::string, std::string>, size_t> batchOf;
    for (size_t i = 0; i < plan.size(); ++i) {
      const PushBatch batch = test::wait(db.run([&plan, i](Connection& c) { return plan.batch(c, i); }));
      std::set<std::string> bills;
      for (const PushRow& r : batch.rows) {
        EXPECT_TRUE(batchOf.emplace(std::pair(r.table, r.id), i).second) << r.table << " " << r.id << " twice";
        if (r.table == "bills") bills.insert(r.id);
        if (const auto it = made.billOf.find(r.id); it != made.billOf.end()) bills.insert(it->second);
      }
      // Over the limit only for a bill that is larger alone.
      if (batch.rows.size() > size_t(limit)) {
        EXPECT_EQ(bills.size(), 1u);
      }
    }
    EXPECT_EQ(batchOf.size(), size_t(waiting));
    for (const auto& [row, bill] : made.billOf) {
      const std::string table = row.find("-pay") != std::string::npos ? "payments" : "trades";
      ASSERT_TRUE(batchOf.count({table, row}));
      EXPECT_EQ(batchOf.at({table, row}), batchOf.at({"bills", bill})) << row << " apart from its bill";
    }
    // Parties and items go before the bills that name them.
    EXPECT_LT(batchOf.at({"parties", "party-1"}), plan.size());
    EXPECT_LE(batchOf.at({"parties", "party-1"}), batchOf.at({"bills", "bill-0"}));
  }

  // A row changed after the plan goes as it is then; a row gone goes not at all, and its entry
  // leaves the outbox.
  const PushPlan plan = test::wait(db.run([](Connection& c) { return PushPlan::read(c, false, {}, 500); }));
  test::wait(db.transaction([](Connection& c) {
    c.execute("UPDATE parties SET name = 'Ravi K' WHERE id = 'party-1'");
    c.execute("DELETE FROM trades WHERE id = 'bill-5-line-0'");
  }));
  std::map<std::string, PushRow> sent;
  for (size_t i = 0; i < plan.size(); ++i)
    for (PushRow& r : test::wait(db.run([&plan, i](Connection& c) { return plan.batch(c, i); })).rows)
      sent[r.table + "/" + r.id] = std::move(r);
  ASSERT_TRUE(sent.count("parties/party-1"));
  EXPECT_EQ(sent.at("parties/party-1").wire.value(QStringLiteral("name")).toString(), QStringLiteral("Ravi K"));
  EXPECT_FALSE(sent.count("trades/bill-5-line-0"));
  EXPECT_EQ(std::get<int64_t>(test::wait(db.run([](Connection& c) {
              return c.selectValue("SELECT COUNT(*) FROM sync_outbox WHERE row_id = 'bill-5-line-0'");
            }))),
            0);
  // Rows held back stay out of the plan.
  const PushPlan without = test::wait(db.run([](Connection& c) {
    return PushPlan::read(c, false, {{"parties", "party-1"}}, 500);
  }));
  EXPECT_EQ(without.rowCount(), plan.rowCount() - 2);  // the party, and the line deleted
  test::wait(db.close());
}

}  // namespace
}  // namespace kestrava
