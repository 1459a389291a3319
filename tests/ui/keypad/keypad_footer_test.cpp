// The phone footer's right side fitting its row, and the strip a swipe uncovers on a line.
#include "keypad_fixture.h"
#include "ui/controls/pill_chip.h"
#include "ui/purchase/paid_with_form.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// Every shown footer control lies wholly inside the footer row, and Save shows its whole text.
void expectFooterFits(Pad& p, const std::string& where) {
  Pad::settle();
  auto* footer = p.shown(QStringLiteral("keypadFooter"));
  ASSERT_NE(footer, nullptr) << where;
  for (const char* name : {"paidChip", "keypadSave", "keypadTotal"}) {
    QWidget* w = p.shown(QString::fromLatin1(name));
    ASSERT_NE(w, nullptr) << where << " " << name;
    const QRect r(w->mapTo(footer, QPoint(0, 0)), w->size());
    EXPECT_TRUE(footer->rect().contains(r))
        << where << " " << name << " at " << r.x() << "+" << r.width() << " in " << footer->width();
  }
  for (AccountChip* a : footer->findChildren<AccountChip*>()) {
    if (!a->isVisible()) continue;
    const QRect r(a->mapTo(footer, QPoint(0, 0)), a->size());
    EXPECT_TRUE(footer->rect().contains(r)) << where << " account chip";
  }
  auto* save = p.shown<QPushButton>(QStringLiteral("keypadSave"));
  // The button's own padding is 16 a side.
  EXPECT_LE(save->fontMetrics().horizontalAdvance(save->text()) + 32, save->width()) << where;
  auto* chip = p.shown<PillChip>(QStringLiteral("paidChip"));
  EXPECT_GE(chip->width(), chip->sizeHint().width()) << where;
}

}  // namespace

TEST(KeypadFooter, RightSideFitsThePhoneRowInBothLanguages) {
  for (const char* lang : {"en", "ml"}) {
    Pad p(QSize(400, 800), QString::fromLatin1(lang));
    const std::string l(lang);
    expectFooterFits(p, l + " empty");
    // The widest chip: a party, a part payment with an amount, the account chip shown.
    const std::string id = test::wait(p.ledger().addParty(PartiesCompanion::insert("Ravi")));
    ASSERT_TRUE(waitFor([&] { return p.ledger().state().party(id) != nullptr; }));
    p.holder().setParty(id);
    p.line(QStringLiteral("22.5"), "CC");
    p.press({"key3", "key8", "keyRupee"});
    p.press({"paidChip", "paidChip", "key5", "key0", "key0", "key0"});
    expectFooterFits(p, l + " part paid");
    p.press("paidChip");
    expectFooterFits(p, l + " full");
  }
}

TEST(KeypadFooter, SwipeStripTurnsRedPastTheRemovalPoint) {
  Pad p(QSize(400, 800));
  p.line(QStringLiteral("10"), "CC");
  QWidget* r = p.row(p.draft().lines[0].id);
  ASSERT_NE(r, nullptr);
  const int y = r->height() / 2, from = r->width() - 10, third = r->width() / 3;
  QTest::mousePress(r, Qt::LeftButton, {}, QPoint(from, y));
  EXPECT_EQ(r->property("swipeStrip").toString(), QString());
  QTest::mouseMove(r, QPoint(from - third + 10, y));
  EXPECT_EQ(r->property("swipeStrip").toString(), QStringLiteral("grey"));
  QTest::mouseMove(r, QPoint(from - third - 10, y));
  EXPECT_EQ(r->property("swipeStrip").toString(), QStringLiteral("red"));
  // Back under the point: letting go there keeps the line.
  QTest::mouseMove(r, QPoint(from - 20, y));
  EXPECT_EQ(r->property("swipeStrip").toString(), QStringLiteral("grey"));
  QTest::mouseRelease(r, Qt::LeftButton, {}, QPoint(from - 20, y));
  Pad::settle();
  EXPECT_EQ(r->property("swipeStrip").toString(), QString());
  EXPECT_EQ(p.draft().lines.size(), 1u);
}
