// Where the keyboard stands in the purchase form of the real home shell, in the panel and the
// side sheet at 1280 × 720 and in the side sheet of a narrower window: the date is off the Tab
// order and has its own key, the round-off choice and the total are Tab stops, and the focus
// stays in the bill whatever goes away under it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "purchase_fixture.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/line_editor.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

struct FocusHost {
  QSize size;
  int tab;  // the shell's tab Ctrl+N is pressed on
  bool sheet;
  const char* lang;
  const char* name;
};

const FocusHost kHosts[] = {
    {{1280, 720}, 1, false, "en", "panel"},
    {{1280, 720}, 2, true, "en", "side sheet"},
    {{900, 720}, 0, true, "en", "narrow side sheet"},
};

using walk::press;

// Escape closes the side sheet a host opened the form in, before the next host's round.
bool closedIfSheet(Root& root, const FocusHost& h) {
  if (!h.sheet) return true;
  press(Qt::Key_Escape);
  return waitFor([&] { return openOverlays(&root.window()).isEmpty(); });
}

// Empty when the focus is on a control of `column` that is shown whole.
std::string outOfBill(QWidget* column) {
  QWidget* f = focused();
  if (!f) return "nothing has the focus";
  if (!column->isAncestorOf(f)) return "the focus is on " + nameOf(f) + ", outside the bill";
  return hiddenPart(f);
}

// One press of Tab (or Shift+Tab); the new stop must be in the bill and shown whole.
QWidget* tabInBill(QWidget* column, bool back = false) {
  QWidget* f = focused();
  EXPECT_NE(f, nullptr);
  if (!f) return nullptr;
  QTest::keyClick(f, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(waitFor([&] { return outOfBill(column).empty(); }))
      << outOfBill(column) << " after Tab from " << nameOf(f);
  return focused();
}

// Opens the purchase form by Ctrl+N on the host's tab; the form and its column.
std::pair<PurchaseEntry*, QWidget*> openInHost(Root& root, const FocusHost& h, bool focusInForm = true) {
  HomeShell* shell = shellOf(root);
  shell->setCurrentTab(h.tab);
  QCoreApplication::processEvents();
  QTest::keyClick(focused() ? focused() : shell, Qt::Key_N, Qt::ControlModifier);
  waitFor(
      [&] { return visibleForm(root) && (!focusInForm || (focused() && visibleForm(root)->isAncestorOf(focused()))); });
  waitFor([&] { return slidIn(root); });
  PurchaseEntry* form = visibleForm(root);
  EXPECT_NE(form, nullptr);
  EXPECT_EQ(!openOverlays(&root.window()).isEmpty(), h.sheet);
  return {form, form ? columnOf(form) : nullptr};
}

std::string partyNamed(Root& root, const std::string& name) {
  const std::string id = test::wait(root.gen().ledger().addParty(PartiesCompanion::insert(name)));
  waitFor([&] { return root.gen().ledger().state().party(id) != nullptr; });
  return id;
}

// A bill of ₹1,000 for a party with 980 paid: the ₹20 short brings the round-off choice.
void shortPaidBill(Root& root) {
  PurchaseDraftCubit& draft = root.gen().purchaseDraft();
  draft.setParty(partyNamed(root, "Ravi"));
  const int64_t id = draft.addLine(itemId(root, "CC"), 10000);
  draft.updateLine(id, {.kg = "10", .bag = "0"});
  draft.setPaidFull(false);
  draft.setPaid("980");
  QCoreApplication::processEvents();
}

}  // namespace

TEST(PurchaseFocus, TheDateIsOffTheTabOrderAndHasItsOwnKey) {
  for (const FocusHost& h : kHosts) {
    SCOPED_TRACE(h.name);
    Root root(h.size);
    passGate(root);
    auto [form, column] = openInHost(root, h);
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(focused()->objectName(), "farmerField");
    PurchaseDraftCubit& draft = *form->draft();

    // Tab from the empty party field goes to the code box; a day typed there is not a date.
    tabInBill(column);
    ASSERT_EQ(focused(), form->codeBox()) << nameOf(focused());
    QTest::keyClicks(focused(), QStringLiteral("22.5 cc"));
    EXPECT_FALSE(draft.state().date.has_value());
    auto* chip = in<QAbstractButton>(form, "dateChip");
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(form->tabStops().contains(chip));
    const QString keyName = PurchaseEntry::dateKey().toString(QKeySequence::NativeText);
    EXPECT_TRUE(chip->toolTip().contains(keyName)) << chip->toolTip().toStdString();

    // Ctrl+D opens the date; the calendar answers the keyboard; the focus and the typed text
    // come back to the code box.
    press(Qt::Key_D, Qt::ControlModifier);
    QCalendarWidget* cal = nullptr;
    ASSERT_TRUE(waitFor([&] {
      return (cal = root.window().findChild<QCalendarWidget*>(QStringLiteral("billDatePicker"))) && cal->isVisible() &&
             focused() && cal->isAncestorOf(focused());
    })) << "Ctrl+D gave "
        << nameOf(focused());
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return draft.state().date.has_value(); }));
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const DateTime picked = draft.state().date->toLocal();
    EXPECT_EQ(QDate(picked.year(), picked.month(), picked.day()), yesterday);
    ASSERT_TRUE(waitFor([&] { return focused() == form->codeBox(); })) << nameOf(focused());
    EXPECT_EQ(form->codeBox()->text(), "22.5 cc");
    EXPECT_EQ(chip->text(), format::fmtDate(format::FormatContext::of(format::Lang::en), *draft.state().date));
    EXPECT_TRUE(chip->toolTip().contains(keyName));
    // The key is the form's: Escape leaves the calendar with the date as it is.
    press(Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return root.window().findChild<QCalendarWidget*>(QStringLiteral("billDatePicker")); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return focused() == form->codeBox(); })) << nameOf(focused());
    EXPECT_EQ(draft.state().date->toLocal().day(), yesterday.day());
  }
}

// Tab from the party to Save passes the total and both round-off choices, in the panel (in both
// languages, with a picture of each) and the side sheets; every stop is in the bill and in view.
TEST(PurchaseFocus, TheRoundOffAndTheTotalAreTabStops) {
  std::vector<FocusHost> hosts(std::begin(kHosts), std::end(kHosts));
  hosts.push_back({{1280, 720}, 1, false, "ml", "panel, Malayalam"});
  for (const FocusHost& h : hosts) {
    SCOPED_TRACE(h.name);
    Root root(h.size);
    passGate(root, QString::fromLatin1(h.lang));
    shortPaidBill(root);
    auto [form, column] = openInHost(root, h, false);
    ASSERT_NE(column, nullptr);
    PurchaseDraftCubit& draft = *form->draft();
    ASSERT_TRUE(draft.state().restChoice());
    // The offscreen platform leaves no window active once a widget made as a window of its own
    // is put into this one (a control of the paid part does that); the window is activated again.
    if (QApplication::activeWindow() != &root.window()) {
      root.window().activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&root.window()));
    }
    // The walk starts at the party.
    auto* partyField = in<QWidget>(form, "partyField");
    ASSERT_TRUE(waitFor([&] { return partyField->isVisible(); }));
    partyField->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([&] { return focused() == partyField; })) << nameOf(focused());

    QStringList walk{focused()->objectName()};
    for (int i = 0; i < 40 && walk.back() != QStringLiteral("saveButton"); ++i) {
      QWidget* now = tabInBill(column);
      ASSERT_NE(now, nullptr);
      walk << now->objectName();
      if (now->objectName() == QStringLiteral("restRoundOff") && !h.sheet)
        saveShot(&root.window(), QStringLiteral("purchase_panel_round_off_") + QString::fromLatin1(h.lang));
    }
    const QStringList order{"partyField", "codeBox",      "lineKg",      "lineRate",  "lineRemove",
                            "entryTotal", "restRoundOff", "restPending", "paidField", "saveButton"};
    qsizetype from = 0;
    for (const QString& stop : order) {
      const qsizetype at = walk.indexOf(stop, from);
      ASSERT_GE(at, 0) << stop.toStdString() << " out of order in " << walk.join(QLatin1Char(' ')).toStdString();
      from = at + 1;
    }

    // Back to "Pending" and choose it: the focus stays on it.
    for (int i = 0; i < 10 && focused() && focused()->objectName() != QStringLiteral("restPending"); ++i)
      tabInBill(column, true);
    ASSERT_NE(focused(), nullptr);
    ASSERT_EQ(focused()->objectName(), "restPending");
    press(Qt::Key_Space);
    ASSERT_TRUE(draft.state().keepPending);
    QCoreApplication::processEvents();
    EXPECT_EQ(outOfBill(column), "");
    EXPECT_EQ(focused()->objectName(), "restPending");
    tabInBill(column, true);
    tabInBill(column, true);
    ASSERT_EQ(focused(), form->footer()->totalButton()) << nameOf(focused());

    // Enter on the total types it over; the focus comes back to it.
    press(Qt::Key_Return);
    QLineEdit* amount = nullptr;
    ASSERT_TRUE(waitFor([&] { return (amount = root.window().findChild<QLineEdit*>(QStringLiteral("finalAmount"))); }));
    ASSERT_TRUE(waitFor([&] { return focused() == amount; }));
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("990"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return draft.state().total() == 99000; }));
    ASSERT_TRUE(waitFor([&] { return focused() == form->footer()->totalButton(); })) << nameOf(focused());
    draft.clear();
    ASSERT_TRUE(closedIfSheet(root, h));
  }
}

// What goes away under the focus (a line's ×, the final-amount question, "Pending") leaves it in
// the bill: on the line that takes the removed one's place, else in the code box.
TEST(PurchaseFocus, TheFocusStaysInTheBillWhenWhatHeldItGoes) {
  for (const FocusHost& h : kHosts) {
    SCOPED_TRACE(h.name);
    Root root(h.size);
    passGate(root);
    auto [form, column] = openInHost(root, h);
    ASSERT_NE(column, nullptr);
    PurchaseDraftCubit& draft = *form->draft();
    tabInBill(column);
    ASSERT_EQ(focused(), form->codeBox());
    QTest::keyClicks(focused(), QStringLiteral("10 cc 20 cc 30 cc"));
    press(Qt::Key_Return);
    ASSERT_EQ(draft.state().lines.size(), 3u);
    auto remove = [&](size_t i) {
      return in<QAbstractButton>(form->editorOf(draft.state().lines.at(i).id), "lineRemove");
    };

    // The first line's × by keyboard: the next line's quantity takes the focus.
    QAbstractButton* x = remove(0);
    for (int i = 0; i < 30 && focused() != x; ++i) tabInBill(column);
    ASSERT_EQ(focused(), x);
    press(Qt::Key_Space);
    ASSERT_EQ(draft.state().lines.size(), 2u);
    QCoreApplication::processEvents();
    EXPECT_EQ(outOfBill(column), "");
    EXPECT_EQ(focused(), form->editorOf(draft.state().lines[0].id)->kgField()) << nameOf(focused());

    // The last line's × by mouse: no line follows, the code box takes it.
    QTest::mouseClick(remove(1), Qt::LeftButton);
    ASSERT_EQ(draft.state().lines.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(focused(), form->codeBox()) << nameOf(focused());

    // The final-amount question, opened by mouse and left by Escape.
    QTest::mouseClick(form->footer()->totalButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return root.window().findChild<QLineEdit*>(QStringLiteral("finalAmount")); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !root.window().findChild<QLineEdit*>(QStringLiteral("finalAmount")); }));
    ASSERT_TRUE(waitFor([&] { return outOfBill(column).empty(); })) << outOfBill(column);

    // The only line's ×: the code box, and Ctrl+Enter still answers there.
    QTest::mouseClick(remove(0), Qt::LeftButton);
    ASSERT_TRUE(draft.state().lines.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(focused(), form->codeBox()) << nameOf(focused());
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(form->showErrors()) << "Ctrl+Enter did not reach the form";
    ASSERT_TRUE(closedIfSheet(root, h));
  }
}

// Ctrl+Enter pressed again just after a save (a double press, a held key) meets the empty bill the
// save left: it says nothing; a press on a bill the trader has touched since says what is missing.
TEST(PurchaseFocus, ARepeatedSaveKeyDoesNotGreetTheNextBillWithAnError) {
  for (const FocusHost& h : {kHosts[0], kHosts[1]}) {
    SCOPED_TRACE(h.name);
    Root root(h.size);
    passGate(root);
    auto [form, column] = openInHost(root, h);
    ASSERT_NE(column, nullptr);
    PurchaseDraftCubit& draft = *form->draft();
    tabInBill(column);
    QTest::keyClicks(focused(), QStringLiteral("10 cc @40"));
    press(Qt::Key_Return);
    ASSERT_EQ(draft.state().lines.size(), 1u);
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().bills().size() == 1 && !form->saving(); }));
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "farmerField"; }));
    press(Qt::Key_Return, Qt::ControlModifier);
    press(Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    auto* hint = in<QLabel>(form, "noLinesHint");
    EXPECT_FALSE(form->showErrors());
    EXPECT_EQ(hint->text(), en().tapItemToAdd());
    EXPECT_EQ(root.gen().ledger().state().bills().size(), 1u);
    // Touched since: a line added and taken out again.
    tabInBill(column);
    QTest::keyClicks(focused(), QStringLiteral("5 cc"));
    press(Qt::Key_Return);
    ASSERT_EQ(draft.state().lines.size(), 1u);
    draft.removeLine(draft.state().lines[0].id);
    QCoreApplication::processEvents();
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(form->showErrors());
    EXPECT_EQ(hint->text(), en().addAtLeastOneItem());
    ASSERT_TRUE(closedIfSheet(root, h));
  }
}

// Ctrl+Z in the code box never brings back what Enter turned into lines.
TEST(PurchaseFocus, UndoInTheCodeBoxDoesNotBringBackAddedText) {
  Root root(QSize(1280, 720));
  passGate(root);
  auto [form, column] = openInHost(root, kHosts[0]);
  ASSERT_NE(column, nullptr);
  PurchaseDraftCubit& draft = *form->draft();
  tabInBill(column);
  ASSERT_EQ(focused(), form->codeBox());
  QTest::keyClicks(focused(), QStringLiteral("22.5 cc"));
  press(Qt::Key_Return);
  ASSERT_EQ(draft.state().lines.size(), 1u);
  EXPECT_EQ(form->codeBox()->text(), "");
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form->codeBox()->text(), "");
  press(Qt::Key_Return);
  EXPECT_EQ(draft.state().lines.size(), 1u);
  // Undo still works on what is being typed.
  QTest::keyClicks(focused(), QStringLiteral("1.5"));
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(form->codeBox()->text(), "1.5");
}

// The quantity's error waits for a refused save.
TEST(PurchaseFocus, TheQuantityErrorWaitsForARefusedSave) {
  for (const FocusHost& h : {kHosts[0], kHosts[2]}) {
    SCOPED_TRACE(h.name);
    Root root(h.size);
    passGate(root);
    auto [form, column] = openInHost(root, h);
    ASSERT_NE(column, nullptr);
    PurchaseDraftCubit& draft = *form->draft();
    const int64_t id = draft.addLine(itemId(root, "CC"), 4000);
    QCoreApplication::processEvents();
    LineEditor* e = form->editorOf(id);
    ASSERT_NE(e, nullptr);
    e->focusKg();
    QTest::keyClicks(e->kgField(), QStringLiteral("3o"));
    QCoreApplication::processEvents();
    auto* note = in<QLabel>(e, "lineKgNote");
    EXPECT_FALSE(note->isVisible() && !note->text().isEmpty()) << note->text().toStdString();
    press(Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->showErrors());
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), en().digitsOnly());
    draft.clear();
    ASSERT_TRUE(closedIfSheet(root, h));
  }
}

// A stored bill edited in the panel and saved by Ctrl+Enter: the panel goes back to a new bill
// and the keyboard with it, at the party field; never out onto the navigation.
TEST(PurchaseFocus, SavingAnEditInThePanelKeepsTheFocusInThePanel) {
  Root root(QSize(1280, 720));
  passGate(root);
  LedgerCubit& ledger = root.gen().ledger();
  const std::string billId = storedPurchase(root);
  ASSERT_FALSE(billId.empty());
  auto [first, column] = openInHost(root, kHosts[0]);
  ASSERT_NE(column, nullptr);
  editPurchase(shellOf(root), root.gen(), *ledger.state().bill(billId), true);
  PurchaseEntry* form = nullptr;
  ASSERT_TRUE(waitFor([&] { return (form = visibleForm(root)) && form->draft()->state().billId; }));
  ASSERT_TRUE(waitFor([&] { return form->editorOf(0) != nullptr; }));
  LineEditor* e = form->editorOf(0);
  e->focusKg();
  QTest::keyClicks(e->kgField(), QStringLiteral("12"));
  press(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] {
    const auto lines = ledger.state().linesOf(billId);
    return !lines.empty() && lines.front()->quantity == 12.0;
  }));
  PurchaseEntry* next = nullptr;
  ASSERT_TRUE(waitFor([&] { return (next = visibleForm(root)) && next != form && !next->draft()->state().billId; }));
  ASSERT_TRUE(waitFor([&] { return focused() && next->isAncestorOf(focused()); })) << nameOf(focused());
  EXPECT_EQ(outOfBill(columnOf(next)), "");
  EXPECT_EQ(focused()->objectName(), "farmerField");
}
