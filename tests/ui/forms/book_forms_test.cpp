// The party, item, rate, today's rates and stock count forms on a real book, and every form
// filled and saved with the keyboard alone.
#include <gtest/gtest.h>

#include "forms_fixture.h"
#include "l10n/app_localizations.h"
#include "ui/forms/cash_add_form.h"
#include "ui/forms/expense_form.h"
#include "ui/forms/item_form.h"
#include "ui/forms/party_form.h"
#include "ui/forms/payment_form.h"
#include "ui/forms/rate_form.h"
#include "ui/forms/stock_loss_form.h"
#include "ui/forms/todays_rates_form.h"
#include "ui/forms/transfer_form.h"
#include "ui/snack_host.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

// Runs `sql` on the test's book and answers its single row. Any other number of rows is recorded
// as a failure that names the query, but the test goes on: with no rows an empty ResultRow comes
// back, because front() on an empty vector is undefined, and with several the first one does.
ResultRow onlyRow(FormsBook& b, const std::string& sql, const std::vector<SqlValue>& args = {}) {
  const auto rows = b.rows(sql, args);
  EXPECT_EQ(rows.size(), 1u) << sql;
  return rows.empty() ? ResultRow{} : rows.front();
}

}  // namespace

// The refused saves come first and the good one last, all in one form, so the test also shows that
// a refused save leaves the form open and able to save.
TEST(PartyForm, AddsTrimmedTextsAndASignedOpeningBalance) {
  FormsBook b;
  auto* f = b.open<PartyForm>(showPartyForm(b.window(), b.gen()));
  EXPECT_EQ(f->title(), QStringLiteral("Add party"));
  EXPECT_EQ(QApplication::focusWidget(), b.edit(QStringLiteral("partyName")));
  EXPECT_EQ(b.hint(QStringLiteral("partyOpening")), en().openingBalanceHint());
  b.type(QStringLiteral("partyName"), QStringLiteral("   "));
  struct Bad {
    const char* text;
    QString message;
  };
  // Two kinds of refusal: "-" and "1.234" use only characters an amount may have but do not make
  // one (no digit, three decimals), while "abc" and "1e3" hold letters. So "1e3" is not read as
  // 1000.
  for (const Bad& bad : {Bad{"-", en().enterValidNumber()}, Bad{"1.234", en().enterValidNumber()},
                         Bad{"abc", en().digitsOnly()}, Bad{"1e3", en().digitsOnly()}}) {
    b.type(QStringLiteral("partyOpening"), QString::fromLatin1(bad.text));
    b.clickSave();
    // The name still holds three spaces, which count as empty. Both messages must be there after
    // one click: the check goes through the fields and does not stop at the first bad one.
    EXPECT_EQ(b.error(QStringLiteral("partyName")), en().required());
    EXPECT_EQ(b.error(QStringLiteral("partyOpening")), bad.message) << bad.text;
  }
  b.type(QStringLiteral("partyName"), QStringLiteral("  Ravi K "));
  b.type(QStringLiteral("partyPhone"), QStringLiteral(" 98470 12345 "));
  b.type(QStringLiteral("partyPlace"), QStringLiteral(" Aluva "));
  // Amounts are typed in rupees and stored in paise, so -150.5 must come out below as -15050, with
  // its sign kept.
  b.type(QStringLiteral("partyOpening"), QStringLiteral("-150.5"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const ResultRow p = onlyRow(b, "SELECT * FROM parties WHERE deleted_at IS NULL");
  EXPECT_EQ(text(p, "name"), "Ravi K");
  EXPECT_EQ(text(p, "phone"), "98470 12345");
  EXPECT_EQ(text(p, "place"), "Aluva");
  EXPECT_EQ(integer(p, "opening_balance"), -15050);
}

// An opening of zero and an empty field stand for each other in both directions: a stored 0 is
// shown as no text, and a cleared field is stored as 0. A stored 25000 paise shows as 250.
TEST(PartyForm, AnEditKeepsTheIdAndAClearedOpeningIsZero) {
  FormsBook b;
  const std::string zero = b.addParty("Anu", 0);
  const std::string owed = b.addParty("Ravi", 25000);
  auto* f = b.open<PartyForm>(showPartyForm(b.window(), b.gen(), *b.state().party(zero)));
  EXPECT_EQ(f->title(), QStringLiteral("Edit party"));
  EXPECT_EQ(b.edit(QStringLiteral("partyOpening"))->text(), QString());
  // The first form has to be gone before the second opens, since the fields of both have the same
  // names and are looked up by name.
  escape();
  ASSERT_TRUE(b.closed());
  b.open<PartyForm>(showPartyForm(b.window(), b.gen(), *b.state().party(owed)));
  EXPECT_EQ(b.edit(QStringLiteral("partyOpening"))->text(), QStringLiteral("250"));
  b.type(QStringLiteral("partyOpening"), QString());
  b.type(QStringLiteral("partyPlace"), QStringLiteral("Kochi"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const ResultRow p = onlyRow(b, "SELECT * FROM parties WHERE id = ?", {owed});
  EXPECT_EQ(integer(p, "opening_balance"), 0);
  EXPECT_EQ(text(p, "place"), "Kochi");
  // Still the two parties made at the start: the save wrote over Ravi's row and added no third
  // one.
  EXPECT_EQ(b.count("parties"), 2);
}

// The party is deleted in the database while its edit form is open. The save must then fail inside
// the form, with the typed text still there, and must leave the deleted row as it was. It runs in
// both languages and in a narrow window, because the message has to fit as well.
TEST(PartyForm, AnEditOfAPartyDeletedElsewhereKeepsTheTypingAndDoesNotBringItBack) {
  struct Case {
    const char* lang;
    QSize size;
  };
  for (const Case& c : {Case{"en", QSize(1000, 700)}, Case{"ml", QSize(1000, 700)}, Case{"ml", QSize(400, 700)}}) {
    const QString lang = QString::fromLatin1(c.lang);
    SCOPED_TRACE(c.lang + std::to_string(c.size.width()));
    FormsBook b(c.size, lang);
    const AppLocalizations& t = appLocalizations(lang == QStringLiteral("ml"));
    const std::string id = b.addParty("Ravi");
    auto* f = b.open<PartyForm>(showPartyForm(b.window(), b.gen(), *b.state().party(id)));
    // Both right-hand sides read the row's old updated_at, so the two columns get the same stamp,
    // one later than the stored one: a row at 1000 becomes deleted and updated at 1001.
    b.second()->execute("UPDATE parties SET deleted_at = updated_at + 1, updated_at = updated_at + 1 WHERE id = ?",
                        {id});
    b.type(QStringLiteral("partyName"), QStringLiteral("Ravi Kumar"));
    b.type(QStringLiteral("partyPlace"), QStringLiteral("Aluva"));
    b.clickSave();
    // The save's answer comes later, through the event loop. The checks below hold only once the
    // failure label is up.
    ASSERT_TRUE(waitFor([&] { return f->failureLabel()->isVisible(); }));
    // The form is no longer saving and still shown, so the trader can go on from here and the
    // typed text is not lost.
    EXPECT_FALSE(f->saving());
    EXPECT_TRUE(f->shown());
    EXPECT_EQ(f->failureLabel()->text(), t.entryGoneElsewhere());
    EXPECT_EQ(b.edit(QStringLiteral("partyName"))->text(), QStringLiteral("Ravi Kumar"));
    EXPECT_EQ(b.edit(QStringLiteral("partyPlace"))->text(), QStringLiteral("Aluva"));
    // The whole message and both buttons are in the window.
    const QRect inWindow(QPoint(0, 0), b.window()->size());
    // Each widget's corner is moved into window coordinates and its whole rectangle must lie
    // inside. In the window 400 wide, a label 300 wide starting at x = 120 would end at 419, past
    // the last column, 399, and fail.
    for (QWidget* w : std::initializer_list<QWidget*>{f->failureLabel(), f->saveButton(), f->cancelButton()})
      EXPECT_TRUE(inWindow.contains(QRect(w->mapTo(b.window(), QPoint(0, 0)), w->size())))
          << w->objectName().toStdString();
    // The failure is told in the form alone; no snack repeats it.
    EXPECT_EQ(currentSnack(b.window()), nullptr);
    b.shot(QStringLiteral("forms/PartyForm_%1_%2_deleted_meanwhile").arg(lang).arg(c.size.width()));
    // The query has no filter on deleted_at, since the row is expected to be a deleted one. It
    // must keep its old name and its empty place: nothing typed in the form was written to it.
    const ResultRow p = onlyRow(b, "SELECT * FROM parties WHERE id = ?", {id});
    EXPECT_FALSE(isNull(p, "deleted_at"));
    EXPECT_EQ(text(p, "name"), "Ravi");
    EXPECT_EQ(text(p, "place"), "");
    escape();
    ASSERT_TRUE(b.closed());
    // The row is still in the table, as the query above found it, so 0 here means that count()
    // leaves deleted rows out.
    EXPECT_EQ(b.count("parties"), 0);
  }
}

// One form goes through every refused code and then saves with the last one. A second form then
// edits the tomato, whose own code must not count as taken.
TEST(ItemForm, CodesAreUpperCaseLettersNotUsedByAnotherLiveItem) {
  FormsBook b;
  const std::string tomato = b.addItem("Tomato", "തക്കാളി", std::string("TM"));
  const std::string gone = b.addItem("Old", "പഴയ", std::string("OL"));
  // The code OL is free only once its item is deleted, so the test waits until the book's state
  // has dropped the item before it opens the form.
  ASSERT_TRUE(test::wait(b.ledger().deleteItem(gone)));
  ASSERT_TRUE(waitFor([&] { return b.state().item(gone) == nullptr; }));
  auto* f = b.open<ItemForm>(showItemForm(b.window(), b.gen()));
  EXPECT_EQ(f->title(), QStringLiteral("Add item"));
  EXPECT_EQ(b.hint(QStringLiteral("itemCode")), en().codeHint());
  // The field turns letters into capitals as they are typed. The cursor must stay behind the
  // second letter, or the next one typed would land in the wrong place.
  b.type(QStringLiteral("itemCode"), QStringLiteral("cc"));
  EXPECT_EQ(b.edit(QStringLiteral("itemCode"))->text(), QStringLiteral("CC"));
  EXPECT_EQ(b.edit(QStringLiteral("itemCode"))->cursorPosition(), 2);
  b.clickSave();
  // Both names empty: both say so.
  EXPECT_EQ(b.error(QStringLiteral("itemNameEn")), en().required());
  EXPECT_EQ(b.error(QStringLiteral("itemNameMl")), en().required());
  struct Case {
    const char* code;
    QString message;
  };
  // The order matters: the entry with an empty message ends the loop before its click, so it has
  // to be the last, and its code stays in the field for the save after the loop. TM is refused
  // with the name of the item that holds it.
  const Case cases[] = {{"ABCDE", en().codeLettersOnly()},
                        {"C1", en().codeLettersOnly()},
                        {"C C", en().codeLettersOnly()},
                        {"É", en().codeLettersOnly()},
                        {"TM", en().alreadyUsedBy(QStringLiteral("Tomato"))},
                        {"OL", QString()}};
  // With one name given the code is the only thing left to refuse, so each save below is stopped
  // by the code alone.
  b.type(QStringLiteral("itemNameEn"), QStringLiteral("Garlic"));
  for (const Case& c : cases) {
    // fromUtf8 is needed for "É", which is two bytes in this source. It is a letter, yet it is
    // refused like the digit and the space.
    b.type(QStringLiteral("itemCode"), QString::fromUtf8(c.code));
    if (c.message.isEmpty()) break;  // the last one saves
    b.clickSave();
    EXPECT_EQ(b.error(QStringLiteral("itemCode")), c.message) << c.code;
  }
  // A code held only by a deleted item is free; one name serves both languages.
  b.clickSave();
  ASSERT_TRUE(b.closed());
  // The deleted item still has the code OL in its row, so without the deleted_at condition two
  // rows would match.
  const ResultRow it = onlyRow(b, "SELECT * FROM items WHERE deleted_at IS NULL AND code = 'OL'");
  EXPECT_EQ(text(it, "name_en"), "Garlic");
  EXPECT_EQ(text(it, "name_ml"), "Garlic");
  // Editing an item keeps its own code.
  b.open<ItemForm>(showItemForm(b.window(), b.gen(), *b.state().item(tomato)));
  // With the Malayalam name cleared, the English one is stored in its place, as for a new item.
  // The code TM is left as it is and passes.
  b.type(QStringLiteral("itemNameMl"), QString());
  b.clickSave();
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(text(onlyRow(b, "SELECT * FROM items WHERE id = ?", {tomato}), "name_ml"), "Tomato");
}

// The last argument opens the form in its setup mode, where a code is required. The second half
// edits the same item without that mode, and there the code may be empty.
TEST(ItemForm, OpeningStockAndCostAndTheSetupMode) {
  FormsBook b;
  auto* f = b.open<ItemForm>(showItemForm(b.window(), b.gen(), std::nullopt, true));
  EXPECT_EQ(f->objectName(), QStringLiteral("ItemFormSetup"));
  b.type(QStringLiteral("itemNameMl"), QString::fromUtf8("വെളുത്തുള്ളി"));
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("itemCode")), en().required());
  b.type(QStringLiteral("itemCode"), QStringLiteral("GR"));
  struct Bad {
    const char* text;
    QString message;
  };
  // "-1" is a number but a negative one, and 100000 is over the weight limit. "1e3" and "inf" are
  // texts that a general number parser would take as 1000 and infinity, so they must be stopped by
  // their letters.
  for (const Bad& bad : {Bad{"-1", en().enterValidNumber()}, Bad{"100000", en().weightTooLarge()},
                         Bad{"1e3", en().digitsOnly()}, Bad{"inf", en().digitsOnly()}}) {
    b.type(QStringLiteral("itemStock"), QString::fromLatin1(bad.text));
    // The cost is wrong in each round too, so that every save has to show both messages side by
    // side.
    b.type(QStringLiteral("itemCost"), QStringLiteral("-2"));
    b.clickSave();
    EXPECT_EQ(b.error(QStringLiteral("itemStock")), bad.message) << bad.text;
    EXPECT_EQ(b.error(QStringLiteral("itemCost")), en().enterValidNumber());
  }
  // The comma that groups thousands is accepted and dropped: "1,234.5" is stored as 1234.5.
  b.type(QStringLiteral("itemStock"), QStringLiteral("1,234.5"));
  b.type(QStringLiteral("itemCost"), QStringLiteral("80.25"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  ResultRow it = onlyRow(b, "SELECT * FROM items WHERE deleted_at IS NULL AND code = 'GR'");
  // Only the Malayalam name was typed, and it fills the English one as well: the copying works in
  // both directions.
  EXPECT_EQ(text(it, "name_en"), "വെളുത്തുള്ളി");
  EXPECT_DOUBLE_EQ(real(it, "opening_stock"), 1234.5);
  // Weights are stored as kilograms with a fraction, rates as whole paise: 80.25 becomes 8025.
  EXPECT_EQ(integer(it, "opening_rate"), 8025);

  // From the stock screen an empty code is fine; cleared stock and cost store 0.
  const std::string id = text(it, "id");
  ASSERT_TRUE(waitFor([&] { return b.state().item(id) != nullptr; }));
  b.open<ItemForm>(showItemForm(b.window(), b.gen(), *b.state().item(id)));
  // The weight comes back without the comma it was typed with.
  EXPECT_EQ(b.edit(QStringLiteral("itemStock"))->text(), QStringLiteral("1234.5"));
  b.type(QStringLiteral("itemCode"), QString());
  b.type(QStringLiteral("itemStock"), QString());
  b.type(QStringLiteral("itemCost"), QString());
  b.clickSave();
  ASSERT_TRUE(b.closed());
  it = onlyRow(b, "SELECT * FROM items WHERE id = ?", {id});
  // A cleared code is stored as null and not as an empty text, while cleared numbers are stored as
  // 0.
  EXPECT_TRUE(isNull(it, "code"));
  EXPECT_DOUBLE_EQ(real(it, "opening_stock"), 0);
  EXPECT_EQ(integer(it, "opening_rate"), 0);
}

// The form's own check looks at the items this device knows and lets GN through; the refusal comes
// from the save itself. It must show at the code field as well as on the form, and the form must
// be able to save afterwards.
TEST(ItemForm, ACodeTakenOnAnotherDeviceIsRefusedByTheBookAndTheFormStays) {
  FormsBook b;
  auto* f = b.open<ItemForm>(showItemForm(b.window(), b.gen()));
  // Another device's item with the code, not yet in this device's ledger.
  b.second()->execute(
      "INSERT INTO items (id, created_at, updated_at, name_en, name_ml, code, opening_stock, opening_rate) "
      "VALUES ('0190aaaa-0000-7000-8000-000000000001', 1, 1, 'Ginger', 'ഇഞ്ചി', 'GN', 0, 0)");
  b.type(QStringLiteral("itemNameEn"), QStringLiteral("Green chilli"));
  b.type(QStringLiteral("itemCode"), QStringLiteral("GN"));
  b.clickSave();
  // The refusal arrives after the click has returned, so the label is waited for. The field errors
  // of the other tests are there at once.
  ASSERT_TRUE(waitFor([&] { return f->failureLabel()->isVisible(); }));
  EXPECT_EQ(b.error(QStringLiteral("itemCode")), en().codeUsedElsewhere());
  EXPECT_EQ(f->failureLabel()->text(), en().couldNotSave());
  EXPECT_EQ(b.edit(QStringLiteral("itemNameEn"))->text(), QStringLiteral("Green chilli"));
  b.shot(QStringLiteral("ItemForm_en_failed"));
  // Save works again.
  b.type(QStringLiteral("itemCode"), QStringLiteral("GC"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(text(onlyRow(b, "SELECT * FROM items WHERE code = 'GC'"), "name_en"), "Green chilli");
}

// Two forms, one after the other: the first stores a rate for an item without a code, the second
// loses its chosen item while it is open.
TEST(RateForm, AddsOneRateOfAnyItemAndAnItemGoneMeanwhileIsRequired) {
  FormsBook b;
  const std::string tomato = b.addItem("Tomato", "തക്കാളി", std::string("TM"));
  const std::string leaf = b.addItem("Banana leaf", "വാഴയില", std::nullopt);
  auto* f = b.open<RateForm>(showRateForm(b.window(), b.gen()));
  // Read from the book and not written as 2, so the test does not depend on which items a new book
  // already has.
  const int items = static_cast<int>(b.state().items().size());
  EXPECT_EQ(f->itemField()->combo()->count(), items);  // coded or not
  EXPECT_GE(f->itemField()->combo()->findText(QStringLiteral("Banana leaf")), 0);
  // No item is chosen beforehand, so a save without a choice is refused and a rate cannot go to
  // whichever item happens to be first.
  EXPECT_EQ(f->itemField()->selected(), "");
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("rateItem")), en().required());
  EXPECT_EQ(b.error(QStringLiteral("rateValue")), en().required());
  f->itemField()->setSelected(leaf);
  b.type(QStringLiteral("rateValue"), QStringLiteral("0"));  // zero is a rate here
  b.type(QStringLiteral("rateMarket"), QStringLiteral("  Ernakulam "));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const ResultRow r = onlyRow(b, "SELECT * FROM rates WHERE deleted_at IS NULL");
  EXPECT_EQ(text(r, "item_id"), leaf);
  EXPECT_EQ(integer(r, "rate"), 0);
  EXPECT_EQ(text(r, "market"), "Ernakulam");
  // A rate keeps the time of day of the fixed clock, 14:07:33, where a stock loss is stored at
  // midnight.
  EXPECT_EQ(integer(r, "date"), localSeconds(QDate(2026, 3, 5), QTime(14, 7, 33)));

  f = b.open<RateForm>(showRateForm(b.window(), b.gen()));
  f->itemField()->setSelected(tomato);
  b.type(QStringLiteral("rateValue"), QStringLiteral("30"));
  // The chosen item is deleted under the open form. The list must lose one entry and the choice
  // must become empty; if it moved to a neighbour instead, 30 would be saved as the rate of
  // another item.
  ASSERT_TRUE(test::wait(b.ledger().deleteItem(tomato)));
  ASSERT_TRUE(waitFor([&] { return f->itemField()->combo()->count() == items - 1; }));
  EXPECT_EQ(f->itemField()->selected(), "");
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("rateItem")), en().required());
  EXPECT_TRUE(f->isVisible());
  // The only rate is still the leaf's from the first form.
  EXPECT_EQ(b.count("rates"), 1);
}

// Today is March 5 on the fixed clock. The tomato's last rate is from March 3 and the last cash
// count from March 4, so the prefilled values are the latest known ones and not strictly
// yesterday's. The form is then opened a second time on the same day, when today's values exist
// already.
TEST(TodaysRatesForm, PrefillsSameAsYesterdayAndUpdatesTodaysRowsInPlace) {
  FormsBook b;
  const std::string tomato = b.addItem("Tomato", "തക്കാളി", std::string("TM"));
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::string("ON"));
  b.addItem("Banana leaf", "വാഴയില", std::nullopt);
  test::wait(b.ledger().addRate(RatesCompanion::insert(tomato, DateTime::local(2026, 3, 3, 9), 2500)));
  // Counted at 150000 paise, which the form must offer as 1500 in the cash field and name with its
  // date in the hint.
  b.countCash(QDate(2026, 3, 4), 150000);
  ASSERT_TRUE(waitFor([&] { return b.state().rates().size() == 1; }));
  auto* f = b.open<TodaysRatesForm>(showTodaysRates(b.window(), b.gen()));
  EXPECT_EQ(f->title(), QStringLiteral("Today's rates"));
  EXPECT_EQ(f->cancelButton()->text(), QStringLiteral("Skip"));
  EXPECT_NE(b.find(QStringLiteral("languageChip")), nullptr);
  ASSERT_NE(f->cashField(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), f->cashField()->edit());
  EXPECT_EQ(f->cashField()->text(), QStringLiteral("1500"));
  EXPECT_EQ(b.hint(QStringLiteral("openingCash")), QString::fromUtf8("Last closing ₹1,500 · Mar 4, 2026"));
  EXPECT_EQ(f->rateField(tomato)->text(), QStringLiteral("25"));
  EXPECT_EQ(b.hint(QStringLiteral("rate_TM")), QString::fromUtf8("Last ₹25"));
  // The onion has never had a rate: its field is there, but empty and without a hint.
  EXPECT_EQ(f->rateField(onion)->text(), QString());
  EXPECT_EQ(b.hint(QStringLiteral("rate_ON")), QString());
  // The rate fields are named after the item's code. The banana leaf has none, so it gets no
  // field, not even one with the bare prefix as its name.
  EXPECT_EQ(b.find(QStringLiteral("rate_")), nullptr);
  ASSERT_NE(f->sameAsYesterdayButton(), nullptr);
  // The chip switches the language of the open form.
  QTest::mouseClick(b.find<QAbstractButton>(QStringLiteral("languageChip")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return f->title() == QString::fromUtf8("ഇന്നത്തെ വില"); }));
  EXPECT_EQ(f->cancelButton()->text(), QString::fromUtf8("ഒഴിവാക്കുക"));
  EXPECT_EQ(b.hint(QStringLiteral("rate_TM")), QString::fromUtf8("കഴിഞ്ഞത് ₹25"));
  QTest::mouseClick(b.find<QAbstractButton>(QStringLiteral("languageChip")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return f->title() == QStringLiteral("Today's rates"); }));
  // This 99 must not be stored. The button below saves the earlier rate, 2500 paise, whatever has
  // been typed over it.
  b.type(QStringLiteral("rate_TM"), QStringLiteral("99"));
  QTest::mouseClick(f->sameAsYesterdayButton(), Qt::LeftButton);
  ASSERT_TRUE(b.closed());
  // Exactly one row for today: the onion, which had no earlier rate, gets none. The condition is
  // "from midnight on" because the row carries the time of the save.
  const ResultRow today =
      onlyRow(b, "SELECT * FROM rates WHERE deleted_at IS NULL AND date >= ?", {localSeconds(QDate(2026, 3, 5))});
  EXPECT_EQ(text(today, "item_id"), tomato);
  EXPECT_EQ(integer(today, "rate"), 2500);
  EXPECT_EQ(integer(today, "date"), localSeconds(QDate(2026, 3, 5), QTime(14, 7, 33)));
  const ResultRow cash = onlyRow(b, "SELECT * FROM cash_days WHERE date = ?", {localSeconds(QDate(2026, 3, 5))});
  EXPECT_EQ(integer(cash, "opening"), 150000);
  // The day has been opened but not counted yet, so the closing count stays null and is not 0.
  EXPECT_TRUE(isNull(cash, "counted"));

  // Again the same day: today's rate shows, no cash field, and the row is updated in place.
  ASSERT_TRUE(waitFor([&] { return b.state().rates().size() == 2 && b.state().cashDays().size() == 2; }));
  // The wait above matters: the form decides from the book's state whether today's opening and
  // rates exist, so both have to have arrived there first.
  f = b.open<TodaysRatesForm>(showTodaysRates(b.window(), b.gen()));
  // Today's opening is already set, so the form does not ask for it again.
  EXPECT_EQ(f->cashField(), nullptr);
  EXPECT_EQ(b.find(QStringLiteral("openingCash")), nullptr);
  EXPECT_EQ(f->rateField(tomato)->text(), QStringLiteral("25"));
  b.type(QStringLiteral("rate_TM"), QStringLiteral("27.5"));
  b.type(QStringLiteral("rate_ON"), QStringLiteral("18"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  // The comparison in ORDER BY gives 0 for other items and 1 for the tomato, so the onion's new
  // row is first and the tomato's second.
  const auto rows = b.rows("SELECT * FROM rates WHERE deleted_at IS NULL AND date >= ? ORDER BY item_id = ?",
                           {localSeconds(QDate(2026, 3, 5)), tomato});
  ASSERT_EQ(rows.size(), 2u);
  // The same id as in the morning's row: 27.5 replaced the 25 there, and only the onion's rate is
  // new.
  EXPECT_EQ(text(rows[1], "id"), text(today, "id"));
  EXPECT_EQ(integer(rows[1], "rate"), 2750);
  EXPECT_EQ(integer(rows[0], "rate"), 1800);
}

// The form without its rates part, with two cases for the cash: a carried amount below zero, and
// an opening that arrives while the form is open.
TEST(TodaysRatesForm, CashOnlyANegativeCarryAndAnOpeningSetMeanwhileIsKept) {
  FormsBook b;
  b.addItem("Tomato", "തക്കാളി", std::string("TM"));
  // The last count left less than nothing carried (money out on the day after it).
  b.countCash(QDate(2026, 3, 3), 0);
  // Nothing was left at the count on March 3 and ₹300 went out of the cash on March 4, so the
  // carry is 0 - 30000 = -30000 paise.
  test::wait(b.ledger().addExpense(ExpensesCompanion::insert(DateTime::local(2026, 3, 4, 20), kCashAccount, 30000)));
  ASSERT_TRUE(waitFor([&] { return b.state().expenses().size() == 1; }));
  auto* f = b.open<TodaysRatesForm>(showTodaysRates(b.window(), b.gen(), /*rates=*/false));
  EXPECT_EQ(f->title(), QStringLiteral("Cash in hand now"));
  EXPECT_EQ(b.find(QStringLiteral("rate_TM")), nullptr);
  EXPECT_EQ(f->sameAsYesterdayButton(), nullptr);
  ASSERT_NE(f->cashField(), nullptr);
  // A negative carry is not offered as the opening; it appears in the hint only, which still gives
  // the date of the count.
  EXPECT_EQ(f->cashField()->text(), QString());
  EXPECT_EQ(b.hint(QStringLiteral("openingCash")), QString::fromUtf8("Last closing -₹300 · Mar 3, 2026"));
  b.type(QStringLiteral("openingCash"), QStringLiteral("1200"));
  // Meanwhile another device opened today's cash, and sync brought it in.
  test::wait(b.ledger().setOpening(DateTime::local(2026, 3, 5, 8), 99900));
  // The save must find the other opening already in the book, so it is waited for before the
  // click.
  ASSERT_TRUE(waitFor([&] { return b.state().cashDay(DateTime::local(2026, 3, 5)) != nullptr; }));
  // The form closes as after any save, but the 1200 typed here is dropped: the row keeps 99900
  // paise.
  b.clickSave();
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(integer(onlyRow(b, "SELECT * FROM cash_days WHERE date = ?", {localSeconds(QDate(2026, 3, 5))}), "opening"),
            99900);
  // The form is gone by now, so the trader learns from a snack in the window that the earlier
  // opening was kept.
  ASSERT_TRUE(waitFor([&] { return currentSnack(b.window()) != nullptr; }));
  EXPECT_EQ(currentSnack(b.window())->objectName(), QStringLiteral("openingKeptSnack"));
  EXPECT_EQ(b.count("rates"), 0);
}

// In a window 600 wide the form is a page over the full width, and the language chip sits outside
// the form itself, which is why the two lookups below differ.
TEST(TodaysRatesForm, APageOfItsOwnOnAPhone) {
  FormsBook b(QSize(600, 900));
  auto* f = b.open<TodaysRatesForm>(showTodaysRates(b.window(), b.gen()));
  ASSERT_NE(b.find(QStringLiteral("todaysRatesPage")), nullptr);
  EXPECT_EQ(Overlay::of(f)->panel()->width(), 600);
  EXPECT_EQ(f->findChild<QWidget*>(QStringLiteral("languageChip")), nullptr);  // it sits in the top bar
  EXPECT_NE(b.find(QStringLiteral("languageChip")), nullptr);
  b.shot(QStringLiteral("TodaysRatesForm_en_phone"));
  QTest::mouseClick(b.find<QPushButton>(QStringLiteral("todaysRatesBack")), Qt::LeftButton);
  EXPECT_TRUE(b.closed());
  // Going back stores nothing, so today's cash is still to be opened.
  EXPECT_EQ(b.count("cash_days"), 0);
}

// The trader types what the scales show and the form stores the difference: book less count, here
// 100 - 98.5 = 1.5 kg. Three counts follow each other, each measured against the stock that the
// one before left.
TEST(StockLossForm, ACountAgainstTheBookWritesTheLossAtMidnight) {
  FormsBook b;
  const std::string tomato = b.addItem("Tomato", "തക്കാളി", std::string("TM"), 100);
  auto* f = b.open<StockLossForm>(showStockLossForm(b.window(), b.gen(), *b.state().item(tomato)));
  EXPECT_EQ(f->title(), QString::fromUtf8("Count stock · Tomato"));
  EXPECT_EQ(QApplication::focusWidget(), b.edit(QStringLiteral("lossKg")));
  EXPECT_EQ(b.hint(QStringLiteral("lossKg")), QStringLiteral("In stock: 100 kg"));
  struct Case {
    const char* typed;
    QString hint, error;
  };
  // The accepted 98.5 has to be the last entry, because it stays in the field and is what the save
  // below stores. A count above the book is refused, since it would make the loss negative: 100 -
  // 100.5 = -0.5.
  const Case cases[] = {
      {"100", en().matchesTheBook(), {}},
      {"100.5", QStringLiteral("In stock: 100 kg"), en().moreThanBook()},
      {"abc", QStringLiteral("In stock: 100 kg"), en().digitsOnly()},
      {"100000", QStringLiteral("In stock: 100 kg"), en().weightTooLarge()},
      {"98.5", QString::fromUtf8("Book 100 kg · Loss 1.5 kg"), {}},
  };
  for (const Case& c : cases) {
    b.type(QStringLiteral("lossKg"), QString::fromLatin1(c.typed));
    // Checked as the trader types.
    EXPECT_EQ(b.error(QStringLiteral("lossKg")), c.error) << c.typed;
    // The hint is compared only for the counts that are accepted.
    if (c.error.isEmpty()) {
      EXPECT_EQ(b.hint(QStringLiteral("lossKg")), c.hint) << c.typed;
    }
  }
  b.type(QStringLiteral("lossNote"), QStringLiteral(" dried "));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const ResultRow l = onlyRow(b, "SELECT * FROM stock_losses WHERE deleted_at IS NULL");
  EXPECT_DOUBLE_EQ(real(l, "kg"), 1.5);
  EXPECT_EQ(text(l, "note"), "dried");
  EXPECT_EQ(text(l, "item_id"), tomato);
  // The loss belongs to the day and not to a moment: it is stored at midnight although the clock
  // says 14:07:33.
  EXPECT_EQ(integer(l, "date"), localSeconds(QDate(2026, 3, 5)));

  // A count equal to the book writes nothing; a count of 0 writes off all of it.
  ASSERT_TRUE(waitFor([&] { return b.state().losses().size() == 1; }));
  b.open<StockLossForm>(showStockLossForm(b.window(), b.gen(), *b.state().item(tomato)));
  // The book is at 98.5 kg after the first loss, so the same figure now means no difference, and
  // the form closes without adding a row.
  b.type(QStringLiteral("lossKg"), QStringLiteral("98.5"));
  QTest::keyClick(b.edit(QStringLiteral("lossKg")), Qt::Key_Return);
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(b.count("stock_losses"), 1);
  b.open<StockLossForm>(showStockLossForm(b.window(), b.gen(), *b.state().item(tomato)));
  b.type(QStringLiteral("lossKg"), QStringLiteral("0"));
  QTest::keyClick(b.edit(QStringLiteral("lossKg")), Qt::Key_Return);
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(b.count("stock_losses"), 2);
  // The first loss has the note "dried", so the empty note picks out the second one. It holds all
  // the 98.5 kg that were left.
  EXPECT_DOUBLE_EQ(real(onlyRow(b, "SELECT * FROM stock_losses WHERE note = ''"), "kg"), 98.5);
}

// With a stored loss the field holds the lost weight itself and no longer a count. That is why 0,
// a good count, is refused here, and why there is no hint about the stock.
TEST(StockLossForm, AnEditRefusesZeroKeepsTheIdAndMovesTheDay) {
  FormsBook b;
  const std::string tomato = b.addItem("Tomato", "തക്കാളി", std::string("TM"), 10);
  test::wait(b.ledger().addLoss(tomato, DateTime::local(2026, 3, 3, 15), 2.5, "wet"));
  ASSERT_TRUE(waitFor([&] { return b.state().losses().size() == 1; }));
  // A copy of the entry, so that its id can still be compared after the save has changed the
  // book's state.
  const StockLoss stored = *b.state().losses().begin();
  auto* f = b.open<StockLossForm>(showStockLossForm(b.window(), b.gen(), *b.state().item(tomato), stored));
  EXPECT_EQ(f->title(), QString::fromUtf8("Weight loss · Tomato"));
  EXPECT_EQ(b.edit(QStringLiteral("lossKg"))->text(), QStringLiteral("2.5"));
  EXPECT_EQ(b.hint(QStringLiteral("lossKg")), QString());
  b.type(QStringLiteral("lossKg"), QStringLiteral("0"));
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("lossKg")), en().zeroWeightError());
  b.type(QStringLiteral("lossKg"), QStringLiteral("3"));
  ASSERT_TRUE(b.pickDate(QDate(2026, 3, 4)));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const ResultRow l = onlyRow(b, "SELECT * FROM stock_losses WHERE deleted_at IS NULL");
  EXPECT_EQ(text(l, "id"), stored.id);
  EXPECT_DOUBLE_EQ(real(l, "kg"), 3);
  EXPECT_EQ(text(l, "note"), "wet");
  // Moved from March 3, 15:00, to the day picked, and stored at its midnight.
  EXPECT_EQ(integer(l, "date"), localSeconds(QDate(2026, 3, 4)));
}

// Every form: typing, Tab and Enter alone fill and save it.
TEST(FormKeyboard, EveryFormIsFilledAndSavedWithTheKeys) {
  // The keys go to whichever widget has the focus at that moment, never to a field by name. A
  // changed tab order or a form that does not take the focus therefore shows up as a wrong or
  // missing row.
  FormsBook b;
  const std::string party = b.addParty("Ravi");
  b.addBank("SBI");
  const std::string tomato = b.addItem("Tomato", "തക്കാളി", std::string("TM"), 50);
  auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
  auto keys = [](const char* s) { QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(s)); };
  auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
  // `open` shows the form, `fill` types and confirms it, and `table` is where exactly one new row
  // must appear.
  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> open;
    std::function<void()> fill;
    const char* table;
  };
  const Case cases[] = {
      {"payment", [&] { return showPaymentForm(b.window(), b.gen(), *b.state().party(party), 0); },
       [&] {
         keys("120");
         tab();  // account chip
         tab();  // date
         tab();  // note
         keys("by hand");
         enter();
       },
       "payments"},
      {"exchange", [&] { return showTransferForm(b.window(), b.gen()); }, [&] { keys("300"), enter(); }, "transfers"},
      {"expense", [&] { return showExpenseForm(b.window(), b.gen()); }, [&] { keys("45"), enter(); }, "expenses"},
      {"cash added", [&] { return showCashAddForm(b.window(), b.gen()); }, [&] { keys("500"), enter(); }, "cash_adds"},
      {"party", [&] { return showPartyForm(b.window(), b.gen()); },
       [&] {
         keys("Manu");
         tab();
         keys("9847012345");
         tab();
         keys("Kochi");
         tab();
         keys("-75");
         enter();
       },
       "parties"},
      {"item", [&] { return showItemForm(b.window(), b.gen()); },
       [&] {
         keys("Garlic");
         tab();
         // The second Tab passes over one field that is left empty, so that "gr" lands in the
         // code, where it becomes GR.
         tab();
         keys("gr");
         enter();
       },
       "items"},
      {"rate", [&] { return showRateForm(b.window(), b.gen()); },
       [&] {
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // the first item of the list
         tab();
         keys("32");
         enter();
       },
       "rates"},
      {"today's rates", [&] { return showTodaysRates(b.window(), b.gen()); },
       [&] {
         keys("1000");  // cash in hand
         tab();
         keys("31");  // the first item's rate
         enter();
       },
       "cash_days"},
      {"stock count", [&] { return showStockLossForm(b.window(), b.gen(), *b.state().item(tomato)); },
       [&] { keys("49"), enter(); }, "stock_losses"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each form, because all of them share one book and some tables have rows
    // before their turn.
    const int64_t before = b.count(c.table);
    // b.open is called with a form's type, which this mixed table does not carry. The wait below
    // judges by the top overlay instead: the keys may start only when the focus is inside it.
    b.opened.emplace(c.open());
    ASSERT_TRUE(waitFor([&] {
      return !openOverlays(b.window()).isEmpty() && QApplication::focusWidget() &&
             openOverlays(b.window()).back()->isAncestorOf(QApplication::focusWidget());
    }));
    c.fill();
    ASSERT_TRUE(b.closed());
    EXPECT_TRUE(waitFor([&] { return b.count(c.table) == before + 1; }));
  }
  EXPECT_EQ(text(onlyRow(b, "SELECT * FROM payments"), "note"), "by hand");
  EXPECT_EQ(text(onlyRow(b, "SELECT * FROM items WHERE code = 'GR'"), "name_en"), "Garlic");
  // The 1000 rupees typed into the first field, in paise. It shows that the cash field had the
  // focus when the form opened.
  EXPECT_EQ(integer(onlyRow(b, "SELECT * FROM cash_days WHERE deleted_at IS NULL"), "opening"), 100000);
}

// Enter starts the save, and the clicks that follow reach the button before the form has closed.
// They must not start another one.
TEST(PartyForm, ADoubleClickOrEnterAndAClickAddsOneParty) {
  FormsBook b;
  const int64_t before = b.count("parties");
  auto* f = b.open<PartyForm>(showPartyForm(b.window(), b.gen()));
  b.type(QStringLiteral("partyName"), QStringLiteral("Manu"));
  QTest::keyClick(b.edit(QStringLiteral("partyName")), Qt::Key_Return);
  // Checked before the event loop runs again: the form has to be marked as saving within the key
  // press itself, or the double click would find it still ready to save.
  EXPECT_TRUE(f->saving());
  QTest::mouseDClick(f->saveButton(), Qt::LeftButton);
  b.clickSave();
  ASSERT_TRUE(b.closed());
  // At least one more, not exactly one: a second party must not make this wait run out, but be
  // caught by the exact count after the pause.
  ASSERT_TRUE(waitFor([&] { return b.count("parties") >= before + 1; }));
  // A second one would follow at once.
  QTest::qWait(100);
  EXPECT_EQ(b.count("parties"), before + 1);
}
