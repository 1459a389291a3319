// Party balances, ledgers and statements.
#include <gtest/gtest.h>

#include "book_rows.h"
#include "domain/party_ledger.h"

namespace kestrava {
namespace {

using namespace testrows;
using D = PaymentDirection;

// Each test builds its own copy, so one may add a payment without disturbing the others. A bill
// line of 100 at 100 paise comes to 10000 paise. The party "stranger" has a bill and a payment but
// is missing from the parties on purpose.
struct Book {
  std::vector<Party> parties = {party("farmer", 1000), party("buyer"), party("idle", -700)};
  std::vector<Bill> bills = {
      bill("pb", TradeKind::purchase, at(2026, 3, 1), "farmer"),
      bill("sb", TradeKind::sale, at(2026, 3, 3), "buyer"),
      bill("other", TradeKind::sale, at(2026, 3, 3), "stranger"),
  };
  std::vector<Trade> lines = {line("t1", "pb", "i", 100, 100), line("t2", "sb", "i", 100, 100),
                              line("t3", "other", "i", 1, 100)};
  // A payment with a bill id settles part of that bill; one with nullopt is loose money that moves
  // the party's balance by itself.
  std::vector<Payment> payments = {
      payment("p1", "pb", "farmer", 4000, D::paid, at(2026, 3, 1)),
      payment("p2", std::nullopt, "farmer", 6000, D::paid, at(2026, 3, 2)),
      payment("p3", "sb", "buyer", 10000, D::received, at(2026, 3, 3)),
      payment("p4", std::nullopt, "farmer", 500, D::received, at(2026, 3, 4)),
      payment("p5", std::nullopt, "stranger", 999, D::received, at(2026, 3, 4)),
  };
};

TEST(PartyBalances, BillsLessPaymentsPlusLooseMoney) {
  Book b;
  auto balances = partyBalances(b.parties, b.bills, b.lines, b.payments);
  ASSERT_EQ(balances.size(), 3u);
  // Farmer: 1000 opening, purchase 10000 with 4000 paid (-6000), 6000 paid loose (+6000), 500 received (-500).
  EXPECT_EQ(balances.valueOr("farmer", 0), 500);
  // The sale of 10000 was received in full, so the buyer ends at zero but still has an entry.
  EXPECT_EQ(balances.valueOr("buyer", 0), 0);
  EXPECT_EQ(balances.valueOr("idle", 0), -700);
  // Balances are built for the parties passed in, so bills and payments of an unlisted party add
  // no entry.
  EXPECT_FALSE(balances.contains("stranger"));
  // The sign carries the meaning: above zero the party owes, below zero the trader owes.
  EXPECT_EQ(owesOf(500), Owes::party);
  EXPECT_EQ(owesOf(-1), Owes::trader);
  EXPECT_EQ(owesOf(0), Owes::settled);
}

// Positive balances add up to 500, and the negative ones, 300 and 200, add up to 500 as a positive
// amount. The two sides are not netted against each other.
TEST(PartyBalances, ReceivableAndPayable) {
  IdIndex<Paise> balances;
  balances["a"] = 500;
  balances["b"] = -300;
  balances["c"] = 0;
  balances["d"] = -200;
  EXPECT_EQ(receivableAndPayable(balances), (ReceivablePayable{500, 500}));
}

// Four of the payments in the book do not all become rows: p1 is folded into its bill, so the
// farmer has three entries. From the opening 1000 the balance runs to -5000, 1000 and 500.
TEST(PartyLedger, RunningBalanceEndsAtTheBalance) {
  Book b;
  auto ledger = partyLedger(b.parties[0], b.bills, b.lines, b.payments);
  ASSERT_EQ(ledger.size(), 3u);
  EXPECT_TRUE(ledger[0].bill);
  EXPECT_EQ(ledger[0].change, -6000);
  EXPECT_EQ(ledger[0].balance, -5000);
  ASSERT_EQ(ledger[0].payments.size(), 1u);
  ASSERT_EQ(ledger[0].lines.size(), 1u);
  EXPECT_EQ(ledger[1].payment->id, "p2");
  EXPECT_EQ(ledger[1].balance, 1000);
  EXPECT_EQ(ledger[2].change, -500);
  // The last running balance must equal what partyBalances gives for the same data, so a change to
  // either calculation has to be made in both.
  EXPECT_EQ(ledger[2].balance, partyBalances(b.parties, b.bills, b.lines, b.payments).valueOr("farmer", 0));
  // A sale paid in full still shows as an entry.
  auto buyer = partyLedger(b.parties[1], b.bills, b.lines, b.payments);
  ASSERT_EQ(buyer.size(), 1u);
  EXPECT_EQ(buyer[0].change, 0);
}

// The added payment has the same date as the purchase bill, and the bill must still come first.
TEST(PartyLedger, EqualDatesPutBillsBeforePayments) {
  Book b;
  b.payments.push_back(payment("early", std::nullopt, "farmer", 1, D::paid, at(2026, 3, 1)));
  auto ledger = partyLedger(b.parties[0], b.bills, b.lines, b.payments);
  EXPECT_TRUE(ledger[0].bill);
  EXPECT_EQ(ledger[1].payment->id, "early");
}

TEST(PartyStatement, OpeningEntriesAndClosingOfARange) {
  Book b;
  const Party& farmer = b.parties[0];
  // The range includes its first day and stops before its end: p2 of 2 March is in, p4 of 4 March
  // is out. The opening of -5000 already holds the bill of 1 March.
  auto mid = partyStatement(farmer, b.bills, b.lines, b.payments,
                            DateRange{DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 4)});
  EXPECT_EQ(mid.opening, -5000);
  ASSERT_EQ(mid.lines.size(), 1u);
  EXPECT_EQ(mid.closing, 1000);

  // With nothing in the range, opening and closing are both the balance carried up to it, here the
  // final 500.
  auto after = partyStatement(farmer, b.bills, b.lines, b.payments,
                              DateRange{DateTime::local(2026, 4, 1), DateTime::local(2026, 5, 1)});
  EXPECT_TRUE(after.lines.empty());
  EXPECT_EQ(after.opening, 500);
  EXPECT_EQ(after.closing, 500);

  // Before the first entry, the balance is the party's own opening amount.
  auto before = partyStatement(farmer, b.bills, b.lines, b.payments,
                               DateRange{DateTime::local(2026, 1, 1), DateTime::local(2026, 2, 1)});
  EXPECT_TRUE(before.lines.empty());
  EXPECT_EQ(before.opening, 1000);
  EXPECT_EQ(before.closing, 1000);

  // No range means the whole ledger, starting from the party's opening amount.
  auto whole = partyStatement(farmer, b.bills, b.lines, b.payments, std::nullopt);
  EXPECT_EQ(whole.lines.size(), 3u);
  EXPECT_EQ(whole.opening, 1000);
  EXPECT_EQ(whole.closing, 500);

  auto idle = partyStatement(b.parties[2], b.bills, b.lines, b.payments, std::nullopt);
  EXPECT_TRUE(idle.lines.empty());
  EXPECT_EQ(idle.opening, -700);
  EXPECT_EQ(idle.closing, -700);
}

}  // namespace
}  // namespace kestrava
