// The inline panel on the laptop sizes the shop uses: the bill's head and the footer in view with
// the lines scrolling between them, slim scroll bars and no sideways one; pictures with five lines
// in both languages. And the party field, which only ever shows the draft's own party.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "l10n/app_localizations.h"
#include "purchase_fixture.h"
#include "ui/controls/period_bar.h"
#include "ui/keypad/fit_label.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/line_editor.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

PurchaseEntry* panelForm(Root& root) {
  PurchaseEntry* form = nullptr;
  EXPECT_TRUE(waitFor([&] { return (form = visibleForm(root)) != nullptr; }));
  return form;
}

std::string fiveLineBill(Root& root) {
  PartiesInsert opt;
  opt.place = std::string("Kodungallur");
  const std::string id = test::wait(root.gen().ledger().addParty(PartiesCompanion::insert("Raveendran Menon", opt)));
  EXPECT_TRUE(waitFor([&] { return root.gen().ledger().state().party(id) != nullptr; }));
  PurchaseDraftCubit& d = root.gen().purchaseDraft();
  d.setParty(id);
  const char* codes[] = {"CC", "DA", "BP", "CC", "DA"};
  for (int i = 0; i < 5; ++i) {
    const int64_t line = d.addLine(itemId(root, codes[i]), 3000 + 500 * i);
    d.updateLine(line, {.kg = std::to_string(20 + 5 * i)});
  }
  d.setPaidFull(false);
  d.setPaid("1000");
  return id;
}

}  // namespace

TEST(PurchasePanelFit, TheBillsHeadThreeLinesAndTheFooterShowAtOnceAndTheLinesScroll) {
  struct Tab {
    int index;
    const char* name;
  };
  for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
    for (const char* lang : {"en", "ml"}) {
      const QString tag =
          QStringLiteral("%1_%2x%3").arg(QString::fromLatin1(lang)).arg(size.width()).arg(size.height());
      SCOPED_TRACE(tag.toStdString());
      Root root(size);
      passGate(root, QString::fromLatin1(lang));
      fiveLineBill(root);
      // The panel stands beside the summary and the trades list at the window's full height.
      for (const Tab tab : {Tab{0, "summary"}, Tab{1, "trades"}}) {
        SCOPED_TRACE(tab.name);
        shellOf(root)->setCurrentTab(tab.index);
        QCoreApplication::processEvents();
        PurchaseEntry* form = panelForm(root);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(openOverlays(&root.window()).isEmpty()) << "the panel fits: no side sheet";
        QCoreApplication::processEvents();
        auto* scroll = form->findChild<QScrollArea*>(QStringLiteral("entryScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
        EXPECT_EQ(hiddenPart(form->findChild<QLineEdit*>(QStringLiteral("partyField"))), "");
        EXPECT_EQ(hiddenPart(form->codeBox()), "");
        const auto& lines = form->draft()->state().lines;
        // Three lines at once, the rest scrolling between the head and the footer.
        for (size_t i = 0; i < 3; ++i) {
          LineEditor* line = form->editorOf(lines[i].id);
          ASSERT_NE(line, nullptr);
          EXPECT_EQ(hiddenPart(line), "") << "line " << i + 1;
        }
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "five lines need the lines to scroll";
        EXPECT_EQ(hiddenPart(form->footer()), "");
        EXPECT_EQ(hiddenPart(form->footer()->saveButton()), "");
        EXPECT_EQ(hiddenPart(form->footer()->paidField()), "");
        // No sideways bar anywhere in the panel; the vertical ones are the slim themed kind.
        for (QScrollBar* bar : form->findChildren<QScrollBar*>()) {
          if (bar->orientation() == Qt::Horizontal && bar->parentWidget() &&
              bar->parentWidget()->parentWidget() == scroll) {
            EXPECT_FALSE(bar->isVisible()) << "sideways bar on the lines";
          }
          if (bar->isVisible()) {
            EXPECT_LE(bar->orientation() == Qt::Vertical ? bar->width() : bar->height(), 12) << nameOf(bar);
          }
        }
        // Beside it the period bar keeps to its chips' height over an empty list, with no band around it.
        for (PeriodBar* bar : root.window().findChildren<PeriodBar*>()) {
          if (bar->isVisible()) {
            EXPECT_LE(bar->height(), bar->sizeHint().height()) << "period bar stretched";
          }
        }
        saveShot(&root.window(),
                 QStringLiteral("purchase_panel_five_lines_%1_").arg(QString::fromLatin1(tab.name)) + tag);
      }
    }
  }
}

// A search typed into one form's party field must not come back once the draft got a party some
// other way (here through the other tab's panel, as after Add "Ravi"): after the save it would
// read "Ravi" while the next bill goes out as walk-in.
TEST(PurchasePartyField, ShowsOnlyTheDraftsPartyAfterItWasSetElsewhere) {
  Root root(QSize(1280, 720));
  passGate(root);
  HomeShell* shell = shellOf(root);
  PurchaseEntry* summaryForm = panelForm(root);
  ASSERT_NE(summaryForm, nullptr);
  auto* summaryField = summaryForm->findChild<QLineEdit*>(QStringLiteral("farmerField"));
  summaryField->setFocus();
  QTest::keyClicks(summaryField, QStringLiteral("Ravi"));
  ASSERT_TRUE(summaryForm->farmerPopup()->isVisible());

  shell->setCurrentTab(1);
  QCoreApplication::processEvents();
  PurchaseEntry* tradesForm = nullptr;
  ASSERT_TRUE(waitFor([&] { return (tradesForm = visibleForm(root)) && tradesForm != summaryForm; }));
  auto* tradesField = tradesForm->findChild<QLineEdit*>(QStringLiteral("farmerField"));
  tradesField->setFocus();
  QTest::keyClicks(tradesField, QStringLiteral("Ravi"));
  QTest::keyClick(tradesField, Qt::Key_Return);
  PurchaseDraftCubit& draft = root.gen().purchaseDraft();
  ASSERT_TRUE(
      waitFor([&] { return draft.state().partyId && root.gen().ledger().state().party(draft.state().partyId); }));
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == tradesForm->codeBox(); }));
  QTest::keyClicks(tradesForm->codeBox(), QStringLiteral("10 cc @40"));
  QTest::keyClick(tradesForm->codeBox(), Qt::Key_Return);
  ASSERT_EQ(draft.state().lines.size(), 1u);
  QTest::keyClick(tradesForm->codeBox(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().bills().size() == 1 && !tradesForm->saving(); }));
  ASSERT_FALSE(draft.state().partyId.has_value());

  // Back on the summary tab the field is empty with its list shut, as the draft (walk-in) is.
  shell->setCurrentTab(0);
  QCoreApplication::processEvents();
  ASSERT_TRUE(waitFor([&] { return summaryForm->isVisible(); }));
  EXPECT_TRUE(summaryField->isVisible());
  EXPECT_EQ(summaryField->text(), QString());
  EXPECT_FALSE(summaryForm->farmerPopup()->isVisible());
  EXPECT_EQ(tradesField->text(), QString());
}

// One place for every line's net weight: in its head row, above the fields, whole (on up to three
// lines where the row is narrow), for a line with a bag deduction as for any other; and three lines
// still show between the bill's head and its footer, in the side sheet as in the panel, at both
// laptop sizes and in both languages. A long Malayalam name with a typed bag once sent only that
// line's net weight to a row of its own, and with it the third line out of sight in the sheet.
TEST(PurchasePanelFit, EveryLinesNetWeightStandsInItsHeadRowAndThreeLinesShow) {
  struct Host {
    int tab;
    bool sheet;
    const char* name;
  };
  for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
    for (const char* lang : {"en", "ml"}) {
      for (const Host h : {Host{0, false, "panel"}, Host{2, true, "sheet"}}) {
        const QString tag = QStringLiteral("%1_%2_%3x%4")
                                .arg(QString::fromLatin1(h.name), QString::fromLatin1(lang))
                                .arg(size.width())
                                .arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        Root root(size);
        passGate(root, QString::fromLatin1(lang));
        fiveLineBill(root);
        PurchaseDraftCubit& d = root.gen().purchaseDraft();
        // The second line is the long-named one; a typed bag makes its net weight the longest text.
        d.updateLine(d.state().lines[1].id, {.kg = "987.25", .bag = "12.5"});
        shellOf(root)->setCurrentTab(h.tab);
        QCoreApplication::processEvents();
        if (h.sheet) {
          QWidget* f = QApplication::focusWidget();
          QTest::keyClick(f ? f : shellOf(root), Qt::Key_N, Qt::ControlModifier);
          // The sheet slides in from the right edge; measured once it has come to rest.
          ASSERT_TRUE(waitFor([&] {
            const QList<Overlay*> open = openOverlays(&root.window());
            return open.size() == 1 && open[0]->panel()->geometry().right() == open[0]->width() - 1 &&
                   open[0]->panel()->findChildren<QPropertyAnimation*>().isEmpty();
          }));
        }
        PurchaseEntry* form = panelForm(root);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(!openOverlays(&root.window()).isEmpty(), h.sheet);
        QCoreApplication::processEvents();
        const auto& lines = d.state().lines;
        for (size_t i = 0; i < lines.size(); ++i) {
          LineEditor* e = form->editorOf(lines[i].id);
          ASSERT_NE(e, nullptr);
          auto* net = e->findChild<FitLabel*>(QStringLiteral("lineNet"));
          auto* name = e->findChild<FitLabel*>(QStringLiteral("lineName"));
          ASSERT_TRUE(net && name);
          const QRect netAt(net->mapTo(e, QPoint(0, 0)), net->size());
          const QRect nameAt(name->mapTo(e, QPoint(0, 0)), name->size());
          const int fieldsTop = e->kgField()->mapTo(e, QPoint(0, 0)).y();
          EXPECT_LE(netAt.bottom(), fieldsTop) << "line " << i + 1 << "'s net weight is not in its head row";
          EXPECT_LT(nameAt.right(), netAt.left() + 1) << "line " << i + 1;
          // Whole: on one line or broken into lines, but never cut.
          EXPECT_EQ(net->shownText().replace(QLatin1Char('\n'), QLatin1Char(' ')), net->text()) << "line " << i + 1;
          EXPECT_EQ(name->shownText(), name->text()) << "line " << i + 1;
          if (i < 3) {
            EXPECT_EQ(hiddenPart(e), "") << "line " << i + 1;
          }
        }
        EXPECT_EQ(hiddenPart(form->codeBox()), "");
        EXPECT_EQ(hiddenPart(form->footer()), "");
        EXPECT_EQ(hiddenPart(form->footer()->saveButton()), "");
        saveShot(&root.window(), QStringLiteral("purchase_net_in_head_") + tag);
      }
    }
  }
}
