// Rows whose ids are pooled, written to and read back from a real book file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/app_database.h"
#include "data/book_rows.h"
#include "database_test_support.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

Bill billRow(const std::string& id, std::optional<std::string> rev) {
  Bill b;
  b.id = id;
  b.kind = TradeKind::purchase;
  b.date = DateTime::local(2026, 3, 5);
  if (rev) b.rev = *rev;
  return b;
}

Trade lineRow(const std::string& id, const std::string& billId, std::optional<std::string> billRev) {
  Trade t;
  t.id = id;
  t.billId = billId;
  t.itemId = "item-\xe0\xb4\x95";  // non-ASCII text must come back byte for byte
  t.quantity = 1.5;
  t.rate = 100;
  if (billRev) t.billRev = *billRev;
  return t;
}

}  // namespace

TEST(IdRows, IdsKeepTheirTextsThroughABookFile) {
  QTemporaryDir dir;
  AppDatabase db{dir.filePath("kestrava.sqlite")};
  // Runs of lines under one bill, bill ids that are prefixes of each other, and a revision that
  // goes missing after a present one: each read must give this row's text, never the last row's.
  const std::vector<Bill> bills = {billRow("b-1", "r-1"), billRow("b-10", std::nullopt), billRow("b-100", "r-1")};
  const std::vector<Trade> lines = {
      lineRow("l-1", "b-1", "r-1"),   lineRow("l-2", "b-1", "r-1"),   lineRow("l-3", "b-10", std::nullopt),
      lineRow("l-4", "b-100", "r-1"), lineRow("l-5", "b-1", "r-1"),   lineRow("l-6", "b-10", std::nullopt),
      lineRow("l-7", "b-10", ""),     lineRow("l-8", "b-100", "r-1"),
  };
  struct Read {
    std::vector<Bill> bills;
    std::vector<Trade> lines;
    std::vector<ResultRow> stored;
  };
  const Read got = wait(db.transaction([bills, lines](Connection& c) {
    c.execute("INSERT INTO items (id, created_at, updated_at, name_en, name_ml) VALUES (?, 0, 0, 'x', 'x')",
              {std::string("item-\xe0\xb4\x95")});
    for (const Bill& b : bills) book_rows::insert(c, b);
    for (const Trade& t : lines) book_rows::insert(c, t);
    Read r;
    for (auto& [rowid, b] : book_rows::selectKeyed<Bill>(c)) r.bills.push_back(b);
    for (auto& [rowid, t] : book_rows::selectKeyed<Trade>(c)) r.lines.push_back(t);
    r.stored = c.select(
        "SELECT id, bill_id, typeof(bill_id) AS bill_type, bill_rev, typeof(bill_rev) AS rev_type, "
        "hex(item_id) AS item_hex FROM trades ORDER BY rowid");
    return r;
  }));

  EXPECT_EQ(got.bills, bills);
  ASSERT_EQ(got.lines, lines);
  ASSERT_EQ(got.stored.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const ResultRow& s = got.stored[i];
    EXPECT_EQ(std::get<std::string>(s.at("id")), lines[i].id.view());
    EXPECT_EQ(std::get<std::string>(s.at("bill_id")), lines[i].billId.view());
    EXPECT_EQ(std::get<std::string>(s.at("bill_type")), "text");
    EXPECT_EQ(std::get<std::string>(s.at("rev_type")), lines[i].billRev ? "text" : "null");
    EXPECT_EQ(std::get<std::string>(s.at("item_hex")), "6974656D2DE0B495");
    // Read back as the very entries that were written.
    EXPECT_EQ(got.lines[i].billId.data(), lines[i].billId.data());
    EXPECT_EQ(got.lines[i].id.data(), lines[i].id.data());
  }
  EXPECT_TRUE(got.lines[6].billRev.has_value());
  EXPECT_TRUE(got.lines[6].billRev->empty());
  EXPECT_FALSE(got.lines[5].billRev.has_value());

  // A whole-row update by id writes the new reference.
  Trade moved = lines[0];
  moved.billId = "b-100";
  const auto after = wait(db.transaction([moved](Connection& c) {
    EXPECT_EQ(book_rows::updateWhole(c, moved, true), 1);
    return book_rows::select<Trade>(c, "id = ?", {std::string("l-1")});
  }));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], moved);
  EXPECT_EQ(after[0].billId, "b-100");
}
