// The purchase form by keyboard alone, in the inline panel (beside the trades list) and in the side
// sheet of the real home shell at 1280 × 720: Tab follows the bill and every stop is in view, a whole bill with a bag
// weight and a part payment over two accounts is saved with Ctrl+Enter and undone with Ctrl+Z, and
// the book is read back through a second connection.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "l10n/app_localizations.h"
#include "purchase_fixture.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/line_editor.h"
#include "ui/purchase/paid_with_form.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

using walk::press;
using walk::type;

// One press of Tab (or Shift+Tab); the new stop must be shown whole.
QWidget* tabShownWhole(bool back = false) {
  QWidget* f = focused();
  EXPECT_NE(f, nullptr);
  if (!f) return nullptr;
  QTest::keyClick(f, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
  QCoreApplication::processEvents();
  QWidget* now = focused();
  EXPECT_TRUE(waitFor([&] { return hiddenPart(now).empty(); })) << hiddenPart(now) << " after Tab from " << nameOf(f);
  return now;
}

// Tabs until the focus is on `name` inside `scope`; false after `limit` presses.
bool tabWholeTo(QWidget* scope, const QString& name, int limit = 40) {
  std::string path;
  for (int i = 0; i < limit; ++i) {
    QWidget* f = focused();
    if (f && f->objectName() == name && scope->isAncestorOf(f)) return true;
    path += nameOf(f) + " ";
    tabShownWhole();
  }
  ADD_FAILURE() << "Tab never reached " << name.toStdString() << ": " << path;
  return false;
}

SnackBar* savedMessage(Root& root) {
  for (SnackBar* m : root.window().findChildren<SnackBar*>())
    if (!m->isWithdrawn() && m->isVisible() && m->objectName() == QStringLiteral("savedSnack")) return m;
  return nullptr;
}

struct KeyboardHost {
  int tab;  // the shell's tab Ctrl+N is pressed on
  bool sheet;
  const char* name;
  const char* farmer;
};

}  // namespace

TEST(PurchaseKeyboard, AWholeBillByKeyboardInThePanelAndTheSideSheet) {
  Root root(QSize(1280, 720));
  passGate(root);
  test::wait(root.gen().ledger().addAccount("Bank"));
  ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().openAccounts().size() == 2; }));
  BookReader book(bookPath(root));
  HomeShell* shell = shellOf(root);
  for (const KeyboardHost& h : {KeyboardHost{1, false, "panel", "Ravi"}, KeyboardHost{2, true, "side sheet", "Suma"}}) {
    SCOPED_TRACE(h.name);
    shell->setCurrentTab(h.tab);
    QCoreApplication::processEvents();
    QTest::keyClick(focused() ? focused() : shell, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "farmerField"; }));
    PurchaseEntry* form = visibleForm(root);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(!openOverlays(&root.window()).isEmpty(), h.sheet);
    ASSERT_TRUE(waitFor([&] { return slidIn(root); }));
    QWidget* column = columnOf(form);
    ASSERT_NE(column, nullptr);
    PurchaseDraftCubit& draft = *form->draft();

    // A new party by Enter, then two lines from the code box.
    type(QString::fromLatin1(h.farmer));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return draft.state().partyId.has_value(); }));
    ASSERT_TRUE(waitFor([&] { return focused() == form->codeBox(); }));
    type(QStringLiteral("45 cc @40 12 da @100"));
    press(Qt::Key_Return);
    ASSERT_EQ(draft.state().lines.size(), 2u);

    // One walk from the party to Save: Tab follows the bill, every stop is inside the form's
    // column (never the period chips or the rail in between) and shown whole (tab() checks that).
    // The party field shows the new party once the ledger holds it.
    auto* partyField = form->findChild<QWidget*>(QStringLiteral("partyField"));
    ASSERT_NE(partyField, nullptr);
    ASSERT_TRUE(waitFor([&] { return partyField->isVisible(); }));
    partyField->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(waitFor([&] { return focused() == partyField; })) << nameOf(focused());
    QStringList walk{QStringLiteral("partyField")};
    for (int i = 0; i < 60 && walk.back() != QStringLiteral("saveButton"); ++i) {
      QWidget* now = tabShownWhole();
      ASSERT_NE(now, nullptr);
      ASSERT_TRUE(column->isAncestorOf(now))
          << "Tab left the bill for " << nameOf(now) << " after " << walk.join(QLatin1Char(' ')).toStdString();
      walk << now->objectName();
    }
    const QStringList bill{"partyField", "codeBox",  "lineKg",     "lineMore",   "lineRate",     "lineRemove", "lineKg",
                           "lineMore",   "lineRate", "lineRemove", "entryTotal", "paidFullChip", "saveButton"};
    // The date has its own key; a typed day never lands on it.
    EXPECT_FALSE(walk.contains(QStringLiteral("dateChip"))) << walk.join(QLatin1Char(' ')).toStdString();
    qsizetype from = 0;
    for (const QString& stop : bill) {
      const qsizetype at = walk.indexOf(stop, from);
      ASSERT_GE(at, 0) << stop.toStdString() << " out of order in " << walk.join(QLatin1Char(' ')).toStdString();
      from = at + 1;
    }
    EXPECT_EQ(walk.count(QString()), 0) << "a stop without a name: " << walk.join(QLatin1Char(' ')).toStdString();

    // The first line's bag weight: More, then the bag field.
    LineEditor* first = form->editorOf(draft.state().lines[0].id);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(tabWholeTo(first, QStringLiteral("lineMore")));
    press(Qt::Key_Space);
    ASSERT_TRUE(draft.state().lines[0].more);
    EXPECT_EQ(tabShownWhole(), first->bagField());
    type(QStringLiteral("3"));
    EXPECT_EQ(draft.state().lines[0].bag, "3");

    // A part payment: Full off, 500 paid, split as 300 cash and 200 from the bank.
    ASSERT_TRUE(tabWholeTo(form->footer(), QStringLiteral("paidFullChip")));
    if (draft.state().paidFull) press(Qt::Key_Space);
    ASSERT_FALSE(draft.state().paidFull);
    ASSERT_TRUE(waitFor([&] { return focused() == form->footer()->paidField(); }));
    form->footer()->paidField()->selectAll();
    type(QStringLiteral("500"));
    ASSERT_EQ(draft.state().paidAmount(), 50000);
    ASSERT_TRUE(tabWholeTo(form->footer(), QStringLiteral("accountChip")));
    press(Qt::Key_Space);
    PaidWithForm* paidWith = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (paidWith = root.window().findChild<PaidWithForm*>()) && paidWith->isVisible(); }));
    ASSERT_TRUE(tabWholeTo(paidWith, QStringLiteral("addSplit")));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "payAmount1"; }));
    EXPECT_EQ(hiddenPart(focused()), "");
    type(QStringLiteral("200"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return draft.state().paidWith.size() == 2; })) << "Enter in the amount did not save";
    ASSERT_TRUE(waitFor([&] { return root.window().findChild<PaidWithForm*>() == nullptr || !paidWith->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return focused() && column->isAncestorOf(focused()); }));

    // Ctrl+Enter saves; the book holds the bill, the bag weight and both payments.
    const int64_t billsBefore = book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL");
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return liveBills(root) == 1; }));
    ASSERT_TRUE(waitFor([&] { return savedMessage(root) != nullptr; }));
    // Ctrl+Z must come while "Saved" shows; the root's held messages keep it shown on a slow machine.
    EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), billsBefore + 1);
    const std::string party = "(SELECT id FROM parties WHERE name = '" + std::string(h.farmer) + "')";
    EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL AND party_id = " + party), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM trades t JOIN bills b ON b.id = t.bill_id WHERE b.party_id = " + party +
                         " AND t.deleted_at IS NULL"),
              2);
    EXPECT_EQ(book.count("SELECT count(*) FROM trades t JOIN bills b ON b.id = t.bill_id WHERE b.party_id = " + party +
                         " AND t.quantity = 45 AND t.bag_kg = 3"),
              1);
    EXPECT_EQ(book.count("SELECT sum(amount) FROM payments WHERE deleted_at IS NULL AND party_id = " + party), 50000);
    EXPECT_EQ(book.count("SELECT count(*) FROM payments WHERE deleted_at IS NULL AND party_id = " + party +
                         " AND amount = 20000 AND account_id <> '" + std::string(kCashAccount) + "'"),
              1);

    // Ctrl+Z takes the bill back out and brings the draft back.
    ASSERT_NE(focused(), nullptr);
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return liveBills(root) == 0; })) << "Ctrl+Z did not undo the save";
    EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), billsBefore);
    EXPECT_EQ(book.count("SELECT count(*) FROM payments WHERE deleted_at IS NULL AND party_id = " + party), 0);
    ASSERT_TRUE(waitFor([&] { return draft.state().lines.size() == 2; }));
    draft.clear();
    if (h.sheet) {
      press(Qt::Key_Escape);
      ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
    }
  }
}
