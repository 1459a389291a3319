// Leaving the edit of a stored purchase through the real home shell: opened and left as it was,
// the sheet closes at once; with a line's weight typed anew it asks first, keeping the edit keeps
// the typed text, and dropping it leaves the stored line as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "../forms/forms_fixture.h"
#include "l10n/app_localizations.h"
#include "logic/period_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/controls/list_row.h"
#include "ui/home_shell.h"
#include "ui/overlay_host.h"
#include "ui/screens/trades_screen.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

Overlay* dropAskSheet(FormsBook& b) {
  for (Overlay* o : openOverlays(b.window()))
    if (o->objectName() == QStringLiteral("purchaseSideSheet")) return o;
  return nullptr;
}

QWidget* dropAskAlert(FormsBook& b) {
  for (Overlay* o : openOverlays(b.window()))
    if (QWidget* a = o->findChild<QWidget*>(QStringLiteral("alertDialog")); a && a->isVisible()) return a;
  return nullptr;
}

// The stored bill opened for editing from the trades list, as the user opens it.
Overlay* dropAskOpenEdit(FormsBook& b) {
  auto* trades = b.window()->findChild<screens::TradesScreen*>();
  EXPECT_NE(trades, nullptr);
  if (!trades) return nullptr;
  b.window()->findChild<HomeShell*>()->setCurrentTab(1);
  int row = -1;
  EXPECT_TRUE(waitFor([&] {
    for (int i = 0; i < trades->model()->rowCount() && row < 0; ++i)
      if (trades->model()->at(i).kind == trades::RowData::bill) row = i;
    return row >= 0;
  }));
  trades->longPress(row);
  QWidget* edit = nullptr;
  EXPECT_TRUE(waitFor([&] { return (edit = b.find<ListRow>(QStringLiteral("entryEdit"))) && edit->isVisible(); }));
  if (!edit) return nullptr;
  QTest::mouseClick(edit, Qt::LeftButton);
  Overlay* sheet = nullptr;
  EXPECT_TRUE(waitFor([&] { return (sheet = dropAskSheet(b)) != nullptr && sheet->findChild<QLineEdit*>("lineKg"); }));
  // In place once it has slid in from the right edge, as the user first sees it.
  EXPECT_TRUE(waitFor([&] { return sheet && sheet->panel()->geometry().right() < sheet->width(); }));
  return sheet;
}

void dropAskEscape(Overlay* sheet) {
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
}

}  // namespace

TEST(EditDropQuestion, OnlyAnEditThatWritesSomethingElseAsksBeforeItIsDropped) {
  for (const QString lang : {QStringLiteral("en"), QStringLiteral("ml")}) {
    SCOPED_TRACE(lang.toStdString());
    FormsBook b(QSize(900, 700), lang);
    b.gen().period().select(PeriodType::all);
    const std::string item = b.addItem("Onion", "ഉള്ളി", std::string("ON"));
    const std::string party = b.addParty("Ravi");
    BillsInsert opt;
    opt.partyId = Nullable<std::string>(party);
    TradesInsert line;
    line.bags = Nullable<int64_t>(3);
    line.deductionPct = 2.0;
    line.bagKg = 1.5;
    const DateTime day = forms::toDateTime(QDateTime(QDate::currentDate(), QTime(9, 0)));
    const std::string billId = test::wait(b.ledger().addBill(BillsCompanion::insert(TradeKind::purchase, day, opt),
                                                             {TradesCompanion::insert("", item, 45, 2000, line)}, {}));
    ASSERT_TRUE(waitFor([&] { return b.state().bill(billId) && b.state().linesOf(billId).size() == 1; }));
    const Trade stored = *b.state().linesOf(billId).front();

    // Opened and left as it was: nothing to ask.
    QPointer<Overlay> sheet = dropAskOpenEdit(b);
    ASSERT_TRUE(sheet);
    dropAskEscape(sheet);
    ASSERT_TRUE(waitFor([&] { return !sheet || sheet->isFinished(); })) << "an unchanged edit did not close";
    ASSERT_TRUE(b.closed());

    // A weight typed anew: the question, and keeping the edit keeps the text.
    sheet = dropAskOpenEdit(b);
    ASSERT_TRUE(sheet);
    QLineEdit* kg = sheet->findChild<QLineEdit*>("lineKg");
    kg->setFocus(Qt::TabFocusReason);
    kg->selectAll();
    QTest::keyClicks(kg, QStringLiteral("46"));
    ASSERT_TRUE(waitFor([&] {
      PurchaseDraftCubit* d = b.gen().purchasePanel().state().editDraft;
      return d && d->state().lines.size() == 1 && d->state().lines.front().kg == "46";
    }));
    dropAskEscape(sheet);
    QWidget* alert = nullptr;
    ASSERT_TRUE(waitFor([&] { return (alert = dropAskAlert(b)) != nullptr; })) << "the typed edit was dropped unasked";
    const AppLocalizations& t = appLocalizations(lang == QStringLiteral("ml"));
    EXPECT_EQ(alert->findChild<QLabel*>("alertMessage")->text(), t.dropEditQuestion());
    EXPECT_TRUE(saveShot(b.window(), QStringLiteral("purchase/edit_drop_question_") + lang));
    QTest::mouseClick(alert->findChild<QPushButton*>("confirmCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dropAskAlert(b) == nullptr; }));
    ASSERT_TRUE(sheet && !sheet->isFinished()) << "keeping the edit closed it";
    EXPECT_EQ(sheet->findChild<QLineEdit*>("lineKg")->text(), QStringLiteral("46"));

    // Dropped: the sheet goes and the stored line is as it was.
    dropAskEscape(sheet);
    ASSERT_TRUE(waitFor([&] { return (alert = dropAskAlert(b)) != nullptr; }));
    QTest::mouseClick(alert->findChild<QPushButton*>("confirmOk"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !sheet || sheet->isFinished(); }));
    ASSERT_TRUE(b.closed());
    ASSERT_EQ(b.state().linesOf(billId).size(), 1u);
    EXPECT_EQ(*b.state().linesOf(billId).front(), stored);
  }
}
