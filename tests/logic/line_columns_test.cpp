// Every column a bill's line carries, each given a value other than a new row's, through every
// path that writes lines: a new bill, a stored bill opened in the purchase draft and saved, the
// change of one line as the trade form makes it, a line's removal, and a sync to a second device
// over the stand-in. A column one of the copies or mappings leaves out shows here by name.
#include <cstdio>
#include <map>

#include "data/book_rows.h"
#include "data/companions.h"
#include "data/seeds.h"
#include "data/sync/sync_world.h"
#include "logic/bag_rule_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/shop_settings_store.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

#define KESTRAVA_LINE_TEST_HEAD_NAME_(f, sql, K, def, cons) std::string_view(sql),
// What every row begins with is the insert's to give, the bill's id and revision the bill's;
// everything else a line carries itself.
bool lineOwns(std::string_view column) {
  static constexpr auto head = std::to_array<std::string_view>({KESTRAVA_BOOK_HEAD(KESTRAVA_LINE_TEST_HEAD_NAME_)});
  return std::find(head.begin(), head.end(), column) == head.end() && column != "bill_id" && column != "bill_rev";
}
#undef KESTRAVA_LINE_TEST_HEAD_NAME_

std::string lineValueText(const SqlValue& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return buf;
  }
  if (const auto* t = std::get_if<std::string>(&v)) return '"' + *t + '"';
  return "NULL";
}

// The line's own columns with their stored values; a companion gives those it holds.
std::map<std::string, std::string> ownColumns(const TradesCompanion& line) {
  std::map<std::string, std::string> out;
  for (const auto& [column, value] : toColumns(line))
    if (lineOwns(column)) out[column] = lineValueText(value);
  return out;
}
std::map<std::string, std::string> ownColumns(const Trade& line) {
  return ownColumns(companionOf<TradesCompanion>(line));
}

// The live lines of the bill as the book holds them, in the order they were written.
std::vector<Trade> storedLines(AppDatabase& book, const std::string& billId) {
  return wait(book.run([billId](Connection& c) {
    return book_rows::select<Trade>(c, "deleted_at IS NULL AND bill_id = ?", {billId}, "rowid ASC");
  }));
}

void expectLinesKept(const std::vector<Trade>& now, const std::vector<Trade>& before, const char* after) {
  ASSERT_EQ(now.size(), before.size()) << after;
  for (size_t i = 0; i < now.size(); ++i)
    EXPECT_EQ(ownColumns(now[i]), ownColumns(before[i])) << "line " << i << " after " << after;
}

// The ledger's published state once it holds the bill at its stored revision.
LedgerState stateAt(LedgerCubit& ledger, const std::string& billId, const Trade& storedLine) {
  EXPECT_TRUE(waitFor([&] {
    const Bill* b = ledger.state().bill(billId);
    return b && b->rev == storedLine.billRev && ledger.state().linesOf(billId).size() > 0 &&
           ledger.state().linesOf(billId).front()->billRev == storedLine.billRev;
  })) << "the ledger did not show the bill's revision";
  return ledger.state();
}

}  // namespace

TEST(LineColumns, EveryColumnOfALineSurvivesEachWriteAndTheSync) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  SyncDevice& a = w.a;
  const std::string party = wait(a.ledger->addParty(PartiesCompanion::insert("Ravi")));

  // Two lines with every column given, no two alike, and one left to the defaults.
  TradesInsert first;
  first.bags = Nullable<int64_t>(7);
  first.deductionPct = 2.5;
  first.bagKg = 1.25;
  TradesInsert second;
  second.bags = Nullable<int64_t>(3);
  second.deductionPct = 1.5;
  second.bagKg = 0.75;
  const std::vector<TradesCompanion> given = {
      TradesCompanion::insert("", seed_ids::itemCC, 123.5, 4250, first),
      TradesCompanion::insert("", seed_ids::itemGA, 60.25, 3175, second),
      TradesCompanion::insert("", seed_ids::itemCC, 10, 2000),
  };
  const auto blank = ownColumns(Trade{});
  for (size_t i = 0; i < 2; ++i) {
    const auto own = ownColumns(given[i]);
    for (const auto& [column, value] : blank) {
      ASSERT_TRUE(own.count(column)) << "line " << i << " as given holds no " << column
                                     << ": give it a value here, or the insert factory drops it";
      EXPECT_NE(own.at(column), value) << "column " << column << " of line " << i << " keeps a new row's value";
    }
  }

  BillsInsert header;
  header.partyId = Nullable<std::string>(party);
  const std::string billId =
      wait(a.ledger->addBill(BillsCompanion::insert(TradeKind::purchase, DateTime::now(), header), given, {}));
  std::vector<Trade> lines = storedLines(*a.book, billId);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(ownColumns(lines[0]), ownColumns(given[0])) << "a new bill";
  EXPECT_EQ(ownColumns(lines[1]), ownColumns(given[1])) << "a new bill";

  // Opened in the purchase draft and saved as it stands, then with one weight typed anew.
  ShopSettingsStore settings(*a.book, Preferences::settings(a.prefs));
  BagRuleCubit bagRule(settings);
  for (const std::optional<std::string>& kg : {std::optional<std::string>(), std::optional<std::string>("130")}) {
    const LedgerState s = stateAt(*a.ledger, billId, lines.front());
    std::vector<Trade> shown;
    for (const Trade* t : s.linesOf(billId)) shown.push_back(*t);
    auto draft = PurchaseDraftCubit::edit(*s.bill(billId), shown, s.paidWith(billId), bagRule);
    if (kg) draft->updateLine(draft->state().lines.front().id, {.kg = kg});
    const auto saved = wait(draft->save(*a.ledger));
    draft->close();
    ASSERT_TRUE(saved) << "the draft of the stored bill did not save";
    std::vector<Trade> before = lines;
    if (kg) before[0].quantity = 130;
    lines = storedLines(*a.book, billId);
    expectLinesKept(lines, before, kg ? "a weight typed in the draft" : "the draft saved unchanged");
    EXPECT_NE(lines[0].id, before[0].id) << "the draft's save writes the lines anew";
  }

  // One line changed as the trade form changes it: the others are copied from the book.
  {
    const LedgerState s = stateAt(*a.ledger, billId, lines.front());
    Trade changed = lines[1];
    changed.rate = 3300;
    wait(a.ledger->updateBill(*s.bill(billId), {changed}, {}));
    std::vector<Trade> before = lines;
    before[1].rate = 3300;
    lines = storedLines(*a.book, billId);
    expectLinesKept(lines, before, "one line changed");
  }

  // The line of defaults removed: the bill is written again with the two others.
  {
    stateAt(*a.ledger, billId, lines.front());
    wait(a.ledger->deleteTrade(lines[2].id));
    const std::vector<Trade> before(lines.begin(), lines.begin() + 2);
    lines = storedLines(*a.book, billId);
    expectLinesKept(lines, before, "a line removed");
  }

  a.sync();
  w.b.sync();
  EXPECT_EQ(firstDifference(a.rows(), w.b.rows(), "A", "B"), "");
  const std::vector<Trade> pulled = storedLines(*w.b.book, billId);
  EXPECT_EQ(pulled, lines) << "the lines the second device pulled";
  expectLinesKept(pulled, lines, "the sync");
  bagRule.close();
  settings.close();
}
