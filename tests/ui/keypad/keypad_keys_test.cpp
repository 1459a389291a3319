// What the keypad's keys do in each of their four targets, at both keypad window sizes: tables of
// key sequences with the typed text, the draft's texts and the rejects; the item grid; removal by
// swipe with its Undo; clearing the bill by holding Backspace; the line form; the party sheet.
#include <QLineEdit>
#include <QScrollArea>

#include "keypad_fixture.h"
#include "ui/controls/amount_text.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// Drives the keypad screen through keys, clicks, swipes and holds, and compares the typed text,
// the draft and the reject counter with expected values. The sequence table is the core: for each
// case a new Pad is built, prepare brings it to a starting state, the keys are pressed, and
// fieldOf reads one value back as text. The tests after it walk through longer flows, where each
// step builds on the state left by the one before. Writes to the ledger finish through the event
// loop, so the tests wait for the ledger's state or the draft before they check it.
enum class Setup { none, line, unselected, kg40, kg60, paying, total };
// Selects the value fieldOf reads after the keys; none leaves the draft unchecked for that case.
enum class Field { none, kg, rate, bag, paid, typedTotal, total, lines };

// One row of the table: where to start, what to press, and the typed text, one value and the
// number of rejects expected afterwards.
struct Case {
  Setup setup;
  // Object names of the keys, pressed in this order.
  std::vector<const char*> keys;
  const char* typed;
  Field field;
  // Compared as text, so an empty rate is "" and a weight of 12 is "12"; not looked at when field
  // is none.
  const char* value;
  // Rejects caused by the keys of this case alone; those made during prepare are subtracted.
  int rejects;
};

// n must not be negative: the cast to size_t would turn it into a huge length.
std::vector<const char*> times(const char* k, int n) { return std::vector<const char*>(static_cast<size_t>(n), k); }
// Takes a by value and appends to that copy. Only pointers are copied, which holds because the
// names are string literals and live as long as the program.
std::vector<const char*> join(std::vector<const char*> a, const std::vector<const char*>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Brings a new Pad to the state a case starts from. It returns void because the ASSERT_ macros can
// be used only in functions that do.
void prepare(Pad& p, Setup s) {
  switch (s) {
    case Setup::none:
      break;
    // One line of 10 kg at rate 40, so a rate case can tell a changed rate from the untouched
    // "40".
    case Setup::line:
      p.line(QStringLiteral("10"), "CC");
      p.press({"key4", "key0", "keyRupee"});
      break;
    case Setup::unselected:
      // Adds the line to the draft directly instead of through the keys, so the screen has a line
      // that is neither selected nor given a rate.
      p.holder().addLines({DraftEntry{itemId(p.root, "CC"), 10, std::nullopt}});
      // Lets pending events run, so the screen can follow the draft before the first key.
      QCoreApplication::processEvents();
      break;
    // 40 and 60 kg lie on either side of the 50 kg bag typed in the cases: 50 is refused for the
    // first and taken for the second.
    case Setup::kg40:
      p.line(QStringLiteral("40"), "CC");
      break;
    case Setup::kg60:
      p.line(QStringLiteral("60"), "CC");
      break;
    case Setup::paying: {
      const std::string id = test::wait(p.ledger().addParty(PartiesCompanion::insert("Ravi")));
      // The party has to be in the ledger's state before the draft refers to it by id.
      ASSERT_TRUE(waitFor([&] { return p.ledger().state().party(id) != nullptr; }));
      p.holder().setParty(id);
      p.line(QStringLiteral("10"), "CC");
      // With a party set, the first press of the chip moves the bill to paying later and the
      // second opens the box for a paid amount.
      p.press({"key4", "key0", "keyRupee", "paidChip", "paidChip"});
      ASSERT_TRUE(p.s->paidBox());
      break;
    }
    case Setup::total:
      p.line(QStringLiteral("10"), "CC");
      p.press({"key4", "key0", "keyRupee"});
      QTest::mouseClick(p.s->findChild<QWidget*>(QStringLiteral("keypadTotal")), Qt::LeftButton);
      // Without this check, digits meant for the total could land in another target and the case
      // would fail for a misleading reason.
      ASSERT_TRUE(p.s->typingTotal());
      break;
  }
}

// Reads the chosen value as text, so one comparison serves weights, amounts and counts alike. Line
// fields come from the first line of the draft.
QString fieldOf(Pad& p, Field f) {
  const PurchaseDraft& d = p.draft();
  auto line = [&](auto get) {
    return d.lines.empty() ? QStringLiteral("<none>") : QString::fromStdString(get(d.lines[0]));
  };
  switch (f) {
    case Field::none:
      return {};
    case Field::kg:
      return line([](const DraftLine& l) { return l.kg; });
    case Field::rate:
      return line([](const DraftLine& l) { return l.rate; });
    case Field::bag:
      return line([](const DraftLine& l) { return l.bag; });
    case Field::paid:
      return QString::fromStdString(d.paid);
    case Field::typedTotal:
      // Comes from the screen, not the draft: it is the text being typed, while Field::total below
      // is the amount the draft holds.
      return p.s->typedTotal();
    case Field::total:
      // In paise, so a typed total of 100 rupees reads "10000".
      return QString::number(d.total());
    case Field::lines:
      return QString::number(d.lines.size());
  }
  return {};
}

}  // namespace

// Each row checks three things at once: what stays in the typed number, what reached the draft and
// how many keys were refused.
TEST(KeypadKeys, SequencesInEveryTarget) {
  // Typed weights take five whole digits and three decimals, so 1.2345 stops at 1.234 with one
  // reject. Rates take two decimals: 35.125 stays typed and the rate stays 40. In the paid box a 0
  // is complete, so a following 5 starts a new typed number. For the total, three Backspaces take
  // 100 to 10, to 1, then to nothing, while the draft is expected to keep the last amount, 1 rupee
  // or 100 paise.
  const std::vector<Case> cases{
      // typed
      {Setup::none, {"key00"}, "0", Field::none, "", 0},
      {Setup::none, {"key0", "key0"}, "0", Field::none, "", 1},
      {Setup::none, {"key0", "key00"}, "0", Field::none, "", 1},
      {Setup::none, {"key5", "key00"}, "500", Field::none, "", 0},
      {Setup::none, {"key."}, "0.", Field::none, "", 0},
      {Setup::none, {"key.", "key."}, "0.", Field::none, "", 1},
      {Setup::none, {"key1", "key.", "key2", "key3", "key4", "key5"}, "1.234", Field::none, "", 1},
      {Setup::none, join(join(times("key9", 5), {"key."}), times("key9", 4)), "99999.999", Field::none, "", 1},
      {Setup::none, times("key9", 6), "99999", Field::none, "", 1},
      {Setup::none, {"keyBackspace"}, "", Field::none, "", 0},
      {Setup::none, {"key1", "key2", "key.", "itemCC"}, "", Field::kg, "12", 0},
      {Setup::none, {"itemCC"}, "", Field::lines, "0", 1},
      {Setup::none, {"key3", "key5", "keyRupee"}, "35", Field::lines, "0", 1},
      {Setup::none, {"keyBag"}, "", Field::lines, "0", 1},
      // box: the first digit after picking replaces, later ones append
      {Setup::line, {"key3", "key5", "keyRupee"}, "", Field::rate, "35", 0},
      {Setup::line, {"key3", "key5", "key.", "key1", "key2", "key5", "keyRupee"}, "35.125", Field::rate, "40", 1},
      {Setup::line, {"keyRupee", "key3", "key5"}, "", Field::rate, "35", 0},
      {Setup::line, {"keyRupee", "keyBackspace"}, "", Field::rate, "4", 0},
      {Setup::line, {"keyRupee", "key1", "key.", "key2", "key3", "key4"}, "", Field::rate, "1.23", 1},
      {Setup::line, join({"keyRupee"}, times("key9", 8)), "", Field::rate, "9999999", 1},
      {Setup::line, {"keyBag", "key2"}, "", Field::bag, "2", 0},
      {Setup::line, {"keyRupee", "itemCC"}, "", Field::rate, "40", 1},
      // the rate goes only to the selected line; with nothing typed ₹ picks the last line
      {Setup::unselected, {"key3", "key5", "keyRupee"}, "35", Field::rate, "", 1},
      {Setup::unselected, {"keyRupee", "key3", "key0"}, "", Field::rate, "30", 0},
      // a bag must stay below the line's weight
      {Setup::kg40, {"key5", "key0", "keyBag"}, "50", Field::bag, "", 1},
      {Setup::kg60, {"key5", "key0", "keyBag"}, "", Field::bag, "50", 0},
      // paid
      {Setup::paying, {"key5", "key00"}, "", Field::paid, "500", 0},
      {Setup::paying, {"key0", "key5"}, "5", Field::paid, "0", 0},
      {Setup::paying, times("key9", 8), "", Field::paid, "9999999", 1},
      {Setup::paying, {"itemCC"}, "", Field::paid, "", 1},
      // total
      {Setup::total, {"key1", "key0", "key0"}, "", Field::total, "10000", 0},
      {Setup::total,
       {"key1", "key0", "key0", "keyBackspace", "keyBackspace", "keyBackspace"},
       "",
       Field::total,
       "100",
       0},
      {Setup::total, {"key5", "itemCC"}, "", Field::typedTotal, "5", 1},
      {Setup::total, {"keyRupee"}, "", Field::typedTotal, "", 1},
  };
  for (const QSize& size : keypadSizes()) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << " case " << i);
      // A new Pad for each case, so no draft, selection or reject count carries over from the case
      // before.
      Pad p(size);
      prepare(p, c.setup);
      // Taken after prepare, so key presses made there do not count against the case.
      const int before = p.s->rejects();
      for (const char* k : c.keys) p.press(QString::fromLatin1(k));
      EXPECT_EQ(p.s->typed(), QString::fromLatin1(c.typed));
      // With none there is no value to compare; the typed text and the rejects are still checked.
      if (c.field != Field::none) {
        EXPECT_EQ(fieldOf(p, c.field), QString::fromUtf8(c.value));
      }
      EXPECT_EQ(p.s->rejects() - before, c.rejects);
    }
  }
}

TEST(KeypadKeys, PhysicalKeyboardActsAsTheKeys) {
  Pad p(QSize(400, 800));
  p.s->setFocus();
  QTest::keyClicks(p.s, QStringLiteral("12."));
  EXPECT_EQ(p.s->typed(), QStringLiteral("12."));
  // A second point is refused just as the on-screen key would be: the text stays and the reject
  // counter goes up.
  QTest::keyClick(p.s, Qt::Key_Period);
  EXPECT_EQ(p.s->typed(), QStringLiteral("12."));
  EXPECT_EQ(p.s->rejects(), 1);
  // Takes off the point, leaving "12", so the 5 that follows gives "125".
  QTest::keyClick(p.s, Qt::Key_Backspace);
  // The modifier marks the digit as coming from the numeric block of a keyboard.
  QTest::keyClick(p.s, Qt::Key_5, Qt::KeypadModifier);
  EXPECT_EQ(p.s->typed(), QStringLiteral("125"));
  p.press("itemCC");
  ASSERT_EQ(p.draft().lines.size(), 1u);
  // The weight has become a line, so these digits start a new number, which the rupee key then
  // makes the line's rate.
  QTest::keyClicks(p.s, QStringLiteral("40"));
  p.press("keyRupee");
  // Enter saves as the Save button does.
  QTest::keyClick(p.s, Qt::Key_Return);
  // Saving finishes after the key press returns, so wait for the bill before looking at the
  // emptied draft.
  ASSERT_TRUE(waitFor([&] { return p.ledger().state().bills().size() == 1; }));
  EXPECT_TRUE(p.draft().lines.empty());
}

TEST(KeypadKeys, SevenItemsOnFourColumnsTheSeventhOnTopOfTheThird) {
  // Two columns for each started page of six, and at least one page: 6 items need one page, 7 need
  // two, and 13 need three, which makes 6 columns.
  EXPECT_EQ(keypadGridColumns(0), 2);
  EXPECT_EQ(keypadGridColumns(6), 2);
  EXPECT_EQ(keypadGridColumns(7), 4);
  EXPECT_EQ(keypadGridColumns(13), 6);
  for (const QSize& size : keypadSizes()) {
    SCOPED_TRACE(size.width());
    Pad p(size);
    // Two more items bring the grid to seven, one past a full page, which is the smallest count
    // that opens a second page.
    for (const auto& [en, code] : {std::pair{"Tamarind", "TM"}, std::pair{"Cashew", "CW"}}) {
      ItemsInsert opt;
      opt.code = Nullable<std::string>(std::string(code));
      test::wait(p.ledger().addItem(ItemsCompanion::insert(en, en, opt)));
    }
    ASSERT_TRUE(waitFor(
        [&] { return keypadItems(p.ledger().state().items(), p.ledger().state().purchaseCounts()).size() == 7; }));
    // Gives the screen a turn of the event loop to take in the new items before their keys are
    // looked up.
    QCoreApplication::processEvents();
    // The list's order fixes the expected places below, so the keys are collected in that same
    // order.
    const auto items = keypadItems(p.ledger().state().items(), p.ledger().state().purchaseCounts());
    std::vector<QWidget*> keys;
    for (const Item& i : items) {
      keys.push_back(p.shown(QStringLiteral("item") + QString::fromStdString(*i.code)));
      // The pointers are used without further checks below, so a missing key has to end the test
      // here.
      ASSERT_NE(keys.back(), nullptr) << *i.code;
    }
    // Pages of six, two columns wide, row by row.
    const int cols[7] = {0, 1, 0, 1, 0, 1, 2};
    // For index i the column is 2 * (i / 6) + i % 2 and the row is (i % 6) / 2. Index 5 gives
    // column 1, row 2, the last place of the first page; index 6 gives column 2, row 0.
    const int rows[7] = {0, 0, 1, 1, 2, 2, 0};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(keys[i]->property("column").toInt(), cols[i]) << i;
      EXPECT_EQ(keys[i]->property("row").toInt(), rows[i]) << i;
    }
    // The properties only state a place; these two checks make sure the seventh key is really laid
    // out on the top row, to the right of the second.
    EXPECT_EQ(keys[6]->y(), keys[0]->y());
    EXPECT_GT(keys[6]->x(), keys[1]->x());
    // A third column shows in part: the grid scrolls sideways.
    auto* grid = p.s->findChild<QScrollArea*>(QStringLiteral("itemGrid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_GT(grid->widget()->width(), grid->viewport()->width());
    // The third column has to begin inside the visible part, or nothing would hint that there is
    // more to scroll to.
    EXPECT_LT(keys[6]->x(), grid->viewport()->width());
    // About 2.3 columns fit in the view: a viewport 464 wide gives (464 - 4) / 2.3 = 200 for each
    // key. One pixel of tolerance covers rounding.
    EXPECT_NEAR(keys[0]->width(), (grid->viewport()->width() - 4) / 2.3, 1.0);
  }
}

TEST(KeypadLines, SwipeShowsUndoForOneSecondAndUndoBringsTheLineBack) {
  for (const QSize& size : keypadSizes()) {
    SCOPED_TRACE(size.width());
    Pad p(size);
    p.line(QStringLiteral("10"), "CC");
    p.press({"key4", "key0", "keyRupee"});
    p.line(QStringLiteral("20"), "DA");
    ASSERT_EQ(p.draft().lines.size(), 2u);
    // A copy, used both to compare after the Undo and to restore the draft later.
    const PurchaseDraft before = p.draft();
    // Lines are addressed by id, because their index shifts once another line is removed.
    const int64_t first = before.lines[0].id, second = before.lines[1].id;
    ASSERT_EQ(p.s->selected(), second);
    // Removing another line keeps the selection.
    p.holdUndoOffer();
    p.swipe(first);
    ASSERT_EQ(p.draft().lines.size(), 1u);
    EXPECT_EQ(p.s->selected(), second);
    // Looked up once and used for every removal below, so the bar must be hidden between offers,
    // not destroyed.
    auto* bar = p.s->findChild<QWidget*>(QStringLiteral("undoRemoveBar"));
    ASSERT_TRUE(bar && bar->isVisible());
    // Typing a weight changes only the screen: the offer stays.
    p.press("key5");
    EXPECT_TRUE(bar->isVisible());
    p.press("keyBackspace");
    p.press("undoRemove");
    EXPECT_EQ(lineTexts(p.draft()), lineTexts(before));
    EXPECT_FALSE(bar->isVisible());

    // The offer ends after its second, and at once with any change to the bill.
    p.holdUndoOffer();
    // The same id is swiped again, so Undo has to bring the line back under its old id, not as a
    // new line.
    p.swipe(first);
    ASSERT_TRUE(bar->isVisible());
    QTimer* timer = p.undoOffer();
    ASSERT_TRUE(timer && timer->isActive());
    // A zero timeout fires as soon as the event loop runs, so the test need not wait a full
    // second.
    timer->start(0);  // the second is over now
    EXPECT_TRUE(waitFor([&] { return !bar->isVisible(); }));
    // start(0) also changed the timer's interval, so one second is put back for later offers.
    timer->setInterval(1000);
    // Called directly because the hidden bar offers no button to press; the draft must stay at one
    // line.
    p.s->undoRemove();  // the offer is over: nothing comes back
    EXPECT_EQ(p.draft().lines.size(), 1u);
    // Brings both lines back with their ids, so the second one can be swiped next.
    p.holder().restore(before);
    Pad::settle();
    p.holdUndoOffer();
    p.swipe(second);
    EXPECT_FALSE(p.s->selected().has_value()) << "removing the selected line clears the selection";
    ASSERT_TRUE(bar->isVisible());
    // A new line is a change to the bill, and it must end the offer at once, without waiting for
    // the timer.
    p.line(QStringLiteral("3"), "CC");
    EXPECT_FALSE(bar->isVisible());
  }
}

TEST(KeypadLines, HoldingBackspaceClearsTheBillAndUndoBringsItBack) {
  Pad p(QSize(400, 800));
  // An empty bill cannot be cleared.
  p.hold(QStringLiteral("keyBackspace"));
  EXPECT_EQ(p.s->rejects(), 1);
  // With something typed the hold empties the typed number only.
  p.line(QStringLiteral("10"), "CC");
  // Once the rate is set, the 7 goes to the typed number, so the next hold has something to empty.
  p.press({"key4", "key0", "keyRupee", "key7"});
  p.hold(QStringLiteral("keyBackspace"));
  EXPECT_EQ(p.s->typed(), QString());
  ASSERT_EQ(p.draft().lines.size(), 1u);
  // Taken between the two holds: the first left the line alone, the second removes it.
  const PurchaseDraft before = p.draft();
  // The same hold now finds nothing typed and one line, so it clears the bill.
  p.hold(QStringLiteral("keyBackspace"));
  EXPECT_TRUE(p.draft().lines.empty());
  EXPECT_FALSE(p.s->selected().has_value());
  ASSERT_EQ(p.messageText(), en().billCleared());
  ASSERT_NE(p.message()->actionButton(), nullptr);
  p.message()->press();
  ASSERT_TRUE(waitFor([&] { return p.draft().lines.size() == 1; }));
  EXPECT_EQ(lineTexts(p.draft()), lineTexts(before));
}

TEST(KeypadLines, FieldBoxesAndTheEditingRow) {
  Pad p(QSize(400, 800));
  p.line(QStringLiteral("10"), "CC");
  // The names of a line's toggle, fields and boxes end in this id.
  const int64_t id = p.draft().lines[0].id;
  p.press(QStringLiteral("lineToggle%1").arg(id));
  Pad::settle();
  auto* fields = p.shown(QStringLiteral("lineFields%1").arg(id));
  ASSERT_TRUE(fields && fields->isVisible());
  // An empty bag kg shows the rule's tare, not marked changed; a typed 0 is marked.
  auto* bag = p.shown<QPushButton>(QStringLiteral("boxbag%1").arg(id));
  ASSERT_NE(bag, nullptr);
  EXPECT_TRUE(bag->text().contains(format::qty(p.draft().lines[0].ruleBag)));
  EXPECT_FALSE(bag->property("changed").toBool());
  p.press(QStringLiteral("boxbag%1").arg(id));
  EXPECT_EQ(p.s->box(), KeypadEntryScreen::Box::bag);
  auto* readout = p.s->findChild<QLabel*>(QStringLiteral("boxReadoutValue"));
  ASSERT_TRUE(readout && readout->isVisible());
  p.press("key0");
  // The text "0" is kept apart from "": an empty bag falls back to the rule's tare, a typed 0
  // replaces it.
  EXPECT_EQ(p.draft().lines[0].bag, "0");
  // Looked up again, so the checks do not rely on the old button outliving the change to the
  // draft.
  bag = p.shown<QPushButton>(QStringLiteral("boxbag%1").arg(id));
  EXPECT_TRUE(bag->property("changed").toBool());
  EXPECT_TRUE(bag->property("active").toBool());
  // The rate box of a line without a rate is in error.
  auto* rate = p.shown<QPushButton>(QStringLiteral("boxrate%1").arg(id));
  EXPECT_TRUE(rate->property("error").toBool());
  // Leaving the box takes away the current target, and the normal display has to be visible again.
  p.press("leaveBox");
  EXPECT_FALSE(p.s->box().has_value());
  EXPECT_TRUE(p.s->findChild<QLabel*>(QStringLiteral("keypadDisplay"))->isVisible());
}

TEST(KeypadLineForm, LiveErrorsAndDeleteWithoutUndo) {
  for (const bool ml : {false, true}) {
    Pad p(QSize(400, 800), ml ? QStringLiteral("ml") : QStringLiteral("en"));
    const AppLocalizations& t = appLocalizations(ml);
    p.line(QStringLiteral("12.5"), "CC");
    p.press({"key3", "key8", "keyRupee"});
    const int64_t id = p.draft().lines[0].id;
    p.hold(p.row(id));
    QWidget* form = nullptr;
    // Searched from the window, since the form opens over the keypad, and repeated until it is
    // there.
    ASSERT_TRUE(
        waitFor([&] { return (form = p.root.window().findChild<QWidget*>(QStringLiteral("lineForm"))) != nullptr; }));
    auto* kg = form->findChild<QLineEdit*>(QStringLiteral("lineKg"));
    auto* rate = form->findChild<QLineEdit*>(QStringLiteral("lineRate"));
    auto* bag = form->findChild<QLineEdit*>(QStringLiteral("lineBag"));
    ASSERT_TRUE(kg && rate && bag);
    EXPECT_EQ(kg->text(), "12.5");
    EXPECT_EQ(rate->text(), "38");
    EXPECT_EQ(bag->text(), "");
    // The rule's tare shows only as a placeholder, so the field itself stays empty and the draft
    // holds no bag of its own.
    EXPECT_EQ(bag->placeholderText(), format::qty(p.draft().lines[0].ruleBag));
    // Each field's error label is named after the field plus "Error"; an empty text means no
    // error.
    auto error = [&](const char* key) { return form->findChild<QLabel*>(QString::fromLatin1(key) + "Error")->text(); };
    EXPECT_EQ(error("lineKg"), "");
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lineFormTitle"))->text(),
              ml ? QStringLiteral("തേങ്ങ") : QStringLiteral("Coconut"));
    keypadShot(&p.root.window(), ml ? QStringLiteral("phone_line_form_ml") : QStringLiteral("phone_line_form_en"));
    // Each keystroke reaches the draft, with its error at once.
    kg->selectAll();
    QTest::keyClick(kg, Qt::Key_Backspace);
    EXPECT_EQ(p.draft().lines[0].kg, "");
    EXPECT_EQ(error("lineKg"), t.required());
    // Without a weight the amount falls to 0 instead of keeping the last valid figure.
    EXPECT_EQ(form->findChild<AmountText*>(QStringLiteral("lineFormAmount"))->amount(), 0);
    QTest::keyClicks(kg, QStringLiteral("20"));
    EXPECT_EQ(error("lineKg"), "");
    // Letters are let into the field and reported, not blocked while typing.
    QTest::keyClicks(bag, QStringLiteral("abc"));
    EXPECT_EQ(error("lineBag"), t.digitsOnly());
    bag->clear();
    QTest::keyClicks(bag, QStringLiteral("20"));
    // The weight is 20 at this point, so a bag of 20 shows that equal is already too much.
    EXPECT_EQ(error("lineBag"), t.mustBeLessThanWeight());
    bag->clear();
    QTest::keyClicks(bag, QStringLiteral("0"));
    EXPECT_EQ(error("lineBag"), "");
    // A typed 0 counts as a bag of zero, not as the rule's tare.
    EXPECT_EQ(p.draft().lines[0].bagKg(), 0.0);
    form->findChild<QPushButton*>(QStringLiteral("lineDelete"))->click();
    ASSERT_TRUE(waitFor([&] { return openOverlays(&p.root.window()).isEmpty(); }));
    EXPECT_TRUE(p.draft().lines.empty());
    // Deleting in the form must not bring up the Undo that a swipe offers, neither as state nor as
    // a visible bar.
    EXPECT_FALSE(p.s->undoRemoveShown());
    EXPECT_FALSE(p.s->findChild<QWidget*>(QStringLiteral("undoRemoveBar"))->isVisible());
  }
}

TEST(KeypadParty, SheetPicksAddsAndWalksIn) {
  Pad p(QSize(400, 800));
  BookReader book(bookPath(p.root));
  // A baseline, so the check below does not depend on how many parties the book starts with.
  const int64_t partiesBefore = book.count("SELECT count(*) FROM parties");
  p.line(QStringLiteral("10"), "CC");
  QLineEdit* search = p.openPartySheet(QStringLiteral("Ravi Kodur"));
  ASSERT_NE(search, nullptr);
  QTest::keyClick(search, Qt::Key_Return);
  // A second new name picked while the first is still being added adds nothing.
  p.s->pickFarmer();
  QLineEdit* second = nullptr;
  // The first sheet's search field may still exist, so the new one is found by being different
  // from it.
  for (QLineEdit* e : p.root.window().findChildren<QLineEdit*>(QStringLiteral("farmerSearch")))
    if (e != search) second = e;
  ASSERT_NE(second, nullptr);
  QTest::keyClicks(second, QStringLiteral("Someone Else"));
  QTest::keyClick(second, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] {
    const Party* party = p.ledger().state().party(p.draft().partyId);
    return party && party->name == "Ravi Kodur";
  }));
  // Leaves time for an unwanted second write to reach the book; counting at once could miss it.
  QTest::qWait(50);
  EXPECT_EQ(book.count("SELECT count(*) FROM parties"), partiesBefore + 1);
  EXPECT_EQ(book.count("SELECT count(*) FROM parties WHERE name = 'Someone Else'"), 0);
  EXPECT_EQ(p.s->findChild<QPushButton*>(QStringLiteral("farmerRow"))->text(), "Ravi Kodur");
  // Later, then walk-in: the bill is paid in full again.
  p.press("paidChip");
  ASSERT_EQ(paidModeOf(p.draft()), PaidMode::later);
  // The earlier sheets must be gone first, so that the single overlay awaited below is the newly
  // opened one.
  ASSERT_TRUE(waitFor([&] { return openOverlays(&p.root.window()).isEmpty(); }));
  p.press("farmerRow");
  ASSERT_TRUE(waitFor([&] { return openOverlays(&p.root.window()).size() == 1; }));
  auto* sheet = openOverlays(&p.root.window()).back();
  auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("farmerSearch"));
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_Return);  // empty query: walk-in alone
  ASSERT_TRUE(waitFor([&] { return !p.draft().partyId.has_value(); }));
  EXPECT_EQ(paidModeOf(p.draft()), PaidMode::full);
  EXPECT_TRUE(p.draft().paidFull);
}
