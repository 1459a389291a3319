// Sync as the program runs it: two devices, each a whole application root with the ledger holder
// open and a book file of its own, signed in as one user against the stand-in over HTTPS. One
// records bills, payments, edits and deletes, both sync again and again, and the two books (and
// the server's) end equal table by table. Then a shop change in the middle of a run, with the
// refresh answer late: nothing of the first shop reaches the second, and nothing is lost. And an
// edit form open while a pull changes or deletes its row.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "data/app_database.h"
#include "data/record_ids.h"
#include "data/sync/sync_world.h"
#include "logic/book_link_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/ledger_state.h"
#include "logic/rates_prompt_cubit.h"
#include "logic/sync/sync_fixture.h"
#include "logic/sync_cubit.h"
#include "root/kestrava_app.h"
#include "ui/account/account_fixture.h"
#include "ui/book_generation.h"
#include "ui/forms/party_form.h"
#include "ui/home_shell.h"
#include "ui/overlay_host.h"
#include "ui/screens/party_screen.h"
#include "ui/snack_host.h"
#include "ui/test_basics.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// One installation of the program: preferences (so its own device id), saved session, book.
struct Device {
  QTemporaryDir dir;
  MemorySecretStore secrets;
  std::shared_ptr<AppDeviceIds> ids;
  std::shared_ptr<ServerObjects> server;
  std::unique_ptr<KestravaApp> app;

  Device(const StandInService& service, const QString& host) {
    KestravaApp::Options o = rootOptions(dir.filePath(QStringLiteral("prefs/preferences.json")),
                                         dir.filePath(QStringLiteral("kestrava.sqlite")), QStringLiteral("en"));
    Preferences::settings(o.store).setString(QStringLiteral("ratesPromptDay"),
                                             RatesPromptCubit::dayKey(QDateTime::currentDateTime()));
    ids = std::make_shared<AppDeviceIds>(Preferences::unprefixed(o.store), QString(), host);
    wait(checkSyncDevice(*o.database, ids->current().deviceId));
    server = deviceServer(service, *ids, secrets);
    o.server = server;
    o.deviceIds = ids;
    app = startRoot(std::move(o), QSize(1280, 720));
    // The ledger holder is open, as the home screen has it.
    EXPECT_TRUE(waitFor([this] { return ledger().state().loaded(); }));
  }
  ~Device() {
    for (Overlay* o : openOverlays(&app->window())) o->dismiss();
    if (app->generation()) {
      auto run = gen().sync().runInProgress();
      gen().closeAll();
      wait(waitForRun(run));
    }
    app.reset();
    QCoreApplication::processEvents();
  }

  BookGeneration& gen() { return *app->generation(); }
  LedgerCubit& ledger() { return gen().ledger(); }
  SyncCubit& sync() { return gen().sync(); }
  AppDatabase& db() { return app->database(); }

  void signIn(const StandInService& service) { signInAsSyncUser(*server, service); }
  // Linked to `shop` and sync on.
  bool syncingWith(const QString& shop) {
    return waitFor([&] {
      const BookLinkState& l = gen().bookLink().state();
      return l.status == LinkStatus::linked && l.shopId == shop && sync().state().status != SyncStatus::off;
    });
  }
  // One run (and whatever it owes) to its end; the text of its failure, empty when it synced.
  std::string syncOnce() {
    wait(sync().syncNow());
    const SyncInfo& s = sync().state();
    if (s.status == SyncStatus::idle) return {};
    return "sync ended " + std::to_string(static_cast<int>(s.status)) + " " + s.error.value_or(QString()).toStdString();
  }

  std::string firstItem() {
    return std::get<std::string>(scalarOf(db(), "SELECT id FROM items WHERE deleted_at IS NULL ORDER BY id LIMIT 1"));
  }
  std::string addBill(const std::optional<std::string>& party, int lines, int64_t paid) {
    BillsInsert opt;
    opt.partyId = party;
    std::vector<TradesCompanion> rows;
    for (int i = 0; i < lines; ++i) rows.push_back(TradesCompanion::insert("", firstItem(), 2.5 + i, 1200 + 10 * i));
    std::vector<AccountAmount> pay;
    if (paid > 0) pay.push_back({kCashAccountId, paid});
    return wait(ledger().addBill(BillsCompanion::insert(TradeKind::purchase, DateTime::local(2026, 3, 5, 9, 30), opt),
                                 std::move(rows), std::move(pay)));
  }
  // The line `lineId` (the bill's first when empty) weighs `kg` now. An edit rewrites the bill
  // with its lines as new rows, so this answers the id of the line as it is after the edit.
  std::string editLine(const std::string& billId, double kg, const std::string& lineId = {}) {
    const LedgerState s = wait(ledger().stateWithBill(billId));
    const Bill bill = *s.bill(billId);
    Trade line = lineId.empty() ? *s.linesOf(billId).front() : *s.trade(lineId);
    line.quantity = kg;
    std::vector<AccountAmount> paid;
    for (const Payment* p : s.paymentsOf(billId)) paid.push_back({p->accountId.str(), p->amount});
    wait(ledger().updateBill(bill, {line}, paid));
    const LedgerState after = wait(ledger().stateWithBill(billId));
    for (const Trade* t : after.linesOf(billId))
      if (t->quantity == kg) return t->id.str();
    ADD_FAILURE() << "the edited line is not in the bill";
    return {};
  }

  BookRows rows() { return bookRows(db()); }
  int64_t count(const std::string& sql) { return countOf(db(), sql); }
};

// The party's edit form, opened as the trader does: the Parties tab, the party's row, its edit
// button. None when one of them did not show.
// The party's page stays open after a save, so a second edit starts there.
forms::PartyForm* openPartyEdit(Device& d) {
  QWidget* w = &d.app->window();
  screens::PartyScreen* page = nullptr;
  const auto pageShown = [&] {
    for (auto* p : w->findChildren<screens::PartyScreen*>())
      if (p->isVisible()) page = p;
    return page != nullptr;
  };
  if (!pageShown()) {
    auto* tab = w->findChild<QAbstractButton*>(QStringLiteral("railTab3"));
    if (!tab) return nullptr;
    QTest::mouseClick(tab, Qt::LeftButton);
    QListView* list = nullptr;
    if (!waitFor([&] {
          list = w->findChild<QListView*>(QStringLiteral("partiesList"));
          return list && list->isVisible() && list->model() && list->model()->rowCount() > 0;
        }))
      return nullptr;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    if (!waitFor(pageShown)) return nullptr;
  }
  auto* edit = page->findChild<QAbstractButton*>(QStringLiteral("editParty"));
  if (!edit) return nullptr;
  QTest::mouseClick(edit, Qt::LeftButton);
  forms::PartyForm* form = nullptr;
  const bool shown = waitFor([&] {
    form = w->findChild<forms::PartyForm*>();
    return form && form->isVisible();
  });
  return shown ? form : nullptr;
}

void retype(QWidget* form, const char* field, const QString& text) {
  auto* e = form->findChild<QLineEdit*>(QString::fromLatin1(field));
  ASSERT_NE(e, nullptr) << field;
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, text);
}

}  // namespace

TEST(SyncRoot, AnEditFormSavesOverWhatAPullBroughtButNotOverAPulledDelete) {
  StandInService service;
  ASSERT_TRUE(service.start()) << service.error().toStdString();
  Device a(service, QStringLiteral("device-a"));
  Device b(service, QStringLiteral("device-b"));
  a.signIn(service);
  b.signIn(service);
  const QString shop = wait(a.server->shops->create(QStringLiteral("Shop 1"), QStringLiteral("Kochi"))).shopId;
  ASSERT_TRUE(a.syncingWith(shop));
  PartiesInsert place;
  place.place = Value<std::string>(std::string("Aluva"));
  const std::string ravi = wait(a.ledger().addParty(PartiesCompanion::insert("Ravi", place)));
  ASSERT_EQ(a.syncOnce(), "");
  wait(b.server->shops->select(shop));
  ASSERT_TRUE(b.syncingWith(shop));
  ASSERT_EQ(b.syncOnce(), "");
  ASSERT_TRUE(waitFor([&] { return a.ledger().state().party(ravi) && b.ledger().state().party(ravi); }));

  // The form is open on the first device while the second edits the party and syncs, and the
  // first device's pull brings that edit in.
  forms::PartyForm* form = openPartyEdit(a);
  ASSERT_NE(form, nullptr);
  Party there = *b.ledger().state().party(ravi);
  there.name = "Ravi B";
  there.phone = "99999 11111";
  ASSERT_TRUE(wait(b.ledger().updateParty(there)));
  ASSERT_EQ(b.syncOnce(), "");
  ASSERT_EQ(a.syncOnce(), "");
  ASSERT_EQ(a.count("SELECT COUNT(*) FROM parties WHERE name = 'Ravi B'"), 1);
  ASSERT_TRUE(form->isVisible());

  // Save: the form's whole row is written (what it showed, with the trader's typing) and goes out.
  retype(form, "partyName", QStringLiteral("Ravi A"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return openOverlays(&a.app->window()).isEmpty(); }));
  EXPECT_EQ(currentSnack(&a.app->window()), nullptr);
  const std::string row = "SELECT COUNT(*) FROM parties WHERE id = '" + ravi + "'";
  EXPECT_EQ(a.count(row + " AND name = 'Ravi A' AND phone = '' AND place = 'Aluva' AND deleted_at IS NULL"), 1);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_outbox WHERE table_name = 'parties' AND row_id = '" + ravi + "'"), 1);
  ASSERT_EQ(a.syncOnce(), "");
  ASSERT_EQ(b.syncOnce(), "");
  EXPECT_EQ(b.count(row + " AND name = 'Ravi A' AND phone = '' AND place = 'Aluva' AND deleted_at IS NULL"), 1);
  ASSERT_TRUE(waitFor([&] {
    const Party* p = b.ledger().state().party(ravi);
    return p && p->name == "Ravi A";
  }));
  EXPECT_EQ(firstDifference(a.rows(), b.rows(), "A", "B"), "");

  // Deleted on the second device while the form is open again: Save keeps the form and the
  // typing, says so, and nothing brings the party back on either device.
  form = openPartyEdit(a);
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(wait(b.ledger().deleteParty(ravi)));
  ASSERT_EQ(b.syncOnce(), "");
  ASSERT_EQ(a.syncOnce(), "");
  ASSERT_EQ(a.count(row + " AND deleted_at IS NOT NULL"), 1);
  retype(form, "partyName", QStringLiteral("Ravi again"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return form->failureLabel()->isVisible() && !form->saving(); }));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->failureLabel()->text(), kestrava::testing::en().entryGoneElsewhere());
  EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("partyName"))->text(), QStringLiteral("Ravi again"));
  kestrava::testing::saveShot(&a.app->window(), QStringLiteral("sync/PartyForm_en_deleted_on_another_device"));
  EXPECT_EQ(a.count(row + " AND deleted_at IS NOT NULL AND name = 'Ravi A'"), 1);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_outbox"), 0);
  QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return openOverlays(&a.app->window()).isEmpty(); }));
  ASSERT_EQ(a.syncOnce(), "");
  ASSERT_EQ(b.syncOnce(), "");
  EXPECT_EQ(b.count(row + " AND deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(firstDifference(a.rows(), b.rows(), "A", "B"), "");
}

TEST(SyncRoot, TwoDevicesEndWithTheSameBookTableByTable) {
  StandInService service;
  ASSERT_TRUE(service.start()) << service.error().toStdString();
  Device a(service, QStringLiteral("device-a"));
  Device b(service, QStringLiteral("device-b"));
  a.signIn(service);
  b.signIn(service);
  const QString shop = wait(a.server->shops->create(QStringLiteral("Shop 1"), QStringLiteral("Kochi"))).shopId;
  ASSERT_TRUE(a.syncingWith(shop));
  ASSERT_EQ(a.syncOnce(), "");

  const std::string party = wait(a.ledger().addParty(PartiesCompanion::insert("Ravi")));
  std::vector<std::string> bills;
  for (int i = 0; i < 3; ++i) bills.push_back(a.addBill(party, 2 + i, i == 1 ? 0 : 5000 + i));
  ASSERT_EQ(a.syncOnce(), "");
  // The second device takes the shop's book.
  wait(b.server->shops->select(shop));
  ASSERT_TRUE(b.syncingWith(shop));
  ASSERT_EQ(b.syncOnce(), "");

  std::string edited[2];
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    switch (round) {
      case 0:
        // An edit of a line, a delete, a new bill: the pull then brings back rows both hold.
        edited[0] = a.editLine(bills[0], 7.25);
        wait(a.ledger().deleteBill(bills[2]));
        bills.push_back(a.addBill(std::nullopt, 2, 900));
        break;
      case 1: {
        const LedgerState s = wait(a.ledger().stateWithBill(bills[0]));
        ASSERT_FALSE(s.paymentsOf(bills[0]).empty());
        wait(a.ledger().deletePayment(s.paymentsOf(bills[0]).front()->id.str()));
        PaymentsInsert toParty;
        toParty.partyId = std::optional<std::string>(party);
        wait(a.ledger().addPayment(PaymentsCompanion::insert(kCashAccountId, DateTime::local(2026, 3, 6, 10, 0), 2500,
                                                             PaymentDirection::paid, toParty)));
        break;
      }
      case 2:
        // The other device changes something too.
        wait(b.ledger().addParty(PartiesCompanion::insert("Meera")));
        edited[1] = b.editLine(bills[1], 3.5);
        break;
      default: {
        // The same line, edited later on the first device.
        ASSERT_NE(a.ledger().state().trade(edited[1]), nullptr) << "the other device's edit did not arrive";
        edited[1] = a.editLine(bills[1], 4.75, edited[1]);
        const LedgerState t = wait(a.ledger().stateWithBill(bills[3]));
        wait(a.ledger().deleteTrade(t.linesOf(bills[3]).front()->id.str()));
        break;
      }
    }
    EXPECT_EQ(a.syncOnce(), "");
    EXPECT_EQ(b.syncOnce(), "");
    EXPECT_EQ(a.syncOnce(), "");
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_outbox"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_outbox"), 0);
    const BookRows x = a.rows();
    EXPECT_EQ(firstDifference(x, b.rows(), "A", "B"), "");
    EXPECT_EQ(firstDifference(x, serverBook(*a.server), "A", "the server"), "");
  }
  // What the holders show agrees with the books: the deleted bill is gone on both, the edit is in.
  for (Device* d : {&a, &b}) {
    const LedgerState s = d->ledger().state();
    EXPECT_EQ(s.bill(bills[2]), nullptr);
    ASSERT_NE(s.bill(bills[0]), nullptr);
    ASSERT_NE(s.trade(edited[0]), nullptr);
    ASSERT_NE(s.trade(edited[1]), nullptr);
    EXPECT_EQ(s.trade(edited[0])->quantity, 7.25);
    EXPECT_EQ(s.trade(edited[1])->quantity, 4.75);
    EXPECT_EQ(s.linesOf(bills[3]).size(), 1u);
  }
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM bills WHERE deleted_at IS NULL"), 3);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM parties WHERE deleted_at IS NULL AND name = 'Meera'"), 1);
}

TEST(SyncRoot, AShopChangeDuringARunSendsNothingToTheOtherShop) {
  StandInService service;
  ASSERT_TRUE(service.start()) << service.error().toStdString();
  Device a(service, QStringLiteral("device-a"));
  a.signIn(service);
  // A third device of the user, without a book, makes the second shop; its book stays empty.
  SyncDevice other;
  other.connect(service, patientTimeouts());
  other.signIn(service);
  const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
  other.call("POST", QStringLiteral("/v1/shops"), {{"shop_id", second}, {"name", "Shop 2"}, {"place", "Kochi"}});
  wait(other.server->auth->refreshNow());

  const QString first = wait(a.server->shops->create(QStringLiteral("Shop 1"), QStringLiteral("Kochi"))).shopId;
  ASSERT_TRUE(a.syncingWith(first));
  ASSERT_EQ(a.syncOnce(), "");
  // A book with several batches to push: bills through the ledger and many parties at once.
  const std::string party = wait(a.ledger().addParty(PartiesCompanion::insert("Ravi")));
  for (int i = 0; i < 5; ++i) a.addBill(party, 3, 1000);
  wait(a.db().transaction([](Connection& c) {
    for (int i = 0; i < 1400; ++i)
      c.execute("INSERT INTO parties (id, created_at, updated_at, name) VALUES (?, 1, 1, ?)",
                {newId(), "Party " + std::to_string(i)});
  }));

  // Every push answers late, so the run is still pushing when the shop changes; the refresh that
  // tells the session its new shop answers later still.
  service.clearRequestLog();
  service.addFault({{"kind", "slow_head"}, {"path", "/v1/sync/push"}, {"times", 0}, {"delay_ms", 300}});
  a.sync().syncNow();
  ASSERT_TRUE(waitFor([&] {
    for (const QJsonValue& r : service.requestLog())
      if (r.toObject().value("target").toString() == "/v1/sync/push") return true;
    return false;
  }));
  service.addFault({{"kind", "slow_head"}, {"path", "/v1/auth/refresh"}, {"delay_ms", 1500}});
  wait(a.server->shops->select(second));
  wait(waitForRun(a.sync().runInProgress()));
  service.clearFaults();
  EXPECT_EQ(a.server->auth->session()->shopId, second);

  // Nothing reached the second shop, whatever the run was doing.
  const BookRows leaked = serverBook(*other.server);
  EXPECT_EQ(rowCount(leaked), 0u) << firstDifference(leaked, {}, "the second shop", "nothing");

  // Back in the first shop, the book syncs on and the server holds all of it: nothing was lost
  // from the outbox on the way.
  wait(a.server->shops->select(first));
  ASSERT_TRUE(a.syncingWith(first));
  EXPECT_EQ(a.syncOnce(), "");
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_outbox"), 0);
  EXPECT_EQ(firstDifference(a.rows(), serverBook(*a.server), "A", "the first shop"), "");
  EXPECT_EQ(rowCount(serverBook(*other.server)), 0u);
}
