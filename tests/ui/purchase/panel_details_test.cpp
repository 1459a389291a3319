// The purchase panel beside the summary and the trades screens: one typed code for both.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "purchase_fixture.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/focus_ring.h"
#include "ui/purchase/paid_with_form.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// The form of the panel on the shell's tab `tab` (0 summary, 1 trades), once it shows.
PurchaseEntry* panelFormOnTab(Root& root, int tab) {
  shellOf(root)->setCurrentTab(tab);
  PurchaseEntry* form = nullptr;
  waitFor([&] {
    form = visibleForm(root);
    return form && form->isVisible() && openOverlays(&root.window()).isEmpty();
  });
  return form;
}

QString shownCodeErrorsOf(PurchaseEntry* form) {
  auto* l = in<QLabel>(form, "codeErrors");
  return l && l->isVisible() ? l->text() : QString();
}

}  // namespace

TEST(PanelDetails, TheCodeTypedOnOneTabIsTheOtherTabsAndClearingEitherClearsBoth) {
  for (const bool ml : {false, true}) {
    for (const int clearOn : {0, 1}) {
      SCOPED_TRACE(std::string(ml ? "ml" : "en") + " clear on tab " + std::to_string(clearOn));
      Root root(QSize(1280, 720));
      passGate(root, ml ? QStringLiteral("ml") : QStringLiteral("en"));
      PurchaseEntry* summary = panelFormOnTab(root, 0);
      ASSERT_NE(summary, nullptr);
      summary->codeBox()->setFocus();
      QTest::keyClicks(summary->codeBox(), QStringLiteral("12 cc"));
      QTest::keyClick(summary->codeBox(), Qt::Key_Return);
      ASSERT_EQ(root.gen().purchaseDraft().state().lines.size(), 1u);
      QTest::keyClicks(summary->codeBox(), QStringLiteral("1e400"));
      const QString errors = shownCodeErrorsOf(summary);
      EXPECT_FALSE(errors.isEmpty());

      PurchaseEntry* trades = panelFormOnTab(root, 1);
      ASSERT_NE(trades, nullptr);
      ASSERT_NE(trades, summary);
      EXPECT_EQ(trades->codeBox()->text(), "1e400");
      EXPECT_EQ(shownCodeErrorsOf(trades), errors);
      if (clearOn == 0 && !ml) saveShot(&root.window(), QStringLiteral("panel_details/code_on_trades_en"));
      if (clearOn == 0 && ml) saveShot(&root.window(), QStringLiteral("panel_details/code_on_trades_ml"));
      // Typed on the trades tab, it is the summary's too.
      trades->codeBox()->setFocus();
      QTest::keyClick(trades->codeBox(), Qt::Key_Backspace);
      EXPECT_EQ(root.gen().purchaseDraft().state().code, "1e40");

      PurchaseEntry* clearing = panelFormOnTab(root, clearOn);
      ASSERT_NE(clearing, nullptr);
      EXPECT_EQ(clearing->codeBox()->text(), "1e40");
      auto* clear = clearing->parentWidget()->findChild<QToolButton*>(QStringLiteral("clearBill"));
      if (!clear) clear = columnOf(clearing)->findChild<QToolButton*>(QStringLiteral("clearBill"));
      ASSERT_NE(clear, nullptr);
      ASSERT_TRUE(clear->isVisible());
      QTest::mouseClick(clear, Qt::LeftButton);
      EXPECT_TRUE(clearing->codeBox()->text().isEmpty());
      EXPECT_TRUE(shownCodeErrorsOf(clearing).isEmpty());

      PurchaseEntry* other = panelFormOnTab(root, 1 - clearOn);
      ASSERT_NE(other, nullptr);
      EXPECT_TRUE(other->codeBox()->text().isEmpty()) << other->codeBox()->text().toStdString();
      EXPECT_TRUE(shownCodeErrorsOf(other).isEmpty()) << shownCodeErrorsOf(other).toStdString();
      EXPECT_TRUE(root.gen().purchaseDraft().state().lines.empty());
    }
  }
}
