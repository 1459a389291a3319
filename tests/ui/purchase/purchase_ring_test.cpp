// The purchase form of the real home shell by keyboard alone, in the panel and in the side sheet
// at 1280 × 720 (the smallest window takes bills on the keypad instead): at every stop that draws
// the focus ring ("Pending" at the strip's right end, the total, the account chip, the item chips
// and a line's remove button among them) the ring lies whole in the viewport of every scroll area
// around the control.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "../keyboard_walk.h"
#include "../ring_checks.h"
#include "purchase_fixture.h"
#include "ui/purchase/entry_footer.h"

using namespace kestrava;
using namespace kestrava::testing;

TEST(PurchaseRing, EveryStopOfTheBillShowsItsRingWhole) {
  struct Host {
    QSize size;
    int tab;  // the shell's tab Ctrl+N is pressed on
    bool sheet;
  };
  for (const Host& h : {Host{{1280, 720}, 1, false}, Host{{1280, 720}, 2, true}}) {
    for (const char* lang : {"en", "ml"}) {
      SCOPED_TRACE(std::string(lang) + " " + std::to_string(h.size.width()) + (h.sheet ? " sheet" : " panel"));
      Root root(h.size);
      passGate(root, QString::fromLatin1(lang));
      // ₹980 paid of ₹1,000 for a party: the round-off choice and the account chip show.
      PurchaseDraftCubit& draft = root.gen().purchaseDraft();
      const std::string ravi = test::wait(root.gen().ledger().addParty(PartiesCompanion::insert("Ravi")));
      ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().party(ravi) != nullptr; }));
      draft.setParty(ravi);
      const int64_t line = draft.addLine(itemId(root, "CC"), 10000);
      draft.updateLine(line, {.kg = "10", .bag = "0"});
      draft.setPaidFull(false);
      draft.setPaid("980");
      QCoreApplication::processEvents();
      shellOf(root)->setCurrentTab(h.tab);
      QCoreApplication::processEvents();
      QTest::keyClick(walk::focused() ? walk::focused() : shellOf(root), Qt::Key_N, Qt::ControlModifier);
      ASSERT_TRUE(waitFor([&] { return visibleForm(root) && slidIn(root); }));
      PurchaseEntry* form = visibleForm(root);
      EXPECT_EQ(!openOverlays(&root.window()).isEmpty(), h.sheet);
      QWidget* column = columnOf(form);
      ASSERT_NE(column, nullptr);
      auto* party = form->findChild<QWidget*>(QStringLiteral("partyField"));
      ASSERT_TRUE(waitFor([&] { return party && party->isVisible(); }));
      walk::keepActive(column);
      party->setFocus(Qt::OtherFocusReason);
      ASSERT_TRUE(waitFor([&] { return walk::focused() == party; }));
      std::set<std::string> ringed;
      for (int i = 0; i < 40; ++i) {
        QWidget* now = walk::tab(column);
        ASSERT_NE(now, nullptr);
        if (FocusRing::wantsRing(now)) {
          EXPECT_TRUE(waitFor([] { return ringNotWhole().empty(); })) << ringNotWhole();
          ringed.insert(walk::nameOf(now));
          if (now->objectName() == QLatin1String("restPending"))
            saveShot(&root.window(), QStringLiteral("purchase/ring_pending_%1_%2%3")
                                         .arg(QLatin1String(lang))
                                         .arg(h.size.width())
                                         .arg(h.sheet ? QStringLiteral("_sheet") : QStringLiteral("_panel")));
        }
        if (now->objectName() == QLatin1String("saveButton")) break;
      }
      for (const char* want : {"entryTotal", "restRoundOff", "restPending", "accountChip", "lineRemove"})
        EXPECT_TRUE(ringed.count(want)) << want << " not met with its ring";
      EXPECT_TRUE(std::any_of(ringed.begin(), ringed.end(), [](const std::string& n) {
        return n.rfind("itemChip_", 0) == 0;
      })) << "no item chip met with its ring";
      if (h.sheet) {
        walk::press(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
      }
      draft.clear();
    }
  }
}
