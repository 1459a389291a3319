// The trades list before any row is worded: which bills, newest first, and the rows they make
// with each row's count of subtitle lines, asked of a real ledger snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../domain/book_rows.h"
#include "domain/local_days.h"
#include "domain/trades_list.h"
#include "logic/ledger_state.h"

namespace kestrava {
namespace {

using namespace testrows;
using trades::RowStub;
using trades::ShownBill;
using trades::ShownBills;

std::vector<std::string> idsOf(const ShownBills& shown) {
  std::vector<std::string> ids;
  for (const ShownBill& x : shown) ids.push_back(x.bill->id);
  return ids;
}

// 400 bills over fifteen days, their ids in no order of their dates; several of a day made in
// the same moment, so the id settles their order.
std::vector<Bill> manyBills() {
  std::mt19937 rng(52);
  std::vector<int> number(400);
  for (int i = 0; i < 400; ++i) number[size_t(i)] = i;
  std::shuffle(number.begin(), number.end(), rng);
  std::vector<Bill> bills;
  for (int i = 0; i < 400; ++i) {
    const int day = 1 + int(rng() % 15);
    Bill b = bill("b" + std::to_string(1000 + number[size_t(i)]), rng() % 2 ? TradeKind::sale : TradeKind::purchase,
                  at(2026, 3, day, int(rng() % 24), int(rng() % 60)));
    // Made at one of a few moments of the day, or days later.
    b.createdAt = at(2026, 3, day + int(rng() % 3), 9 + int(rng() % 3), 0);
    bills.push_back(std::move(b));
  }
  return bills;
}

TEST(TradesList, BillsOfThePeriodAndKindComeNewestFirst) {
  const RowList<Bill> bills(manyBills());
  const struct {
    const char* name;
    std::optional<DateRange> range;
    std::optional<TradeKind> kind;
  } cases[] = {
      {"all", std::nullopt, std::nullopt},
      {"sales of six days", DateRange{at(2026, 3, 4, 0, 0), at(2026, 3, 10, 0, 0)}, TradeKind::sale},
      {"purchases", std::nullopt, TradeKind::purchase},
      {"one day", DateRange{at(2026, 3, 7, 0, 0), at(2026, 3, 8, 0, 0)}, std::nullopt},
      {"no bills", DateRange{at(2026, 4, 1, 0, 0), at(2026, 4, 2, 0, 0)}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Written from the rule: the day's date, newest first; then made later first; then the larger id.
    std::vector<const Bill*> expected;
    for (const Bill& b : bills)
      if ((!c.range || c.range->contains(b.date)) && (!c.kind || b.kind == *c.kind)) expected.push_back(&b);
    std::sort(expected.begin(), expected.end(), [](const Bill* a, const Bill* b) {
      if (dateKey(a->date) != dateKey(b->date)) return dateKey(a->date) > dateKey(b->date);
      if (a->createdAt.microsecondsSinceEpoch() != b->createdAt.microsecondsSinceEpoch())
        return a->createdAt.microsecondsSinceEpoch() > b->createdAt.microsecondsSinceEpoch();
      return a->id > b->id;
    });
    std::vector<std::string> expectedIds;
    for (const Bill* b : expected) expectedIds.push_back(b->id);

    ShownBills shown = trades::billsShown(bills, c.range, c.kind);
    for (const ShownBill& x : shown) EXPECT_EQ(x.day, dateKey(x.bill->date)) << c.name;
    trades::orderNewestFirst(shown);
    EXPECT_EQ(idsOf(shown), expectedIds) << c.name;
    // What the screen does for the older bills of a long list: a plain sort by `newer`.
    ShownBills sorted = trades::billsShown(bills, c.range, c.kind);
    std::sort(sorted.begin(), sorted.end(), trades::newer);
    EXPECT_EQ(idsOf(sorted), expectedIds) << c.name;
  }
}

struct ExpectedRow {
  std::string bill;  // empty for a header
  std::string line;  // a sale line's id
  int lines;
};

// Two days: on the later one purchases made on the bill's day (the entry time shows), made later
// with and without a note, and one opened with its lines, round-off and payment; sales with a
// payment and with a round-off. The earlier day holds a plain sale.
class TradesRows : public ::testing::Test {
 protected:
  TradesRows() {
    const DateTime d2 = at(2026, 3, 2, 10), d1 = at(2026, 3, 1, 15);
    std::vector<Bill> bills = {
        bill("pSameDay", TradeKind::purchase, d2),
        bill("pLater", TradeKind::purchase, d2),
        bill("pNote", TradeKind::purchase, d2),
        bill("pOpen", TradeKind::purchase, d2, std::string("farmer"), 5),
        bill("sPaid", TradeKind::sale, d2, std::string("buyer")),
        bill("sRound", TradeKind::sale, d2, std::nullopt, -3),
        bill("sPlain", TradeKind::sale, d1),
    };
    for (Bill& b : bills)
      if (b.id == "pLater" || b.id == "pNote" || b.id == "pOpen") b.createdAt = at(2026, 3, 4, 9);
    bills[2].note = "wet";
    std::vector<Trade> lines = {
        line("o1", "pOpen", "i", 10, 100), line("o2", "pOpen", "i", 5, 100),  line("x1", "pSameDay", "i", 1, 100),
        line("s1", "sPaid", "i", 2, 150),  line("s2", "sPaid", "i", 3, 150),  line("s3", "sPaid", "i", 4, 150),
        line("r1", "sRound", "i", 1, 150), line("q1", "sPlain", "i", 1, 150), line("q2", "sPlain", "i", 1, 150),
    };
    std::vector<Payment> payments = {
        payment("pay1", std::string("pOpen"), std::string("farmer"), 500, PaymentDirection::paid, d2),
        payment("pay2", std::string("sPaid"), std::string("buyer"), 900, PaymentDirection::received, d2),
    };
    LedgerLists lists;
    lists.items = RowList<Item>({item("i")});
    lists.bills = RowList<Bill>(std::move(bills));
    lists.trades = RowList<Trade>(std::move(lines));
    lists.payments = RowList<Payment>(std::move(payments));
    lists.loaded = true;
    state_ = LedgerState(std::move(lists));
    // In the list's order, as the screen hands them over.
    for (const char* id : {"pSameDay", "pLater", "pNote", "pOpen", "sPaid", "sRound", "sPlain"}) {
      const Bill* b = state_.bill(id);
      order_.push_back({dateKey(b->date), b->createdAt.microsecondsSinceEpoch(), b});
    }
  }

  static std::vector<ExpectedRow> expected() {
    return {
        {"", "", trades::kHeaderLines},
        {"pSameDay", "", 2},           // its row and the entry time
        {"pLater", "", 1},             // made on another day, no note: one line
        {"pNote", "", 2},              // the note
        {"pOpen", "", 1 + 2 + 1 + 1},  // its two lines, the round-off and the payment
        {"sPaid", "s1", 2},
        {"sPaid", "s2", 2},
        {"sPaid", "s3", 3},   // the last line adds the paid-now line
        {"sRound", "r1", 3},  // and the round-off
        {"", "", trades::kHeaderLines},
        {"sPlain", "q1", 2},
        {"sPlain", "q2", 2},
    };
  }

  static void expectRows(const trades::RowsMade& made, const std::string& what) {
    const auto rows = expected();
    ASSERT_EQ(made.stubs->size(), rows.size()) << what;
    ASSERT_EQ(made.lines.size(), rows.size()) << what;
    for (size_t i = 0; i < rows.size(); ++i) {
      const RowStub& st = (*made.stubs)[i];
      EXPECT_EQ(st.header, rows[i].bill.empty()) << what << " row " << i;
      // A header points at the first bill of its day, for the day's label.
      EXPECT_EQ(std::string(st.bill->id),
                rows[i].bill.empty() ? std::string((*made.stubs)[i + 1].bill->id) : rows[i].bill)
          << what << " row " << i;
      EXPECT_EQ(st.line ? std::string(st.line->id) : std::string(), rows[i].line) << what << " row " << i;
      EXPECT_EQ(made.lines[i], rows[i].lines) << what << " row " << i;
    }
  }

  trades::RowsMade made() const {
    trades::RowsMade r;
    r.expanded = {"pOpen"};
    return r;
  }

  LedgerState state_;
  ShownBills order_;
};

TEST_F(TradesRows, EachBillMakesItsRowsUnderItsDaysHeader) {
  trades::RowsMade all = made();
  trades::appendRows(all, order_.data(), order_.data() + order_.size(), state_);
  expectRows(all, "from the state");

  // From the whole-book tables made on another thread, as a long list is made.
  const LedgerState::BillTables tables = state_.billTablesJob()();
  trades::RowsMade fromTables = made();
  trades::appendRows(fromTables, order_.data(), order_.data() + order_.size(), tables);
  expectRows(fromTables, "from the tables");
}

TEST_F(TradesRows, RowsMadeInStepsAreTheRowsMadeAtOnce) {
  // Every cut, one inside the later day among them: a day goes on without a second header.
  for (size_t cut = 0; cut <= order_.size(); ++cut) {
    trades::RowsMade steps = made();
    trades::appendRows(steps, order_.data(), order_.data() + cut, state_);
    trades::appendRows(steps, order_.data() + cut, order_.data() + order_.size(), state_);
    expectRows(steps, "cut at " + std::to_string(cut));
  }
}

TEST_F(TradesRows, AClosedPurchaseIsOneRowWhateverItHolds) {
  trades::RowsMade closed;
  trades::appendRows(closed, &order_[3], &order_[4], state_);
  ASSERT_EQ(closed.lines.size(), 2u);
  EXPECT_EQ(closed.lines[1], 1);  // made on another day, no note: its lines, round-off and payment stay hidden
}

}  // namespace
}  // namespace kestrava
