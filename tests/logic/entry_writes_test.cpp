// Entry writes, delete guards and day records through the ledger holder.
#include "data/book_rows.h"
#include "data/record_ids.h"
#include "ledger_fixture.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Stored rows are read straight from the database through rows(), while what the snapshot shows is
// read only after settle() has confirmed that the write has reached it. The two are checked apart
// because a finished write may not be in the snapshot yet.
class EntryWrites : public LedgerFixture {
 protected:
  // Without a filter this gives the deleted rows of the table as well, which the tests on deletion
  // depend on. Rows come in order of id, not of date or entry, so at(0) names a certain row only
  // where one row can match.
  template <typename R>
  std::vector<R> rows(std::string where = "", std::vector<SqlValue> args = {}) {
    // The filter and its arguments are captured by value, so the task owns them whenever it gets
    // to run.
    return await(db->run([where, args](Connection& c) { return book_rows::select<R>(c, where, args, "id ASC"); }));
  }
  // Not a midnight, so that a date cut to the start of its day can be told from one stored as
  // given.
  const DateTime noon = DateTime::local(2026, 3, 5, 12, 40, 10);
};

}  // namespace

TEST_F(EntryWrites, AddPartyAlwaysUsesANewId) {
  const auto given = PartiesCompanion::insert("Ravi").copyWith({.id = Value<std::string>(std::string("fixed-id"))});
  const std::string id = await(ledger->addParty(given));
  EXPECT_NE(id, "fixed-id");
  // The look-up on the next line is dereferenced at once, so the party must be in the snapshot
  // first.
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.party(id) != nullptr; }));
  EXPECT_EQ(ledger->state().party(id)->phone, "");
  EXPECT_EQ(ledger->state().party(std::nullopt), nullptr);
}

TEST_F(EntryWrites, LossesAreDatedAtLocalMidnight) {
  await(ledger->addLoss(itemId(0), noon, 1.5, "rot"));
  auto loss = rows<StockLoss>().at(0);
  EXPECT_EQ(loss.date.secondsSinceEpoch(), DateTime::local(2026, 3, 5).secondsSinceEpoch());
  EXPECT_EQ(loss.note, "rot");
  // The update has to cut the time as well: 18:00 on the 7th is stored as 00:00 on the 7th.
  loss.date = DateTime::local(2026, 3, 7, 18);
  ASSERT_TRUE(await(ledger->updateLoss(loss)));
  EXPECT_EQ(rows<StockLoss>().at(0).date.secondsSinceEpoch(), DateTime::local(2026, 3, 7).secondsSinceEpoch());
}

TEST_F(EntryWrites, NewAccountsFollowTheLargestSortOrderOfAllRows) {
  const std::string gone = await(ledger->addAccount("Old"));
  auto old = rows<Account>("id = ?", {gone}).at(0);
  // The account is deleted holding the largest sort order, 5. The next one still gets 6, so
  // deleted rows count when the largest is looked for.
  old.sortOrder = 5;
  ASSERT_TRUE(await(ledger->updateAccount(old)));
  ASSERT_TRUE(await(ledger->deleteAccount(gone)));
  const std::string id = await(ledger->addAccount("Bank"));
  const auto a = rows<Account>("id = ?", {id}).at(0);
  EXPECT_EQ(a.sortOrder, 6);
  EXPECT_EQ(a.kind, AccountKind::bank);
  EXPECT_FALSE(a.archived);

  const std::string b2 = await(ledger->addAccount("Bank 2"));
  // Each account's place in the list becomes its sort order: 0 for Bank 2, 1 for Bank, 2 for cash.
  await(ledger->reorderAccounts({b2, id, kCashAccountId}));
  const auto all = rows<Account>("id IN (?, ?, ?)", {b2, id, std::string(kCashAccountId)});
  std::map<std::string, Account> byId;
  for (const auto& x : all) byId[x.id] = x;
  EXPECT_EQ(byId[b2].sortOrder, 0);
  EXPECT_EQ(byId[id].sortOrder, 1);
  EXPECT_EQ(byId[kCashAccountId].sortOrder, 2);
  // One reorder stamps the rows it writes with the same time.
  EXPECT_EQ(byId[b2].updatedAt, byId[kCashAccountId].updatedAt);
  // The cash account still comes first in the snapshot.
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.accounts().size() == 3 && s.accounts()[1].id == b2; }));
  // Its stored sort order is 2, the largest of the three, yet it is at index 0 and Bank 2, with 0,
  // follows at index 1.
  EXPECT_EQ(ledger->state().accounts()[0].id, kCashAccountId);
}

TEST_F(EntryWrites, AnUpdateNeverBringsBackARowDeletedMeanwhile) {
  const std::string bank = await(ledger->addAccount("Bank"));
  await(ledger->addExpense(ExpensesCompanion::insert(noon, bank, 500)));
  // This copy is taken before the deletion, so it carries no deletion time. Writing it back whole
  // would clear the mark on the stored row.
  Expense e = rows<Expense>().at(0);
  await(ledger->deleteExpense(e.id));
  e.amount = 900;
  // False is the only sign the caller gets; the stored row keeps both its deletion time and its
  // amount of 500.
  EXPECT_FALSE(await(ledger->updateExpense(e)));
  const Expense stored = rows<Expense>().at(0);
  EXPECT_TRUE(stored.deletedAt.has_value());
  EXPECT_EQ(stored.amount, 500);
  // An id that no row has: nothing written, and the caller is told.
  Party ghost;
  ghost.id = newId();
  ghost.name = "Nobody";
  EXPECT_FALSE(await(ledger->updateParty(ghost)));
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM parties WHERE id = ?", {ghost.id}), 0);
}

TEST_F(EntryWrites, DeleteGuardsRefuseWhileLiveRowsNameTheRow) {
  const std::string bank = await(ledger->addAccount("Bank"));
  const std::string party = await(ledger->addParty(PartiesCompanion::insert("Ravi")));
  const std::string item = itemId(0);
  // This rate stays live until the item itself is deleted, so it is the bill's line that holds the
  // item back, not the rate.
  await(ledger->addRate(RatesCompanion::insert(item, noon, 1200)));
  const std::string bill = await(ledger->addBill(BillsCompanion::insert(TradeKind::purchase, noon),
                                                 {TradesCompanion::insert("", item, 5, 100)}, {}));
  EXPECT_FALSE(await(ledger->deleteItem(item)));
  PaymentsInsert po;
  po.partyId = party;
  await(ledger->addPayment(PaymentsCompanion::insert(bank, noon, 300, PaymentDirection::received, po)));
  EXPECT_FALSE(await(ledger->deleteParty(party)));  // a payment without a bill names it
  EXPECT_FALSE(await(ledger->deleteAccount(bank)));
  EXPECT_FALSE(await(ledger->deleteAccount(kCashAccountId)));  // never, even unused
  // A refused delete leaves no mark behind.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM items WHERE deleted_at IS NOT NULL"), 0);

  // Deleted lines and payments no longer hold them back.
  await(ledger->deleteBill(bill));
  await(ledger->deletePayment(rows<Payment>().at(0).id));
  // A live balance does not hold the account back, unlike the payment deleted just before.
  await(ledger->setBalance(bank, noon, 1000));
  EXPECT_TRUE(await(ledger->deleteItem(item)));
  // Deleting the item deletes its rates in the same call.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM rates WHERE item_id = ? AND deleted_at IS NULL", {item}), 0);
  EXPECT_TRUE(await(ledger->deleteParty(party)));
  EXPECT_TRUE(await(ledger->deleteAccount(bank)));
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM account_balances WHERE deleted_at IS NULL"), 1);  // balances stay
}

TEST_F(EntryWrites, CashDaysKeepTheOtherValueAndComeBackAfterDeletion) {
  await(ledger->setCounted(noon, 2500));
  auto day = rows<CashDay>().at(0);
  // The id is made from the day, so the later writes for 5 March find this row whatever their
  // hour.
  EXPECT_EQ(day.id, cashDayId(noon));
  // Setting the count first makes the row, with an opening of 0 until one is given.
  EXPECT_EQ(day.opening, 0);
  EXPECT_EQ(day.counted, 2500);
  EXPECT_EQ(day.date.secondsSinceEpoch(), DateTime::local(2026, 3, 5).secondsSinceEpoch());
  await(ledger->setOpening(DateTime::local(2026, 3, 5, 8), 1000));
  day = rows<CashDay>().at(0);
  EXPECT_EQ(day.opening, 1000);
  EXPECT_EQ(day.counted, 2500);
  // No value clears the count and leaves the opening of 1000 alone.
  await(ledger->setCounted(noon, std::nullopt));
  EXPECT_EQ(rows<CashDay>().at(0).counted, std::nullopt);
  EXPECT_EQ(rows<CashDay>().at(0).opening, 1000);

  const DateTime created = rows<CashDay>().at(0).createdAt;
  // The row is marked deleted by plain SQL, past the ledger, to set up a write to a day whose id
  // is already taken by a deleted row.
  await(db->transaction([](Connection& c) { c.execute("UPDATE cash_days SET deleted_at = 7, updated_at = 7"); }));
  await(ledger->setOpening(noon, 400));
  day = rows<CashDay>().at(0);
  // The same row is brought back with its creation time, as a second row could not have the day's
  // id.
  EXPECT_EQ(rows<CashDay>().size(), 1u);
  EXPECT_FALSE(day.deletedAt.has_value());
  EXPECT_EQ(day.createdAt, created);
  EXPECT_EQ(day.opening, 400);
  EXPECT_EQ(day.counted, std::nullopt);
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.cashDays().size() == 1 && s.cashDays()[0].opening == 400; }));
}

TEST_F(EntryWrites, BalancesAreOneRowPerAccountAndDay) {
  const std::string bank = await(ledger->addAccount("Bank"));
  await(ledger->setBalance(bank, DateTime::local(2026, 3, 5, 9), 1000));
  // The same day as the 09:00 balance, so 1500 replaces 1000 in its row; the 6th gets a row of its
  // own, making two.
  await(ledger->setBalance(bank, DateTime::local(2026, 3, 5, 21), 1500));
  await(ledger->setBalance(bank, DateTime::local(2026, 3, 6, 9), 700));
  const auto all = rows<AccountBalance>("", {});
  ASSERT_EQ(all.size(), 2u);
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bankBalances().size() == 2; }));
  // Any hour of the day finds that day's balance, here 23:00 for one set at 21:00.
  const AccountBalance* set = ledger->state().balanceSetOn(bank, DateTime::local(2026, 3, 5, 23));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->amount, 1500);
  EXPECT_EQ(set->id, balanceId(bank, DateTime::local(2026, 3, 5)));
  await(ledger->deleteBalance(set->id));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bankBalances().size() == 1; }));
}

TEST_F(EntryWrites, TodaysRatesUpdateTheDaysRateAndNeverDoubleIt) {
  const std::string a = itemId(0);
  const std::string b = itemId(1);
  await(ledger->addRate(RatesCompanion::insert(a, DateTime::local(2026, 3, 5, 7), 1000)));
  await(ledger->addRate(RatesCompanion::insert(b, DateTime::local(2026, 3, 4, 7), 500)));
  // Two saves sent back to back, before either re-read reached the snapshot.
  auto first = ledger->setTodayRates({{a, 1100}, {b, 600}}, noon);
  // Sent before the first save is awaited. If it judged by the snapshot, it would miss the row the
  // first one makes for b and add another for the same day.
  auto second = ledger->setTodayRates({{a, 1200}, {b, 650}}, noon.addMicroseconds(1'000'000));
  await(std::move(first));
  await(std::move(second));
  const auto ofA = rows<MarketRate>("item_id = ?", {a});
  ASSERT_EQ(ofA.size(), 1u);
  EXPECT_EQ(ofA[0].rate, 1200);
  EXPECT_EQ(ofA[0].date.secondsSinceEpoch(), DateTime::local(2026, 3, 5, 7).secondsSinceEpoch());  // date kept
  const auto ofB = rows<MarketRate>("item_id = ?", {b});
  // The first save adds a row for b at noon with 600, and the second changes that row to 650 and
  // keeps its time, which is how the loop below finds it.
  ASSERT_EQ(ofB.size(), 2u);  // yesterday's stays, today's is new
  int64_t todays = 0;
  for (const auto& r : ofB)
    if (r.date.secondsSinceEpoch() == noon.secondsSinceEpoch()) todays = r.rate;
  EXPECT_EQ(todays, 650);
  const int64_t before = count(*db, "SELECT COUNT(*) FROM sync_outbox");
  // An empty set of rates queues nothing for sync.
  await(ledger->setTodayRates({}, noon));
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sync_outbox"), before);
}

TEST_F(EntryWrites, SnapshotLookUpsOverLiveRows) {
  const std::string bank = await(ledger->addAccount("Bank"));
  const std::string hidden = await(ledger->addAccount("Hidden"));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.accounts().size() == 3; }));
  // A copy, since the snapshot's own row is only lent out to be read.
  Account h = *ledger->state().account(hidden);
  h.archived = true;
  ASSERT_TRUE(await(ledger->updateAccount(h)));
  // The row is tested for null before its flag is read, as the condition may be tried on any
  // snapshot.
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.account(hidden) && s.account(hidden)->archived; }));
  const LedgerState s = ledger->state();
  EXPECT_EQ(s.accounts().size(), 3u);
  ASSERT_EQ(s.openAccounts().size(), 2u);
  EXPECT_EQ(s.openAccounts()[0].id, kCashAccountId);
  EXPECT_EQ(s.openAccounts()[1].id, bank);
  // An unknown id is no error: it gives null, 0 or an empty list, depending on the look-up.
  EXPECT_EQ(s.bill("nothing"), nullptr);
  EXPECT_EQ(s.billTotal("nothing"), 0);
  EXPECT_TRUE(s.linesOf("nothing").empty());
  EXPECT_TRUE(s.paidWith("nothing").empty());
  // Seeded items carry codes; an item without one is left out of the codes.
  await(ledger->addItem(ItemsCompanion::insert("Pepper", "കുരുമുളക്")));
  ASSERT_TRUE(settle([&](const LedgerState& st) { return st.items().size() == 6; }));
  // Six items but five codes, since the one just added has none.
  EXPECT_EQ(ledger->state().codes().size(), 5u);
  EXPECT_FALSE(ledger->state().itemInUse(itemId(0)));
}

TEST_F(EntryWrites, LossesNewestFirstAndLazyValuesComputedOncePerSnapshot) {
  await(ledger->addLoss(itemId(0), DateTime::local(2026, 3, 1, 10), 1));
  await(ledger->addLoss(itemId(0), DateTime::local(2026, 3, 5, 10), 2));
  await(ledger->addLoss(itemId(1), DateTime::local(2026, 3, 3, 10), 3));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.losses().size() == 3; }));
  const LedgerState s = ledger->state();
  const auto all = s.lossesIn(std::nullopt);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_DOUBLE_EQ(all[0].kg, 2);
  EXPECT_DOUBLE_EQ(all[2].kg, 1);
  // The end is left out: the loss of the 5th is stored at midnight, exactly the end of the range.
  // The one of the 1st lies before the start, so only the 3 kg of the 3rd remain.
  const auto some = s.lossesIn(DateRange{DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 5)});
  ASSERT_EQ(some.size(), 1u);
  EXPECT_DOUBLE_EQ(some[0].kg, 3);
  // No cash movement that day: a summary without entries.
  EXPECT_EQ(s.cash(DateTime::local(2026, 3, 5)).cashIn, 0);
  // Copies share the snapshot and its maps; copyWith starts afresh.
  const LedgerState copy = s;
  // Addresses are compared, not contents, to show that the book was made once for both handles.
  EXPECT_EQ(&s.costBook(), &copy.costBook());
  EXPECT_EQ(&s.codes(), &s.codes());
  // Even without changes the copy is another snapshot with a cost book of its own, but it still
  // counts as loaded.
  const LedgerState other = s.copyWith({});
  EXPECT_FALSE(other.sameAs(s));
  EXPECT_NE(&other.costBook(), &s.costBook());
  EXPECT_TRUE(other.loaded());
}
