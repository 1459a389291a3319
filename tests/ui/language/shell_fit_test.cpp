// Nothing in the home shell's header, the trades period bar beside the purchase panel, the list
// rows and the stat tiles is cut at the desktop sizes in either language: every text fits, or ends
// in "…" with the whole text as its tooltip. Pictures: <build>/screenshots/language/fit_*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include "../text_fit.h"
#include "language_fixture.h"
#include "ui/controls/list_row.h"
#include "ui/controls/period_bar.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/stat_tile.h"
#include "ui/keypad/fit_label.h"

namespace kestrava::testing {
namespace {

// The part of `w` that can be seen: inside every scroll viewport and widget above it.
QRect seen(QWidget* w) {
  QRect r = onWindow(w);
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) r &= onWindow(p);
  return r;
}

// Whether `w` stands in a strip that scrolls sideways (its scroll bar shown): a chip past the
// strip's edge is reached by scrolling, not cut.
bool inSidewaysStrip(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p))
      if (area->horizontalScrollBar()->isVisible() && area->horizontalScrollBar()->maximum() > 0) return true;
  return false;
}

// Every shown text under `top` fits, or is cut with "…" and shows the whole text as a tooltip.
// Chips stand whole in sight or are cut the same way; nothing is clipped by a scroll viewport
// unless that viewport scrolls (lists up and down, chip strips sideways).
int expectShellNothingCut(QWidget* top, const std::string& where) {
  int checked = 0;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(top->window()) || w->width() <= 0 || w->height() <= 0) continue;
    const std::string what = where + ": " + nameAndText(w);
    if (auto* fl = qobject_cast<FitLabel*>(w)) {
      if (fl->text().isEmpty()) continue;
      ++checked;
      const QStringList lines = fl->shownText().split(QLatin1Char('\n'));
      const QString shown = lines.join(QLatin1Char(' '));
      EXPECT_TRUE(shown == fl->text() || shown.endsWith(kEllipsis)) << what << " shows " << shown.toStdString();
      QFont font = fl->font();
      font.setPointSizeF(font.pointSizeF() * fl->shownScale());
      const QFontMetrics fm(font);
      for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), fl->contentsRect().width()) << what;
      EXPECT_LE(fm.height() * lines.size(), fl->contentsRect().height() + 2) << what << " lines cut at the bottom";
      if (shown != fl->text()) {
        EXPECT_EQ(fl->toolTip(), fl->text()) << what << " cut without its tooltip";
      }
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty() || !l->pixmap().isNull()) continue;
      ++checked;
      if (l->wordWrap()) {
        EXPECT_LE(
            l->heightForWidth(l->contentsRect().width()) - l->contentsMargins().top() - l->contentsMargins().bottom(),
            l->contentsRect().height() + 2)
            << what << " wraps below its height";
      } else if (!l->text().endsWith(kEllipsis)) {
        EXPECT_LE(l->fontMetrics().size(0, l->text()).width(), l->contentsRect().width() + 1)
            << what << " is " << l->contentsRect().width() << " wide";
      } else {
        EXPECT_FALSE(l->toolTip().isEmpty()) << what << " cut without a tooltip";
      }
    } else if (auto* chip = qobject_cast<PillChip*>(w)) {
      if (chip->text().isEmpty()) continue;
      ++checked;
      if (chip->shownText() != chip->text()) {
        EXPECT_TRUE(chip->shownText().endsWith(kEllipsis)) << what;
        EXPECT_EQ(chip->toolTip(), chip->text()) << what << " cut without its tooltip";
      }
      EXPECT_GE(chip->width() + 1, chip->sizeHint().width())
          << what << " is " << chip->width() << " of " << chip->sizeHint().width();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (b->text().isEmpty()) continue;
      ++checked;
      const bool marked = b->text().endsWith(kEllipsis) && !b->toolTip().isEmpty();
      if (!marked) {
        EXPECT_GE(b->width() + 1, b->sizeHint().width())
            << what << " is " << b->width() << " of " << b->sizeHint().width();
      }
    } else {
      continue;
    }
    // In sight: not clipped sideways by the window or a viewport (lists scroll up and down only).
    const QRect r = onWindow(w), s = seen(w);
    if (s.width() < r.width() && !inSidewaysStrip(w)) {
      ADD_FAILURE() << what << " is cut sideways: " << s.width() << " of " << r.width() << " in sight";
    }
  }
  return checked;
}

// Long book words, for the list rows and tiles.
void seedLong(ScreensBook& b) {
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 40);
  const std::string gr = b.addItem("Green chilli long variety", "നീളമുള്ള പച്ചമുളക് ഇനം", "GC", 10);
  const std::string farmer = b.addParty("Raveendran Kunhikrishnan Menon Kodungallur");
  const std::string buyer = b.addParty("Sunrise Vegetable Traders and Commission Agents");
  const DateTime day = DateTime::local(2026, 3, 5, 9);
  b.bill(TradeKind::purchase, day, farmer, tm, 1234.5, 204500, 100000);
  b.bill(TradeKind::sale, day, buyer, gr, 300, 350000, 105000);
  b.rate(tm, day, 2400);
  b.gen().period().select(PeriodType::month);
  b.settle();
}

TEST(ShellFit, HeaderPeriodBarRowsAndTilesAtDesktopSizesInBothLanguages) {
  for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
    for (const char* lang : {"en", "ml"}) {
      const QString tag = QStringLiteral("%1_%2x%3").arg(QLatin1String(lang)).arg(size.width()).arg(size.height());
      SCOPED_TRACE(tag.toStdString());
      ScreensBook b(size, QLatin1String(lang));
      seedLong(b);
      for (const bool panel : {true, false}) {
        b.gen().purchasePanel().setOpen(panel);
        b.settle();
        for (int tab = 0; tab < 5; ++tab) {
          b.shell()->setCurrentTab(tab);
          b.settle();
          const std::string where = tag.toStdString() + (panel ? " panel" : "") + " tab" + std::to_string(tab);
          // The header: its title and chips.
          EXPECT_GT(expectShellNothingCut(b.shown(QStringLiteral("shellHeader")), where + " header"), 0);
          // The content of the tab, the panel beside it left to its own test.
          QWidget* content = b.shell()->findChild<QWidget*>(QStringLiteral("shellTabs"));
          QWidget* current = static_cast<QStackedWidget*>(content)->currentWidget();
          for (QWidget* part : current->findChildren<QWidget*>()) {
            const bool tile = qobject_cast<StatTile*>(part) != nullptr;
            const bool bar = qobject_cast<PeriodBar*>(part) != nullptr;
            const bool row = qobject_cast<ListRow*>(part) != nullptr || part->property("listRow").toBool();
            if ((tile || bar || row) && part->isVisibleTo(b.window()))
              expectShellNothingCut(part, where + " " + nameAndText(part));
          }
          // Painted rows may end in "…": each one's tooltip holds its whole title.
          for (QListView* list : current->findChildren<QListView*>()) {
            if (!list->isVisibleTo(b.window()) || !list->model()) continue;
            for (int i = 0; i < list->model()->rowCount(); ++i) {
              const QModelIndex index = list->model()->index(i, 0);
              const QString title = index.data().toString();
              EXPECT_TRUE(index.data(Qt::ToolTipRole).toString().startsWith(title))
                  << where << " " << nameAndText(list) << " row " << i << " has no tooltip with "
                  << title.toStdString();
            }
          }
          // The period bar stands as high as its chips, however much room the screen has.
          if (PeriodBar* periodBar = current->findChild<PeriodBar*>();
              periodBar && periodBar->isVisibleTo(b.window())) {
            EXPECT_LE(periodBar->height(), periodBar->sizeHint().height()) << where << " period bar stretched";
          }
          if (tab <= 1) {
            languageShot(
                b, QStringLiteral("fit_%1%2_tab%3").arg(tag, panel ? QStringLiteral("_panel") : QString()).arg(tab));
          }
        }
      }
      // The day book's dense rows.
      b.shell()->setCurrentTab(0);
      b.settle();
      auto* chip = b.shown<QAbstractButton>(QStringLiteral("dayBookButton"));
      ASSERT_NE(chip, nullptr);
      QTest::mouseClick(chip, Qt::LeftButton);
      screens::DayBookScreen* book = nullptr;
      ASSERT_TRUE(
          waitFor([&] { return (book = b.root.window().findChild<screens::DayBookScreen*>()) && book->isVisible(); }));
      b.settle();
      int rows = 0;
      for (ListRow* row : book->findChildren<ListRow*>()) {
        if (!row->isVisibleTo(b.window())) continue;
        ++rows;
        expectShellNothingCut(row, tag.toStdString() + " day book " + nameAndText(row));
      }
      EXPECT_GT(rows, 0);
      languageShot(b, QStringLiteral("fit_%1_daybook").arg(tag));
    }
  }
}

// A summary card holding one row shows it whole, without a scroll bar, beside the panel too.
TEST(ShellFit, ASingleRowCardShowsNoScrollBar) {
  for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
    SCOPED_TRACE(size.width());
    ScreensBook b(size, QStringLiteral("en"));
    const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 40);
    // Three cards share the column beside the panel: items, exchanges and losses.
    b.loss(tm, DateTime::local(2026, 3, 5, 9), 2);
    b.transfer(b.addBank("SBI"), kCash, DateTime::local(2026, 3, 5, 9), 700);
    QWidget* d = b.dashboard();
    b.gen().period().select(PeriodType::all);
    b.settle();
    auto* list = d->findChild<QListView*>(QStringLiteral("lossesList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << "a scroll bar round a single row";
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_GE(list->viewport()->height(), list->sizeHintForRow(0));
  }
}

}  // namespace
}  // namespace kestrava::testing
