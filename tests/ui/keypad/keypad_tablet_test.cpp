// The tablet layout of the keypad screen, forced on through the screen's tablet flag (the desktop
// never asks for it): its sizes, its item grid, the Clr key, and a bill typed and saved on it.
#include <QScrollArea>

#include "keypad_fixture.h"
#include "ui/controls/amount_text.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// A tablet screen over the whole window, on the new-purchase draft.
struct TabletPad : Pad {
  // Pad sets up the root and window first, then this constructor puts its own screen over it. The
  // screen takes the full requested size, so size-based expectations refer to the same rectangle
  // that tabletMetrics() is given.
  explicit TabletPad(QSize size, const QString& lang = QStringLiteral("en")) : Pad(size, lang, false) {
    auto* t = new KeypadEntryScreen(root.gen(), root.gen().purchaseDraft(), /*tablet=*/true, &root.window());
    t->setGeometry(QRect(QPoint(0, 0), size));
    t->show();
    t->raise();
    // Pointing s at the tablet screen makes the p.s checks in the tests read this screen.
    s = t;
    settle();
  }
};

}  // namespace

TEST(KeypadTablet, SizesFollowTheArea) {
  const TabletMetrics land = tabletMetrics(QSize(1200, 800));
  EXPECT_TRUE(land.landscape);
  EXPECT_EQ(land.k, 60);
  const TabletMetrics port = tabletMetrics(QSize(800, 1200));
  EXPECT_FALSE(port.landscape);
  EXPECT_EQ(port.k, 54);
  EXPECT_EQ(port.band, 418);
  EXPECT_EQ(port.side.width(), 210);
  EXPECT_EQ(port.side.height(), 418);
  // The width exceeds the height here, but 300 px of height leaves too little room, so k stops at
  // 48 instead of shrinking further.
  EXPECT_EQ(tabletMetrics(QSize(1000, 300)).k, 48) << "kept at the lower bound";

  struct Case {
    QSize size;
    int k;
    int sideWidth;
  };
  // The expected k and widths are literals rather than values read back from tabletMetrics(), so a
  // wrong metric cannot confirm itself through the built screen.
  for (const Case& c : {Case{QSize(1200, 800), 60, 185}, Case{QSize(800, 1200), 54, 210}}) {
    SCOPED_TRACE(c.size.width());
    TabletPad p(c.size);
    auto* side = p.shown(QStringLiteral("tabletFooter"));
    auto* keys = p.shown(QStringLiteral("tabletKeys"));
    auto* bill = p.shown(QStringLiteral("tabletBill"));
    ASSERT_TRUE(side && keys && bill);
    EXPECT_EQ(side->width(), c.sideWidth);
    // QRect::right() is x + width - 1, so the + 1 gives the true edge; the 12 is the gap between
    // footer and keys.
    EXPECT_EQ(keys->x(), side->geometry().right() + 1 + 12);
    EXPECT_EQ(bill->x(), 20);
    EXPECT_EQ(keys->geometry().right() + 1, c.size.width() - 20);
    EXPECT_EQ(p.shown("key7")->height(), c.k);
    EXPECT_EQ(p.shown("keyClear")->height(), c.k);
    // Keys repeat every k + 6 px: 66 in landscape, 60 in portrait.
    EXPECT_EQ(p.shown("key4")->y() - p.shown("key7")->y(), c.k + 6);
    EXPECT_EQ(p.shown("key8")->x() - p.shown("key7")->x(), p.shown("key7")->width() + 6);
    // Exactly two item rows and the gap between them: 126 px for k = 60, 114 px for k = 54.
    EXPECT_EQ(p.s->findChild<QScrollArea*>(QStringLiteral("itemGrid"))->height(), 2 * c.k + 6);
    EXPECT_EQ(p.shown("keypadSave")->height(), 52);
    if (c.size.width() > c.size.height()) {
      // Landscape: the bill column takes 46 parts of the width, the panels 54, full height.
      EXPECT_NEAR(bill->width(), (c.size.width() - 40 - 16) * 0.46, 1);
      EXPECT_EQ(side->height(), c.size.height() - 8);
    } else {
      // Portrait stacks the bill above the footer. With a footer 418 high in a 1200 px screen, it
      // starts at y = 774 and the bill is 766 high.
      EXPECT_EQ(side->y() + side->height(), c.size.height() - 8);
      EXPECT_EQ(bill->height(), side->y() - 8);
    }
  }
}

TEST(KeypadTablet, SevenItemsOnSixColumnsAndTheClearKey) {
  EXPECT_EQ(tabletGridColumns(0), 3);
  EXPECT_EQ(tabletGridColumns(6), 3);
  EXPECT_EQ(tabletGridColumns(7), 6);
  // Items fill pages of three columns by two rows, row by row within a page. Column 3, row 0 opens
  // the second page at index 6, while column 2, row 1 closes the first at index 5.
  EXPECT_EQ(tabletGridIndex(3, 0), 6);
  EXPECT_EQ(tabletGridIndex(2, 1), 5);
  TabletPad p(QSize(1200, 800));
  for (const auto& [en, code] : {std::pair{"Tamarind", "TM"}, std::pair{"Cashew", "CW"}}) {
    ItemsInsert opt;
    opt.code = Nullable<std::string>(std::string(code));
    test::wait(p.ledger().addItem(ItemsCompanion::insert(en, en, opt)));
  }
  // The tiles are built from the ledger's state, so the test waits for that state to list seven
  // items before it lets the screen settle.
  ASSERT_TRUE(waitFor(
      [&] { return keypadItems(p.ledger().state().items(), p.ledger().state().purchaseCounts()).size() == 7; }));
  Pad::settle();
  const auto items = keypadItems(p.ledger().state().items(), p.ledger().state().purchaseCounts());
  QWidget* seventh = p.shown(QStringLiteral("item") + QString::fromStdString(*items[6].code));
  QWidget* first = p.shown(QStringLiteral("item") + QString::fromStdString(*items[0].code));
  QWidget* fourth = p.shown(QStringLiteral("item") + QString::fromStdString(*items[3].code));
  ASSERT_TRUE(seventh && first && fourth);
  EXPECT_EQ(seventh->property("column").toInt(), 3);
  EXPECT_EQ(seventh->property("row").toInt(), 0);
  EXPECT_EQ(fourth->property("column").toInt(), 0);
  EXPECT_EQ(fourth->property("row").toInt(), 1);
  EXPECT_EQ(first->height(), 60);
  auto* grid = p.s->findChild<QScrollArea*>(QStringLiteral("itemGrid"));
  EXPECT_GT(grid->widget()->width(), grid->viewport()->width()) << "two pages scroll sideways";
  // Dividing by 3.3 after taking off two 6 px gaps leaves part of a fourth column in sight. A 600
  // px viewport gives tiles about 178 px wide.
  EXPECT_NEAR(first->width(), (grid->viewport()->width() - 12) / 3.3, 1.0);

  // Clr with nothing typed changes nothing; with a box picked it empties that field.
  p.press("keyClear");
  EXPECT_EQ(p.s->typed(), "");
  EXPECT_EQ(p.s->rejects(), 0);
  p.line(QStringLiteral("10"), "CC");
  // The rupee key commits 40 as the rate, and the 7 is then pending input. Clr drops only the 7,
  // so the stored rate stays 40.
  p.press({"key4", "key0", "keyRupee", "key7"});
  p.press("keyClear");
  EXPECT_EQ(p.s->typed(), "");
  EXPECT_EQ(p.draft().lines[0].rate, "40");
  // With nothing typed, the rupee key picks the rate box, so Clr now empties the stored rate and
  // leaves that box picked.
  p.press({"keyRupee", "keyClear"});
  EXPECT_EQ(p.draft().lines[0].rate, "");
  EXPECT_EQ(p.s->box(), KeypadEntryScreen::Box::rate);
}

TEST(KeypadTablet, ABillTypedAndSavedOnTheTablet) {
  TabletPad p(QSize(1200, 800));
  BookReader book(bookPath(p.root));
  EXPECT_TRUE(p.shown("newLineBadge") != nullptr) << "the readout offers a new line";
  p.line(QStringLiteral("10"), "CC");
  p.press({"key4", "key0", "keyRupee"});
  ASSERT_EQ(p.draft().lines.size(), 1u);
  EXPECT_NE(p.shown("selectedLine"), nullptr);
  auto* total = p.s->findChild<AmountText*>(QStringLiteral("billTotal"));
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->amount(), p.draft().total());
  // A tap on the total box enters total mode; the badge goes.
  QTest::mouseClick(p.shown("keypadTotal"), Qt::LeftButton);
  EXPECT_TRUE(p.s->typingTotal());
  EXPECT_EQ(p.shown("newLineBadge"), nullptr);
  p.press("exactChip");
  EXPECT_FALSE(p.s->typingTotal());
  // The expected message is built before saving because a successful save empties the draft, and
  // its total with it.
  const QString saved = en().savedAmount(format::money(p.draft().total()));
  p.press("keypadSave");
  // Saving finishes asynchronously; waiting for the message keeps the row count and the
  // empty-draft check from running too early.
  ASSERT_TRUE(waitFor([&] { return p.messageText() == saved; }));
  EXPECT_NE(p.message()->actionButton(), nullptr);
  EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 1);
  EXPECT_TRUE(p.draft().lines.empty());
}
