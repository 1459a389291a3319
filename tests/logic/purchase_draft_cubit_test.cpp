// The purchase draft holder over a real book: save, undo, save again, edits of stored bills,
// following the shop's bag rule and rounding, and lines typed while a save waits.
#include "logic/purchase_draft_cubit.h"
#include "ledger_fixture.h"
#include "logic/bag_rule_cubit.h"
#include "logic/line_rounding_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "logic/shop_settings_store.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Adds a preferences file, the shop's settings with their two holders, a purchase draft and one
// party to the ledger fixture. Bag rule and rounding changes go through the settings to the draft,
// and saves go to the fixture's ledger.
class DraftHolder : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    prefStore = PreferencesStore::open(preferencesFilePath(dir.path()));
    // The order matters: the settings need the database, both holders need the settings, and the
    // draft needs both holders.
    settings = std::make_unique<ShopSettingsStore>(*db, Preferences::settings(prefStore));
    bagRule = std::make_unique<BagRuleCubit>(*settings);
    rounding = std::make_unique<LineRoundingCubit>(*settings);
    draft = std::make_unique<PurchaseDraftCubit>(*bagRule, std::nullopt, rounding.get());
    party = await(ledger->addParty(PartiesCompanion::insert("Ravi")));
    // The ledger's state can lag behind the finished write, so tests must not start until it shows
    // the party.
    ASSERT_TRUE(settle([&](const LedgerState& s) { return s.party(party) != nullptr; }));
  }
  void TearDown() override {
    // Closing runs against the order of setup, so nothing is still listening to a holder, or using
    // the database, after that has closed.
    draft->close();
    draft.reset();
    bagRule->close();
    rounding->close();
    settings->close();
    LedgerFixture::TearDown();
  }
  // A valid two-line purchase from the party, paid in full.
  void typeBill() {
    // A rate passed to addLine is in paise, while the rate typed below is rupee text: "12.5" is
    // stored as 1250.
    const int64_t a = draft->addLine(itemId(0), 2000);
    draft->updateLine(a, {.kg = std::string("45")});
    const int64_t b = draft->addLine(itemId(1));
    draft->updateLine(b, {.kg = std::string("10"), .rate = std::string("12.5")});
    draft->setParty(party);
  }

  std::shared_ptr<PreferencesStore> prefStore;
  std::unique_ptr<ShopSettingsStore> settings;
  std::unique_ptr<BagRuleCubit> bagRule;
  std::unique_ptr<LineRoundingCubit> rounding;
  std::unique_ptr<PurchaseDraftCubit> draft;
  std::string party;
};

}  // namespace

TEST_F(DraftHolder, ANewHolderTakesTheShopsRounding) {
  EXPECT_EQ(draft->state().lineRounding, LineRounding::floor);
  EXPECT_TRUE(draft->state().isEmpty());
}

// Walks one bill through save, undo and a second save. save() returns the new bill's id together
// with the draft it wrote, and undo() needs both: the id to delete the bill, the draft to put the
// lines back.
TEST_F(DraftHolder, SaveUndoAndSaveAgainRoundTripWithFreshIds) {
  typeBill();
  // Taken now because a successful save empties the draft.
  const Paise total = draft->state().total();
  auto saved = await(draft->save(*ledger));
  ASSERT_TRUE(saved.has_value());
  const std::string first = saved->first;
  EXPECT_TRUE(draft->state().isEmpty());
  EXPECT_EQ(draft->state().lineRounding, LineRounding::floor);
  EXPECT_EQ(saved->second.lines.size(), 2u);
  EXPECT_EQ(saved->second.partyId, party);
  // Waits for the lines and the payment together, since the checks below read both.
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.linesOf(first).size() == 2 && !s.paidWith(first).empty(); }));
  const LedgerState s1 = ledger->state();
  EXPECT_EQ(s1.billTotal(first), total);
  EXPECT_EQ(s1.paidWith(first), (std::vector<AccountAmount>{{kCashAccountId, total}}));
  EXPECT_EQ(s1.bill(first)->lineRounding, LineRounding::floor);
  // 45 kg under the standard rule: 0.2 kg of bags.
  std::map<std::string, const Trade*> byItem;
  // Looked up by item, so the test does not depend on the order in which linesOf gives the lines.
  for (const Trade* t : s1.linesOf(first)) byItem[t->itemId] = t;
  EXPECT_DOUBLE_EQ(byItem[itemId(0)]->bagKg, 0.2);
  EXPECT_EQ(byItem[itemId(1)]->rate, 1250);
  // Kept as text because they are compared after the undo and the second save have replaced the
  // ledger's state.
  std::set<std::string> firstLineIds;
  for (const Trade* t : s1.linesOf(first)) firstLineIds.insert(t->id);

  await(draft->undo(*ledger, first, saved->second));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.bill(first) == nullptr; }));
  ASSERT_EQ(draft->state().lines.size(), 2u);
  EXPECT_EQ(draft->state().lines[0].id, 0);
  EXPECT_EQ(draft->state().lines[1].id, 1);
  EXPECT_EQ(draft->state().partyId, party);
  // The restored lines hold ids 0 and 1, so the counter has to go on at 2. A repeated id would
  // make updateLine or removeLine ambiguous.
  const int64_t extra = draft->addLine(itemId(2));
  EXPECT_EQ(extra, 2);
  // The extra line has no weight and would keep the draft from being saved.
  draft->removeLine(extra);

  auto again = await(draft->save(*ledger));
  ASSERT_TRUE(again.has_value());
  // Saving again makes a new bill with new line ids and does not revive the undone rows, so only
  // one bill is left in the state.
  EXPECT_NE(again->first, first);
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.linesOf(again->first).size() == 2; }));
  for (const Trade* t : ledger->state().linesOf(again->first)) EXPECT_FALSE(firstLineIds.count(t->id));
  EXPECT_EQ(ledger->state().billTotal(again->first), total);
  EXPECT_EQ(ledger->state().bills().size(), 1u);
}

// save() fixes what it writes before it suspends, and on success takes only those lines out of the
// draft. Emptying the whole draft afterwards would lose the line typed in between.
TEST_F(DraftHolder, LinesTypedWhileTheSaveWaitsAreKept) {
  typeBill();
  auto saving = draft->save(*ledger);  // suspended on the database
  const int64_t typed = draft->addLine(itemId(3), 900);
  draft->updateLine(typed, {.kg = std::string("7")});
  auto saved = await(std::move(saving));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->second.lines.size(), 2u);  // what was validated and written
  ASSERT_EQ(draft->state().lines.size(), 1u);
  // The line keeps its id, so edits already addressed to it still reach it.
  EXPECT_EQ(draft->state().lines[0].id, typed);
  EXPECT_EQ(draft->state().lines[0].kg, "7");
  EXPECT_EQ(draft->state().lineRounding, LineRounding::floor);
}

TEST_F(DraftHolder, AnInvalidDraftSavesNothing) {
  EXPECT_EQ(await(draft->save(*ledger)), std::nullopt);  // no lines
  draft->addLine(itemId(0));                             // no kg, no rate
  EXPECT_EQ(await(draft->save(*ledger)), std::nullopt);
  EXPECT_EQ(draft->state().lines.size(), 1u);
  // Asked of the database itself, as the ledger's state could be behind.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM bills"), 0);
}

// The draft for new purchases follows the shop's settings, while a draft opened from a stored bill
// keeps the rounding and bag weights it was saved with. Both are open at once here, so one change
// is seen to reach the first and not the second.
TEST_F(DraftHolder, RuleAndRoundingChangesReachTheNewPurchaseHolderOnly) {
  typeBill();
  draft->setRoundOff(-50);
  // A stored bill opened for editing.
  auto saved = await(draft->save(*ledger));
  ASSERT_TRUE(saved.has_value());
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.linesOf(saved->first).size() == 2; }));
  const LedgerState s = ledger->state();
  std::vector<Trade> lines;
  for (const Trade* t : s.linesOf(saved->first)) lines.push_back(*t);
  PurchasePanelCubit panel(Preferences::settings(prefStore), *bagRule);
  panel.startEdit(*s.bill(saved->first), lines, s.paidWith(saved->first));
  PurchaseDraftCubit* edit = panel.state().editDraft;
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->state().billId, saved->first);
  EXPECT_EQ(edit->state().pickedRoundOff, -50);
  EXPECT_TRUE(edit->state().paidFull);
  // The stored lines were numbered 0 and 1 on opening, so the next one typed gets 2.
  EXPECT_EQ(edit->nextLineId(), 2);

  const int64_t n = draft->addLine(itemId(0), 1000);
  draft->updateLine(n, {.kg = std::string("45")});
  // Choosing a total stores the difference from the line total as the round-off pick.
  draft->setTotal(40000);
  const auto picked = draft->state().pickedRoundOff;
  await(bagRule->save(BagRule{0.5, 0.5, 20, 50}));
  await(rounding->save(LineRounding::none));
  // Lets the saved settings reach the holders before their states are compared.
  drain();
  EXPECT_EQ(draft->state().lineRounding, LineRounding::none);
  EXPECT_DOUBLE_EQ(draft->state().lines[0].ruleBag, 0.5);
  EXPECT_EQ(draft->state().pickedRoundOff, picked);            // a rule change keeps the pick
  EXPECT_EQ(edit->state().lineRounding, LineRounding::floor);  // the bill keeps its rounding
  EXPECT_EQ(edit->state().lines[0].bag, "0.2");                // a stored tare stays typed
  // Closed by hand because TearDown closes the bag rule holder that the panel was given.
  panel.close();
}

// The save has to look at the database and not rely on the ledger's state, which may still show a
// bill that is already deleted.
TEST_F(DraftHolder, SavingAnEditedBillDeletedMeanwhileWritesNothing) {
  typeBill();
  auto saved = await(draft->save(*ledger));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.linesOf(saved->first).size() == 2; }));
  const LedgerState s = ledger->state();
  std::vector<Trade> lines;
  for (const Trade* t : s.linesOf(saved->first)) lines.push_back(*t);
  auto edit = PurchaseDraftCubit::edit(*s.bill(saved->first), lines, s.paidWith(saved->first), *bagRule);
  edit->updateLine(0, {.kg = std::string("50")});
  // Deleted by another writer, not yet in the snapshot.
  const std::string id = saved->first;
  // Goes straight to the database, past the ledger, and marks only the bill row, so its two lines
  // stay undeleted.
  await(db->transaction(
      [id](Connection& c) { c.execute("UPDATE bills SET deleted_at = 9, updated_at = 9 WHERE id = ?", {id}); }));
  EXPECT_EQ(await(edit->save(*ledger)), std::nullopt);
  EXPECT_EQ(edit->state().lines[0].kg, "50");  // the draft stays for the trader
  // Still the two original lines: the refused save neither removed them nor added more.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL AND bill_id = ?", {id}), 2);
  edit->close();
}

// A picked round-off belongs to one line total. Changing a weight drops the pick and raises
// roundOffReset, but only if the dropped pick was not zero.
TEST_F(DraftHolder, RoundOffPicksAndTheirReset) {
  const int64_t a = draft->addLine(itemId(0), 1000);
  draft->updateLine(a, {.kg = std::string("10")});
  draft->setTotal(9000);
  EXPECT_EQ(draft->state().pickedRoundOff, 9000 - draft->state().lineTotal());
  draft->updateLine(a, {.more = true});  // only `more`: the pick stays
  EXPECT_TRUE(draft->state().pickedRoundOff.has_value());
  // A negative total is refused and leaves the earlier 9000 in place.
  draft->setTotal(-1);  // ignored
  EXPECT_EQ(draft->state().total(), 9000);
  draft->updateLine(a, {.kg = std::string("11")});
  EXPECT_FALSE(draft->state().pickedRoundOff.has_value());
  EXPECT_TRUE(draft->state().roundOffReset);
  // Picks a round-off of exactly 0 and clears the notice.
  draft->setExact();
  EXPECT_FALSE(draft->state().roundOffReset);
  draft->updateLine(a, {.kg = std::string("12")});
  // Dropping a zero pick takes no adjustment away from the trader, so there is nothing to report.
  EXPECT_FALSE(draft->state().roundOffReset);  // the dropped pick was 0
}

// edit() works from the rows alone, so no ledger is needed. It decides whether a bill is paid in
// full by comparing the sum of its payments with the bill's total.
TEST(DraftEdit, PaidInFullAndShortBillsAndBillsWithoutPayments) {
  QTemporaryDir dir;
  AppDatabase db(dir.path() + QStringLiteral("/book.sqlite"));
  ShopSettingsStore settings(db, Preferences::settings(PreferencesStore::open(preferencesFilePath(dir.path()))));
  BagRuleCubit rule(settings);
  Bill bill;
  bill.id = "b";
  bill.lineRounding = LineRounding::none;
  bill.partyId = "p";
  Trade t;
  t.itemId = "i";
  t.quantity = 10;
  t.rate = 1000;  // 10000 paise
  t.deductionPct = 0;
  // With no bag weight, deduction or rounding, the total is simply 10 × 1000 = 10000 paise.
  t.bagKg = 0;
  const std::vector<Trade> lines{t};
  // 6000 + 4000 makes the full 10000, split over two accounts. Amounts are shown in rupees, so
  // 4000 paise reads "40".
  auto full = PurchaseDraftCubit::edit(bill, lines, {{kCashAccountId, 6000}, {"bank", 4000}}, rule);
  EXPECT_TRUE(full->state().paidFull);
  EXPECT_EQ(full->state().paidWith.size(), 2u);
  EXPECT_EQ(full->state().paidWith[1].amount, "40");
  // A stored bag weight of zero is shown as "0", so it stays as typed, while a zero deduction is
  // shown as an empty field.
  EXPECT_EQ(full->state().lines[0].bag, "0");
  EXPECT_EQ(full->state().lines[0].deduction, "");
  auto shortPaid = PurchaseDraftCubit::edit(bill, lines, {{kCashAccountId, 2500}}, rule);
  EXPECT_FALSE(shortPaid->state().paidFull);
  EXPECT_EQ(shortPaid->state().paid, "25");
  // With no payments the draft shows "0" paid and still offers one row, on the cash account.
  auto none = PurchaseDraftCubit::edit(bill, lines, {}, rule);
  EXPECT_EQ(none->state().paid, "0");
  ASSERT_EQ(none->state().paidWith.size(), 1u);
  EXPECT_EQ(none->state().paidWith[0].accountId, kCashAccountId);
  // There is no TearDown here, so the settings are closed by hand before the database they use.
  settings.close();
  await(db.close());
}
