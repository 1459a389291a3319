// Text and cards that must show whole in daily use, through the real home shell at the sizes a
// trader meets: the summary beside the purchase panel on a day with exchanges and losses, an
// expanded bill's line amounts beside the panel, the period chips on the smallest window, the
// last rows clear of the floating buttons, and every scroll bar in the theme's slim look.
// Pictures: <build>/screenshots/screens/fit_*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>

#include "../ring_checks.h"
#include "../sheet_checks.h"
#include "../text_fit.h"
#include "domain/ledger_math.h"
#include "logic/purchase_panel_cubit.h"
#include "screens_fixture.h"
#include "ui/controls/period_bar.h"
#include "ui/controls/widget_format.h"
#include "ui/focus_ring.h"
#include "ui/screens/trades_rows.h"
#include "ui/screens/trades_screen.h"

namespace kestrava::testing {
namespace {

std::string classAndName(QWidget* w) {
  QString n = w->objectName();
  for (QWidget* p = w->parentWidget(); n.isEmpty() && p; p = p->parentWidget()) n = p->objectName();
  return (QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + n).toStdString();
}

// Every shown scroll bar under `scope`.
std::vector<QScrollBar*> shownBars(QWidget* scope) {
  std::vector<QScrollBar*> out;
  for (QScrollBar* bar : scope->findChildren<QScrollBar*>())
    if (bar->isVisibleTo(scope->window()) && bar->maximum() > bar->minimum()) out.push_back(bar);
  return out;
}

void expectThemedBars(QWidget* scope, const std::string& where) {
  for (QScrollBar* bar : shownBars(scope))
    EXPECT_TRUE(sheets::themedBar(bar)) << where << ": a default scroll bar on " << classAndName(bar);
}

void fitShot(ScreensBook& b, const QString& name) {
  b.settle();
  QTest::qWait(30);
  // A run at another dpi (a child process of the dpi test) keeps its pictures apart.
  const QString dpi = qEnvironmentVariable("KESTRAVA_DPI_CHILD");
  const QString suffix = dpi.isEmpty() ? QString() : QStringLiteral("_") + dpi.toLower();
  EXPECT_TRUE(saveShot(b.window(), QStringLiteral("screens/fit_") + name + suffix));
}

// A day of trading with exchanges and weight losses.
struct BusyDay : ScreensBook {
  std::string tm, on, cc, farmer, buyer, bank;
  BusyDay(QSize size, const QString& lang) : ScreensBook(size, lang) {
    tm = addItem("Tomato", "തക്കാളി", "TM", 0);
    on = addItem("Onion", "ഉള്ളി", "ON", 20);
    cc = addItem("Coconut", "തേങ്ങ", "QC", 0);
    farmer = addParty("Raveendran");
    buyer = addParty("Sunrise Traders");
    bank = addBank("SBI");
    const DateTime day = DateTime::local(2026, 3, 5, 9);
    bill(TradeKind::purchase, day, farmer, tm, 120, 2000, 100000);
    bill(TradeKind::purchase, DateTime::local(2026, 3, 5, 9, 30), farmer, cc, 250, 2400);
    bill(TradeKind::sale, DateTime::local(2026, 3, 5, 10), buyer, tm, 60, 2600, 50000);
    bill(TradeKind::sale, DateTime::local(2026, 3, 5, 11), buyer, on, 15, 3500);
    loss(tm, DateTime::local(2026, 3, 5, 12), 3.5);
    loss(on, DateTime::local(2026, 3, 5, 12, 30), 1);
    transfer(kCash, bank, DateTime::local(2026, 3, 5, 13), 40000);
    transfer(bank, kCash, DateTime::local(2026, 3, 5, 13, 30), 1500);
    gen().backup().markDone(fixedNow().addDays(-1));
    gen().period().select(PeriodType::today);
    settle();
  }
};

// Beside the panel the summary's cards show every row whole, and a column too tall for the
// window scrolls as a whole with the theme's scroll bar; nothing inside a card scrolls.
TEST(FitInDailyUse, TheSummaryBesideThePanelShowsEveryRowWhole) {
  for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
    for (const char* lang : {"en", "ml"}) {
      const QString tag = QStringLiteral("%1_%2x%3").arg(QLatin1String(lang)).arg(size.width()).arg(size.height());
      SCOPED_TRACE(tag.toStdString());
      BusyDay b(size, QLatin1String(lang));
      b.gen().purchasePanel().setOpen(true);
      auto* d = b.dashboard();
      ASSERT_NE(d->findChild<QWidget*>(QStringLiteral("panelRow")), nullptr);
      ASSERT_TRUE(d->panel() && d->panel()->isVisible());
      for (const char* key : {"itemWiseCard", "exchangesCard", "lossesCard"}) {
        auto* card = d->findChild<QWidget*>(QString::fromLatin1(key));
        ASSERT_NE(card, nullptr) << key;
        ASSERT_TRUE(card->isVisible()) << key;
        EXPECT_GE(card->height(), card->minimumSizeHint().height()) << key << " squeezed";
        // No scrolling inside a card: its rows are all there.
        EXPECT_TRUE(shownBars(card).empty()) << key << " scrolls inside";
        for (QScrollArea* inner : card->findChildren<QScrollArea*>())
          if (inner->isVisibleTo(card)) ADD_FAILURE() << key << " holds a scroll area";
      }
      // Every row of the item-wise card, and each of its lines ("Bought", the loss line), whole.
      auto* items = d->findChild<QWidget*>(QStringLiteral("itemWiseCard"));
      int rows = 0;
      for (QWidget* row : items->findChildren<QWidget*>()) {
        if (!row->objectName().startsWith(QStringLiteral("itemRow")) || !row->isVisibleTo(items)) continue;
        ++rows;
        EXPECT_GE(row->height(), row->minimumSizeHint().height()) << classAndName(row) << " cut";
        for (QLabel* l : row->findChildren<QLabel*>()) {
          if (!l->isVisibleTo(items)) continue;
          const int need = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
          EXPECT_GE(l->height() + 1, need) << classAndName(l) << " \"" << l->text().toStdString() << "\" cut";
        }
      }
      EXPECT_EQ(rows, 3);
      for (const char* key : {"exchangesList", "lossesList"}) {
        auto* list = d->findChild<QListView*>(QString::fromLatin1(key));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->model()->rowCount(), 2);
        // Both rows lie inside the list's viewport, unscrolled.
        for (int i = 0; i < 2; ++i) {
          const QRect r = list->visualRect(list->model()->index(i, 0));
          EXPECT_TRUE(list->viewport()->rect().contains(r)) << key << " row " << i << " cut";
        }
      }
      // The column scrolls as a whole when it is taller than the window, in the theme's look,
      // and its last row comes into sight; the panel stays where it is.
      auto* column = d->findChild<QScrollArea*>(QStringLiteral("columnScroll"));
      ASSERT_NE(column, nullptr);
      const bool tall = column->widget()->minimumSizeHint().height() > column->viewport()->height();
      EXPECT_EQ(column->verticalScrollBar()->isVisible(), tall);
      expectThemedBars(d, tag.toStdString());
      fitShot(b, QStringLiteral("summary_panel_") + tag);
      if (tall) {
        const QRect panelBefore = onWindow(d->panel());
        column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
        b.settle();
        auto* losses = d->findChild<QListView*>(QStringLiteral("lossesList"));
        const QRect last(
            losses->viewport()->mapTo(column->viewport(), losses->visualRect(losses->model()->index(1, 0)).topLeft()),
            losses->visualRect(losses->model()->index(1, 0)).size());
        EXPECT_TRUE(column->viewport()->rect().contains(last)) << "the last loss out of sight";
        EXPECT_EQ(onWindow(d->panel()), panelBefore);
        fitShot(b, QStringLiteral("summary_panel_scrolled_") + tag);
      }
    }
  }
}

// The texts of a painted trades row, with the whole texts they stand for.
std::vector<trades::RowDelegate::Piece> piecesOf(QListView* list, int row) {
  auto* model = static_cast<trades::RowModel*>(list->model());
  return trades::RowDelegate::pieces(model->at(row), list->visualRect(model->index(row, 0)));
}

screens::TradesScreen* shownTradesScreen(ScreensBook& b) { return b.tab<screens::TradesScreen>(1); }

// The trades list once it shows rows (a period's tables may be made elsewhere first).
QListView* tradesList(ScreensBook& b) {
  QListView* found = nullptr;
  waitFor([&] {
    for (QListView* l : b.window()->findChildren<QListView*>(QStringLiteral("tradesList")))
      if (l->isVisible() && l->model() && l->model()->rowCount() > 0) found = l;
    return found != nullptr;
  });
  b.settle();
  return found;
}

int rowOfBill(QListView* list, const std::string& billId) {
  auto* model = static_cast<trades::RowModel*>(list->model());
  for (int i = 0; i < model->rowCount(); ++i)
    if (model->at(i).kind == trades::RowData::bill && model->at(i).billId == billId) return i;
  return -1;
}

// Beside the panel an expanded purchase shows, for each line, its name and rate whole and its
// amount whole at the right of the row, in both languages.
TEST(FitInDailyUse, AnExpandedBillBesideThePanelShowsEachLinesRateAndAmount) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    ScreensBook b(QSize(1280, 720), QLatin1String(lang));
    const std::string cc = b.addItem("Coconut", "തേങ്ങ", "QC");
    const std::string dr = b.addItem("Dry arecanut", "കൊട്ടടയ്ക്ക", "QD");
    const std::string party = b.addParty("Raveendran Kunhikrishnan");
    BillsInsert opt;
    opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(party));
    const std::vector<TradesCompanion> lines = {TradesCompanion::insert("", cc, 123.5, 4850),
                                                TradesCompanion::insert("", dr, 61.25, 39800)};
    const std::string billId = test::wait(b.ledger().addBill(
        BillsCompanion::insert(TradeKind::purchase, DateTime::local(2026, 3, 5, 9), opt), lines, {}));
    ASSERT_TRUE(waitFor([&] { return b.state().linesOf(billId).size() == 2 && !b.state().reportsPending(); }));
    b.gen().period().select(PeriodType::all);
    b.gen().purchasePanel().setOpen(true);
    shownTradesScreen(b);
    QListView* list = tradesList(b);
    ASSERT_NE(list, nullptr);
    const int row = rowOfBill(list, billId);
    ASSERT_GE(row, 0);
    // Opened by the keyboard, as a tap would.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    b.settle();
    auto* model = static_cast<trades::RowModel*>(list->model());
    ASSERT_TRUE(model->at(row).expanded);
    std::vector<QString> amounts;
    for (const Trade* l : b.state().linesOf(billId))
      amounts.push_back(format::money(lineAmount(*l, b.state().bill(billId)->lineRounding)));
    const auto pieces = piecesOf(list, row);
    std::vector<QString> ends;
    const QRect shown = list->viewport()->rect();
    for (const auto& p : pieces) {
      if (p.part == trades::RowDelegate::Piece::subtitleEnd) {
        ends.push_back(p.text);
        EXPECT_TRUE(shown.contains(p.rect)) << p.text.toStdString() << " out of sight";
        EXPECT_GE(p.rect.width(), QFontMetrics(theme::font(theme::TextStyle::bodySmall)).horizontalAdvance(p.text));
      }
    }
    EXPECT_EQ(ends, amounts);
    // Each line's name and rate show whole beside its amount.
    const AppLocalizations& t = l10nOf(list);
    for (const Trade* l : b.state().linesOf(billId)) {
      const QString rate = format::money(l->rate) + QStringLiteral("/") + t.kgUnit();
      bool found = false;
      for (const auto& p : pieces)
        if (p.part == trades::RowDelegate::Piece::subtitle && p.text.contains(rate)) {
          found = true;
          EXPECT_FALSE(p.text.endsWith(kEllipsis)) << p.text.toStdString();
        }
      EXPECT_TRUE(found) << "no whole rate " << rate.toStdString();
    }
    fitShot(b, QStringLiteral("trades_expanded_panel_%1_1280x720").arg(QLatin1String(lang)));
  }
}

// The period chips show their whole labels on the smallest window and beside the panel: the row
// scrolls sideways in the theme's look, a chip reached by the keyboard comes into sight, and its
// focus ring is not cut by the row's edge.
TEST(FitInDailyUse, PeriodChipsShowWholeLabelsAndRingsInARowThatScrolls) {
  struct Case {
    QSize size;
    bool panel;
    int tab;
  };
  const std::vector<Case> cases = {{QSize(360, 600), false, 1},
                                   {QSize(360, 600), false, 0},
                                   {QSize(1280, 720), true, 0},
                                   {QSize(1280, 720), true, 1}};
  for (const char* lang : {"en", "ml"}) {
    for (const Case& c : cases) {
      const QString tag =
          QStringLiteral("%1_%2x%3_tab%4").arg(QLatin1String(lang)).arg(c.size.width()).arg(c.size.height()).arg(c.tab);
      SCOPED_TRACE(tag.toStdString());
      ScreensBook b(c.size, QLatin1String(lang));
      b.gen().purchasePanel().setOpen(c.panel);
      QWidget* screen = c.tab == 0 ? static_cast<QWidget*>(b.dashboard()) : shownTradesScreen(b);
      PeriodBar* bar = nullptr;
      for (PeriodBar* p : screen->findChildren<PeriodBar*>())
        if (p->isVisible()) bar = p;
      ASSERT_NE(bar, nullptr);
      for (PillChip* chip : bar->chips()) {
        EXPECT_EQ(chip->shownText(), chip->text());
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
        EXPECT_GE(chip->width(), chip->chromeWidth() + chip->fontMetrics().horizontalAdvance(chip->text()));
      }
      expectThemedBars(bar, tag.toStdString());
      auto* strip = bar->findChild<QScrollArea*>(QStringLiteral("periodChips"));
      ASSERT_NE(strip, nullptr);
      // The chips stand above the strip's scroll bar, never under it.
      for (PillChip* chip : bar->chips())
        EXPECT_LE(chip->mapTo(strip->viewport(), QPoint(0, chip->height())).y(), strip->viewport()->height());
      // Each chip in turn by the keyboard: in sight with its ring.
      for (PillChip* chip : bar->chips()) {
        chip->setFocus(Qt::TabFocusReason);
        b.settle();
        const int out = FocusRing::outset(chip);
        const QRect ring = onWindow(chip).adjusted(-out, -out, out, out);
        const QRect view = onWindow(strip->viewport());
        EXPECT_TRUE(view.contains(ring)) << chip->text().toStdString() << " ring " << ring.x() << "," << ring.width()
                                         << " in " << view.x() << "," << view.width();
        // And in every scroll area around the strip: the page's too.
        EXPECT_EQ(ringNotWhole(), "") << chip->text().toStdString();
      }
      bar->chips().front()->setFocus(Qt::TabFocusReason);
      fitShot(b, QStringLiteral("period_") + tag);
    }
  }
}

// The lists and strips that scroll draw the theme's scroll bar: the farmer list beside the
// panel, the rates screen's item chips, the summary at the smallest window.
TEST(FitInDailyUse, ScrollBarsAreTheThemesEverywhere) {
  ScreensBook b(QSize(1280, 720), QStringLiteral("en"));
  for (int i = 0; i < 14; ++i) b.addParty("Farmer " + std::to_string(i));
  for (int i = 0; i < 14; ++i)
    b.addItem("Vegetable " + std::to_string(i), "പച്ചക്കറി " + std::to_string(i), std::nullopt);
  b.gen().purchasePanel().setOpen(true);
  auto* d = b.dashboard();
  auto* farmer = d->panel()->findChild<QLineEdit*>(QStringLiteral("farmerField"));
  ASSERT_NE(farmer, nullptr);
  farmer->setFocus();
  QTest::keyClicks(farmer, QStringLiteral("Far"));
  auto* options = d->panel()->findChild<QScrollArea*>(QStringLiteral("farmerOptionsScroll"));
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(waitFor([&] { return options->isVisible() && options->verticalScrollBar()->isVisible(); }));
  EXPECT_TRUE(sheets::themedBar(options->verticalScrollBar())) << "farmer options";
  fitShot(b, QStringLiteral("farmer_options_en_1280x720"));
  QTest::keyClick(farmer, Qt::Key_Escape);
  b.rates();
  auto* chips = b.shown<QScrollArea>(QStringLiteral("rateChips"));
  ASSERT_NE(chips, nullptr);
  ASSERT_TRUE(chips->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(sheets::themedBar(chips->horizontalScrollBar())) << "rates chips";
  // Chips stand above the strip's bar.
  for (PillChip* chip : chips->findChildren<PillChip*>())
    EXPECT_LE(chip->mapTo(chips->viewport(), QPoint(0, chip->height())).y(), chips->viewport()->height());
  b.resize(QSize(360, 600));
  b.dashboard();
  expectThemedBars(b.window(), "summary 360x600");
}

}  // namespace
}  // namespace kestrava::testing
