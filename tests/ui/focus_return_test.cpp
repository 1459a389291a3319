// A sheet that closes gives the keyboard focus back to the control that opened it, by keyboard
// alone through the real home shell at 1280 × 720: the stock count, whose card is made anew by
// what it saved. The focus never drops onto the side navigation, and the keys go on working.
#include <gtest/gtest.h>

#include "keyboard_walk.h"
#include "purchase/purchase_fixture.h"
#include "ui/screens/stock_screen.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

using walk::focused;
using walk::onNavigation;
using walk::settle;

bool noSheet(Root& root) {
  return waitFor([&] { return openOverlays(&root.window()).isEmpty(); });
}

// The focus is on the control named `name` inside `scope`, shown whole.
std::string focusBackOn(const QWidget* scope, const QString& name) {
  if (onNavigation()) return "the focus fell onto the navigation: " + nameOf(focused());
  if (!focused() || focused()->objectName() != name)
    return "the focus is on " + nameOf(focused()) + ", not " + name.toStdString();
  return walk::strayFocus(scope);
}

}  // namespace

TEST(FocusReturn, TheStockCountGivesTheFocusBackToItsChipMadeAnew) {
  Root root(QSize(1280, 720));
  passGate(root);
  ASSERT_FALSE(storedPurchase(root).empty());
  const QString chip = QStringLiteral("countStock") + QString::fromStdString(itemId(root, "CC"));
  HomeShell* shell = shellOf(root);
  shell->setCurrentTab(2);
  auto* stock = root.window().findChild<screens::StockScreen*>();
  ASSERT_TRUE(waitFor([&] { return stock && stock->isVisible() && stock->findChild<QWidget*>(chip); }));
  ASSERT_TRUE(walk::tabTo(shell, chip)) << nameOf(focused());
  const int builds = stock->builds();

  walk::press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == QStringLiteral("lossKg"); }))
      << nameOf(focused());
  QTest::keyClicks(focused(), QStringLiteral("9.5"));
  walk::press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().losses().size() == 1; }));
  ASSERT_TRUE(noSheet(root));
  // The card shows its loss now: it was made anew, the chip with it.
  ASSERT_TRUE(waitFor([&] { return stock->builds() > builds; }));
  settle();
  EXPECT_EQ(focusBackOn(stock, chip), "");

  // The keys go on: Tab walks on inside the screen, Ctrl+N opens a purchase.
  walk::tab(stock, true);
  walk::tab(stock);
  EXPECT_EQ(focusBackOn(stock, chip), "");
  walk::press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return visibleForm(root) && focused() && visibleForm(root)->isAncestorOf(focused()); }))
      << nameOf(focused());
  walk::press(Qt::Key_Escape);
  ASSERT_TRUE(noSheet(root));
  settle();
  EXPECT_EQ(focusBackOn(stock, chip), "");
}
