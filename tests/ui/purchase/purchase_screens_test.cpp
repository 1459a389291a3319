// Pictures of the purchase screens in both languages at both window sizes: the empty form, a form
// with three lines and an underlined error, the paid-with sheet and the side sheet.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QVariantAnimation>

#include "l10n/app_localizations.h"
#include "purchase_fixture.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/paid_with_form.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// Ctrl+N's form is there and has slid into place (the panel or side sheet slides over 250 ms).
bool formSlidIn(Root& root) {
  return waitFor([&] {
    if (!visibleForm(root)) return false;
    for (const QVariantAnimation* a : root.window().findChildren<QVariantAnimation*>())
      if (a->state() == QAbstractAnimation::Running && a->duration() == 250) return false;
    return true;
  });
}

}  // namespace

TEST(PurchaseScreens, BothLanguagesAtBothSizes) {
  for (const char* lang : {"en", "ml"}) {
    for (const QSize size : {QSize(1280, 720), QSize(950, 720)}) {
      const QString tag = QStringLiteral("%1_%2x%3").arg(lang).arg(size.width()).arg(size.height());
      SCOPED_TRACE(tag.toStdString());
      Root root(size);
      passGate(root, QString::fromLatin1(lang));
      test::wait(root.gen().ledger().addAccount("Bank"));
      HomeShell* shell = shellOf(root);
      QTest::keyClick(shell, Qt::Key_N, Qt::ControlModifier);
      ASSERT_TRUE(formSlidIn(root));
      PurchaseEntry* form = visibleForm(root);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(size.width() < 960, !openOverlays(&root.window()).isEmpty());
      saveShot(&root.window(), QStringLiteral("purchase_empty_") + tag);

      // Three lines from the code box, then a pair with an unknown code still in the box.
      CodeBox* box = form->codeBox();
      box->setFocus();
      QTest::keyClicks(box, QStringLiteral("22.5 cc @38 10 da @420 5 bp"));
      QTest::keyClick(box, Qt::Key_Return);
      ASSERT_EQ(form->draft()->state().lines.size(), 3u);
      QTest::keyClicks(box, QStringLiteral("12 XX 3"));
      QCoreApplication::processEvents();
      box->repaint();
      EXPECT_EQ(box->underlinedSpans(), (std::vector<std::pair<int, int>>{{3, 5}}));
      auto* errors = in<QLabel>(form, "codeErrors");
      EXPECT_EQ(errors->text(), appLocalizations(QLatin1String(lang) == "ml").unknownCodeError("XX"));
      saveShot(&root.window(), QStringLiteral("purchase_three_lines_") + tag);

      // The paid-with sheet of the walk-in bill, split over two accounts.
      auto* chip = in<QAbstractButton>(form, "accountChip");
      ASSERT_NE(chip, nullptr);
      ASSERT_TRUE(chip->isVisible());
      QTest::mouseClick(chip, Qt::LeftButton);
      ASSERT_TRUE(waitFor([&] { return root.window().findChild<PaidWithForm*>() != nullptr; }));
      auto* sheet = root.window().findChild<PaidWithForm*>();
      QTest::mouseClick(in<QPushButton>(sheet, "addSplit"), Qt::LeftButton);
      auto* amount = in<QLineEdit>(sheet, "payAmount1");
      ASSERT_NE(amount, nullptr);
      QTest::keyClicks(amount, QStringLiteral("500"));
      QTest::qWait(50);
      saveShot(&root.window(), QStringLiteral("purchase_paid_with_") + tag);
      QTest::mouseClick(in<QPushButton>(sheet, "paidWithSave"), Qt::LeftButton);
      ASSERT_TRUE(waitFor([&] { return form->draft()->state().paidWith.size() == 2; }));
      EXPECT_EQ(form->footer()->accountChip()->label(), appLocalizations(QLatin1String(lang) == "ml").split());

      // The side sheet over the Stock tab, also where the panel would fit.
      if (openOverlays(&root.window()).isEmpty()) {
        shell->setCurrentTab(2);
        shell->setFocus();
        QTest::keyClick(shell, Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(formSlidIn(root));
        ASSERT_EQ(openOverlays(&root.window()).size(), 1);
      }
      EXPECT_EQ(openOverlays(&root.window()).front()->panel()->width(), std::min(440, size.width()));
      saveShot(&root.window(), QStringLiteral("purchase_side_sheet_") + tag);
    }
  }
}
