// Edits from the forms write a row only while it is live and as the form read it; the opening
// cash of a day is set only while the day has no record.
#include "ledger_fixture.h"

#include "data/companions.h"
#include "data/record_ids.h"

namespace kestrava::test {
namespace {

class FormEdits : public LedgerFixture {};

TEST_F(FormEdits, WrittenGoneOrChanged) {
  const std::string id = await(ledger->addParty(PartiesCompanion::insert("Ravi")));
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.party(id) != nullptr; }));
  const Party read = *ledger->state().party(id);

  Party edited = read;
  edited.name = "Ravi K";
  EXPECT_EQ(await(ledger->editParty(edited)), RowEdit::written);
  EXPECT_EQ(std::get<std::string>(scalar(*db, "SELECT name FROM parties WHERE id = ?", {id})), "Ravi K");

  // The row the form read is now out of date: another write came between.
  Party stale = read;
  stale.name = "Ravi Kumar";
  EXPECT_EQ(await(ledger->editParty(stale)), RowEdit::changed);
  EXPECT_EQ(std::get<std::string>(scalar(*db, "SELECT name FROM parties WHERE id = ?", {id})), "Ravi K");

  // Deleted meanwhile (as sync would): not brought back.
  ASSERT_TRUE(settle([&](const LedgerState& s) { return s.party(id) && s.party(id)->name == "Ravi K"; }));
  const Party current = *ledger->state().party(id);
  ASSERT_TRUE(await(ledger->deleteParty(id)));
  Party late = current;
  late.name = "Late";
  EXPECT_EQ(await(ledger->editParty(late)), RowEdit::gone);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM parties WHERE id = ? AND deleted_at IS NULL", {id}), 0);
  Party ghost = current;
  ghost.id = newId();
  EXPECT_EQ(await(ledger->editParty(ghost)), RowEdit::gone);
}

TEST_F(FormEdits, AnEditedLossMovesToMidnight) {
  await(ledger->addLoss(itemId(0), DateTime::local(2026, 3, 3, 15), 2));
  ASSERT_TRUE(settle([](const LedgerState& s) { return s.losses().size() == 1; }));
  StockLoss l = *ledger->state().losses().begin();
  l.date = DateTime::local(2026, 3, 4, 18, 30);
  EXPECT_EQ(await(ledger->editLoss(l)), RowEdit::written);
  EXPECT_EQ(std::get<int64_t>(scalar(*db, "SELECT date FROM stock_losses WHERE id = ?", {l.id})),
            DateTime::local(2026, 3, 4).secondsSinceEpoch());
}

TEST_F(FormEdits, AnOpeningSetMeanwhileIsKept) {
  const DateTime day = DateTime::local(2026, 3, 5, 14);
  EXPECT_TRUE(await(ledger->setOpeningIfNone(day, 1000)));
  EXPECT_FALSE(await(ledger->setOpeningIfNone(day, 2000)));
  EXPECT_EQ(std::get<int64_t>(scalar(*db, "SELECT opening FROM cash_days WHERE date = ?",
                                     {DateTime::local(2026, 3, 5).secondsSinceEpoch()})),
            1000);
  // A deleted day counts as none: it comes back with the new opening.
  await(db->run([](Connection& c) { c.execute("UPDATE cash_days SET deleted_at = updated_at WHERE true"); }));
  EXPECT_TRUE(await(ledger->setOpeningIfNone(day, 3000)));
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM cash_days WHERE deleted_at IS NULL AND opening = 3000"), 1);
}

}  // namespace
}  // namespace kestrava::test
