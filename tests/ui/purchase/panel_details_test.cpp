// The purchase panel beside the summary and the trades screens: one typed code for both, what the
// code box says is wrong, and messages after a save that leave the footer clear.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "l10n/app_localizations.h"
#include "purchase_fixture.h"
#include "ui/focus_ring.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/paid_with_form.h"

#include <string_view>

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// The form of the panel on the shell's tab `tab` (0 summary, 1 trades), once it shows.
PurchaseEntry* panelFormOnTab(Root& root, int tab) {
  // The wait also asks for no open overlay, because visibleForm looks into the overlays first and
  // would hand back a side sheet's form in place of the panel's.
  shellOf(root)->setCurrentTab(tab);
  PurchaseEntry* form = nullptr;
  waitFor([&] {
    form = visibleForm(root);
    return form && form->isVisible() && openOverlays(&root.window()).isEmpty();
  });
  // After a wait that ran out this is the last lookup, possibly null, so callers assert on it
  // before use.
  return form;
}

QString shownCodeErrorsOf(PurchaseEntry* form) {
  // A hidden label counts as no error even if it still holds text, so the tests compare what the
  // trader can see.
  auto* l = in<QLabel>(form, "codeErrors");
  return l && l->isVisible() ? l->text() : QString();
}

}  // namespace

TEST(PanelDetails, TheCodeTypedOnOneTabIsTheOtherTabsAndClearingEitherClearsBoth) {
  // Four runs, each on a fresh root: two languages, and Clear pressed once on the summary and once
  // on the trades tab.
  for (const bool ml : {false, true}) {
    for (const int clearOn : {0, 1}) {
      SCOPED_TRACE(std::string(ml ? "ml" : "en") + " clear on tab " + std::to_string(clearOn));
      Root root(QSize(1280, 720));
      passGate(root, ml ? QStringLiteral("ml") : QStringLiteral("en"));
      PurchaseEntry* summary = panelFormOnTab(root, 0);
      ASSERT_NE(summary, nullptr);
      summary->codeBox()->setFocus();
      QTest::keyClicks(summary->codeBox(), QStringLiteral("12 cc"));
      // Return turns the entry into a line, so the later Clear has both a line and an unfinished
      // code to remove.
      QTest::keyClick(summary->codeBox(), Qt::Key_Return);
      ASSERT_EQ(root.gen().purchaseDraft().state().lines.size(), 1u);
      // 1e400 is past the range of a double, which ends near 1.8e308. No Return follows, so the
      // error has to show from the typing alone.
      QTest::keyClicks(summary->codeBox(), QStringLiteral("1e400"));
      const QString errors = shownCodeErrorsOf(summary);
      EXPECT_FALSE(errors.isEmpty());

      PurchaseEntry* trades = panelFormOnTab(root, 1);
      ASSERT_NE(trades, nullptr);
      // The two tabs must have forms of their own; with one shared widget the checks below would
      // compare a box with itself.
      ASSERT_NE(trades, summary);
      EXPECT_EQ(trades->codeBox()->text(), "1e400");
      EXPECT_EQ(shownCodeErrorsOf(trades), errors);
      if (clearOn == 0 && !ml) saveShot(&root.window(), QStringLiteral("panel_details/code_on_trades_en"));
      if (clearOn == 0 && ml) saveShot(&root.window(), QStringLiteral("panel_details/code_on_trades_ml"));
      // Typed on the trades tab, it is the summary's too.
      trades->codeBox()->setFocus();
      // Backspace takes the last character, 1e400 to 1e40, and the draft must hold the shorter
      // text at once. This is the way back, from the trades box into the shared draft.
      QTest::keyClick(trades->codeBox(), Qt::Key_Backspace);
      EXPECT_EQ(root.gen().purchaseDraft().state().code, "1e40");

      // With clearOn 0 this returns to the summary, whose box must have taken up the 1e40 typed on
      // the trades tab while it was hidden.
      PurchaseEntry* clearing = panelFormOnTab(root, clearOn);
      ASSERT_NE(clearing, nullptr);
      EXPECT_EQ(clearing->codeBox()->text(), "1e40");
      // The button may stand beside the form rather than in it, so the search starts at the form's
      // parent and widens to the whole card or sheet.
      auto* clear = clearing->parentWidget()->findChild<QToolButton*>(QStringLiteral("clearBill"));
      if (!clear) clear = columnOf(clearing)->findChild<QToolButton*>(QStringLiteral("clearBill"));
      ASSERT_NE(clear, nullptr);
      ASSERT_TRUE(clear->isVisible());
      QTest::mouseClick(clear, Qt::LeftButton);
      EXPECT_TRUE(clearing->codeBox()->text().isEmpty());
      EXPECT_TRUE(shownCodeErrorsOf(clearing).isEmpty());

      // 1 - clearOn is the tab where Clear was not pressed. Its form was hidden during the click
      // and must still come up empty, without the old error.
      PurchaseEntry* other = panelFormOnTab(root, 1 - clearOn);
      ASSERT_NE(other, nullptr);
      EXPECT_TRUE(other->codeBox()->text().isEmpty()) << other->codeBox()->text().toStdString();
      EXPECT_TRUE(shownCodeErrorsOf(other).isEmpty()) << shownCodeErrorsOf(other).toStdString();
      EXPECT_TRUE(root.gen().purchaseDraft().state().lines.empty());
    }
  }
}

// What the code box says about a zero rate, figures beyond the limits and a word that is no code.
TEST(PanelDetails, TheCodeBoxSaysWhatIsWrong) {
  for (const bool ml : {false, true}) {
    SCOPED_TRACE(ml ? "ml" : "en");
    Root root(QSize(1280, 720));
    passGate(root, ml ? QStringLiteral("ml") : QStringLiteral("en"));
    const AppLocalizations& t = appLocalizations(ml);
    // The separator between two errors from one entry: "abc cc" has an unknown code and also a CC
    // without a weight. It is not ASCII, hence fromUtf8.
    const QString dot = QString::fromUtf8(" · ");
    struct Case {
      const char* typed;
      QString errors;
    };
    // The expected texts come from the localizations of the running language, so one table serves
    // both runs. Codes are named in capitals: a typed "abc" is reported as ABC.
    const Case cases[] = {
        {"12 cc @0", t.rateZeroError()},
        {"12 cc @ 0.00", t.rateZeroError()},
        {"12 cc @", t.rateMissingError()},
        {"100000 cc", t.weightTooLarge()},
        {"12 cc @10000000", t.amountTooLarge()},
        {"0 cc", t.zeroWeightError()},
        {"abc cc", t.unknownCodeError(QStringLiteral("ABC")) + dot + t.noWeightError(QStringLiteral("CC"))},
        {"cc", t.noWeightError(QStringLiteral("CC"))},
        {"12 abc", t.unknownCodeError(QStringLiteral("ABC"))},
        {"12.5", t.noItemCodeError(QStringLiteral("12.5"))},
    };
    PurchaseEntry* form = panelFormOnTab(root, 0);
    ASSERT_NE(form, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      form->codeBox()->setFocus();
      // A refused entry stays in the box, so each case first wipes the one before; otherwise its
      // keys would be added to the old text.
      form->codeBox()->selectAll();
      QTest::keyClick(form->codeBox(), Qt::Key_Delete);
      QTest::keyClicks(form->codeBox(), QString::fromLatin1(c.typed));
      QTest::keyClick(form->codeBox(), Qt::Key_Return);
      EXPECT_EQ(shownCodeErrorsOf(form), c.errors);
      // The cases share one draft, so a line let through by one case would fail the later ones
      // too.
      EXPECT_TRUE(root.gen().purchaseDraft().state().lines.empty()) << "a refused entry made a line";
      EXPECT_EQ(form->codeBox()->text(), QString::fromLatin1(c.typed)) << "the typing is kept";
      // The string_view makes this a comparison of characters; two plain char pointers would be
      // compared by address.
      if (std::string_view(c.typed) == "abc cc")
        saveShot(&root.window(), QStringLiteral("panel_details/code_errors_") + (ml ? "ml" : "en"));
    }
  }
}

namespace {

// Where the message overlaps a control of the panel's footer or the side rail, as "name" for each;
// empty when none.
std::string coveredBy(const QWidget* bar, EntryFooter* footer) {
  std::string out;
  const QWidget* window = bar->window();
  // This rectangle is relative to the bar's parent while the controls are mapped to the window, so
  // the comparison needs a parent that starts at the window's top left corner.
  const QRect b = bar->geometry();
  auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
  const QWidget* parts[] = {footer->saveButton(), footer->findChild<QWidget*>(QStringLiteral("paidRow")),
                            footer->paidField(),  footer->accountChip(),
                            footer->totalText(),  window->findChild<QWidget*>(QStringLiteral("sideRail"))};
  for (const QWidget* w : parts) {
    // Missing and hidden parts are passed over, so an empty result speaks only for the parts on
    // show.
    if (!w || !w->isVisible()) continue;
    // Touching is not overlapping: a bar whose last row is 599 and a button whose first row is 600
    // do not intersect.
    if (rectOf(w).intersects(b)) out += nameOf(w) + " ";
  }
  return out;
}

SnackBar* shownMessage(Root& root) {
  // A withdrawn message can still be among the window's children, so being visible is not enough
  // to count as shown.
  for (SnackBar* m : root.window().findChildren<SnackBar*>())
    if (!m->isWithdrawn() && m->isVisible()) return m;
  return nullptr;
}

}  // namespace

// "Saved … Undo" after a save and "Could not save" after a failed one stand clear of Save, the
// paid row and the total, the controls pressed next, and off the side rail; both stay inside the
// window.
TEST(PanelDetails, MessagesAfterASaveLeaveTheFooterClear) {
  for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
    for (const bool ml : {false, true}) {
      const std::string tag = std::to_string(size.width()) + (ml ? "_ml" : "_en");
      SCOPED_TRACE(tag);
      Root root(size);
      passGate(root, ml ? QStringLiteral("ml") : QStringLiteral("en"));
      const AppLocalizations& t = appLocalizations(ml);
      PurchaseEntry* form = panelFormOnTab(root, 0);
      ASSERT_NE(form, nullptr);
      ASSERT_EQ(columnOf(form)->objectName(), QStringLiteral("purchasePanelCard")) << "the panel, not a sheet";
      EntryFooter* footer = form->footer();
      auto addLine = [&] {
        form->codeBox()->setFocus();
        QTest::keyClicks(form->codeBox(), QStringLiteral("12 cc @30"));
        QTest::keyClick(form->codeBox(), Qt::Key_Return);
        // Exactly one line also proves that the save before it emptied the draft: a line left over
        // would make two.
        return root.gen().purchaseDraft().state().lines.size() == 1;
      };

      ASSERT_TRUE(addLine());
      QTest::mouseClick(footer->saveButton(), Qt::LeftButton);
      // liveBills gives SIZE_MAX while a form is saving, so the count can equal 1 only once the
      // save is over.
      ASSERT_TRUE(waitFor([&] { return liveBills(root) == 1 && shownMessage(root); }));
      SnackBar* saved = shownMessage(root);
      ASSERT_NE(saved->actionButton(), nullptr) << "the saved message offers Undo";
      // Pending layout and move events are handled first, so that the geometry read below is the
      // settled one.
      QCoreApplication::processEvents();
      EXPECT_EQ(coveredBy(saved, footer), "") << saved->geometry().x() << "," << saved->geometry().y();
      EXPECT_TRUE(root.window().rect().contains(saved->geometry()));
      saveShot(&root.window(), QStringLiteral("panel_details/saved_message_") + QString::fromStdString(tag));

      // From here SQLite aborts each insert into bills, so the save fails in the book itself.
      // Waiting for the statement keeps the click from getting ahead of the trigger.
      test::wait(root.gen().database().customStatement(
          "CREATE TRIGGER refuse_bills BEFORE INSERT ON bills BEGIN SELECT RAISE(ABORT, 'disk refused'); END"));
      ASSERT_TRUE(addLine());
      QTest::mouseClick(footer->saveButton(), Qt::LeftButton);
      ASSERT_TRUE(waitFor([&] {
        // The saved message may still be up, so the wait goes by the text and not by the mere
        // presence of a message.
        SnackBar* m = shownMessage(root);
        return m && m->text() == t.billSaveFailed();
      }));
      SnackBar* failed = shownMessage(root);
      QCoreApplication::processEvents();
      EXPECT_EQ(coveredBy(failed, footer), "") << failed->geometry().x() << "," << failed->geometry().y();
      EXPECT_TRUE(root.window().rect().contains(failed->geometry()));
      EXPECT_EQ(root.gen().purchaseDraft().state().lines.size(), 1u) << "the failed save kept the line";
      saveShot(&root.window(), QStringLiteral("panel_details/failed_message_") + QString::fromStdString(tag));
    }
  }
}
