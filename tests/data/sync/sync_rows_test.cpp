// Wire rows both ways: declared columns in declared order, booleans as true/false on the wire and
// 1/0 in the book, missing members NULL, other members ignored, values checked against columns.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "data/sync/sync_api.h"
#include "data/sync/sync_rows.h"
#include "data/table_descriptors.h"

using namespace kestrava;

namespace {

// Checks the conversion between book rows and wire rows in both directions. The first test turns a
// stored account into a wire row and compares its text and the push body; the second runs a table
// of JSON rows through fromWire and expects either a value in one column or a WireRowError naming
// that column. Both look up the real table declarations, so a change to the declared columns can
// change what these tests expect. The lookup result is dereferenced unchecked, so the name must be
// that of a book table.
const TableDecl& table(const char* name) { return *sync_rows::bookTable(name); }

// JSON that does not parse gives an empty object rather than an error, which is why the cases
// below assert that the row is not empty.
WireRow wireRow(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

TEST(SyncRows, StoredRowsGoOutInDeclaredOrderWithBooleans) {
  ResultRow stored{{"id", SqlValue(std::string("a1"))},     {"created_at", SqlValue(int64_t{1})},
                   {"updated_at", SqlValue(int64_t{2})},    {"deleted_at", SqlValue()},
                   {"name", SqlValue(std::string("Bank"))}, {"kind", SqlValue(std::string("bank"))},
                   {"sort_order", SqlValue(int64_t{3})},    {"archived", SqlValue(int64_t{1})}};
  const WireRow wire = sync_rows::toWire(table("accounts"), stored);
  // QJsonObject keeps its members sorted by key, which would put archived first; the text
  // therefore has to follow the declaration, not the object.
  EXPECT_EQ(
      sync_rows::wireText(table("accounts"), wire),
      R"({"id":"a1","created_at":1,"updated_at":2,"deleted_at":null,"name":"Bank","kind":"bank","sort_order":3,"archived":true})");
  stored["archived"] = SqlValue(int64_t{0});
  EXPECT_EQ(sync_rows::toWire(table("accounts"), stored).value("archived"), QJsonValue(false));
  // The push body keeps that order too, whatever order the object holds its members in.
  const QByteArray body = pushRequestText({{"accounts", {wire}}});
  // Checking the start is enough to tell the orders apart, as a body in key order would begin with
  // archived.
  EXPECT_TRUE(body.startsWith(R"({"rows":{"accounts":[{"id":"a1","created_at":1,)")) << body.toStdString();
}

TEST(SyncRows, ReceivedRowsTakeDeclaredColumnsOnlyAndAreCheckedAgainstThem) {
  // Holds bare pointers, so the strings built below must stay alive for as long as the cases are
  // used.
  struct Case {
    const char* name;
    const char* table;
    const char* json;
    const char* column;  // the column looked at, or the failing one
    SqlValue expected;   // when it reads
    bool fails;
  };
  // Left without its closing brace, so that billWith can append members before adding it.
  const char* bill = R"({"id":"b","created_at":1,"updated_at":2,"kind":"sale","date":1760000000,"note":"",)"
                     R"("round_off":0,"line_rounding":"none")";
  auto billWith = [&](const char* more) { return std::string(bill) + more + "}"; };
  const std::string noVisit = billWith("");
  const std::string extra = billWith(R"(,"colour":"red")");
  // The offset is found in noVisit, which has the same text as the string being changed; both
  // words have four letters.
  const std::string wrongKind = billWith("").replace(noVisit.find("sale"), 4, "gift");
  const std::string textDate = std::string(R"({"id":"b","created_at":1,"updated_at":2,"kind":"sale","date":"today"})");
  // This repeats round_off, which the base text already has as 0. The case expects 3, so it relies
  // on the parser keeping the later member.
  const std::string wholeDouble = billWith(R"(,"round_off":3.0)");
  const std::string fraction = billWith(R"(,"round_off":3.5)");
  const Case cases[] = {
      {"a missing nullable member is NULL", "bills", noVisit.c_str(), "visit_id", SqlValue(), false},
      {"a missing member stays NULL even for deleted_at", "bills", noVisit.c_str(), "deleted_at", SqlValue(), false},
      {"members that are not columns are ignored", "bills", extra.c_str(), "note", SqlValue(std::string("")), false},
      {"true is 1", "accounts",
       R"({"id":"a","created_at":1,"updated_at":1,"name":"C","kind":"cash","sort_order":0,"archived":true})",
       "archived", SqlValue(int64_t{1}), false},
      {"false is 0", "accounts",
       R"({"id":"a","created_at":1,"updated_at":1,"name":"C","kind":"cash","sort_order":0,"archived":false})",
       "archived", SqlValue(int64_t{0}), false},
      {"a whole real is an integer", "bills", wholeDouble.c_str(), "round_off", SqlValue(int64_t{3}), false},
      {"a real column takes an integer", "items",
       R"({"id":"i","created_at":1,"updated_at":1,"name_en":"a","name_ml":"a","opening_stock":2,"opening_rate":0})",
       "opening_stock", SqlValue(2.0), false},
      {"a missing required member", "parties", R"({"id":"p","created_at":1,"updated_at":1})", "name", SqlValue(), true},
      {"text in a date", "bills", textDate.c_str(), "date", SqlValue(), true},
      {"a fraction in an integer", "bills", fraction.c_str(), "round_off", SqlValue(), true},
      {"an unknown enumeration value", "bills", wrongKind.c_str(), "kind", SqlValue(), true},
      {"a number as the id", "parties", R"({"id":5,"created_at":1,"updated_at":1,"name":"x"})", "id", SqlValue(), true},
      {"a boolean outside a boolean column is still 1/0", "parties",
       R"({"id":"p","created_at":1,"updated_at":1,"name":"x","phone":"","place":"","opening_balance":true})",
       "opening_balance", SqlValue(int64_t{1}), false},
  };
  // A failing case must throw and name the right column. The others must give the whole row, and
  // then the one value looked at.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WireRow wire = wireRow(c.json);
    ASSERT_FALSE(wire.isEmpty());
    if (c.fails) {
      try {
        sync_rows::fromWire(table(c.table), wire);
        ADD_FAILURE() << "read";
      } catch (const WireRowError& e) {
        EXPECT_EQ(e.column(), c.column);
      }
      continue;
    }
    const LocalRow row = sync_rows::fromWire(table(c.table), wire);
    // Every declared column has to be there, absent members included. The size is asserted first
    // because the next loop indexes both lists together.
    ASSERT_EQ(row.size(), table(c.table).columns.size());
    for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i].first, table(c.table).columns[i].name);
    // Without this flag a mistyped column name in a case would match nothing and the case would
    // pass unnoticed.
    bool found = false;
    for (const auto& [k, v] : row)
      if (k == c.column) {
        found = true;
        // The comparison covers the type as well as the number: an opening_stock of 2 has to
        // arrive as the real 2.0, and an integer 2 would not be equal.
        EXPECT_EQ(v, c.expected);
      }
    EXPECT_TRUE(found);
  }
}
