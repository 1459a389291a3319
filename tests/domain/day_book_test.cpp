// Day book, cash of a day, carried cash, bank balances and the newest-first order.
#include <gtest/gtest.h>

#include "book_rows.h"
#include "domain/day_book.h"

namespace kestrava {
namespace {

using namespace testrows;
using D = PaymentDirection;

// Builds accounts and dated movements in memory and checks how they become a day's entries per
// account, a cash summary, the cash carried into a day and a bank balance rolled forward. The
// helpers fill in just the fields these tests need, mostly with the creation time equal to the
// date. Days are compared by local calendar date, so many cases sit close to midnight. The last
// tests cover the lookup of cash days, the time shown for an entry and the sort order that puts
// the newest first.
Account account(std::string id, AccountKind kind) {
  Account a;
  a.id = std::move(id);
  a.kind = kind;
  return a;
}

Transfer transfer(std::string id, std::string from, std::string to, Paise amount, DateTime date) {
  Transfer t;
  t.id = std::move(id);
  t.fromAccountId = std::move(from);
  t.toAccountId = std::move(to);
  t.amount = amount;
  t.date = date;
  t.createdAt = date;
  return t;
}

// Creation time is set to the date, so entries of one day sort by the hour given here.
Expense expense(std::string id, std::string accountId, Paise amount, DateTime date, std::string note = "") {
  Expense e;
  e.id = std::move(id);
  e.accountId = std::move(accountId);
  e.amount = amount;
  e.date = date;
  e.createdAt = date;
  e.note = std::move(note);
  return e;
}

CashAdd cashAdd(std::string id, Paise amount, DateTime date) {
  CashAdd c;
  c.id = std::move(id);
  c.amount = amount;
  c.date = date;
  c.createdAt = date;
  return c;
}

// An empty counted means the cash was never counted that day, which differs from a count of 0. The
// id is derived from the day.
CashDay cashDay(DateTime day, Paise opening, std::optional<Paise> counted) {
  CashDay c;
  c.id = dayKey(day);
  c.date = day;
  c.opening = opening;
  c.counted = counted;
  return c;
}

AccountBalance balance(std::string accountId, DateTime day, Paise amount) {
  AccountBalance b;
  b.accountId = std::move(accountId);
  b.date = day;
  b.amount = amount;
  return b;
}

// The order here is the order in which the day book lists accounts. "quiet" has no movements in
// these tests, to show that such an account is left out.
const std::vector<Account> kAccounts = {account(kCash, AccountKind::cash), account("bank", AccountKind::bank),
                                        account("quiet", AccountKind::bank)};

TEST(DayBook, GroupsTheDaysMovementsByAccount) {
  const DateTime day = DateTime::local(2026, 3, 5);
  Bill sale = bill("sb", TradeKind::sale, at(2026, 3, 5, 8));
  std::vector<Payment> payments = {
      payment("pay1", "sb", "buyer", 5000, D::received, at(2026, 3, 5, 9)),
      payment("pay2", std::nullopt, "buyer", 700, D::received, at(2026, 3, 5, 10)),
      payment("pay3", "pb", "farmer", 3000, D::paid, at(2026, 3, 5, 11), "bank"),
      payment("pay4", std::nullopt, "farmer", 100, D::paid, at(2026, 3, 6, 0, 0)),  // next day
      payment("pay5", std::nullopt, "x", 1, D::paid, at(2026, 3, 5, 9), "closed"),  // not listed
  };
  // One transfer yields two entries with the same id: out of the bank and into cash.
  std::vector<Transfer> transfers = {transfer("tr", "bank", kCash, 2000, at(2026, 3, 5, 12))};
  std::vector<Expense> expenses = {expense("ex", kCash, 300, at(2026, 3, 5, 13), "tea")};
  std::vector<CashAdd> adds = {cashAdd("ca", 1000, at(2026, 3, 5, 7))};

  auto book = dayBook(day, kAccounts, payments, transfers, expenses, {sale}, adds);
  // Cash and "bank" remain: "quiet" had no movements, and pay5 belongs to an account that is not
  // in the list, so it appears nowhere.
  ASSERT_EQ(book.size(), 2u);
  const AccountDay& cash = book[0];
  EXPECT_EQ(cash.accountId, kCash);
  std::vector<std::string> in;
  for (const auto& e : cash.inEntries) in.push_back(e.id);
  EXPECT_EQ(in, (std::vector<std::string>{"tr", "pay2", "pay1", "ca"}));  // newest first
  // A received payment that names a bill counts as a sale, while pay2, received without a bill, is
  // plain "received".
  EXPECT_EQ(cash.inEntries[2].kind, DayBookKind::sale);
  EXPECT_EQ(cash.inEntries[2].createdAt, sale.createdAt);  // a bill payment shows its bill's entry time
  EXPECT_EQ(cash.inEntries[1].kind, DayBookKind::received);
  EXPECT_EQ(cash.inEntries[0].kind, DayBookKind::exchangeIn);
  EXPECT_EQ(cash.totalIn, 2000 + 700 + 5000 + 1000);
  ASSERT_EQ(cash.outEntries.size(), 1u);
  EXPECT_EQ(cash.outEntries[0].kind, DayBookKind::expense);
  EXPECT_EQ(cash.totalOut, 300);
  const AccountDay& bank = book[1];
  EXPECT_EQ(bank.accountId, "bank");
  ASSERT_EQ(bank.outEntries.size(), 2u);
  EXPECT_EQ(bank.outEntries[0].kind, DayBookKind::exchangeOut);
  EXPECT_EQ(bank.outEntries[0].id, "tr");
  // pay3 names bill "pb", which is not among the bills passed in; it is still a purchase, since
  // the payment has a bill id and is paid out.
  EXPECT_EQ(bank.outEntries[1].kind, DayBookKind::purchase);
  EXPECT_TRUE(bank.inEntries.empty());

  EXPECT_TRUE(dayBook(DateTime::local(2026, 3, 7), kAccounts, payments, transfers, expenses, {}, adds).empty());
}

TEST(CashSummary, DifferenceOnlyWhenCounted) {
  CashDay counted = cashDay(DateTime::local(2026, 3, 5), 2000, 5000);
  AccountDay cash;
  cash.totalIn = 4000;
  cash.totalOut = 1500;
  CashSummary s = cashSummary(&counted, &cash);
  // Expected cash is 2000 + 4000 - 1500 = 4500, and 5000 was counted, so there is 500 too much.
  EXPECT_EQ(s.difference(), 500);
  // Null for the cash day and for the movements is allowed and reads as zero amounts, but the
  // difference stays empty because nothing was counted.
  CashSummary none = cashSummary(nullptr, nullptr);
  EXPECT_EQ(none.opening, 0);
  EXPECT_EQ(none.cashIn, 0);
  EXPECT_EQ(none.difference(), std::nullopt);
}

TEST(CarriedCash, FromTheLastCashDayBeforeTheDay) {
  const DateTime day = DateTime::local(2026, 3, 5);
  std::vector<Payment> between = {payment("p", std::nullopt, "f", 200, D::paid, at(2026, 3, 4, 10))};
  // Counted the day before: the counted amount.
  EXPECT_EQ(carriedCash(day, {cashDay(DateTime::local(2026, 3, 4), 100, 3000)}, {}, {}, {}, {}), 3000);
  // Counted two days before, with 200 paid out in between.
  EXPECT_EQ(carriedCash(day, {cashDay(DateTime::local(2026, 3, 3), 100, 3000)}, between, {}, {}, {}), 2800);
  // Not counted: its opening plus its own movements and those after it.
  std::vector<Payment> own = {payment("q", std::nullopt, "f", 50, D::received, at(2026, 3, 3, 9)), between[0]};
  std::vector<CashAdd> adds = {cashAdd("a", 1000, at(2026, 3, 4, 9))};
  // Spent from the bank, so these 999 must not reduce the carried cash.
  std::vector<Expense> bankSpend = {expense("e", "bank", 999, at(2026, 3, 4, 9))};
  // The sum is 950. With no count to start from, the movements of 3 March itself are added to its
  // opening; a count would already contain them.
  EXPECT_EQ(carriedCash(day, {cashDay(DateTime::local(2026, 3, 3), 100, std::nullopt)}, own, {}, bankSpend, adds),
            100 + 50 - 200 + 1000);
  // The day's own cash day and later ones are not "before".
  EXPECT_EQ(carriedCash(day, {cashDay(day, 1, 1)}, {}, {}, {}, {}), std::nullopt);
  // Without an earlier cash day the answer is empty rather than 0, so the caller can tell
  // "unknown" from "no cash".
  EXPECT_EQ(carriedCash(day, {}, {}, {}, {}, {}), std::nullopt);
}

TEST(BankBalance, RollsTheLastRecordedBalanceForward) {
  const DateTime day = DateTime::local(2026, 3, 5);
  std::vector<AccountBalance> balances = {balance("bank", DateTime::local(2026, 3, 1), 10000),
                                          balance("bank", day, 20000), balance("other", day, 1)};
  // Deliberately not in date order; p0 falls on the day of the 1 March balance, so it is already
  // part of that balance.
  std::vector<Payment> payments = {payment("p1", std::nullopt, "f", 500, D::received, at(2026, 3, 5, 9), "bank"),
                                   payment("p0", std::nullopt, "f", 100, D::paid, at(2026, 3, 1, 9), "bank"),
                                   payment("p2", std::nullopt, "f", 300, D::paid, at(2026, 3, 3, 9), "bank")};
  std::vector<Transfer> transfers = {transfer("t", "bank", kCash, 1000, at(2026, 3, 4, 9))};
  auto onDay = bankBalance("bank", day, balances, payments, transfers, {});
  ASSERT_TRUE(onDay);
  EXPECT_EQ(onDay->amount, 20000);  // its own day's movements are already in it
  EXPECT_EQ(onDay->setOn, day);
  // The final true sets aside the balance recorded on the day itself. The roll starts from 10000
  // on 1 March and takes in p2, the transfer and the day's own p1, ending at 9200.
  auto before = bankBalance("bank", day, balances, payments, transfers, {}, true);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->amount, 10000 - 300 - 1000 + 500);
  EXPECT_EQ(before->setOn, DateTime::local(2026, 3, 1));
  // No balance was recorded by 1 February, so there is nothing to roll forward; later balances are
  // not used backwards.
  EXPECT_FALSE(bankBalance("bank", DateTime::local(2026, 2, 1), balances, payments, transfers, {}));
}

TEST(CashDays, FoundByCalendarDate) {
  RowList<CashDay> days = {cashDay(DateTime::local(2026, 3, 4), 1, std::nullopt),
                           cashDay(DateTime::local(2026, 3, 5), 2, 10)};
  EXPECT_EQ(cashDayOn(days, at(2026, 3, 5, 23, 59))->opening, 2);
  EXPECT_EQ(cashDayOn(days, at(2026, 3, 6, 0, 0)), nullptr);
  EXPECT_TRUE(isCounted(days, at(2026, 3, 5)));
  // A cash day exists for 4 March, but without a counted amount it does not pass as counted.
  EXPECT_FALSE(isCounted(days, at(2026, 3, 4)));
}

TEST(EntryTime, OnlyForEntriesMadeOnTheirOwnDay) {
  EXPECT_EQ(entryTime(DateTime::local(2026, 3, 5), at(2026, 3, 5, 18)), at(2026, 3, 5, 18));
  // Dated 5 March but entered at 01:00 on the 6th: that hour would mislead beside the earlier
  // date, so no time is given.
  EXPECT_EQ(entryTime(DateTime::local(2026, 3, 5), at(2026, 3, 6, 1)), std::nullopt);
  // A UTC stamp is read in local time: 20:00 UTC is 01:30 the next day in Kolkata.
  EXPECT_EQ(entryTime(DateTime::local(2026, 3, 6), DateTime::utc(2026, 3, 5, 20)),
            DateTime::utc(2026, 3, 5, 20).toLocal());
}

TEST(NewestFirst, CalendarDateThenCreationThenId) {
  struct E {
    std::string id;
    DateTime date, created;
  };
  std::vector<E> list = {{"a", at(2026, 3, 5, 8), at(2026, 3, 5, 8)},
                         {"b", at(2026, 3, 5, 20), at(2026, 3, 1, 0)},  // later date-time, same day
                         {"c", at(2026, 3, 6, 1), at(2026, 3, 1, 0)},
                         {"d", at(2026, 3, 5, 9), at(2026, 3, 5, 8)}};
  // The trailing return types make the lambdas return references to the row's fields; with a
  // deduced type they would return copies.
  auto sorted = newestFirst(
      list, [](const E& e) -> const DateTime& { return e.date; },
      [](const E& e) -> const DateTime& { return e.created; }, [](const E& e) -> const std::string& { return e.id; });
  std::vector<std::string> ids;
  for (const auto& e : sorted) ids.push_back(e.id);
  // c leads by its later date although it was created early. Then a and d tie on date and
  // creation, so the higher id goes first, and b comes last because it was created on 1 March,
  // whatever its hour.
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "d", "a", "b"}));
}

}  // namespace
}  // namespace kestrava
