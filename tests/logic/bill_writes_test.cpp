// Bill writes through the ledger holder: revisions, payments, rewrites, line deletes.
#include "data/book_rows.h"
#include "data/ledger_store.h"
#include "data/record_ids.h"
#include "domain/party_ledger.h"
#include "ledger_fixture.h"

#include <set>

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Gives each test a ledger with a second account and a party, and helpers that read rows straight
// from the database. Tests write through the ledger and then check the stored rows, so they do not
// depend on how soon the published state catches up.
class BillWrites : public LedgerFixture {
 protected:
  // The base must be set up first, since it provides the ledger used here. The published state
  // follows a write with some delay, so settle waits until it shows both accounts and the party
  // before a test starts.
  void SetUp() override {
    LedgerFixture::SetUp();
    bank = await(ledger->addAccount("Bank"));
    party = await(ledger->addParty(PartiesCompanion::insert("Ravi")));
    ASSERT_TRUE(settle([&](const LedgerState& s) { return s.accounts().size() == 2 && s.party(party); }));
  }

  // Leaves out everything but kind, day and party. Passing std::nullopt as the party makes a
  // walk-in bill.
  BillsCompanion header(TradeKind kind, std::optional<std::string> partyId) {
    BillsInsert opt;
    opt.partyId = partyId;
    return BillsCompanion::insert(kind, day, opt);
  }
  // The bill id stays empty because the bill does not exist yet; addBill ties the line to its new
  // bill.
  TradesCompanion line(int item, double kg, int64_t rate) {
    return TradesCompanion::insert("", itemId(item), kg, rate);
  }

  template <typename R>
  std::vector<R> allRows(std::string where, std::vector<SqlValue> args) {
    // The job captures its inputs by value, so it does not depend on this function's parameters
    // while it waits its turn. Ordering by id gives repeated reads the same order.
    return await(db->run([where, args](Connection& c) { return book_rows::select<R>(c, where, args, "id ASC"); }));
  }
  // Deleting only sets deleted_at and the row stays in the table, so live rows have to be asked
  // for explicitly.
  std::vector<Payment> livePayments(const std::string& billId) {
    return allRows<Payment>("deleted_at IS NULL AND bill_id = ?", {billId});
  }
  std::vector<Trade> liveLines(const std::string& billId) {
    return allRows<Trade>("deleted_at IS NULL AND bill_id = ?", {billId});
  }
  // Finds deleted bills as well, which the delete tests need in order to read the stamps. A
  // missing id makes at(0) throw and fails the test.
  Bill storedBill(const std::string& id) { return allRows<Bill>("id = ?", {id}).at(0); }

  const DateTime day = DateTime::local(2026, 3, 5, 9, 30);
  std::string bank;
  std::string party;
};

}  // namespace

TEST_F(BillWrites, OnlyPaymentsOfAtLeastOnePaisaAreWritten) {
  struct Case {
    std::vector<AccountAmount> paid;
    size_t rows;
  };
  // An empty account id stands for the bank account and is filled in by the loop below. In the
  // last case 700 and 300 are written and -1 is skipped, which makes two rows.
  const std::vector<Case> cases = {
      {{{kCashAccountId, 0}}, 0},
      {{{kCashAccountId, 1000}, {"", 0}}, 1},
      {{{kCashAccountId, -500}}, 0},  // never a payment of zero or less
      {{{kCashAccountId, 700}, {"", -1}, {"", 300}}, 2},
  };
  // Takes a copy, because the account ids are filled in and the list itself is const.
  for (auto c : cases) {
    for (auto& p : c.paid)
      if (p.accountId.empty()) p.accountId = bank;
    const std::string id = await(ledger->addBill(header(TradeKind::purchase, party), {line(0, 10, 1000)}, c.paid));
    const auto pays = livePayments(id);
    EXPECT_EQ(pays.size(), c.rows);
    for (const auto& p : pays) EXPECT_GT(p.amount, 0);
  }
}

TEST_F(BillWrites, PaymentsFollowTheBillKindDateAndParty) {
  const std::string sale =
      await(ledger->addBill(header(TradeKind::sale, std::nullopt), {line(0, 10, 1000)}, {{kCashAccountId, 500}}));
  const std::string purchase =
      await(ledger->addBill(header(TradeKind::purchase, party), {line(1, 5, 900)}, {{bank, 200}}));
  // A sale brings money in, so its payment is marked received. The walk-in's missing party is
  // carried over, and the date is the bill's own and not the time of writing.
  const auto s = livePayments(sale).at(0);
  EXPECT_EQ(s.direction, PaymentDirection::received);
  EXPECT_EQ(s.partyId, std::nullopt);
  EXPECT_EQ(s.date.secondsSinceEpoch(), day.secondsSinceEpoch());
  EXPECT_EQ(s.note, "");
  const auto p = livePayments(purchase).at(0);
  EXPECT_EQ(p.direction, PaymentDirection::paid);
  EXPECT_EQ(p.partyId, party);
  EXPECT_EQ(p.accountId, bank);
  const Bill b = storedBill(purchase);
  ASSERT_TRUE(b.rev.has_value());
  // Bill, lines and payments carry the same revision, which ties the rows of one write together.
  EXPECT_EQ(p.billRev, b.rev);
  for (const auto& t : liveLines(purchase)) EXPECT_EQ(t.billRev, b.rev);
}

TEST_F(BillWrites, ReplaceWritesNewRowsUnderANewRevision) {
  const std::string id = await(ledger->addBill(header(TradeKind::purchase, party), {line(0, 10, 1000), line(1, 3, 500)},
                                               {{kCashAccountId, 400}}));
  // Read before the rewrite, as these rows are looked up by id afterwards to see that they were
  // marked deleted.
  const auto oldLines = liveLines(id);
  const auto oldPays = livePayments(id);
  Bill b = storedBill(id);
  const auto oldRev = b.rev;
  await(ledger->replaceBill(b.copyWith({.note = std::string("again")}), {line(2, 8, 700)},
                            {{bank, 100}, {kCashAccountId, 50}}));
  const Bill nb = storedBill(id);
  // The id of the bill stays the same and only its revision changes.
  EXPECT_NE(nb.rev, oldRev);
  EXPECT_EQ(nb.note, "again");
  const auto lines = liveLines(id);
  const auto pays = livePayments(id);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(pays.size(), 2u);
  for (const auto& t : lines) {
    EXPECT_EQ(t.billRev, nb.rev);
    // Old rows are not reused: the new line has an id of its own.
    for (const auto& o : oldLines) EXPECT_NE(t.id, o.id);
  }
  for (const auto& p : pays) EXPECT_EQ(p.billRev, nb.rev);
  for (const auto& o : oldLines) {
    const auto old = allRows<Trade>("id = ?", {o.id}).at(0);
    ASSERT_TRUE(old.deletedAt.has_value());
    // The deletion and the last change get one and the same stamp, so the two cannot disagree
    // about when the row went.
    EXPECT_EQ(*old.deletedAt, old.updatedAt);
  }
  for (const auto& o : oldPays) EXPECT_TRUE(allRows<Payment>("id = ?", {o.id}).at(0).deletedAt.has_value());
}

TEST_F(BillWrites, RewritingABillDeletedMeanwhileWritesNothing) {
  const std::string id =
      await(ledger->addBill(header(TradeKind::purchase, party), {line(0, 10, 1000)}, {{kCashAccountId, 400}}));
  // Taken before the deletion, so this copy still looks live, like one held by a form that was
  // open meanwhile.
  const Bill b = storedBill(id);
  await(ledger->deleteBill(id));
  // Counts deleted rows too, so a line or payment written by the refused rewrite would show up
  // even if it had been marked deleted again.
  const int64_t before = count(*db, "SELECT COUNT(*) FROM trades") + count(*db, "SELECT COUNT(*) FROM payments");
  // The stored bill decides, not the copy passed in. The deletion stands and the rewrite fails as
  // a whole.
  EXPECT_THROW(await(ledger->replaceBill(b, {line(1, 2, 300)}, {{kCashAccountId, 100}})), BillGoneError);
  EXPECT_TRUE(storedBill(id).deletedAt.has_value());
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM trades") + count(*db, "SELECT COUNT(*) FROM payments"), before);
}

TEST_F(BillWrites, UpdateKeepsStoredLinesAndTakesOnlyKnownChangedOnes) {
  const std::string id =
      await(ledger->addBill(header(TradeKind::sale, party), {line(0, 10, 1000), line(1, 4, 200)}, {}));
  auto stored = liveLines(id);
  // Keeps its stored id, which is how the update recognises it as a line of this bill.
  Trade changed = stored[0];
  changed.quantity = 12;
  Trade stranger = stored[1];
  // A fresh id makes this copy unknown to the bill. Its odd rate of 99999 would give it away if it
  // were written.
  stranger.id = newId();
  stranger.rate = 99999;
  const auto rev = storedBill(id).rev;
  // The second stored line is not passed at all, only its stranger copy, and it must still survive
  // with its 4 kg.
  await(ledger->updateBill(storedBill(id), {changed, stranger}, {}));
  const auto lines = liveLines(id);
  ASSERT_EQ(lines.size(), 2u);
  std::multiset<double> kgs;
  for (const auto& t : lines) {
    kgs.insert(t.quantity);
    EXPECT_NE(t.rate, 99999);
  }
  // The expected 12 and 4 rely on stored[0] being the 10 kg line, so ids have to sort in the order
  // in which the lines were given.
  EXPECT_EQ(kgs, (std::multiset<double>{12, 4}));
  EXPECT_NE(storedBill(id).rev, rev);
}

TEST_F(BillWrites, DeletingOneLineKeepsThePaymentsWhole) {
  const std::string id = await(ledger->addBill(header(TradeKind::purchase, party), {line(0, 10, 1000), line(1, 4, 200)},
                                               {{kCashAccountId, 600}, {bank, 300}}));
  // A note added to a bill payment afterwards (the payment form can do that).
  auto pays = livePayments(id);
  // The notes exist only on the payment rows, so they show whether the later rewrite keeps what is
  // stored there.
  for (auto& p : pays) {
    p.note = "note of " + p.accountId;
    ASSERT_TRUE(await(ledger->updatePayment(p)));
  }
  const auto lines = liveLines(id);
  // If the 10 kg line goes, the bill is worth 4 x 200 = 800, less than the 900 already paid. The
  // payments must not be cut down to fit.
  await(ledger->deleteTrade(lines[0].id));
  const Bill b = storedBill(id);
  const auto left = liveLines(id);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].itemId, lines[1].itemId);
  const auto now = livePayments(id);
  ASSERT_EQ(now.size(), 2u);
  // Looked up by account, so the check does not depend on the order of the payment rows.
  std::map<std::string, Payment> byAccount;
  for (const auto& p : now) byAccount[p.accountId] = p;
  EXPECT_EQ(byAccount[kCashAccountId].amount, 600);
  EXPECT_EQ(byAccount[bank].amount, 300);
  for (const auto& [account, p] : byAccount) {
    EXPECT_EQ(p.note, "note of " + account);
    // The payments move on to the bill's new revision together with the line that stays.
    EXPECT_EQ(p.billRev, b.rev);
    EXPECT_EQ(p.direction, PaymentDirection::paid);
    EXPECT_EQ(p.partyId, party);
  }
}

TEST_F(BillWrites, DeletingTheLastLineDeletesTheBillAndItsPayments) {
  const std::string id =
      await(ledger->addBill(header(TradeKind::purchase, party), {line(0, 10, 1000)}, {{kCashAccountId, 600}}));
  // Unlike a rewrite, a deletion leaves the revision as it was.
  const auto rev = storedBill(id).rev;
  await(ledger->deleteTrade(liveLines(id)[0].id));
  EXPECT_TRUE(storedBill(id).deletedAt.has_value());
  EXPECT_EQ(storedBill(id).rev, rev);
  EXPECT_TRUE(livePayments(id).empty());
  EXPECT_TRUE(liveLines(id).empty());
  // An id that names no live line does nothing; a bill deleted twice keeps its first stamps.
  const Bill once = storedBill(id);
  // A fresh id matches no line, so this call must pass quietly without touching the bill.
  await(ledger->deleteTrade(newId()));
  await(ledger->deleteBill(id));
  EXPECT_EQ(storedBill(id).deletedAt, once.deletedAt);
  EXPECT_EQ(storedBill(id).updatedAt, once.updatedAt);
}

TEST_F(BillWrites, StateWithBillWaitsForTheWholeBill) {
  const std::string id = await(ledger->addBill(header(TradeKind::purchase, party), {line(0, 10, 1000), line(1, 2, 50)},
                                               {{kCashAccountId, 600}}));
  // The state that comes back already holds the bill with its lines and payments, so no settle is
  // needed before reading it.
  const LedgerState s = await(ledger->stateWithBill(id));
  ASSERT_NE(s.bill(id), nullptr);
  EXPECT_EQ(s.linesOf(id).size(), 2u);
  EXPECT_EQ(s.paidWith(id), (std::vector<AccountAmount>{{kCashAccountId, 600}}));
  EXPECT_EQ(s.billPaid(id), 600);
  // 10 x 1000 + 2 x 50 = 10100, and the 600 paid leaves 9500 pending.
  EXPECT_EQ(s.billTotal(id), 10 * 1000 + 2 * 50);
  EXPECT_EQ(s.billPending(id), 10100 - 600);
}

// Rows of the bill written just before the rewrite, which the holder has not re-read yet, are
// rewritten too: the holder's copy is corrected by what changed since it was made.
TEST_F(BillWrites, RewritesTakeRowsWrittenSinceTheLastReRead) {
  // The three operations that rewrite a bill, each run against the same situation.
  enum class Write { replace, deleteBill, deleteLine };
  for (const Write write : {Write::replace, Write::deleteBill, Write::deleteLine}) {
    SCOPED_TRACE(static_cast<int>(write));
    const std::string id = await(ledger->addBill(header(TradeKind::purchase, party),
                                                 {line(0, 10, 1000), line(1, 3, 500)}, {{kCashAccountId, 400}}));
    // The holder must first have its own copy with two lines and one payment. Otherwise the rows
    // added next would not be news to it.
    ASSERT_TRUE(
        settle([&](const LedgerState& s) { return s.linesOf(id).size() == 2 && s.paymentsOf(id).size() == 1; }));
    // The deleteLine case removes the first of these and expects the second to stay.
    const auto before = liveLines(id);
    // Queued together: the rewrite runs before the holder re-reads what the first job wrote.
    auto extra = db->transaction([id, item = itemId(2), bank = bank](Connection& c) {
      // Goes to the store directly and not through the ledger, and gives the row no revision.
      ledger_store::insert(c, TradesCompanion::insert(id, item, 2, 300));
      PaymentsInsert opt;
      opt.billId = Nullable<std::string>(id);
      ledger_store::insert(
          c, PaymentsCompanion::insert(bank, DateTime::local(2026, 3, 5, 10, 0), 70, PaymentDirection::paid, opt));
    });
    QCoro::Task<> rewrite = write == Write::replace
                                ? ledger->replaceBill(storedBill(id), {line(2, 8, 700)}, {{bank, 100}})
                            : write == Write::deleteBill ? ledger->deleteBill(id)
                                                         : ledger->deleteTrade(before.front().id);
    // Both tasks are already queued by now; awaiting the first one first also brings out a failure
    // of the extra write itself.
    await(std::move(extra));
    await(std::move(rewrite));
    const auto lines = liveLines(id);
    const auto pays = livePayments(id);
    switch (write) {
      case Write::replace:
        // Only the replacement is left: the two original lines and the one written meanwhile are
        // all gone.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rate, 700);
        ASSERT_EQ(pays.size(), 1u);
        EXPECT_EQ(pays[0].amount, 100);
        break;
      case Write::deleteBill:
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(pays.empty());
        break;
      case Write::deleteLine: {
        // The other stored line and the one written meanwhile stay; both payments are kept.
        std::multiset<std::string> items;
        // Compared by item, since neither row ids nor their order matter here.
        for (const auto& t : lines) items.insert(t.itemId);
        EXPECT_EQ(items, (std::multiset<std::string>{before[1].itemId, itemId(2)}));
        // The 400 from addBill and the 70 written meanwhile.
        ASSERT_EQ(pays.size(), 2u);
        const Bill nb = storedBill(id);
        // This includes the row written meanwhile, which had no revision of its own.
        for (const auto& t : lines) EXPECT_EQ(t.billRev, nb.rev);
        for (const auto& p : pays) EXPECT_EQ(p.billRev, nb.rev);
        break;
      }
    }
    // The published state agrees with the book.
    ASSERT_TRUE(settle([&](const LedgerState& s) {
      return s.linesOf(id).size() == lines.size() && s.paymentsOf(id).size() == pays.size();
    }));
  }
}

TEST_F(BillWrites, TheHolderHandsEachNewStateItsBalancesAndCostBook) {
  // Works out balances and cost book afresh from the state's own lists and compares them with the
  // ones the holder supplied. It answers false while the reports are not ready, so settle keeps
  // waiting instead of reading figures from an earlier state.
  auto same = [](const LedgerState& s) {
    if (!s.reportsReady()) return false;
    const IdIndex<Paise> balances = partyBalances(s.parties(), s.bills(), s.trades(), s.payments());
    const CostBook book = buildCostBook(s.items(), s.bills(), s.trades(), s.losses());
    const IdIndex<Paise>& got = s.balances();
    // Equal sizes must be sure before the loop, which uses one index for both lists. Entries are
    // compared place by place, so their order counts too.
    if (got.size() != balances.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
      if (got.entries()[i] != balances.entries()[i]) return false;
    for (const auto& [id, pos] : book.positions) {
      const StockPosition* p = s.costBook().positions.find(id);
      // Weights are compared exactly, without a tolerance, so the holder's figures must match a
      // full calculation to the last bit.
      if (!p || p->kg != pos.kg || p->value != pos.value) return false;
    }
    return s.costBook().saleMargins.size() == book.saleMargins.size();
  };
  const std::string sale =
      await(ledger->addBill(header(TradeKind::sale, party), {line(0, 4, 1500)}, {{kCashAccountId, 1000}}));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bill(sale) && same(s); }));
  // Above zero the party owes the business: 4 x 1500 = 6000, less the 1000 received.
  EXPECT_EQ(ledger->state().balances().valueOr(party, 0), 6000 - 1000);
  const std::string buy = await(ledger->addBill(header(TradeKind::purchase, party), {line(0, 10, 1000)}, {}));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bill(buy) && same(s); }));
  // The unpaid purchase of 10 x 1000 turns the balance from 5000 to -5000, so now the business
  // owes the party.
  EXPECT_EQ(ledger->state().balances().valueOr(party, 0), 5000 - 10000);
  // A change of another table hands on what was made.
  await(ledger->addAccount("Second bank"));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.accounts().size() == 3 && s.reportsReady(); }));
}

TEST_F(BillWrites, ANewStateShowsTheLastReportsUntilItsOwnAreAdoptedWithASignal) {
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.reportsReady(); }));
  const Paise before = ledger->state().balances().valueOr(party, 0);
  // Kept only to compare addresses later on; it is not read through once a new state has been
  // published.
  const IdIndex<Paise>* shownBefore = &ledger->state().balances();
  // A snapshot taken inside the signal, because the reports may be adopted before the test body
  // runs again.
  struct Seen {
    bool pending = false, available = false, stillPending = false;
    Paise balance = 0;
    const IdIndex<Paise>* shown = nullptr;
  };
  std::optional<Seen> atPublish;
  std::string sale;
  int adopted = 0;
  auto onState = QObject::connect(ledger.get(), &StateHolderBase::changed, [&] {
    const LedgerState& s = ledger->state();
    // Waits for the first state that contains the new sale. Signals that come before its id is
    // known are passed over, and later ones must not overwrite the snapshot.
    if (atPublish || sale.empty() || !s.bill(sale)) return;
    Seen seen;
    seen.pending = s.reportsPending();
    seen.available = s.reportsAvailable();
    seen.balance = s.balances().valueOr(party, 0);
    seen.shown = &s.balances();
    seen.stillPending = s.reportsPending();  // reading them made nothing here
    atPublish = seen;
  });
  auto onReports = QObject::connect(ledger.get(), &LedgerCubit::reportsChanged, [&] { ++adopted; });
  // The lambda holds a reference to sale, so assigning it here is what lets the snapshot be taken.
  sale = await(ledger->addBill(header(TradeKind::sale, party), {line(0, 4, 1500)}, {}));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bill(sale) && s.reportsReady(); }));
  // Both lambdas refer to locals of this test, so they must not be called after it returns.
  QObject::disconnect(onState);
  QObject::disconnect(onReports);
  ASSERT_TRUE(atPublish);
  EXPECT_TRUE(atPublish->pending);
  EXPECT_TRUE(atPublish->available);
  EXPECT_TRUE(atPublish->stillPending);
  // The new sale is in the state, but the balance is still the one from before it.
  EXPECT_EQ(atPublish->balance, before);
  EXPECT_EQ(atPublish->shown, shownBefore);  // the earlier state's own figures, not a copy
  EXPECT_GE(adopted, 1);
  // Once adopted, the reports include the sale of 4 x 1500 = 6000, none of which has been paid.
  EXPECT_EQ(ledger->state().balances().valueOr(party, 0), before + 6000);
  EXPECT_FALSE(ledger->state().reportsPending());
}

TEST_F(BillWrites, AStateMadeOutsideTheHolderMakesItsReportsWhenAsked) {
  // Built from the holder's lists alone and without its reports. Nothing is pending, because no
  // one else is expected to supply them.
  const LedgerState s(ledger->state().lists());
  EXPECT_FALSE(s.reportsPending());
  EXPECT_TRUE(s.reportsAvailable());
  (void)s.balances();
  (void)s.costBook();
  EXPECT_TRUE(s.reportsReady());
  // Told to wait, it answers the earlier state's until given its own; told after all to make
  // them, it makes them on first read.
  const LedgerState waits(ledger->state().lists());
  // The earlier state given here is an empty one, so until then the balances have no entries and
  // the cost book no positions.
  waits.awaitReports(LedgerState());
  EXPECT_TRUE(waits.reportsPending());
  EXPECT_FALSE(waits.reportsAvailable());
  EXPECT_EQ(waits.balances().size(), 0u);
  EXPECT_TRUE(waits.costBook().positions.empty());
  waits.makeReportsHere();
  EXPECT_FALSE(waits.reportsPending());
  // Both states share the same lists, so the reports made late must agree with those made at first
  // reading.
  EXPECT_EQ(waits.balances().valueOr(party, 0), s.balances().valueOr(party, 0));
}
