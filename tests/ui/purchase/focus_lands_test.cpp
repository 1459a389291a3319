// Where the keyboard lands after the controls that hide themselves or a sheet over the home
// shell: hiding the purchase panel (») hands it to the button that brings the panel back (»'s
// farmer field is gone with the panel), showing it («) to the farmer field, "Clear bill" and the
// daily rates prompt (at the first start and on a new day) to the farmer field; never to the side
// navigation, where the next keys would switch tabs. "Edit entry" of a sale opens on its first
// field, not on the purchase/sale switch that a stray Space would flip.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include "../forms/forms_fixture.h"
#include "purchase_fixture.h"
#include "ui/forms/todays_rates_form.h"
#include "ui/forms/trade_form.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

QString landedOn() { return walk::focusName(); }

// Presses the focused button from the keyboard, as a trader would: Space, then Return.
void pressFromKeyboard(QWidget* w, int way) {
  w->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == w; }));
  QTest::keyClick(w, way == 0 ? Qt::Key_Space : Qt::Key_Return);
}

// The panel shown beside the current screen (each screen that has one keeps its own).
PurchasePanel* panelIn(Root& root) {
  PurchasePanel* out = nullptr;
  waitFor([&] {
    for (PurchasePanel* p : root.window().findChildren<PurchasePanel*>())
      if (p->isVisible()) out = p;
    return out != nullptr;
  });
  return out;
}

bool landsOnFarmer() {
  return waitFor([] { return landedOn() == QStringLiteral("farmerField"); });
}

}  // namespace

TEST(FocusLands, HidingAndShowingThePanelByKeyboard) {
  Root root(QSize(1280, 720));
  passGate(root);
  PurchasePanel* panel = panelIn(root);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(waitFor([&] { return panel->isOpen() && panel->form(); }));
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "Space" : "Return");
    auto* hide = panel->findChild<QToolButton*>(QStringLiteral("minimizePanel"));
    ASSERT_NE(hide, nullptr);
    pressFromKeyboard(hide, way);
    ASSERT_TRUE(waitFor([&] { return !panel->isOpen() && panel->openness() == 0; }));
    walk::settle();
    EXPECT_EQ(landedOn(), QStringLiteral("showPanelButton"));
    EXPECT_FALSE(walk::onNavigation());
    if (way == 0) saveShot(&root.window(), QStringLiteral("focus/panel_hidden_en"));
    auto* show = root.find<QToolButton>(QStringLiteral("showPanelButton"));
    pressFromKeyboard(show, way);
    ASSERT_TRUE(waitFor([&] { return panel->isOpen() && panel->openness() == 1; }));
    walk::settle();
    EXPECT_TRUE(landsOnFarmer()) << walk::focusName().toStdString();
    EXPECT_FALSE(walk::onNavigation());
  }
  // The keys go on into the bill: typing lands in the farmer field.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ra"));
  auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("Ra"));
}

TEST(FocusLands, ClearBillGoesBackToTheFarmerField) {
  for (const char* lang : {"en", "ml"}) {
    Root root(QSize(1280, 720));
    passGate(root, QString::fromLatin1(lang));
    PurchasePanel* panel = panelIn(root);
    ASSERT_TRUE(waitFor([&] { return panel && panel->isOpen() && panel->form(); }));
    PartiesInsert opt;
    const std::string ravi = test::wait(root.gen().ledger().addParty(PartiesCompanion::insert("Ravi", opt)));
    ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().party(ravi) != nullptr; }));
    for (int way = 0; way < 2; ++way) {
      SCOPED_TRACE(way == 0 ? "Space" : "Return");
      root.gen().purchaseDraft().setParty(ravi);
      QToolButton* clear = nullptr;
      ASSERT_TRUE(waitFor(
          [&] { return (clear = panel->findChild<QToolButton*>(QStringLiteral("clearBill"))) && clear->isVisible(); }));
      pressFromKeyboard(clear, way);
      ASSERT_TRUE(waitFor([&] { return root.gen().purchaseDraft().state().isEmpty(); }));
      EXPECT_TRUE(landsOnFarmer()) << walk::focusName().toStdString();
      walk::settle();
      EXPECT_EQ(landedOn(), QStringLiteral("farmerField"));
      if (way == 0) saveShot(&root.window(), QStringLiteral("focus/bill_cleared_") + QString::fromLatin1(lang));
    }
  }
}

TEST(FocusLands, TheDailyRatesPromptGivesTheKeysToTheFarmerField) {
  Root root(QSize(1280, 720));
  QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
  forms::setClock([&now] { return now; });
  // Not answered today: the prompt opens over the shell as it first shows.
  root.gen().locale().choose(QStringLiteral("en"));
  Session s;
  s.shopId = QStringLiteral("shop-1");
  root.gen().auth().publish(AuthState{false, s});
  root.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root.window()));
  auto prompt = [&] { return root.find<QWidget>(QStringLiteral("TodaysRatesForm")); };
  for (int day = 0; day < 3; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    if (day > 0) {
      // The next day, with the keyboard where the last one left it.
      now = now.addDays(1);
      shellOf(root)->maybeAskRates();
    }
    ASSERT_TRUE(waitFor([&] { return prompt() && prompt()->isVisible(); }));
    if (day == 0) saveShot(&root.window(), QStringLiteral("focus/rates_prompt_en"));
    if (day == 1) {
      QTest::mouseClick(root.find<QPushButton>(QStringLiteral("formCancel")), Qt::LeftButton);
    } else {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
    walk::settle();
    walk::keepActive(&root.window());
    EXPECT_TRUE(landsOnFarmer()) << walk::focusName().toStdString()
                                 << " in the window: " << walk::nameOf(root.window().focusWidget());
    EXPECT_FALSE(walk::onNavigation());
  }
  forms::setClock({});
}

TEST(FocusLands, EditEntryOfASaleOpensOnItsFirstField) {
  for (const char* lang : {"en", "ml"}) {
    FormsBook b(QSize(1000, 700), QString::fromLatin1(lang));
    const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 50);
    const auto bill = BillsCompanion::insert(TradeKind::sale, forms::toDateTime(fixedNow()), BillsInsert{});
    const std::string id =
        test::wait(b.ledger().addBill(bill, {TradesCompanion::insert(std::string(), onion, 4, 2500)}, {}));
    ASSERT_TRUE(waitFor([&] { return b.state().linesOf(id).size() == 1; }));
    const Trade line = *b.state().linesOf(id).front();
    auto* f = b.open<forms::TradeForm>(
        forms::showTradeForm(b.window(), b.gen(), TradeKind::purchase, false, std::nullopt, line));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == f->itemField()->combo(); }))
        << walk::focusName().toStdString();
    b.shot(QStringLiteral("focus/edit_sale_opened_") + QString::fromLatin1(lang));
    // A stray Space lands in the item list, not on the switch: the entry stays a sale.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    walk::settle();
    if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(f->kind(), TradeKind::sale);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    walk::settle();
    while (!openOverlays(b.window()).isEmpty()) openOverlays(b.window()).back()->dismiss();
    EXPECT_TRUE(b.closed());
  }
}
