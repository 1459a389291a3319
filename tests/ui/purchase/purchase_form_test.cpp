// The purchase form's parts on a real book: item chips, line editors, errors after a refused save,
// the footer's paid part, the total typed over, the date chip, the code help, "Clear bill" and
// starting a purchase for a party.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "purchase_fixture.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/code_tag.h"
#include "ui/controls/pill_chip.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/line_editor.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// The real home shell in a panel-wide window, with the form it shows. root is declared first, so
// it exists when the constructor body passes the gate and looks for the form. If that wait runs
// out, form stays null, so the tests can use it only once the shell has shown its form.
struct Form {
  Root root{QSize(1280, 720)};
  PurchaseEntry* form = nullptr;
  Form() {
    passGate(root);
    waitFor([&] { return (form = visibleForm(root)) != nullptr; });
  }
  PurchaseDraftCubit& draft() { return root.gen().purchaseDraft(); }
  // Reads the cubit's state anew at each call, so a check after a click or a key sees the draft as
  // it then stands.
  const PurchaseDraft& d() { return draft().state(); }
  // Goes from a line's position to its id in the draft, and from the id to the editor. A position
  // past the last line throws from at() instead of giving another line's editor.
  LineEditor* editor(size_t i) { return form->editorOf(d().lines.at(i).id); }
  QLabel* label(QWidget* scope, const char* name) { return in<QLabel>(scope, name); }
  // The write is waited for first, then the party's arrival in the ledger's state: callers hand
  // the id straight to the draft or to startPurchaseFor, which work with parties the ledger
  // already holds.
  std::string partyNamed(const std::string& name) {
    const std::string id = test::wait(root.gen().ledger().addParty(PartiesCompanion::insert(name)));
    waitFor([&] { return root.gen().ledger().state().party(id) != nullptr; });
    return id;
  }
};

// A label with the right text that is hidden, or sits in a hidden parent, does not count as shown,
// and neither does a null one. That lets a failed lookup fail the expectation instead of crashing
// it.
bool shows(QLabel* l, const QString& text) { return l && l->isVisible() && l->text() == text; }

}  // namespace

TEST(PurchaseForm, ItemChipAddsALineAndTheQuantityUpdatesItAtOnce) {
  Form f;
  ASSERT_NE(f.form, nullptr);
  EXPECT_TRUE(shows(f.label(f.form, "noLinesHint"), en().tapItemToAdd()));
  // The chip's object name ends in the item's id in this book, so it has to be built at run time.
  // The temporary string lives to the end of the statement, long enough for the lookup.
  auto* chip = in<PillChip>(f.form, ("itemChip_" + itemId(f.root, "CC")).c_str());
  ASSERT_NE(chip, nullptr);
  QTest::mouseClick(chip, Qt::LeftButton);
  ASSERT_EQ(f.d().lines.size(), 1u);
  LineEditor* e = f.editor(0);
  ASSERT_TRUE(waitFor([&] { return focused() == e->kgField(); }));
  EXPECT_EQ(e->kgField()->text(), "");
  EXPECT_EQ(e->rateField()->text(), "");  // a fresh book has no rate to suggest
  QTest::keyClicks(e->kgField(), QStringLiteral("50"));
  QTest::keyClick(e->kgField(), Qt::Key_Return);
  EXPECT_EQ(focused(), e->rateField());
  QTest::keyClicks(e->rateField(), QStringLiteral("40"));
  // No bag weight is typed, so the line takes the one the bag rule gives for 50 kg. Working it out
  // from the rule's state keeps the test right whatever the rule's numbers are.
  const double bag = defaultBagKg(50, f.root.gen().bagRule().state());
  const Paise amount = f.d().amountOfLine(f.d().lines[0]);
  // Money is in paise: the typed rate of 40 is 4000. The amount is charged on the net weight, 50
  // kg less the bag, with the draft's own rounding.
  EXPECT_EQ(amount, amountOf(4000, f.d().lineRounding, netKg(50, bag, 0)));
  EXPECT_EQ(f.label(e, "lineAmount")->text(), format::money(amount));
  EXPECT_EQ(f.label(e, "lineNet")->text(),
            format::netWeightText(format::FormatContext::of(format::Lang::en), 50 - bag, bag));
  EXPECT_EQ(f.form->footer()->totalText()->amount(), amount);
}

TEST(PurchaseForm, ErrorsShowAfterARefusedSave) {
  Form f;
  f.form->codeBox()->setFocus();
  QTest::keyClick(f.form->codeBox(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(shows(f.label(f.form, "noLinesHint"), en().addAtLeastOneItem()));
  EXPECT_EQ(f.label(f.form, "noLinesHint")->palette().color(QPalette::WindowText), theme::error);
  // Two lines that fail in different ways: the first has neither weight nor rate and must say
  // "required" twice, while the second has a weight but a rate that is not a number.
  const int64_t a = f.draft().addLine(itemId(f.root, "CC"));
  const int64_t b = f.draft().addLine(itemId(f.root, "DA"));
  f.draft().updateLine(b, {.kg = "10", .rate = "abc"});
  QCoreApplication::processEvents();
  // A save that runs clears the flag; the next refused one sets it again.
  f.form->setFocus();
  // The notes are looked up before the save and read after it, so a refused save has to keep the
  // same line editors instead of building new ones.
  auto* kgNote = f.label(f.form->editorOf(a), "lineKgNote");
  auto* rateNote = f.label(f.form->editorOf(b), "lineRateNote");
  f.form->startSave();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shows(kgNote, en().required()));
  EXPECT_TRUE(shows(f.label(f.form->editorOf(a), "lineRateNote"), en().required()));
  EXPECT_TRUE(shows(rateNote, en().digitsOnly()));
  // A bag of 60 kg on a 50 kg line is refused while it is typed, before any save.
  Form g;
  // With the rate given here and the weight below, the bag is the one thing left that can be wrong
  // on this line.
  const int64_t c = g.draft().addLine(itemId(g.root, "CC"), 3000);
  g.draft().updateLine(c, {.kg = "50"});
  QCoreApplication::processEvents();
  LineEditor* e = g.form->editorOf(c);
  EXPECT_FALSE(g.form->showErrors());
  QTest::mouseClick(in<QPushButton>(e, "lineMore"), Qt::LeftButton);
  ASSERT_TRUE(e->bagField()->isVisible());
  // While the bag field is empty, its placeholder shows the weight the rule takes off, so the
  // trader sees what typing would replace.
  EXPECT_EQ(e->bagField()->placeholderText(), format::qty(g.d().lines[0].ruleBag));
  // The keys arrive one by one: after "6" the bag is still lighter than the 50 kg line, and with
  // "60" it is not, which brings the note.
  QTest::keyClicks(e->bagField(), QStringLiteral("60"));
  EXPECT_TRUE(shows(g.label(e, "lineBagNote"), en().mustBeLessThanWeight()));
  e->bagField()->clear();
  // 1.2345 is well under 50, so the weight comparison has nothing to object to; this note is about
  // how the number is written.
  QTest::keyClicks(e->bagField(), QStringLiteral("1.2345"));
  EXPECT_TRUE(shows(g.label(e, "lineBagNote"), en().enterValidNumber()));
}

TEST(PurchaseForm, EnterMovesThroughTheLines) {
  Form f;
  f.draft().addLines({{itemId(f.root, "CC"), 10, 3000}, {itemId(f.root, "DA"), 5, 40000}});
  QCoreApplication::processEvents();
  LineEditor* first = f.editor(0);
  LineEditor* last = f.editor(1);
  first->rateField()->setFocus();
  QTest::keyClick(first->rateField(), Qt::Key_Return);
  EXPECT_EQ(focused(), last->kgField());
  QTest::keyClick(last->kgField(), Qt::Key_Return);
  EXPECT_EQ(focused(), last->rateField());
  // The last line hands the keyboard back to the code box for the next pair.
  QTest::keyClick(last->rateField(), Qt::Key_Return);
  EXPECT_EQ(focused(), f.form->codeBox());
}

TEST(PurchaseForm, PaidPartOfAPartyBill) {
  Form f;
  EntryFooter* footer = f.form->footer();
  auto* paidField = footer->paidField();
  // 10 kg at 10000 paise is 100000 paise, ₹1,000. The typed bag of 0 overrides the rule's weight;
  // without it the total would not be the round sum the cases below count on.
  const int64_t id = f.draft().addLine(itemId(f.root, "CC"), 10000);
  f.draft().updateLine(id, {.kg = "10", .bag = "0"});
  QCoreApplication::processEvents();
  // Walk-in: no paid row, the account chip for any total above 0.
  EXPECT_FALSE(paidField->isVisible());
  EXPECT_TRUE(in<QAbstractButton>(footer, "accountChip")->isVisible());
  f.draft().setParty(f.partyNamed("Ravi"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(paidField->isVisible());
  EXPECT_FALSE(paidField->isEnabled());
  // With a party the bill starts as paid in full, which shows the paid field but locks it. Turning
  // the chip off unlocks the field and moves the focus there.
  QTest::mouseClick(in<PillChip>(footer, "paidFullChip"), Qt::LeftButton);
  EXPECT_FALSE(f.d().paidFull);
  ASSERT_TRUE(waitFor([&] { return focused() == paidField; }));
  EXPECT_TRUE(paidField->isEnabled());
  // Against ₹1,000: 1200 paid is ₹200 too much, 700 leaves ₹300 pending, and 980 is so little
  // short that the round-off choice appears. There the ₹20 is rounded off by default, so the note
  // says 0 is pending.
  struct Case {
    const char* paid;
    QString note;
    bool rest;
  } cases[] = {
      {"1200", en().extraToBalance(format::money(20000)), false},
      {"700", en().pendingAmount(format::money(30000)), false},
      {"980", en().pendingAmount(format::money(0)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paid);
    // The field still holds the amount of the round before; without selecting it the new digits
    // would be added to the old ones.
    paidField->selectAll();
    QTest::keyClicks(paidField, QString::fromLatin1(c.paid));
    EXPECT_EQ(f.d().paid, c.paid);
    EXPECT_TRUE(shows(f.label(footer, "paidNote"), c.note));
    // The choice may not have been made yet when it is not needed, so a missing widget and a
    // hidden one both count as not shown.
    auto* rest = footer->findChild<QWidget*>(QStringLiteral("restChoice"));
    EXPECT_EQ(rest != nullptr && rest->isVisible(), c.rest);
  }
  // 980 of 1,000 rounds the bill off by default; "Pending" keeps the ₹20 owed.
  EXPECT_EQ(f.d().roundOff(), -2000);
  // The round-off is a signed amount in paise: -2000 brings 100000 down to 98000, just what was
  // paid. Keeping the rest pending sets it to 0, and the same 2000 turns up as owed.
  QTest::mouseClick(footer->findChild<QAbstractButton*>(QStringLiteral("restPending")), Qt::LeftButton);
  EXPECT_TRUE(f.d().keepPending);
  EXPECT_EQ(f.d().roundOff(), 0);
  EXPECT_EQ(f.d().pending(), 2000);
}

TEST(PurchaseForm, TheTotalCanBeTypedOver) {
  Form f;
  QTest::mouseClick(f.form->footer()->totalText(), Qt::LeftButton);
  EXPECT_TRUE(openOverlays(&f.root.window()).isEmpty()) << "no lines: nothing to type over";
  const int64_t id = f.draft().addLine(itemId(f.root, "CC"), 10000);
  f.draft().updateLine(id, {.kg = "10", .bag = "0"});
  QCoreApplication::processEvents();
  QTest::mouseClick(f.form->footer()->totalText(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return f.root.window().findChild<QLineEdit*>(QStringLiteral("finalAmount")) != nullptr; }));
  auto* field = f.root.window().findChild<QLineEdit*>(QStringLiteral("finalAmount"));
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("995"));
  QTest::keyClick(field, Qt::Key_Return);
  // A typed total is held in the draft as a picked round-off, which has no value until then. Here
  // 995 over ₹1,000 takes ₹5 off, leaving 99500 paise.
  ASSERT_TRUE(waitFor([&] { return f.d().pickedRoundOff.has_value(); }));
  EXPECT_EQ(f.d().total(), 99500);
  EXPECT_EQ(f.form->footer()->totalText()->amount(), 99500);
  auto* line = f.form->footer()->findChild<QLabel*>(QStringLiteral("roundOffLine"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
}

TEST(PurchaseForm, PartyFieldAndDateChip) {
  Form f;
  const std::string ravi = f.partyNamed("Ravi");
  PartiesCompanion withPlace = PartiesCompanion::insert("Ravindran", PartiesInsert{.place = std::string("Kodur")});
  const std::string ravindran = test::wait(f.root.gen().ledger().addParty(withPlace));
  ASSERT_TRUE(waitFor([&] { return f.root.gen().ledger().state().party(ravindran) != nullptr; }));
  auto* farmer = in<QLineEdit>(f.form, "farmerField");
  farmer->setFocus();
  // "kod" is in neither name, only in the place Kodur, so the search must look at places too. Ravi
  // drops out, leaving one party, the offer to add "kod" and the walk-in.
  QTest::keyClicks(farmer, QStringLiteral("kod"));
  ASSERT_TRUE(f.form->farmerPopup()->isVisible());
  const auto rows = f.form->farmerPopup()->findChildren<FarmerOptionRow*>();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]->text(), "Ravindran");
  EXPECT_EQ(rows[1]->text(), en().addNamed("kod"));
  EXPECT_EQ(rows[2]->text(), en().walkIn());
  // The highlight starts on row 0 and goes to 1, 2, 1 and back to 0, so Enter picks Ravindran and
  // not the new name or the walk-in.
  QTest::keyClick(farmer, Qt::Key_Down);
  QTest::keyClick(farmer, Qt::Key_Down);
  QTest::keyClick(farmer, Qt::Key_Up);
  QTest::keyClick(farmer, Qt::Key_Up);
  QTest::keyClick(farmer, Qt::Key_Return);
  ASSERT_EQ(f.d().partyId, ravindran);
  auto* party = in<QLineEdit>(f.form, "partyField");
  EXPECT_TRUE(party->isVisible());
  EXPECT_EQ(party->text(), "Ravindran (Kodur)");
  EXPECT_EQ(farmer->text(), "");
  // Clearing the party keeps the lines and puts the cursor into the search field.
  f.draft().addLine(itemId(f.root, "CC"), 3000);
  QTest::mouseClick(in<QToolButton>(f.form, "clearParty"), Qt::LeftButton);
  EXPECT_FALSE(f.d().partyId.has_value());
  EXPECT_EQ(f.d().lines.size(), 1u);
  EXPECT_TRUE(waitFor([&] { return focused() == farmer; }));
  (void)ravi;

  // The date chip: "Today", a picked day with the time of the pick, the same day changes nothing.
  auto* chip = in<PillChip>(f.form, "dateChip");
  EXPECT_EQ(chip->text(), en().today());
  EXPECT_FALSE(chip->focusPolicy() & Qt::TabFocus) << "the date is skipped by Tab; it has its own key";
  QTest::mouseClick(chip, Qt::LeftButton);
  auto* cal = f.root.window().findChild<QCalendarWidget*>(QStringLiteral("billDatePicker"));
  ASSERT_NE(cal, nullptr);
  const QDate yesterday = QDate::currentDate().addDays(-1);
  // The calendar sends this signal itself on Enter or a double click; emitting it picks a day
  // without having to find its cell.
  emit cal->activated(yesterday);
  ASSERT_TRUE(waitFor([&] { return f.d().date.has_value(); }));
  EXPECT_EQ(f.d().date->day(), yesterday.day());
  EXPECT_EQ(chip->text(), format::fmtDate(format::FormatContext::of(format::Lang::en), *f.d().date));
  // The stamp holds the time of the pick as well as the day, down to the microsecond, so picking
  // the same day again would show here if it wrote a new time.
  const int64_t stamp = f.d().date->microsecondsSinceEpoch();
  QTest::mouseClick(chip, Qt::LeftButton);
  // The first calendar may still be among the window's children, so the last one found is taken as
  // the one just opened.
  QList<QCalendarWidget*> cals = f.root.window().findChildren<QCalendarWidget*>(QStringLiteral("billDatePicker"));
  emit cals.back()->activated(yesterday);
  // Nothing is expected to happen, so there is no condition to wait for; a short run of the event
  // loop gives a wrong change the time to show.
  QTest::qWait(20);
  EXPECT_EQ(f.d().date->microsecondsSinceEpoch(), stamp);
}

TEST(PurchaseForm, MarketRateNoteOnAnotherDay) {
  Form f;
  LedgerCubit& ledger = f.root.gen().ledger();
  const std::string cc = itemId(f.root, "CC");
  const DateTime yesterday = DateTime::now().addDays(-1);
  test::wait(ledger.addRate(RatesCompanion::insert(cc, yesterday, 3500)));
  ASSERT_TRUE(waitFor([&] { return ledger.state().rates().size() == 1; }));
  // The bill is moved to the day the 3500 rate was stored for. The line's 3800 differs from it,
  // which brings the note; typing 35, the same 3500 paise, takes it away.
  f.draft().setDate(yesterday);
  const int64_t id = f.draft().addLine(cc, 3800);
  f.draft().updateLine(id, {.kg = "10"});
  QCoreApplication::processEvents();
  LineEditor* e = f.form->editorOf(id);
  EXPECT_TRUE(shows(f.label(e, "lineRateNote"), en().todayRate(format::money(3500))));
  EXPECT_TRUE(e->rateField()->styleSheet().contains("#1D4ED8"));
  e->rateField()->selectAll();
  QTest::keyClicks(e->rateField(), QStringLiteral("35"));
  EXPECT_FALSE(f.label(e, "lineRateNote")->isVisible());
}

TEST(PurchaseForm, CodeHelpListsTheCodes) {
  Form f;
  auto* help = in<CodeHelp>(f.form, "codeHelp");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->toolTip(), en().itemCodes());
  QTest::mouseClick(help, Qt::LeftButton);
  ASSERT_NE(help->menu(), nullptr);
  ASSERT_TRUE(help->menu()->isVisible());
  EXPECT_LE(help->menu()->width(), 320);
  QStringList codes;
  for (CodeTag* t : help->menu()->findChildren<CodeTag*>()) codes << t->text();
  // The tags are compared as a list, so their order counts as well as their number: the codes
  // stand alphabetically.
  EXPECT_EQ(codes, (QStringList{"BP", "CC", "DA", "GA", "RA"}));
  EXPECT_EQ(help->menu()->findChild<QLabel*>(QStringLiteral("codeExample"))->text(), en().codeExample());
  EXPECT_EQ(help->menu()->findChild<QLabel*>(QStringLiteral("noItemCodes")), nullptr);
  QTest::mouseClick(help, Qt::LeftButton);
  EXPECT_FALSE(help->menu()->isVisible());
}

TEST(PurchaseForm, ClearBillAndItsUndo) {
  Form f;
  // The title row of the panel the form stands in.
  auto* clear = f.form->parentWidget()->findChild<QToolButton*>(QStringLiteral("clearBill"));
  ASSERT_NE(clear, nullptr);
  // The button is found even while hidden: it exists from the start and only its visibility
  // follows whether the bill has anything to clear.
  EXPECT_FALSE(clear->isVisible());
  f.draft().setParty(f.partyNamed("Suma"));
  f.draft().addLines({{itemId(f.root, "CC"), 12, 3000}});
  QCoreApplication::processEvents();
  ASSERT_TRUE(clear->isVisible());
  EXPECT_EQ(clear->toolTip(), en().clearBill());
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_TRUE(f.d().isEmpty());
  SnackBar* bar = currentSnack(f.form);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text(), en().billCleared());
  bar->press();
  EXPECT_EQ(f.d().lines.size(), 1u);
  EXPECT_TRUE(f.d().partyId.has_value());
}

TEST(PurchaseForm, StartingAPurchaseForAParty) {
  Form f;
  const std::string a = f.partyNamed("Anil");
  const std::string b = f.partyNamed("Beena");
  PurchaseDraftCubit& draft = f.draft();
  QWidget* page = shellOf(f.root);
  // No lines: nothing to ask.
  startPurchaseFor(page, f.root.gen(), a);
  EXPECT_TRUE(openOverlays(&f.root.window()).isEmpty());
  EXPECT_EQ(draft.state().partyId, a);
  draft.addLine(itemId(f.root, "CC"), 3000);
  // The same party: nothing to ask either.
  startPurchaseFor(page, f.root.gen(), a);
  EXPECT_TRUE(openOverlays(&f.root.window()).isEmpty());
  // Beena is asked for while Anil's bill has a line. The order of the cases matters: dismissing
  // and keeping leave that bill as it was for the next round, while clearing empties it and so
  // comes last.
  struct Case {
    const char* button;  // null: dismissed
    std::string party;
    size_t lines;
  } cases[] = {{nullptr, a, 1}, {"keepBill", a, 1}, {"clearBillForParty", b, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button ? c.button : "dismissed");
    const int requests = f.root.gen().purchasePanel().state().entryRequests;
    startPurchaseFor(page, f.root.gen(), b);
    ASSERT_EQ(openOverlays(&f.root.window()).size(), 1);
    Overlay* dialog = openOverlays(&f.root.window()).front();
    EXPECT_TRUE(dialog->findChild<QLabel*>()->text() == en().billInProgress("Anil"));
    if (c.button)
      QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
    else
      dialog->dismiss();
    QCoreApplication::processEvents();
    EXPECT_EQ(draft.state().partyId, c.party);
    EXPECT_EQ(draft.state().lines.size(), c.lines);
    // Both buttons ask the panel for the entry form, even the one that keeps Anil's bill; a
    // dismissed dialog asks for nothing, so the counter stays.
    EXPECT_EQ(f.root.gen().purchasePanel().state().entryRequests, requests + (c.button ? 1 : 0));
  }
  // Undo brings Anil's bill back.
  SnackBar* bar = currentSnack(page);
  ASSERT_NE(bar, nullptr);
  bar->press();
  EXPECT_EQ(draft.state().partyId, a);
  EXPECT_EQ(draft.state().lines.size(), 1u);
}

TEST(PurchaseForm, EditingInThePanel) {
  Form f;
  LedgerCubit& ledger = f.root.gen().ledger();
  f.draft().addLine(itemId(f.root, "DA"), 40000);  // a new bill in progress
  const std::string billId = storedPurchase(f.root);
  ASSERT_FALSE(billId.empty());
  PurchasePanel* panel = nullptr;
  // The window may hold more than one purchase panel, so the visible one is taken, not the first
  // one found.
  for (auto* p : f.root.window().findChildren<PurchasePanel*>())
    if (p->isVisible()) panel = p;
  ASSERT_NE(panel, nullptr);
  editPurchase(shellOf(f.root), f.root.gen(), *ledger.state().bill(billId), true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(openOverlays(&f.root.window()).isEmpty());
  EXPECT_EQ(panel->header()->title(), en().editPurchase());
  ASSERT_NE(panel->form(), nullptr);
  // The edit has a draft of its own, apart from the new bill's. That is why the DA line added
  // above is still there, untouched, when the edit is ended.
  EXPECT_EQ(panel->form()->draft(), f.root.gen().purchasePanel().state().editDraft);
  auto* end = panel->findChild<QToolButton*>(QStringLiteral("endEditButton"));
  ASSERT_NE(end, nullptr);
  QTest::mouseClick(end, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->header()->title(), en().newPurchase());
  EXPECT_EQ(panel->form()->draft(), &f.draft());
  EXPECT_EQ(f.d().lines.size(), 1u);
  EXPECT_EQ(f.d().lines[0].itemId, itemId(f.root, "DA"));
}

TEST(PurchaseForm, ALongPartyListScrollsBelowTheField) {
  Form f;
  // The names run from "Anand 10" to "Anand 21", so all twelve match the search, more than the
  // popup lists.
  for (int i = 0; i < 12; ++i) f.partyNamed("Anand " + std::to_string(10 + i));
  auto* farmer = in<QLineEdit>(f.form, "farmerField");
  farmer->setFocus();
  QTest::keyClicks(farmer, QStringLiteral("anand"));
  QFrame* popup = f.form->farmerPopup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_LE(popup->height(), 320);
  EXPECT_EQ(popup->width(), farmer->width());
  const auto rows = popup->findChildren<FarmerOptionRow*>();
  ASSERT_EQ(rows.size(), 10);  // 8 parties, the new name, walk-in
  // Nine presses reach the last of ten rows because the first is highlighted before any key is
  // pressed.
  for (int i = 0; i < 9; ++i) QTest::keyClick(farmer, Qt::Key_Down);
  EXPECT_TRUE(rows.back()->property("highlighted").toBool());
  EXPECT_FALSE(rows.front()->property("highlighted").toBool());
  // The highlighted row is scrolled into view.
  const QRect inView = rows.back()->geometry().translated(rows.back()->parentWidget()->pos());
  // The rows' parent moves up as the list scrolls, so adding its position turns a row's place in
  // the list into its place in view. A negative top would mean the row was scrolled past the upper
  // edge.
  EXPECT_GE(inView.top(), 0);
  QTest::keyClick(farmer, Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(openOverlays(&f.root.window()).isEmpty());
}

TEST(PurchaseForm, FollowsTheLanguageWhileShown) {
  Form f;
  f.draft().addLines({{itemId(f.root, "CC"), 12, 3000}});
  QCoreApplication::processEvents();
  PurchasePanel* panel = nullptr;
  for (auto* p : f.root.window().findChildren<PurchasePanel*>())
    if (p->isVisible()) panel = p;
  ASSERT_NE(panel, nullptr);
  // The language changes with the form already open and a line in it. The checks below go through
  // the same form pointer, so the texts must be renewed in place.
  f.root.gen().locale().choose(QStringLiteral("ml"));
  QCoreApplication::processEvents();
  const AppLocalizations& ml = appLocalizations(true);
  EXPECT_EQ(panel->header()->title(), ml.newPurchase());
  EXPECT_EQ(f.form->footer()->saveButton()->text(), ml.save());
  EXPECT_EQ(in<QLabel>(f.editor(0), "lineName")->text(), QString::fromUtf8("തേങ്ങ"));
  EXPECT_EQ(in<PillChip>(f.form, "dateChip")->text(), ml.today());
  // The book has no code XX, so this text brings an error. It is set after the switch, which
  // checks that messages made later are in the new language too.
  f.form->codeBox()->setText(QStringLiteral("12 XX 3"));
  EXPECT_EQ(in<QLabel>(f.form, "codeErrors")->text(), ml.unknownCodeError("XX"));
}
