// The summary tab across window sizes (asserted by geometry), its figures and colours per period,
// its cards, and the backup chip as the clock moves.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "l10n/format.h"
#include "screens_fixture.h"
#include "ui/controls/empty_state.h"
#include "ui/controls/round_icon.h"
#include "ui/controls/widget_format.h"
#include "ui/purchase/purchase_panel_host.h"
#include "ui/theme.h"

namespace kestrava::testing {
namespace {

using theme::amber;
using theme::error;
using theme::green;

QWidget* tileOf(screens::DashboardScreen* d, const char* key) {
  return d->findChild<QWidget*>(QString::fromLatin1(key));
}

bool compactTiles(screens::DashboardScreen* d) {
  // A compact tile carries no icon badge.
  return tileOf(d, "salesTile")->findChild<RoundIcon*>() == nullptr;
}

TEST(DashboardScreen, LayoutFollowsTheWindowSize) {
  ScreensBook b(QSize(1280, 720));
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  b.bill(TradeKind::purchase, DateTime::local(2026, 3, 5, 9), std::nullopt, tm, 10, 2000, 20000);
  b.gen().backup().markDone(fixedNow().addDays(-1));  // no reminder chip in the way
  auto* d = b.dashboard();
  struct Case {
    QSize size;
    bool narrowChips, panel, compact;
  };
  const std::vector<Case> cases = {
      {{839, 700}, true, false, false},  {{840, 700}, false, false, false}, {{959, 700}, false, false, false},
      {{960, 679}, false, false, false}, {{960, 680}, false, true, true},   {{1099, 900}, false, true, true},
      {{1200, 799}, false, true, true},  {{1100, 800}, false, true, false}, {{1920, 1080}, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.size.width()) + "x" + ::testing::PrintToString(c.size.height()));
    b.resize(c.size);
    EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("dayBookButton")) != nullptr, c.narrowChips);
    EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("exchangeButton")) != nullptr, c.narrowChips);
    QWidget* panelRow = d->findChild<QWidget*>(QStringLiteral("panelRow"));
    EXPECT_EQ(panelRow != nullptr, c.panel);
    EXPECT_EQ(compactTiles(d), c.compact);
    QWidget* card = d->findChild<QWidget*>(QStringLiteral("itemWiseCard"));
    ASSERT_NE(card, nullptr);
    if (c.panel) {
      // The panel sits beside the tiles and the cards, as high as both, with half the row's width.
      auto* panel = d->panel();
      ASSERT_TRUE(panel && panel->isVisible());
      const int r = d->width() - 40;
      EXPECT_NEAR(panel->cardWidth(), PurchasePanelHost::cardWidthFor(r), 0.5);
      EXPECT_NEAR(panel->width(), PurchasePanelHost::cardWidthFor(r) + 12, 1);  // with its gap at the left
      EXPECT_GE(at(panel).x(), at(card).x() + card->width());
      EXPECT_LE(at(panel).y(), at(d->findChild<QWidget*>(QStringLiteral("tiles"))).y());
      EXPECT_NEAR(at(panel).y() + panel->height(), at(card).y() + card->height(), 1);
    }
    // The item-wise card takes its form from the width it actually has.
    EXPECT_EQ(card->property("table").toBool(), card->width() >= 640) << card->width();
    QWidget* header = card->findChild<QWidget*>(QStringLiteral("itemTableHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->isVisibleTo(card), card->width() >= 640);
  }
}

TEST(DashboardScreen, TilesStandInOneRowFromNineHundredAndInTwoBesideThePanel) {
  ScreensBook b(QSize(1280, 720));
  auto* d = b.dashboard();
  bool sawOneRow = false, sawStacked = false, sawBeside = false;
  for (QSize s : {QSize(870, 700), QSize(940, 700), QSize(1000, 660), QSize(1100, 660), QSize(1300, 660),
                  QSize(960, 680), QSize(1920, 1080)}) {
    SCOPED_TRACE(s.width());
    b.resize(s);
    QWidget* profit = tileOf(d, "profitTile");
    QWidget* buys = tileOf(d, "purchasesTile");
    QWidget* sales = tileOf(d, "salesTile");
    QWidget* receive = tileOf(d, "receiveTile");
    QWidget* pay = tileOf(d, "payTile");
    const int w = d->findChild<QWidget*>(QStringLiteral("tiles"))->width() - 40;
    const bool beside = purchasePanelFitsSize(s);
    const bool oneRow = !beside && w >= 900;
    if (beside) {
      // Profit over two rows at the left, the other four in two columns beside it.
      sawBeside = true;
      EXPECT_EQ(at(buys).y(), at(profit).y());
      EXPECT_EQ(at(sales).y(), at(buys).y());
      EXPECT_GT(at(receive).y(), at(buys).y());
      EXPECT_EQ(at(pay).y(), at(receive).y());
      EXPECT_EQ(at(receive).x(), at(buys).x());
      EXPECT_NEAR(at(profit).y() + profit->height(), at(receive).y() + receive->height(), 1);
      EXPECT_LT(at(profit).x(), at(buys).x());
      EXPECT_LT(at(buys).x(), at(sales).x());
    } else if (oneRow) {
      sawOneRow = true;
      for (QWidget* t : {buys, sales, receive, pay}) {
        EXPECT_EQ(at(t).y(), at(profit).y());
        EXPECT_EQ(t->height(), profit->height());
      }
      EXPECT_NEAR(profit->width(), 2 * buys->width(), 3);  // twice a plain tile
      EXPECT_LT(at(buys).x(), at(sales).x());
      EXPECT_LT(at(receive).x(), at(pay).x());
    } else {
      sawStacked = true;
      EXPECT_NEAR(profit->width(), w, 2);
      EXPECT_GT(at(buys).y(), at(profit).y());
      EXPECT_EQ(at(buys).y(), at(sales).y());
      EXPECT_GT(at(receive).y(), at(buys).y());
      EXPECT_EQ(at(receive).y(), at(pay).y());
      EXPECT_EQ(buys->width(), sales->width());
    }
  }
  EXPECT_TRUE(sawOneRow);
  EXPECT_TRUE(sawStacked);
  EXPECT_TRUE(sawBeside);
}

TEST(DashboardScreen, AnEmptyBookShowsNothingButZeroes) {
  ScreensBook b(QSize(1280, 720));
  auto* d = b.dashboard();
  for (const char* key : {"profitTile", "purchasesTile", "salesTile", "receiveTile", "payTile"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(tileAmount(tileOf(d, key)), 0);
    EXPECT_EQ(colourOf(tileOf(d, key)->findChild<AmountText*>()), theme::ink);
  }
  QWidget* card = d->findChild<QWidget*>(QStringLiteral("itemWiseCard"));
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->findChild<EmptyState*>(), nullptr);
  EXPECT_TRUE(card->findChild<EmptyState*>()->isVisibleTo(card));
  for (const char* form : {"itemTable", "itemList"}) EXPECT_FALSE(card->findChild<QWidget*>(form)->isVisibleTo(card));
  EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("exchangesCard")), nullptr);
  EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("lossesCard")), nullptr);
  EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("backupNotice")), nullptr);
}

// Mar 3: 100 kg bought at 20.00 on credit. Mar 4: 10 kg sold at 15.00 (below cost). Mar 5
// (today): 50 kg sold at 25.00 and 5 kg written off. Another item only written off on Mar 5.
struct Trading : ScreensBook {
  std::string tm, on, idle, farmer, buyer, bank;
  explicit Trading(QSize size = QSize(1280, 720), const QString& lang = QStringLiteral("en"))
      : ScreensBook(size, lang) {
    tm = addItem("Tomato", "തക്കാളി", "TM", 0);
    on = addItem("Onion", "ഉള്ളി", "ON", 20);
    idle = addItem("Idle", "വെറുതെ", "ID", 0);
    farmer = addParty("Farmer");
    buyer = addParty("Buyer");
    bank = addBank("SBI");
    bill(TradeKind::purchase, DateTime::local(2026, 3, 3, 9), farmer, tm, 100, 2000);
    bill(TradeKind::sale, DateTime::local(2026, 3, 4, 9), buyer, tm, 10, 1500);
    bill(TradeKind::sale, DateTime::local(2026, 3, 5, 9), buyer, tm, 50, 2500);
    loss(tm, DateTime::local(2026, 3, 5, 10), 5);
    loss(on, DateTime::local(2026, 3, 5, 11), 2);
  }
  void period(const QDate& first, const QDate& last) {
    gen().period().setCustom(forms::dayStart(first), forms::dayStart(last));
    settle();
  }
};

TEST(DashboardScreen, FiguresAndColoursFollowThePeriod) {
  Trading b;
  auto* d = b.dashboard();
  struct Case {
    QDate first, last;
    int64_t purchases, sales, profit;
    QColor profitColour;
  };
  // Onion's opening stock has no cost, so its write-off costs nothing.
  const std::vector<Case> cases = {
      {QDate(2026, 3, 3), QDate(2026, 3, 3), 200000, 0, 0, theme::ink},
      {QDate(2026, 3, 4), QDate(2026, 3, 4), 0, 15000, -5000, theme::error},
      {QDate(2026, 3, 5), QDate(2026, 3, 5), 0, 125000, 25000 - 10000, theme::green},
      {QDate(2026, 3, 1), QDate(2026, 3, 31), 200000, 140000, -5000 + 25000 - 10000, theme::green},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.toString(Qt::ISODate).toStdString());
    b.period(c.first, c.last);
    EXPECT_EQ(tileAmount(tileOf(d, "purchasesTile")), c.purchases);
    EXPECT_EQ(tileAmount(tileOf(d, "salesTile")), c.sales);
    EXPECT_EQ(tileAmount(tileOf(d, "profitTile")), c.profit);
    EXPECT_EQ(colourOf(tileOf(d, "profitTile")->findChild<AmountText*>()), c.profitColour);
    // What parties owe and are owed is all-time.
    EXPECT_EQ(tileAmount(tileOf(d, "receiveTile")), 15000 + 125000);
    EXPECT_EQ(tileAmount(tileOf(d, "payTile")), 200000);
    EXPECT_EQ(colourOf(tileOf(d, "receiveTile")->findChild<AmountText*>()), theme::green);
    EXPECT_EQ(colourOf(tileOf(d, "payTile")->findChild<AmountText*>()), theme::amber);
  }
  // Back on a period shown before, then a new sale: the figures follow the new snapshot.
  b.period(QDate(2026, 3, 5), QDate(2026, 3, 5));
  EXPECT_EQ(tileAmount(tileOf(d, "salesTile")), 125000);
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 5, 15), b.buyer, b.tm, 1, 3000);
  b.settle();
  EXPECT_EQ(tileAmount(tileOf(d, "salesTile")), 128000);
  EXPECT_EQ(tileAmount(tileOf(d, "receiveTile")), 15000 + 125000 + 3000);
}

TEST(DashboardScreen, ItemRowsShowOnlyWhatMovedAndDashesForTheRest) {
  Trading b;
  auto* d = b.dashboard();
  const QString dash = QString::fromUtf8("—");
  const QString tmRow = QStringLiteral("itemRow") + QString::fromStdString(b.tm);
  const QString onRow = QStringLiteral("itemRow") + QString::fromStdString(b.on);
  struct Case {
    QDate day;
    bool onion;
    QString tomatoProfit;
  };
  for (const Case& c :
       std::vector<Case>{{QDate(2026, 3, 3), false, dash}, {QDate(2026, 3, 5), true, format::money(15000)}}) {
    SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
    b.period(c.day, c.day);
    QWidget* table = d->findChild<QWidget*>(QStringLiteral("itemTable"));
    QWidget* list = d->findChild<QWidget*>(QStringLiteral("itemList"));
    ASSERT_TRUE(table && list);
    EXPECT_EQ(table->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^itemRow"))).size(), c.onion ? 2 : 1);
    EXPECT_EQ(labelText(table->findChild<QWidget*>(tmRow), QStringLiteral("profitCell")), c.tomatoProfit);
    // In the list form an item without sales or losses has no profit at its end.
    QWidget* listRow = list->findChild<QWidget*>(tmRow);
    ASSERT_NE(listRow, nullptr);
    bool profitLabel = false;
    for (QLabel* l : listRow->findChildren<QLabel*>())
      if (l->text() == QStringLiteral("Profit")) profitLabel = true;
    EXPECT_EQ(profitLabel, c.tomatoProfit != dash);
  }
  // Onion only written off: dashes where it neither bought nor sold, its loss in red.
  QWidget* row = d->findChild<QWidget*>(QStringLiteral("itemTable"))->findChild<QWidget*>(onRow);
  ASSERT_NE(row, nullptr);
  int dashes = 0;
  for (QLabel* l : row->findChildren<QLabel*>())
    if (l->text() == dash) ++dashes;
  EXPECT_EQ(dashes, 2);
  auto* lossLine = row->findChild<QLabel*>(QStringLiteral("lossLine"));
  ASSERT_NE(lossLine, nullptr);
  EXPECT_EQ(colourOf(lossLine), theme::error);
  EXPECT_TRUE(lossLine->text().startsWith(QStringLiteral("Weight loss 2")));
}

TEST(DashboardScreen, ExchangesAndLossesOfThePeriod) {
  Trading b;
  b.transfer(kCash, b.bank, DateTime::local(2026, 3, 2, 9), 50000);
  b.transfer(b.bank, kCash, DateTime::local(2026, 3, 5, 9), 700);
  auto* d = b.dashboard();
  b.period(QDate(2026, 3, 5), QDate(2026, 3, 5));
  auto* list = d->findChild<screens::EntryList*>(QStringLiteral("exchangesList"));
  ASSERT_NE(list, nullptr);
  auto* m = static_cast<screens::EntryListModel*>(list->model());
  ASSERT_EQ(m->rowCount(), 1);
  EXPECT_EQ(m->text(0).title, QStringLiteral("SBI to Cash"));
  // Created today for an earlier date: no time in the subtitle.
  b.gen().period().select(PeriodType::all);
  b.settle();
  list = d->findChild<screens::EntryList*>(QStringLiteral("exchangesList"));
  m = static_cast<screens::EntryListModel*>(list->model());
  ASSERT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->text(1).title, QStringLiteral("Cash to SBI"));
  EXPECT_EQ(m->text(1).subtitle, format::fmtDate(fmtOf(d), DateTime::local(2026, 3, 2, 9)));
  EXPECT_EQ(m->text(1).trailing, format::money(50000));
  // Losses: the total in red, one row per loss, newest first.
  auto* losses = d->findChild<screens::EntryList*>(QStringLiteral("lossesList"));
  ASSERT_NE(losses, nullptr);
  ASSERT_EQ(losses->model()->rowCount(), 2);
  EXPECT_EQ(static_cast<screens::EntryListModel*>(losses->model())->text(0).title, QStringLiteral("Onion"));
  auto* total = d->findChild<QLabel*>(QStringLiteral("lossesTotal"));
  EXPECT_EQ(total->text(), format::money(10000));
  EXPECT_EQ(colourOf(total), theme::error);
  // Beside the panel too the lists are laid out in full, and the item-wise card shows its rows
  // whole: a column too tall for the window scrolls as a whole.
  for (QSize s : {QSize(1100, 800), QSize(1280, 720)}) {
    b.resize(s);
    losses = d->findChild<screens::EntryList*>(QStringLiteral("lossesList"));
    EXPECT_EQ(losses->height(), 2 * screens::EntryDelegate::kRowHeight + 2);
    auto* items = d->findChild<QWidget*>(QStringLiteral("itemWiseCard"));
    EXPECT_GE(items->height(), items->minimumSizeHint().height()) << s.height();
  }
  b.resize(QSize(900, 700));
  losses = d->findChild<screens::EntryList*>(QStringLiteral("lossesList"));
  EXPECT_EQ(losses->height(), 2 * screens::EntryDelegate::kRowHeight + 2);
}

TEST(DashboardScreen, DeletingAnExchangeOnACountedDayAsksFirst) {
  Trading b;
  b.transfer(kCash, b.bank, DateTime::local(2026, 3, 4, 9), 500);
  b.countCash(QDate(2026, 3, 4), 0);
  b.gen().period().select(PeriodType::all);
  auto* d = b.dashboard();
  auto* list = d->findChild<screens::EntryList*>(QStringLiteral("exchangesList"));
  ASSERT_NE(list, nullptr);
  list->setFocus();
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Delete);
  QWidget* del = nullptr;
  ASSERT_TRUE(waitFor([&] { return (del = b.shown(QStringLiteral("entryDelete"))) != nullptr; }));
  QTest::mouseClick(del, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !b.confirmText().isEmpty(); }));
  EXPECT_NE(b.confirmText(), QStringLiteral("Delete this entry?"));  // the counted-cash question
  ASSERT_TRUE(b.answer(true));
  EXPECT_TRUE(waitFor([&] { return b.state().transfers().empty(); }));
}

TEST(DashboardScreen, BackupChipFollowsTheClock) {
  ScreensBook b(QSize(1280, 720));
  auto* d = b.dashboard();
  auto chip = [&]() -> QString {
    auto* c = d->findChild<PillChip*>(QStringLiteral("backupNotice"));
    return c ? c->text() : QString();
  };
  EXPECT_EQ(chip(), QString());  // no bills: nothing to back up
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  b.bill(TradeKind::purchase, DateTime::local(2026, 3, 5, 9), std::nullopt, tm, 10, 2000, 20000);
  b.settle();
  EXPECT_EQ(chip(), QStringLiteral("No backup yet"));
  b.gen().backup().markDone(fixedNow().addDays(-8).addSecs(3600));  // 7 days 23 hours ago
  b.settle();
  EXPECT_EQ(chip(), QString());
  // An hour later, shown again: 8 whole days.
  forms::setClock([] { return fixedNow().addSecs(3600); });
  b.tab<screens::StockScreen>(2);
  b.dashboard();
  EXPECT_EQ(chip(), QStringLiteral("Last backup: 8 days ago"));
  // The chip opens the settings form with the backup section.
  QTest::mouseClick(d->findChild<PillChip*>(QStringLiteral("backupNotice")), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return b.shown(QStringLiteral("BusinessForm")) != nullptr; }));
}

// The item rows of a form of the item-wise card, in the order they stand.
QStringList rowOrder(QWidget* form) {
  QStringList names;
  auto* v = form ? qobject_cast<QVBoxLayout*>(form->layout()) : nullptr;
  for (int i = 0; v && i < v->count(); ++i)
    if (QWidget* w = v->itemAt(i)->widget(); w && w->objectName().startsWith(QStringLiteral("itemRow")))
      names << w->objectName();
  return names;
}

// Pictures of the parts of the summary beside or under the panel.
std::vector<QImage> pictures(screens::DashboardScreen* d) {
  std::vector<QImage> out;
  for (const char* key : {"tiles", "itemWiseCard", "exchangesCard", "lossesCard"})
    if (auto* w = d->findChild<QWidget*>(QString::fromLatin1(key))) out.push_back(w->grab().toImage());
  return out;
}

// The period's first purchase puts its item's row where the empty state stood, without building
// the page again, and the card then looks as one built afresh.
TEST(DashboardScreen, TheFirstItemOfThePeriodTakesThePlaceOfTheEmptyState) {
  for (const char* lang : {"en", "ml"}) {
    for (QSize size : {QSize(1280, 720), QSize(900, 640)}) {
      SCOPED_TRACE(
          QStringLiteral("%1_%2x%3").arg(QLatin1String(lang)).arg(size.width()).arg(size.height()).toStdString());
      ScreensBook b(size, QLatin1String(lang));
      const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
      const std::string farmer = b.addParty("Farmer");
      b.bill(TradeKind::purchase, DateTime::local(2026, 3, 3, 9), farmer, tm, 100, 2000);
      b.gen().backup().markDone(fixedNow().addDays(-1));
      b.gen().period().setCustom(forms::dayStart(QDate(2026, 3, 4)), forms::dayStart(QDate(2026, 3, 4)));
      b.settle();
      auto* d = b.dashboard();
      auto* card = d->findChild<QWidget*>(QStringLiteral("itemWiseCard"));
      ASSERT_NE(card, nullptr);
      auto* empty = card->findChild<EmptyState*>();
      ASSERT_NE(empty, nullptr);
      EXPECT_TRUE(empty->isVisibleTo(card));
      const int builds = d->builds();
      b.bill(TradeKind::purchase, DateTime::local(2026, 3, 4, 10), farmer, tm, 5, 2000);
      b.settle();
      ASSERT_EQ(d->builds(), builds);
      EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("itemWiseCard")), card);
      EXPECT_FALSE(empty->isVisibleTo(card));
      const QString rowKey = QStringLiteral("itemRow") + QString::fromStdString(tm);
      int formsShown = 0;
      for (const char* form : {"itemTable", "itemList"}) {
        auto* f = card->findChild<QWidget*>(form);
        ASSERT_NE(f, nullptr);
        if (!f->isVisibleTo(card)) continue;
        ++formsShown;
        EXPECT_NE(f->findChild<QWidget*>(rowKey), nullptr) << form;
      }
      EXPECT_EQ(formsShown, 1);
      const std::vector<QImage> updated = pictures(d);
      d->rebuildNow();
      b.settle();
      EXPECT_EQ(d->builds(), builds + 1);
      const std::vector<QImage> fresh = pictures(d);
      ASSERT_EQ(fresh.size(), updated.size());
      for (size_t i = 0; i < fresh.size(); ++i) EXPECT_TRUE(fresh[i] == updated[i]) << "part " << i;
    }
  }
}

// A save while the summary shows sets the new figures into the widgets it has: tiles, item rows
// and lists stay the same objects, the keyboard stays on its row and the page where it was
// scrolled, an item that moved for the first time gets its row among the others; and the page
// then looks exactly as one built afresh for the same book. Beside the panel and without it.
TEST(DashboardScreen, ASaveUpdatesTheSummaryInPlaceAndLooksAsBuiltAfresh) {
  for (const char* lang : {"en", "ml"}) {
    for (QSize size : {QSize(1280, 720), QSize(900, 640)}) {
      const QString tag = QStringLiteral("%1_%2x%3").arg(QLatin1String(lang)).arg(size.width()).arg(size.height());
      SCOPED_TRACE(tag.toStdString());
      Trading b(size, QLatin1String(lang));
      b.transfer(kCash, b.bank, DateTime::local(2026, 3, 2, 9), 50000);
      b.transfer(b.bank, kCash, DateTime::local(2026, 3, 5, 9), 700);
      b.gen().backup().markDone(fixedNow().addDays(-1));
      b.gen().period().select(PeriodType::month);
      auto* d = b.dashboard();
      const int builds = d->builds();
      auto* profit = tileOf(d, "profitTile")->findChild<AmountText*>();
      auto* table = d->findChild<QWidget*>(QStringLiteral("itemTable"));
      auto* list = d->findChild<QWidget*>(QStringLiteral("itemList"));
      ASSERT_TRUE(profit && table && list);
      const QString tmKey = QStringLiteral("itemRow") + QString::fromStdString(b.tm);
      QWidget* tmRow = table->findChild<QWidget*>(tmKey);
      ASSERT_NE(tmRow, nullptr);
      auto* tmProfit = tmRow->findChild<QLabel*>(QStringLiteral("profitCell"));
      auto* exchanges = d->findChild<screens::EntryList*>(QStringLiteral("exchangesList"));
      auto* lossesTotal = d->findChild<QLabel*>(QStringLiteral("lossesTotal"));
      ASSERT_TRUE(tmProfit && exchanges && lossesTotal);
      EXPECT_EQ(tmProfit->text(), format::money(-5000 + 25000 - 10000));
      EXPECT_FALSE(rowOrder(table).contains(QStringLiteral("itemRow") + QString::fromStdString(b.idle)));
      // The keyboard on the older exchange; the page scrolled down where it scrolls.
      exchanges->setFocus();
      exchanges->setCurrentIndex(exchanges->model()->index(1, 0));
      b.settle();
      const int listAt = exchanges->verticalScrollBar()->value();
      auto* pageScroll = d->findChild<QScrollArea*>(QStringLiteral("screenScroll"));
      const bool scrolls = pageScroll && pageScroll->verticalScrollBar()->maximum() > 0;
      EXPECT_EQ(scrolls, size.width() < 960);
      if (scrolls) pageScroll->verticalScrollBar()->setValue(pageScroll->verticalScrollBar()->maximum() / 2);
      const int scrolledTo = scrolls ? pageScroll->verticalScrollBar()->value() : 0;

      // Tomato sold today below its average cost (20.00): 2 kg at 15.00; Idle bought for the
      // first time.
      b.bill(TradeKind::sale, DateTime::local(2026, 3, 5, 15), b.buyer, b.tm, 2, 1500);
      b.bill(TradeKind::purchase, DateTime::local(2026, 3, 5, 16), b.farmer, b.idle, 10, 1000);
      b.settle();
      EXPECT_EQ(d->builds(), builds);
      EXPECT_GE(d->inPlaceUpdates(), 1);
      EXPECT_EQ(tileOf(d, "profitTile")->findChild<AmountText*>(), profit);
      EXPECT_EQ(tileAmount(tileOf(d, "profitTile")), 10000 - 1000);
      EXPECT_EQ(tileAmount(tileOf(d, "salesTile")), 140000 + 3000);
      EXPECT_EQ(tileAmount(tileOf(d, "purchasesTile")), 200000 + 10000);
      EXPECT_EQ(tileAmount(tileOf(d, "payTile")), 200000 + 10000);
      EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("itemTable")), table);
      EXPECT_EQ(table->findChild<QWidget*>(tmKey), tmRow);
      EXPECT_EQ(tmRow->findChild<QLabel*>(QStringLiteral("profitCell")), tmProfit);
      EXPECT_EQ(tmProfit->text(), format::money(-5000 + 25000 - 10000 - 1000));
      const QStringList tableOrder = rowOrder(table), listOrder = rowOrder(list);
      EXPECT_TRUE(tableOrder.contains(QStringLiteral("itemRow") + QString::fromStdString(b.idle)));
      EXPECT_EQ(tableOrder.size(), 3);
      EXPECT_EQ(listOrder, tableOrder);
      EXPECT_EQ(d->findChild<screens::EntryList*>(QStringLiteral("exchangesList")), exchanges);
      EXPECT_TRUE(exchanges->hasFocus());
      EXPECT_EQ(exchanges->currentIndex().row(), 1);
      EXPECT_EQ(exchanges->verticalScrollBar()->value(), listAt);
      EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("lossesTotal")), lossesTotal);
      if (scrolls) {
        EXPECT_EQ(pageScroll->verticalScrollBar()->value(), scrolledTo);
      }
      // A list built afresh stands at its top, with no row the keyboard is on.
      exchanges->clearFocus();
      exchanges->scrollToTop();
      b.settle();
      EXPECT_TRUE(saveShot(b.window(), QStringLiteral("screens/DashboardAfterSaves_") + tag));

      // The same book built afresh.
      const std::vector<QImage> updated = pictures(d);
      d->rebuildNow();
      b.settle();
      EXPECT_EQ(d->builds(), builds + 1);
      EXPECT_NE(d->findChild<QWidget*>(QStringLiteral("itemTable")), table);
      EXPECT_EQ(rowOrder(d->findChild<QWidget*>(QStringLiteral("itemTable"))), tableOrder);
      const std::vector<QImage> fresh = pictures(d);
      ASSERT_EQ(updated.size(), 4u);
      ASSERT_EQ(fresh.size(), updated.size());
      for (size_t i = 0; i < fresh.size(); ++i) EXPECT_TRUE(fresh[i] == updated[i]) << "part " << i;
    }
  }
}

// The whole column of the summary, beside the panel or scrolling, as far as it reaches.
QImage column(screens::DashboardScreen* d) {
  auto* s = d->findChild<QScrollArea*>(QStringLiteral("columnScroll"));
  if (!s) s = d->findChild<QScrollArea*>(QStringLiteral("screenScroll"));
  return s && s->widget() ? s->widget()->grab().toImage() : QImage();
}

// Periods follow one another in place: the tiles, the item rows and the lists stay the widgets
// they were; a list card the period has no rows for is hidden and back with the next period that
// has; an item's row takes figures of other parts (a dash for what it did not sell), and the row
// of an item the period has none of goes from the forms. The page then looks as built afresh.
TEST(DashboardScreen, APeriodChangeUpdatesTheCardsInPlaceAndLooksAsBuiltAfresh) {
  for (const char* lang : {"en", "ml"}) {
    for (QSize size : {QSize(1280, 720), QSize(360, 600)}) {
      const QString tag = QStringLiteral("%1_%2x%3").arg(QLatin1String(lang)).arg(size.width()).arg(size.height());
      SCOPED_TRACE(tag.toStdString());
      Trading b(size, QLatin1String(lang));
      b.transfer(b.bank, kCash, DateTime::local(2026, 3, 5, 9), 700);
      b.gen().backup().markDone(fixedNow().addDays(-1));
      b.period(QDate(2026, 3, 5), QDate(2026, 3, 5));
      auto* d = b.dashboard();
      const int builds = d->builds();
      auto* profit = tileOf(d, "profitTile")->findChild<AmountText*>();
      auto* table = d->findChild<QWidget*>(QStringLiteral("itemTable"));
      auto* list = d->findChild<QWidget*>(QStringLiteral("itemList"));
      auto* exchanges = d->findChild<QWidget*>(QStringLiteral("exchangesCard"));
      auto* losses = d->findChild<QWidget*>(QStringLiteral("lossesCard"));
      ASSERT_TRUE(profit && table && list && exchanges && losses);
      const QString tmKey = QStringLiteral("itemRow") + QString::fromStdString(b.tm);
      const QString onKey = QStringLiteral("itemRow") + QString::fromStdString(b.on);
      QWidget* tmRow = table->findChild<QWidget*>(tmKey);
      ASSERT_NE(tmRow, nullptr);
      const QString dash = QString::fromUtf8("—");
      struct Step {
        QDate first, last;
        bool lists;
        QStringList rows;
        QString tomatoProfit;
      };
      // Mar 3: Tomato only bought, no exchange, no loss; the month: everything again.
      const std::vector<Step> steps = {
          {QDate(2026, 3, 3), QDate(2026, 3, 3), false, {tmKey}, dash},
          {QDate(2026, 3, 1), QDate(2026, 3, 31), true, {tmKey, onKey}, format::money(-5000 + 25000 - 10000)},
          {QDate(2026, 3, 3), QDate(2026, 3, 3), false, {tmKey}, dash},
      };
      for (size_t i = 0; i < steps.size(); ++i) {
        const Step& c = steps[i];
        SCOPED_TRACE(c.first.toString(Qt::ISODate).toStdString());
        b.period(c.first, c.last);
        // Built afresh after each step from the second on.
        EXPECT_EQ(d->builds(), builds + std::max(0, int(i) - 1));
        EXPECT_EQ(tileOf(d, "profitTile")->findChild<AmountText*>(), profit);
        EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("itemTable")), table);
        EXPECT_EQ(table->findChild<QWidget*>(tmKey), tmRow);
        EXPECT_EQ(labelText(tmRow, QStringLiteral("profitCell")), c.tomatoProfit);
        QStringList rows = rowOrder(table);
        rows.sort();
        QStringList want = c.rows;
        want.sort();
        EXPECT_EQ(rows, want);
        EXPECT_EQ(table->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^itemRow"))).size(), c.rows.size());
        EXPECT_EQ(rowOrder(list), rowOrder(table));
        EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("exchangesCard")), exchanges);
        EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("lossesCard")), losses);
        EXPECT_EQ(exchanges->isVisibleTo(d), c.lists);
        EXPECT_EQ(losses->isVisibleTo(d), c.lists);
        EXPECT_TRUE(saveShot(b.window(), QStringLiteral("screens/DashboardPeriods%1_").arg(i) + tag));
        // The same period built afresh; the next step goes on from it in place.
        if (i == 0) continue;
        const QImage updated = column(d);
        d->rebuildNow();
        b.settle();
        EXPECT_EQ(d->builds(), builds + int(i));
        ASSERT_FALSE(updated.isNull());
        EXPECT_TRUE(column(d) == updated);
        if (i + 1 == steps.size()) break;
        profit = tileOf(d, "profitTile")->findChild<AmountText*>();
        table = d->findChild<QWidget*>(QStringLiteral("itemTable"));
        list = d->findChild<QWidget*>(QStringLiteral("itemList"));
        tmRow = table->findChild<QWidget*>(tmKey);
        exchanges = d->findChild<QWidget*>(QStringLiteral("exchangesCard"));
        losses = d->findChild<QWidget*>(QStringLiteral("lossesCard"));
        ASSERT_TRUE(tmRow && exchanges && losses);
      }
    }
  }
}

// A summary hidden behind another tab when the book changes holds nothing of the book before: a
// snapshot kept there would keep alive whatever was made of it since (its reports, its per-bill
// tables), a whole book's worth each. Shown again, it lists the new book's rows.
TEST(DashboardScreen, HiddenItLetsGoOfTheBookBefore) {
  Trading b;
  b.transfer(kCash, b.bank, DateTime::local(2026, 3, 5, 9), 700);
  b.period(QDate(2026, 3, 5), QDate(2026, 3, 5));
  auto* d = b.dashboard();
  ASSERT_EQ(d->findChild<screens::EntryList*>(QStringLiteral("exchangesList"))->model()->rowCount(), 1);
  // Something only the state shown holds: its per-bill tables.
  LedgerState before = b.ledger().state();
  before.adoptBillTables(before.billTablesJob()());
  std::weak_ptr<const void> tables = before.billTables().lines;
  ASSERT_FALSE(tables.expired());

  b.stock();
  EXPECT_FALSE(d->isVisible());
  // A new bill's lines: the state after it has tables of its own, when made.
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 5, 12), b.buyer, b.tm, 1, 2500);
  b.transfer(b.bank, kCash, DateTime::local(2026, 3, 5, 12), 300);
  b.settle();
  EXPECT_FALSE(before.sameAs(b.ledger().state()));
  before = LedgerState();  // the test's own handle
  EXPECT_TRUE(waitFor([&] { return tables.expired(); }));

  b.dashboard();
  auto* list = d->findChild<screens::EntryList*>(QStringLiteral("exchangesList"));
  ASSERT_NE(list, nullptr);
  auto* m = static_cast<screens::EntryListModel*>(list->model());
  ASSERT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->text(0).title, QStringLiteral("SBI to Cash"));
  EXPECT_EQ(m->text(1).title, QStringLiteral("Cash to SBI"));
}

// A period chosen by keyboard changes the figures under the bar, not the bar: the keyboard stays
// on the chip.
TEST(DashboardScreen, APeriodChosenByKeyboardKeepsTheFocusOnItsChip) {
  Trading b;
  b.gen().period().select(PeriodType::month);
  auto* d = b.dashboard();
  b.window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(b.window()));
  auto* today = d->findChild<QAbstractButton*>(QStringLiteral("periodToday"));
  ASSERT_NE(today, nullptr);
  today->setFocus(Qt::TabFocusReason);
  QTest::keyClick(today, Qt::Key_Space);
  b.settle();
  EXPECT_EQ(b.gen().period().state().type, PeriodType::today);
  EXPECT_EQ(tileAmount(tileOf(d, "salesTile")), 125000);
  EXPECT_EQ(d->findChild<QAbstractButton*>(QStringLiteral("periodToday")), today);
  EXPECT_TRUE(today->hasFocus());
}

}  // namespace
}  // namespace kestrava::testing
