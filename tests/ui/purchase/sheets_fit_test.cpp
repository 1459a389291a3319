// The small sheets around purchase entry keep their buttons in view: the paid-with sheet grows for
// its error line, and the today's-rates dialog scrolls its rates inside its card with Skip and Save
// always shown.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "l10n/app_localizations.h"
#include "purchase_fixture.h"
#include "ui/forms/todays_rates_form.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/paid_with_form.h"

using namespace kestrava;
using namespace kestrava::testing;
using kestrava::forms::showTodaysRates;
using kestrava::forms::TodaysRatesForm;

namespace {}  // namespace

TEST(SheetsFit, ThePaidWithSheetGrowsForItsErrorLine) {
  for (const QSize size : {QSize(1280, 720), QSize(900, 700), QSize(400, 800)}) {
    SCOPED_TRACE(size.width());
    Root root(size);
    passGate(root);
    test::wait(root.gen().ledger().addAccount("Bank"));
    test::wait(root.gen().ledger().addAccount("Co-op"));
    ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().openAccounts().size() == 3; }));
    // The task is held and not waited for: it ends when the sheet is answered, and the clicks that
    // answer it come later in this same test.
    std::optional<QCoro::Task<std::optional<std::vector<PaidWithRow>>>> task;
    task.emplace(showPaidWith(&root.window(), root.gen().ledger(), 100000, {}));
    PaidWithForm* form = nullptr;
    // The form can be found before it is on screen, so the wait asks for both and leaves the
    // pointer set for the steps below.
    ASSERT_TRUE(waitFor([&] { return (form = root.window().findChild<PaidWithForm*>()) && form->isVisible(); }));
    // The sheet opens with no rows given, and the field payAmount1 used next belongs to the second
    // row, so that row has to be added first.
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("addSplit")), Qt::LeftButton);
    QLineEdit* amount = nullptr;
    ASSERT_TRUE(waitFor([&] { return (amount = form->findChild<QLineEdit*>(QStringLiteral("payAmount1"))); }));
    // More than the total: Enter refuses and says why.
    amount->setFocus();
    // Typed in rupees against a total of 100000 paise, so ₹1,50,000 is set against ₹1,000.
    QTest::keyClicks(amount, QStringLiteral("150000"));
    QTest::keyClick(amount, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return form->errorShown(); })) << "Enter in the amount did nothing";
    QCoreApplication::processEvents();
    // The sheet may need further turns of the event loop to take its new height, so the save
    // button is polled. hiddenPart gives an empty string when the widget is in full view,
    // otherwise text that serves as the failure message.
    ASSERT_TRUE(waitFor([&] {
      return hiddenPart(form->findChild<QPushButton*>(QStringLiteral("paidWithSave"))).empty();
    })) << hiddenPart(form->findChild<QPushButton*>(QStringLiteral("paidWithSave")));
    EXPECT_EQ(hiddenPart(form->findChild<QPushButton*>(QStringLiteral("paidWithCancel"))), "");
    EXPECT_EQ(hiddenPart(form->findChild<QLabel*>(QStringLiteral("paidWithError"))), "");
    auto* sheetScroll = root.window().findChild<QScrollArea*>(QStringLiteral("formSheetScroll"));
    ASSERT_NE(sheetScroll, nullptr);
    // Growing is what is tested: a scroll bar here would mean the error line was fitted in by
    // scrolling instead.
    EXPECT_FALSE(sheetScroll->verticalScrollBar()->isVisible());
    saveShot(&root.window(), QStringLiteral("paid_with_error_en_%1").arg(size.width()));
    // Closes the sheet and waits for it to go, so that nothing is left open when root is destroyed
    // at the end of the round.
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("paidWithCancel")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
  }
}

TEST(SheetsFit, TheRatesDialogScrollsInsideItsCardWithSkipAndSaveShown) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    Root root(QSize(1280, 720));
    passGate(root, QString::fromLatin1(lang));
    // Enough coded items that the rates cannot all stand in the window at once.
    const size_t before = root.gen().ledger().state().items().size();
    // The codes run from Q0 to Q15, and the last of them names the field looked up further down.
    for (int i = 0; i < 16; ++i) {
      ItemsInsert opt;
      opt.code = Value<Nullable<std::string>>(Nullable<std::string>("Q" + std::to_string(i)));
      test::wait(root.gen().ledger().addItem(
          ItemsCompanion::insert("Item " + std::to_string(i), "ഇനം " + std::to_string(i), opt)));
    }
    // Counted from the number before the loop, so the items a new book may already hold do not
    // matter.
    ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().items().size() == before + 16; }));
    std::optional<QCoro::Task<>> task;
    task.emplace(showTodaysRates(&root.window(), root.gen(), true));
    TodaysRatesForm* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = root.window().findChild<TodaysRatesForm*>()) && form->isVisible(); }));
    // Gives the layout time to settle, as the checks below measure positions once and do not wait.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(hiddenPart(form->saveButton()), "");
    EXPECT_EQ(hiddenPart(form->cancelButton()), "");
    Overlay* o = Overlay::of(form);
    ASSERT_NE(o, nullptr);
    // Card and scroll bars are both mapped to window coordinates, since their own positions are
    // relative to different parents.
    const QRect card(o->panel()->mapTo(&root.window(), QPoint(0, 0)), o->panel()->size());
    // Every shown scroll bar stands inside the card, clear of its rounded corners.
    int shown = 0;
    for (QScrollBar* bar : o->findChildren<QScrollBar*>()) {
      // A scroll area owns its bars even while they are not needed, so hidden ones are left out of
      // both the count and the position checks.
      if (!bar->isVisible()) continue;
      ++shown;
      const QRect r(bar->mapTo(&root.window(), QPoint(0, 0)), bar->size());
      EXPECT_LE(r.right(), card.right() - 16) << nameOf(bar->parentWidget());
      EXPECT_GE(r.top(), card.top() + 16);
      EXPECT_LE(r.bottom(), card.bottom() - 16);
    }
    EXPECT_EQ(shown, 1) << "the rates scroll, and nothing else";
    // The last rate, reached by the keyboard, comes into view.
    auto* last = root.window().findChild<QWidget*>(QStringLiteral("rate_Q15Field"));
    ASSERT_NE(last, nullptr);
    // The named widget may be the line edit itself or a wrapper around one. The cast gives null
    // for a wrapper, and the edit is then searched for inside it.
    auto* edit = qobject_cast<QLineEdit*>(last);
    if (!edit) edit = last->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // Focus is given with the Tab reason, as a keyboard user would bring it, and nothing here
    // scrolls by hand. The view has to follow the focus by itself.
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitFor([&] { return hiddenPart(edit).empty(); })) << hiddenPart(edit);
    // Checked again after the scroll, to show that Save stays in place while the rates move.
    EXPECT_EQ(hiddenPart(form->saveButton()), "");
    saveShot(&root.window(), QStringLiteral("rates_prompt_%1_1280x720").arg(QString::fromLatin1(lang)));
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
  }
}
