// How rows are packed into push requests: bills whole, referenced rows first, 500 rows a request.
#include <gtest/gtest.h>

#include "data/sync/push_plan.h"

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
  struct Case { int items; std::vector<size_t> expected; };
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
