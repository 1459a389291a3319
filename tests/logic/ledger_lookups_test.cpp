// Look-ups of bills, lines and payments by their own id on the holder's states, and the holder's
// first read of a large book cut short by closing it.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <vector>

#include "data/record_ids.h"
#include "data/seeds.h"
#include "domain/day_book.h"
#include "ledger_fixture.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Every id of every list answered as a walk of the list answers it, and ids that left answered
// with nothing.
void expectLookUpsAgree(const LedgerState& s, const std::vector<std::string>& goneIds) {
  for (const Bill& b : s.bills()) EXPECT_EQ(s.bill(std::string(b.id)), &b);
  for (const Trade& t : s.trades()) EXPECT_EQ(s.trade(t.id), &t);
  for (const Payment& p : s.payments()) EXPECT_EQ(s.payment(p.id), &p);
  for (const auto& id : goneIds) {
    EXPECT_EQ(s.bill(id), nullptr) << id;
    EXPECT_EQ(s.trade(id), nullptr) << id;
    EXPECT_EQ(s.payment(id), nullptr) << id;
  }
}

// Bills of two lines and a payment each, written straight into the book.
std::vector<std::string> addBills(AppDatabase& db, const std::string& item, int count) {
  std::vector<std::string> ids;
  await(db.transaction([&](Connection& c) {
    for (int i = 0; i < count; ++i) {
      const std::string id = newId();
      ids.push_back(id);
      c.execute("INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES (?, 1, 1, 'purchase', ?)",
                {id, int64_t{i}});
      for (int l = 0; l < 2; ++l)
        c.execute(
            "INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) "
            "VALUES (?, 1, 1, ?, ?, 2.5, ?)",
            {newId(), id, item, int64_t{100 + i}});
      c.execute(
          "INSERT INTO payments (id, created_at, updated_at, bill_id, account_id, date, amount, direction) "
          "VALUES (?, 1, 1, ?, ?, ?, 50, 'paid')",
          {newId(), id, std::string(seed_ids::cashAccount), int64_t{i}});
    }
  }));
  return ids;
}

// Handles of this process open on the file.
int openHandlesOf(const QString& path) {
  int n = 0;
  const QString target = QFileInfo(path).canonicalFilePath();
  for (const QFileInfo& fd :
       QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    if (fd.symLinkTarget() == target) ++n;
  return n;
}

}  // namespace

TEST_F(LedgerFixture, LookUpsByIdFollowEditsAndDeletes) {
  const auto bills = addBills(*db, itemId(0), 1500);
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bills().size() == 1500 && s.payments().size() == 1500; }));
  ASSERT_GT(ledger->state().trades().chunks().size(), 2u);
  expectLookUpsAgree(ledger->state(), {});

  // A rewrite gives the bill new lines and payments: the old ids must stop answering.
  const LedgerState before = ledger->state();
  const Bill edited = *before.bill(bills[700]);
  std::vector<std::string> gone;
  for (const Trade* t : before.linesOf(edited.id)) gone.push_back(t->id);
  for (const Payment* p : before.paymentsOf(edited.id)) gone.push_back(p->id);
  await(ledger->replaceBill(edited, {TradesCompanion::insert("", itemId(1), 9.0, 777)},
                            {{std::string(seed_ids::cashAccount), 10}}));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.linesOf(edited.id).size() == 1; }));
  {
    const LedgerState s = ledger->state();
    const Trade* line = s.linesOf(edited.id).front();
    EXPECT_EQ(s.trade(line->id), line);
    EXPECT_EQ(line->rate, 777);
    expectLookUpsAgree(s, gone);
  }

  // One line of another bill, a payment on its own, a whole bill.
  const LedgerState mid = ledger->state();
  const std::string lineGone = mid.linesOf(bills[5]).front()->id;
  const std::string paymentGone = mid.paymentsOf(bills[1400]).front()->id;
  const auto gone20 = mid.linesOf(bills[20]);
  const std::vector<const Trade*> billGoneLines(gone20.begin(), gone20.end());
  await(ledger->deleteTrade(lineGone));
  await(ledger->deletePayment(paymentGone));
  await(ledger->deleteBill(bills[20]));
  ASSERT_TRUE(settle(
      [&](const LedgerState& s) { return s.bills().size() == 1499 && !s.trade(lineGone) && !s.payment(paymentGone); }));
  gone = {lineGone, paymentGone, bills[20], billGoneLines[0]->id, billGoneLines[1]->id};
  expectLookUpsAgree(ledger->state(), gone);

  // A change of another table leaves the lists, and their look-ups, as they were.
  const LedgerState s = ledger->state();
  await(ledger->addParty(PartiesCompanion::insert("Meena")));
  ASSERT_TRUE(settle([&](const LedgerState& n) { return n.parties().size() == s.parties().size() + 1; }));
  expectLookUpsAgree(ledger->state(), gone);
  // A state handed out earlier still answers from the book as it was then.
  EXPECT_NE(before.trade(gone[0]), nullptr);
  EXPECT_NE(mid.bill(bills[20]), nullptr);
}

TEST(LedgerClosing, ClosingTheBookDuringTheFirstReadLeavesNothingOpen) {
  // Closed through close() and awaited, or just destroyed, while the first read is under way.
  for (const bool awaitClose : {true, false}) {
    SCOPED_TRACE(awaitClose ? "close()" : "destroyed");
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/book.sqlite");
    {
      AppDatabase db(path);
      const std::string item = std::get<std::string>(
          await(db.run([](Connection& c) { return c.selectValue("SELECT id FROM items ORDER BY id LIMIT 1"); })));
      addBills(db, item, 3000);
      await(db.close());
    }
    {
      auto db = std::make_unique<AppDatabase>(path);
      auto ledger = std::make_unique<LedgerCubit>(*db);
      int published = 0;
      QObject::connect(ledger.get(), &StateHolderBase::changed, [&] { ++published; });
      ledger->close();
      if (awaitClose) await(db->close());
      ledger.reset();
      db.reset();
      QCoreApplication::processEvents();
      EXPECT_EQ(published, 0);
    }
    // No reader of the book is left: no handle of this process holds the file, a writer takes
    // it whole at once, and it can be moved.
    EXPECT_EQ(openHandlesOf(path), 0);
    auto c = Connection::open(path.toStdString());
    sqlite3_busy_timeout(c->handle(), 0);
    EXPECT_NO_THROW(c->execute("BEGIN EXCLUSIVE"));
    EXPECT_EQ(std::get<int64_t>(c->selectValue("SELECT count(*) FROM bills")), 3000);
    c->execute("ROLLBACK");
    c.reset();
    EXPECT_FALSE(QFile::exists(path + "-journal"));
    EXPECT_TRUE(QFile::rename(path, path + ".moved"));
  }
}

TEST_F(LedgerFixture, DayBookFindsEachPaymentsBillThroughTheHoldersIndex) {
  // A day's payments on bills spread over a book of many chunks, and one on no bill: each bill
  // payment shows its bill's entry time, as a walk over the bills finds it.
  const DateTime day = DateTime::local(2026, 3, 5);
  const int64_t daySeconds = day.secondsSinceEpoch() + 3600;  // date columns hold seconds
  std::vector<std::string> paid;
  await(db->transaction([&](Connection& c) {
    for (int i = 0; i < 2500; ++i) {
      const std::string id = newId();
      c.execute("INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES (?, ?, 1, 'sale', ?)",
                {id, int64_t{1000 + i}, int64_t{i}});
      if (i % 500 != 7) continue;
      paid.push_back(id);
      c.execute(
          "INSERT INTO payments (id, created_at, updated_at, bill_id, account_id, date, amount, direction) "
          "VALUES (?, 1, 1, ?, ?, ?, 50, 'received')",
          {newId(), id, std::string(seed_ids::cashAccount), daySeconds + i});
    }
    c.execute(
        "INSERT INTO payments (id, created_at, updated_at, account_id, date, amount, direction) "
        "VALUES (?, 3, 1, ?, ?, 70, 'received')",
        {newId(), std::string(seed_ids::cashAccount), daySeconds});
  }));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bills().size() == 2500 && s.payments().size() == 6; }));
  const LedgerState s = ledger->state();
  ASSERT_GT(s.bills().chunks().size(), 2u);
  ASSERT_NE(s.billIdIndexes(), nullptr);

  const std::vector<AccountDay> got = s.dayBookOn(day);
  const std::vector<AccountDay> walked =
      dayBook(day, s.accounts(), s.payments(), s.transfers(), s.expenses(), s.bills(), s.cashAdds());
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(walked.size(), 1u);
  ASSERT_EQ(got[0].inEntries.size(), 6u);
  for (size_t i = 0; i < got[0].inEntries.size(); ++i) {
    const DayBookEntry& e = got[0].inEntries[i];
    EXPECT_EQ(e.id, walked[0].inEntries[i].id);
    EXPECT_EQ(e.createdAt, walked[0].inEntries[i].createdAt) << e.id;
    const Payment* p = s.payment(e.id);
    ASSERT_NE(p, nullptr);
    const Bill* b = p->billId ? s.bill(std::string(*p->billId)) : nullptr;
    EXPECT_EQ(p->billId.has_value(), b != nullptr) << e.id;
    EXPECT_EQ(e.createdAt, b ? b->createdAt : p->createdAt) << e.id;
  }
  EXPECT_EQ(got[0].totalIn, 5 * 50 + 70);
}

TEST_F(LedgerFixture, PartyStatementThroughTheHoldersIndexesMatchesAWalkOfTheBook) {
  await(ledger->addParty(PartiesCompanion::insert("Meena")));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.parties().size() == 1; }));
  const Party party = ledger->state().parties().front();
  // Every seventh bill is the party's, with up to three lines and now and then a payment; the
  // party's payments without a bill lie between; the rest of the book is another party's.
  await(db->transaction([&](Connection& c) {
    for (int i = 0; i < 2400; ++i) {
      const std::string id = newId();
      const bool hers = i % 7 == 0;
      c.execute(
          "INSERT INTO bills (id, created_at, updated_at, kind, date, party_id, round_off) "
          "VALUES (?, 1, 1, ?, ?, ?, ?)",
          {id, std::string(i % 2 ? "sale" : "purchase"), int64_t{1'700'000'000} + i * 3600,
           hers ? SqlValue(std::string(party.id)) : SqlValue(), int64_t{i % 3 - 1}});
      for (int l = 0; l < 1 + i % 3; ++l)
        c.execute(
            "INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) "
            "VALUES (?, 1, 1, ?, ?, ?, ?)",
            {newId(), id, itemId(l % 2), 1.5 + l, int64_t{100 + i}});
      if (i % 5 == 0)
        c.execute(
            "INSERT INTO payments (id, created_at, updated_at, bill_id, account_id, date, amount, direction) "
            "VALUES (?, 1, 1, ?, ?, ?, ?, 'paid')",
            {newId(), id, std::string(seed_ids::cashAccount), int64_t{1'700'000'000} + i * 3600, int64_t{40 + i}});
      if (i % 11 == 0)
        c.execute(
            "INSERT INTO payments (id, created_at, updated_at, party_id, account_id, date, amount, direction) "
            "VALUES (?, 1, 1, ?, ?, ?, 25, 'received')",
            {newId(), std::string(party.id), std::string(seed_ids::cashAccount), int64_t{1'700'000'000} + i * 3600});
    }
  }));
  ASSERT_TRUE(
      settle([&](const LedgerState& s) { return s.bills().size() == 2400 && s.payments().size() == 480 + 219; }));
  // A change of another table keeps the bill indexes of the unchanged lists.
  await(ledger->addParty(PartiesCompanion::insert("Ravi")));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.parties().size() == 2; }));
  const LedgerState s = ledger->state();
  ASSERT_GT(s.trades().chunks().size(), 2u);
  ASSERT_NE(s.lineBillIndexes(), nullptr);
  ASSERT_NE(s.paymentBillIndexes(), nullptr);

  const DateTime from = DateTime::localFromSeconds(1'700'000'000 + 600 * 3600);
  for (const std::optional<DateRange>& range :
       {std::optional<DateRange>(), std::optional<DateRange>(DateRange{from, from.addDays(30)})}) {
    const PartyStatement got = s.statementOf(party, range);
    const PartyStatement want = partyStatement(party, s.bills(), s.trades(), s.payments(), range);
    EXPECT_EQ(got.opening, want.opening);
    EXPECT_EQ(got.closing, want.closing);
    ASSERT_EQ(got.lines.size(), want.lines.size());
    ASSERT_FALSE(got.lines.empty());
    for (size_t i = 0; i < got.lines.size(); ++i) {
      const LedgerLine &g = got.lines[i], &w = want.lines[i];
      EXPECT_EQ(g.date, w.date);
      EXPECT_EQ(g.change, w.change) << i;
      EXPECT_EQ(g.balance, w.balance) << i;
      EXPECT_EQ(g.bill.has_value(), w.bill.has_value());
      if (g.bill && w.bill) {
        EXPECT_EQ(g.bill->id, w.bill->id);
      }
      EXPECT_EQ(g.lines, w.lines) << i;
      EXPECT_EQ(g.payments, w.payments) << i;
      EXPECT_EQ(g.payment, w.payment) << i;
    }
  }
}
