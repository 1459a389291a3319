// The ledger holder's loading, its one-state-per-delivery rule, consistency of published states
// under a burst of writes, rows from another writer, and closing with work in flight.
#include <QPointer>

#include <future>
#include <set>

#include "data/record_ids.h"
#include "ledger_fixture.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

BillsCompanion purchaseOn(DateTime date, std::optional<std::string> party = std::nullopt) {
  BillsInsert opt;
  opt.partyId = party;
  return BillsCompanion::insert(TradeKind::purchase, date, opt);
}

TradesCompanion line(const std::string& itemId, double kg, int64_t rate) {
  return TradesCompanion::insert("", itemId, kg, rate);
}

}  // namespace

TEST(LedgerLoading, LoadedOnlyAfterAllElevenSourcesWithOneStatePerDelivery) {
  QTemporaryDir dir;
  AppDatabase db(dir.path() + QStringLiteral("/book.sqlite"));
  LedgerCubit ledger(db);
  EXPECT_FALSE(ledger.state().loaded());
  EXPECT_TRUE(ledger.state().items().empty());
  std::vector<bool> loadedFlags;
  QObject::connect(&ledger, &StateHolderBase::changed, [&] { loadedFlags.push_back(ledger.state().loaded()); });
  ASSERT_TRUE(waitFor([&] { return ledger.state().loaded(); }));
  // Eleven deliveries, eleven states; only the last is loaded.
  ASSERT_EQ(loadedFlags.size(), 11u);
  for (size_t i = 0; i + 1 < loadedFlags.size(); ++i) EXPECT_FALSE(loadedFlags[i]) << i;
  EXPECT_TRUE(loadedFlags.back());
  EXPECT_EQ(ledger.state().items().size(), 5u);
  ASSERT_EQ(ledger.state().accounts().size(), 1u);
  EXPECT_EQ(ledger.state().accounts()[0].id, kCashAccountId);

  // Another delivery stays loaded and is one more state.
  await(ledger.addAccount("Bank"));
  ASSERT_TRUE(waitFor([&] { return ledger.state().accounts().size() == 2; }));
  EXPECT_EQ(loadedFlags.size(), 12u);
  EXPECT_TRUE(loadedFlags.back());
  ledger.close();
  await(db.close());
}

TEST_F(LedgerFixture, NoPublishedStateShowsABillWithoutAllItsLinesAndPayments) {
  const std::string bank = await(ledger->addAccount("Bank"));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.accounts().size() == 2; }));
  int states = 0;
  std::string broken;
  QObject::connect(ledger.get(), &StateHolderBase::changed, [&] {
    ++states;
    const LedgerState& s = ledger->state();
    for (const Bill& b : s.bills()) {
      const auto& lines = s.linesOf(b.id);
      const auto& pays = s.paymentsOf(b.id);
      bool ok = lines.size() == 2 && pays.size() == 2;
      for (const Trade* t : lines) ok = ok && t->billRev == b.rev;
      for (const Payment* p : pays) ok = ok && p->billRev == b.rev;
      if (!ok && broken.empty()) broken = b.id;
    }
  });
  const DateTime day = DateTime::local(2026, 3, 5, 10);
  const std::vector<AccountAmount> paid = {{kCashAccountId, 500}, {bank, 300}};
  // A burst: writes queued back to back, none awaited before the next is sent.
  std::vector<QCoro::Task<std::string>> adds;
  for (int i = 0; i < 12; ++i)
    adds.push_back(ledger->addBill(purchaseOn(day), {line(itemId(0), 10 + i, 2000), line(itemId(1), 5, 1000)}, paid));
  std::vector<std::string> ids;
  for (auto& t : adds) ids.push_back(await(std::move(t)));
  std::vector<QCoro::Task<>> rewrites;
  for (const auto& id : ids) {
    Bill b;
    ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bill(id) != nullptr; }));
    b = *ledger->state().bill(id);
    rewrites.push_back(ledger->replaceBill(b, {line(itemId(2), 7, 700), line(itemId(3), 8, 800)}, paid));
  }
  for (auto& t : rewrites) await(std::move(t));
  drain();
  EXPECT_TRUE(broken.empty()) << "bill shown without its lines or payments: " << broken;
  EXPECT_GT(states, 0);
  EXPECT_EQ(ledger->state().bills().size(), 12u);
  for (const auto& id : ids)
    EXPECT_EQ(ledger->state().linesOf(id).front()->rate == 700 || ledger->state().linesOf(id).front()->rate == 800,
              true);
}

TEST_F(LedgerFixture, RowsFromAnotherWriterArriveTheSameWay) {
  // Sync writes straight through the database; the holder sees it like its own writes.
  const std::string id = newId();
  await(db->transaction([id](Connection& c) {
    c.execute("INSERT INTO parties (id, created_at, updated_at, name) VALUES (?, 1, 1, 'Ravi')", {id});
  }));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.party(id) != nullptr; }));
  EXPECT_EQ(ledger->state().party(id)->name, "Ravi");
  // A soft delete by the other writer takes it out again.
  await(db->transaction(
      [id](Connection& c) { c.execute("UPDATE parties SET deleted_at = 5, updated_at = 5 WHERE id = ?", {id}); }));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.party(id) == nullptr; }));
}

TEST_F(LedgerFixture, NothingIsPublishedAfterCloseEvenWithAReReadInFlight) {
  int after = 0;
  // The write's announcement starts a re-read; close before it answers.
  await(ledger->addAccount("Bank"));
  QObject::connect(ledger.get(), &StateHolderBase::changed, [&] { ++after; });
  ledger->close();
  EXPECT_TRUE(ledger->isClosed());
  await(ledger->addAccount("Bank 2"));  // writes still work; nobody listens
  drain();
  EXPECT_EQ(after, 0);
  EXPECT_EQ(ledger->state().accounts().size(), 1u);
}

TEST_F(LedgerFixture, DestroyingTheHolderWithAReReadInFlightIsSafe) {
  await(ledger->addAccount("Bank"));
  ledger.reset();  // the re-read started by the write is still queued on the worker
  drain();
  SUCCEED();
}

TEST_F(LedgerFixture, ChangedRowsOfEveryKindReachTheSnapshot) {
  const std::string bill =
      await(ledger->addBill(purchaseOn(DateTime::local(2026, 3, 5, 9)),
                            {line(itemId(0), 10, 1000), line(itemId(1), 2, 500)}, {{kCashAccountId, 300}}));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.linesOf(bill).size() == 2; }));
  // As a sync pull would: an upsert changing a line, a row removed outright, a new payment.
  const std::string lineId = ledger->state().linesOf(bill).front()->id;
  const std::string otherLine = ledger->state().linesOf(bill).back()->id;
  await(db->transaction([=](Connection& c) {
    c.execute("UPDATE trades SET quantity = 99 WHERE id = ?", {lineId});
    c.execute("DELETE FROM trades WHERE id = ?", {otherLine});
    c.execute(
        "INSERT INTO payments (id, created_at, updated_at, bill_id, account_id, date, amount, direction) "
        "VALUES (?, 1, 1, ?, ?, 0, 5, 'paid')",
        {newId(), bill, std::string(kCashAccountId)});
  }));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.paymentsOf(bill).size() == 2; }));
  const LedgerState s = ledger->state();
  ASSERT_EQ(s.linesOf(bill).size(), 1u);
  EXPECT_DOUBLE_EQ(s.linesOf(bill).front()->quantity, 99);
  EXPECT_EQ(s.billPaid(bill), 305);
}

TEST_F(LedgerFixture, AChangeOfMostOfTheBookIsReadWhole) {
  // Enough rows to pass the threshold of a whole-table read, then all of them deleted at once.
  await(db->transaction([&](Connection& c) {
    for (int i = 0; i < 1500; ++i)
      c.execute("INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES (?, 1, 1, 'sale', 0)", {newId()});
  }));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bills().size() == 1500; }));
  await(db->transaction([](Connection& c) { c.execute("UPDATE bills SET deleted_at = 3, updated_at = 3"); }));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bills().empty(); }));
}

TEST_F(LedgerFixture, ScatteredChangesToALargeBookMatchAFreshRead) {
  // Enough rows for many chunks; each later change touches a few rows across the book.
  std::vector<std::string> ids;
  for (int i = 0; i < 5000; ++i) ids.push_back(newId());
  await(db->transaction([&](Connection& c) {
    for (const auto& id : ids)
      c.execute("INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES (?, 1, 1, 'sale', 0)", {id});
  }));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bills().size() == 5000; }));
  const LedgerState early = ledger->state();

  for (int round = 0; round < 6; ++round) {
    await(db->transaction([&, round](Connection& c) {
      c.execute("UPDATE bills SET note = ?, updated_at = 2 WHERE id = ?",
                {"edited " + std::to_string(round), ids[static_cast<size_t>(round * 797)]});
      c.execute("UPDATE bills SET deleted_at = 3, updated_at = 3 WHERE id = ?",
                {ids[static_cast<size_t>(round * 613 + 5)]});
      c.execute("DELETE FROM bills WHERE id = ?", {ids[static_cast<size_t>(4999 - round * 331)]});
      c.execute("INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES (?, 1, 1, 'purchase', 0)",
                {newId()});
    }));
  }
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bills().size() == 5000 - 6; }));
  drain();

  // A second holder reads the whole table afresh; the kept-up list must equal it row for row.
  LedgerCubit fresh(*db);
  ASSERT_TRUE(waitFor([&] { return fresh.state().loaded(); }));
  EXPECT_EQ(ledger->state().bills(), fresh.state().bills());
  EXPECT_EQ(ledger->state().bill(ids[797])->note, "edited 1");
  EXPECT_EQ(ledger->state().bill(ids[618]), nullptr);
  fresh.close();
  // A state handed out before the changes still shows the book as it was then.
  EXPECT_EQ(early.bills().size(), 5000u);
  EXPECT_NE(early.bill(ids[618]), nullptr);
}

TEST_F(LedgerFixture, BillLookUpsOnALargeBookAgreeWithTheWholeBookMaps) {
  // 1200 bills with two lines and a payment each fill several chunks of every list; the first
  // bill also gets a line and a payment written long after, so its rows lie in two chunks.
  std::vector<std::string> bills;
  const std::string item = itemId(0);
  const std::string cash = kCashAccountId;
  auto addLine = [&](Connection& c, const std::string& bill, double kg, int64_t rate) {
    c.execute(
        "INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) "
        "VALUES (?, 1, 1, ?, ?, ?, ?)",
        {newId(), bill, item, kg, rate});
  };
  auto addPay = [&](Connection& c, const std::string& bill, int64_t amount) {
    c.execute(
        "INSERT INTO payments (id, created_at, updated_at, bill_id, account_id, date, amount, direction) "
        "VALUES (?, 1, 1, ?, ?, 0, ?, 'paid')",
        {newId(), bill, cash, amount});
  };
  await(db->transaction([&](Connection& c) {
    for (int i = 0; i < 1200; ++i) {
      const std::string id = newId();
      bills.push_back(id);
      c.execute(
          "INSERT INTO bills (id, created_at, updated_at, kind, date, round_off, line_rounding) "
          "VALUES (?, 1, 1, 'purchase', 0, ?, ?)",
          {id, int64_t{i % 3 - 1}, std::string(i % 2 ? "none" : "floor")});
      addLine(c, id, 1.5 + i, 1234 + i);
      addLine(c, id, 2.25, 999);
      addPay(c, id, 100 + i);
    }
    addLine(c, bills[0], 7.3, 4321);
    addPay(c, bills[0], 55);
  }));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.payments().size() == 1201; }));
  ASSERT_GT(ledger->state().trades().chunks().size(), 2u);

  auto agree = [&](const LedgerState& s, const std::vector<std::string>& ids) {
    // The whole-book maps, made straight from the rules.
    const auto lines = linesByBill(s.trades());
    const auto pays = paymentsByBill(s.payments());
    const auto totals = billTotals(s.bills(), s.trades());
    const auto paid = paidByBill(s.payments());
    auto asVector = [](auto rows) {
      return std::vector<typename decltype(rows)::value_type>(rows.begin(), rows.end());
    };
    for (const auto& id : ids) {
      const auto* want = lines.find(id);
      EXPECT_EQ(asVector(s.linesOf(id)), want ? *want : std::vector<const Trade*>{}) << id;
      const auto* wantPays = pays.find(id);
      EXPECT_EQ(asVector(s.paymentsOf(id)), wantPays ? *wantPays : std::vector<const Payment*>{}) << id;
      EXPECT_EQ(s.billTotal(id), totals.valueOr(id, 0)) << id;
      EXPECT_EQ(s.billPaid(id), paid.valueOr(id, 0)) << id;
    }
  };
  // A few look-ups (and a bill that is not there), then enough to switch to the whole-book maps.
  std::vector<std::string> few = {bills[0], bills[1], bills[700], bills[1199], "no such bill"};
  agree(ledger->state(), few);
  EXPECT_EQ(ledger->state().linesOf(bills[0]).size(), 3u);
  std::vector<std::string> many(bills.begin(), bills.begin() + 100);
  agree(ledger->state(), many);

  // After a change the next state answers from its own rows; the state before is unchanged.
  const LedgerState before = ledger->state();
  agree(before, {bills[5]});
  await(db->transaction([&](Connection& c) {
    addLine(c, bills[5], 1, 100);
    c.execute("UPDATE payments SET deleted_at = 2, updated_at = 2 WHERE bill_id = ?", {bills[0]});
  }));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.payments().size() == 1199; }));
  agree(ledger->state(), few);
  agree(ledger->state(), {bills[5]});
  EXPECT_EQ(ledger->state().linesOf(bills[5]).size(), 3u);
  EXPECT_EQ(ledger->state().billPaid(bills[0]), 0);
  EXPECT_EQ(before.linesOf(bills[5]).size(), 2u);
  EXPECT_EQ(before.billPaid(bills[0]), 100 + 55);

  // The per-bill tables made on another thread, taken by a state of the same lists, answer every
  // bill as the maps do; a state of other lists does not take them.
  const LedgerState now = ledger->state();
  const LedgerState::BillTables made = std::async(std::launch::async, now.billTablesJob()).get();
  LedgerState same(now.lists()), older(before.lists());
  same.adoptBillTables(made);
  older.adoptBillTables(made);
  EXPECT_TRUE(same.billTablesReady());
  EXPECT_FALSE(older.billTablesReady());
  std::vector<std::string> all = bills;
  all.push_back("no such bill");
  agree(same, all);
  // They stay with a change of another table, and go with a change of their own list; a job of
  // that state makes only the table it lacks.
  LedgerChanges rates;
  rates.rates = makeRows<MarketRate>({});
  EXPECT_TRUE(same.copyWith(rates).billTablesReady());
  LedgerChanges lines;
  lines.trades = before.trades();
  const LedgerState relined = same.copyWith(lines);
  EXPECT_FALSE(relined.billTablesReady());
  const LedgerState::BillTables lacking = relined.billTablesJob()();
  EXPECT_TRUE(lacking.lines && !lacking.payments);
  relined.adoptBillTables(lacking);
  EXPECT_TRUE(relined.billTablesReady());
  EXPECT_EQ(relined.linesOf(bills[5]).size(), 2u);
  EXPECT_EQ(relined.billPaid(bills[0]), 0);

  // Tables of some bills (a short period's) answer those bills as the maps do, one whose payments
  // went among them; any other bill is looked up as without tables. They give way to
  // another period's and to whole-book tables, never the other way round.
  std::vector<const Bill*> some;
  for (const Bill& b : now.bills())
    if (some.size() < 40 &&
        (b.id.view() == bills[0] || b.id.view() == bills[5] || some.size() % 2 == 0 || b.id.view() == bills[1199]))
      some.push_back(&b);
  const LedgerState::BillTables part =
      std::async(std::launch::async, [&] { return now.billTablesForJob()(some); }).get();
  LedgerState partly(now.lists());
  partly.adoptBillTables(part);
  EXPECT_FALSE(partly.billTablesReady());
  ASSERT_EQ(partly.billTables().lines, part.lines);
  std::vector<std::string> covered;
  for (const Bill* b : some) covered.emplace_back(b->id.view());
  agree(partly, covered);
  agree(partly, few);
  agree(partly, all);  // past the few look-ups: the whole-book tables, made here, take over
  EXPECT_TRUE(partly.billTablesReady());
  partly.adoptBillTables(part);
  EXPECT_NE(partly.billTables().lines, part.lines);
  LedgerState later(now.lists());
  later.adoptBillTables(part);
  const LedgerState::BillTables other = now.billTablesForJob()(std::span<const Bill* const>(some).first(3));
  later.adoptBillTables(other);
  EXPECT_EQ(later.billTables().lines, other.lines);
  agree(later, covered);
  later.adoptBillTables(made);
  EXPECT_TRUE(later.billTablesReady());
  agree(later, all);
}

TEST_F(LedgerFixture, TwoHoldersOnOneBookAndClosingRemovesTheChangeLog) {
  auto temps = [&] { return count(*db, "SELECT COUNT(*) FROM sqlite_temp_master"); };
  drain();
  const int64_t withOne = temps();
  EXPECT_GT(withOne, 0);
  auto second = std::make_unique<LedgerCubit>(*db);
  ASSERT_TRUE(waitFor([&] { return second->state().loaded(); }));
  const std::string id = await(ledger->addBill(purchaseOn(DateTime::local(2026, 3, 5)), {line(itemId(0), 1, 100)}, {}));
  ASSERT_TRUE(waitFor([&] { return second->state().bill(id) && ledger->state().bill(id); }));
  second->close();
  drain();
  EXPECT_EQ(temps(), withOne);
  ledger->close();
  drain();
  EXPECT_EQ(temps(), 0);
}

namespace {

// Collects the warnings logged while it lives.
struct WarningLog {
  static inline std::vector<std::string>* sink = nullptr;
  std::vector<std::string> lines;
  QtMessageHandler previous;
  WarningLog() {
    sink = &lines;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      if (type == QtWarningMsg && sink) sink->push_back(msg.toStdString());
    });
  }
  ~WarningLog() {
    qInstallMessageHandler(previous);
    sink = nullptr;
  }
  bool has(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

}  // namespace

// A source whose first read fails: the failure is logged, the holder stays not loaded with the
// other sources' rows, and the next write to that table reads it again and completes the load.
TEST(LedgerLoading, AFailedSourceReadIsLoggedAndReadAgainOnTheNextAnnouncement) {
  struct Case {
    const char* table;  // shadowed by a temporary table of the same name, so its read fails
    const char* logged;
  };
  const Case cases[] = {{"cash_days", "reading cash days failed"},
                        {"bills", "reading bills, trades and payments failed"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    QTemporaryDir dir;
    AppDatabase db(dir.path() + QStringLiteral("/book.sqlite"));
    const std::string table = k.table;
    await(db.run([table](Connection& c) { c.execute("CREATE TEMP TABLE " + table + " (x INTEGER)"); }));
    WarningLog log;
    LedgerCubit ledger(db);
    ASSERT_TRUE(waitFor([&] { return log.has(k.logged); }));
    ASSERT_TRUE(waitFor([&] { return ledger.state().items().size() == 5 && ledger.state().accounts().size() == 1; }));
    QTest::qWait(50);
    EXPECT_FALSE(ledger.state().loaded());

    await(db.run([table](Connection& c) { c.execute("DROP TABLE temp." + table); }));
    const DateTime day = DateTime::local(2026, 3, 5, 10);
    std::string bill;
    if (table == "bills") {
      bill = await(
          ledger.addBill(purchaseOn(day), {line(ledger.state().items()[0].id, 4, 1000)}, {{kCashAccountId, 100}}));
    } else {
      await(ledger.setOpening(day, 700));
    }
    ASSERT_TRUE(waitFor([&] { return ledger.state().loaded(); }));
    if (table == "bills") {
      ASSERT_NE(ledger.state().bill(bill), nullptr);
      EXPECT_EQ(ledger.state().linesOf(bill).size(), 1u);
      EXPECT_EQ(ledger.state().paymentsOf(bill).size(), 1u);
    } else {
      ASSERT_EQ(ledger.state().cashDays().size(), 1u);
      EXPECT_EQ(ledger.state().cashDays()[0].opening, 700);
    }
    ledger.close();
    await(db.close());
  }
}
