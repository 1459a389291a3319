// The panel's one-row item strip is dragged sideways by the pointer, over its chips too, and a
// drag adds no line; a plain click on a chip still does.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "purchase_fixture.h"
#include "ui/controls/drag_scroll.h"
#include "ui/controls/pill_chip.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

QScrollArea* stripOf(PurchaseEntry* form) {
  for (QScrollArea* a : form->findChildren<QScrollArea*>(QStringLiteral("itemChips")))
    if (a->isVisible()) return a;
  return nullptr;
}

// Presses at `from` on `w`, moves the pointer sideways by `dx` in steps and lets go.
// The pointer moves over the screen while the pressed widget moves with the strip.
void drag(QWidget* w, QPoint from, int dx) {
  const QPoint start = w->mapToGlobal(from);
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  // Frames pass while a hand drags: what the press started has run before the pointer moves.
  QCoreApplication::processEvents();
  const int steps = 6;
  for (int i = 1; i <= steps; ++i) {
    QTest::mouseMove(w, w->mapFromGlobal(start + QPoint(dx * i / steps, 0)));
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(start + QPoint(dx, 0)));
  QCoreApplication::processEvents();
}

}  // namespace

TEST(PurchaseChipStrip, DraggedByThePointerOverItsChipsWithoutAddingALine) {
  Root root(QSize(1280, 720));
  passGate(root);
  const size_t itemsBefore = root.gen().ledger().state().items().size();
  for (int i = 0; i < 12; ++i)
    test::wait(root.gen().ledger().addItem(
        ItemsCompanion::insert("Produce number " + std::to_string(i), "ഇനം " + std::to_string(i))));
  PurchaseEntry* form = nullptr;
  QScrollArea* strip = nullptr;
  // Every item in the shown state first: a strip made for an earlier state is made again, and a
  // drag over one that goes meanwhile would touch freed chips.
  ASSERT_TRUE(waitFor([&] {
    if (root.gen().ledger().state().items().size() < itemsBefore + 12) return false;
    form = visibleForm(root);
    strip = form ? stripOf(form) : nullptr;
    return strip && strip->horizontalScrollBar()->maximum() > 200;
  })) << "the panel shows no one-row strip wider than its width";
  // The strip is made again as the items arrive: the one that stays.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  strip = stripOf(visibleForm(root));
  ASSERT_NE(strip, nullptr);
  QScrollBar* bar = strip->horizontalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  const auto chips = strip->widget()->findChildren<PillChip*>();
  ASSERT_FALSE(chips.isEmpty());
  PillChip* first = chips.front();
  // From a chip towards the start: the strip follows the pointer.
  drag(first, first->rect().center(), -150);
  EXPECT_EQ(bar->value(), 150);
  EXPECT_TRUE(root.gen().purchaseDraft().state().lines.empty()) << "the drag clicked the chip";
  EXPECT_FALSE(first->isDown());
  // Back again, from the strip between its chips.
  QWidget* inner = strip->widget();
  const QPoint gap = first->geometry().topRight() + QPoint(4, first->height() / 2);
  drag(inner, gap, 100);
  EXPECT_EQ(bar->value(), 50);
  EXPECT_TRUE(root.gen().purchaseDraft().state().lines.empty());
  // A small wobble is still a click.
  PillChip* shown = nullptr;
  for (PillChip* c : chips)
    if (QRect(c->mapTo(strip->viewport(), QPoint(0, 0)), c->size()).left() >= 0) {
      shown = c;
      break;
    }
  ASSERT_NE(shown, nullptr);
  const QPoint at = shown->rect().center();
  QTest::mousePress(shown, Qt::LeftButton, {}, at);
  QTest::mouseMove(shown, at + QPoint(1, 0));
  QTest::mouseRelease(shown, Qt::LeftButton, {}, at + QPoint(1, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(root.gen().purchaseDraft().state().lines.size(), 1u);
}
