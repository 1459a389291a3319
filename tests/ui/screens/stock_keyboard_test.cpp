// The stock tab by keyboard alone, through the real home shell at 1280 × 720: every stop of the
// page shows the focus ring, the cards are stops in reading order, and Return on a card opens its
// item's form.
#include <gtest/gtest.h>

#include <algorithm>

#include "../keyboard_walk.h"
#include "../ring_checks.h"
#include "screens_fixture.h"
#include "ui/controls/app_card.h"
#include "ui/forms/form_field.h"
#include "ui/forms/item_form.h"
#include "ui/tab_order.h"

namespace kestrava::testing {
namespace {

using walk::focused;
using walk::nameOf;

TEST(StockKeyboard, CardsAreStopsWithTheRingInReadingOrderAndReturnOpensTheirForm) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    ScreensBook b(QSize(1280, 720), QLatin1String(lang));
    // More cards than the page shows at once: the later ones are scrolled in.
    for (int i = 0; i < 10; ++i) b.addItem("Item " + std::to_string(i), "ഇനം", "I" + std::string(1, char('A' + i)), 10);
    auto* s = b.stock();
    ASSERT_NE(s, nullptr);
    QWidget* grid = s->findChild<QWidget*>(QStringLiteral("stockGrid"));
    ASSERT_NE(grid, nullptr);
    // The cards as the page is read: row by row, left to right; each with its Count stock chip.
    QList<QWidget*> cards;
    for (QWidget* c : grid->findChildren<AppCard*>(QRegularExpression(QStringLiteral("^stockCard")))) cards << c;
    ASSERT_GE(cards.size(), 10);
    std::sort(cards.begin(), cards.end(), [&](QWidget* a, QWidget* c) {
      const QRect ra = walk::placeIn(a, grid), rc = walk::placeIn(c, grid);
      return std::pair(ra.y(), ra.x()) < std::pair(rc.y(), rc.x());
    });
    ASSERT_GT(walk::placeIn(cards.back(), grid).y(), walk::placeIn(cards.front(), grid).y()) << "one row only";
    QList<QWidget*> order;
    for (QWidget* c : cards) {
      order << c;
      QWidget* chip = c->findChild<QWidget*>(QStringLiteral("countStock") + c->objectName().mid(9));
      ASSERT_NE(chip, nullptr) << nameOf(c);
      order << chip;
    }
    // Nothing on the page is a stop that draws no ring: the page's scroll area is none.
    for (QWidget* w : tabStops(s)) EXPECT_TRUE(FocusRing::wantsRing(w)) << nameOf(w) << " is a stop without a ring";

    QWidget* gear = b.shown(QStringLiteral("settingsButton"));
    ASSERT_NE(gear, nullptr);
    gear->setFocus(Qt::TabFocusReason);
    for (QWidget* expected : order) {
      walk::tab(s);
      ASSERT_EQ(focused(), expected) << nameOf(focused()) << " instead of " << nameOf(expected);
      EXPECT_EQ(ringNotWhole(), "");
    }
    for (int i = int(order.size()) - 2; i >= 0; --i) {
      walk::tab(s, true);
      ASSERT_EQ(focused(), order[i]) << nameOf(focused()) << " instead of " << nameOf(order[i]);
      EXPECT_EQ(ringNotWhole(), "");
    }
    walk::tab(&b.root.window(), true);
    EXPECT_EQ(focused(), gear) << nameOf(focused());
    walk::tab(s);
    ASSERT_EQ(focused(), cards.front());
    b.settle();
    EXPECT_TRUE(saveShot(b.window(), QStringLiteral("screens/StockCardFocus_") + QLatin1String(lang)));

    // Return opens the item's own form; Escape closes it and the card keeps the keys.
    const std::string id = cards[1]->objectName().mid(9).toStdString();
    const Item* item = b.state().item(id);
    ASSERT_NE(item, nullptr);
    walk::tab(s);
    walk::tab(s);
    ASSERT_EQ(focused(), cards[1]);
    walk::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return b.shown<forms::ItemForm>(QStringLiteral("ItemForm")) != nullptr; }));
    auto* name = b.shown<forms::ItemForm>(QStringLiteral("ItemForm"))
                     ->findChild<forms::FormField*>(QStringLiteral("itemNameEnField"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QString::fromStdString(item->nameEn));
    walk::press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return openOverlays(b.window()).isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return focused() == cards[1]; })) << nameOf(focused());
    EXPECT_EQ(ringNotWhole(), "");
  }
}

}  // namespace
}  // namespace kestrava::testing
