// A whole round of Tab (and of Shift+Tab) from the farmer field, with the purchase panel open
// beside the Summary and the Trades list: it passes the rail, the header, the tab's own controls
// and the whole bill, and comes back where it started. The panel's item chips are made anew with
// every change of the book, so the window's focus chain puts them after everything else; a round
// that followed the chain went from the cards back into the bill and never reached the header.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "../forms/forms_fixture.h"
#include "../keyboard_walk.h"
#include "ui/home_shell.h"
#include "ui/rail_entry.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// The stops one round meets, from the farmer field until it is back there (at most `most`).
QStringList roundFromFarmer(bool forward, int most) {
  QStringList met;
  for (int i = 0; i < most; ++i) {
    QWidget* before = QApplication::focusWidget();
    QTest::keyClick(before, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    QWidget* now = QApplication::focusWidget();
    if (!now) break;
    met << (dynamic_cast<RailEntry*>(now) ? QStringLiteral("rail") : now->objectName());
    if (now->objectName() == QLatin1String("farmerField")) break;
  }
  return met;
}

}  // namespace

TEST(TabRound, FromTheFarmerFieldRoundTheWholeWindowAndBackWithThePanelOpen) {
  for (const char* lang : {"en", "ml"}) {
    for (const int tab : {0, 1}) {
      SCOPED_TRACE(std::string(lang) + (tab ? " trades" : " summary"));
      FormsBook b(QSize(1280, 720), QString::fromLatin1(lang));
      b.addItem("Ginger", "ഇഞ്ചി", std::string("GI"));
      // A change of the book after the panel is built makes its item chips anew.
      b.addItem("Turmeric", "മഞ്ഞൾ", std::string("TU"));
      auto* shell = b.window()->findChild<HomeShell*>();
      ASSERT_NE(shell, nullptr);
      shell->setCurrentTab(tab);
      QLineEdit* farmer = nullptr;
      ASSERT_TRUE(waitFor([&] {
        farmer = nullptr;
        for (QLineEdit* e : b.window()->findChildren<QLineEdit*>(QStringLiteral("farmerField")))
          if (e->isVisible()) farmer = e;
        return farmer != nullptr;
      }));
      farmer->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == farmer; }));
      for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        const QStringList met = roundFromFarmer(forward, 200);
        ASSERT_FALSE(met.isEmpty());
        EXPECT_EQ(met.back(), QStringLiteral("farmerField")) << met.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(met.contains(QStringLiteral("rail"))) << met.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(met.contains(QStringLiteral("settingsButton"))) << met.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(met.contains(QStringLiteral("saveButton"))) << met.join(QLatin1Char(' ')).toStdString();
        // Each stop once in a round: no loop inside it.
        QStringList named = met;
        named.removeAll(QStringLiteral("rail"));
        named.removeAll(QString());
        EXPECT_EQ(named.removeDuplicates(), 0) << met.join(QLatin1Char(' ')).toStdString();
      }
    }
  }
}
