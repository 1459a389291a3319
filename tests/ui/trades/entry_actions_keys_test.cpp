// The actions sheet of a line on the trades screen by keyboard: the arrow keys move between its
// rows (Select, Edit, Delete) and stop at the ends; Enter picks the row that has the focus.
#include <gtest/gtest.h>

#include <QListView>

#include "../forms/forms_fixture.h"
#include "logic/period_cubit.h"
#include "ui/home_shell.h"
#include "ui/screens/trades_screen.h"

using namespace kestrava;
using namespace kestrava::screens;
using namespace kestrava::forms;
using namespace kestrava::testing;
using kestrava::trades::RowData;

namespace {

std::string saleOf(FormsBook& b, const std::string& item) {
  const DateTime date = forms::toDateTime(QDateTime(QDate::currentDate(), QTime(9, 0)));
  std::vector<TradesCompanion> rows{TradesCompanion::insert(std::string(), item, 1, 1000),
                                    TradesCompanion::insert(std::string(), item, 2, 1000)};
  const std::string id = test::wait(b.ledger().addBill(BillsCompanion::insert(TradeKind::sale, date), rows, {}));
  EXPECT_TRUE(waitFor([&] { return b.state().bill(id) && !b.state().reportsPending(); }));
  QCoreApplication::processEvents();
  return id;
}

// The trades tab shown, its list's current row on the first line of `bill`, the menu key pressed.
TradesScreen* actionsOn(FormsBook& b, const std::string& bill) {
  auto* s = b.window()->findChild<TradesScreen*>();
  auto* shell = b.window()->findChild<HomeShell*>();
  for (int i = 0; i < 5 && s && !s->isVisible(); ++i) shell->setCurrentTab(i);
  if (!s || !s->isVisible()) return nullptr;
  QCoreApplication::processEvents();
  int row = -1;
  for (int i = 0; i < s->model()->rowCount() && row < 0; ++i)
    if (s->model()->at(i).kind != RowData::header && s->model()->at(i).billId == bill) row = i;
  QListView* list = s->list();
  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = list->currentIndex().row(); i < row; ++i) QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Menu);
  return s;
}

QString focusNameIn(FormsBook& b) {
  QWidget* f = b.window()->focusWidget();
  return f ? f->objectName() : QString();
}

}  // namespace

TEST(EntryActionsKeys, ArrowsMoveBetweenTheRowsAndEnterPicksTheFocusedOne) {
  FormsBook b(QSize(1280, 720));
  b.gen().period().select(PeriodType::all);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string sale = saleOf(b, onion);
  b.window()->activateWindow();

  // Down Down Enter: the third row, Delete, asks its question; nothing is deleted on Cancel.
  ASSERT_TRUE(actionsOn(b, sale));
  ASSERT_TRUE(waitFor([&] { return focusNameIn(b) == QLatin1String("selectBill"); }));
  QTest::keyClick(b.window()->focusWidget(), Qt::Key_Down);
  EXPECT_EQ(focusNameIn(b), QStringLiteral("entryEdit"));
  QTest::keyClick(b.window()->focusWidget(), Qt::Key_Down);
  EXPECT_EQ(focusNameIn(b), QStringLiteral("entryDelete"));
  // The last row stays the last.
  QTest::keyClick(b.window()->focusWidget(), Qt::Key_Down);
  EXPECT_EQ(focusNameIn(b), QStringLiteral("entryDelete"));
  QTest::keyClick(b.window()->focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return b.confirmText() == QStringLiteral("Delete this entry?"); }))
      << b.confirmText().toStdString();
  ASSERT_TRUE(b.answer(false));
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(b.count("trades"), 2);
  auto* s = b.window()->findChild<TradesScreen*>();
  EXPECT_TRUE(s->selection().empty());

  // Up goes back and stops at the first row; Enter there selects the bill.
  ASSERT_TRUE(actionsOn(b, sale));
  ASSERT_TRUE(waitFor([&] { return focusNameIn(b) == QLatin1String("selectBill"); }));
  QTest::keyClick(b.window()->focusWidget(), Qt::Key_Down);
  QTest::keyClick(b.window()->focusWidget(), Qt::Key_Up);
  QTest::keyClick(b.window()->focusWidget(), Qt::Key_Up);
  EXPECT_EQ(focusNameIn(b), QStringLiteral("selectBill"));
  QTest::keyClick(b.window()->focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(s->selection(), (std::vector<std::string>{sale}));
}
