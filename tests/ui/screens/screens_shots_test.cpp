// Pictures of every book screen in both languages at the desktop sizes and a phone size, under
// <build>/screenshots/screens/; the Malayalam ones are checked for the screens' own words.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>

#include "screens_fixture.h"

namespace kestrava::testing {
namespace {

// Fills a fresh book with a few days of trade, then walks one window through summary, day book,
// balance dialog, stock and rates, saving a picture at each stop. The walk runs once per language
// and window size, each time on its own book, so nothing carries over between runs. In Malayalam
// runs each stop is also searched for leftover English words. The order matters: the dialog opens
// from the day book, and both overlays must close before the tabs are used.
void seedScreens(ScreensBook& b) {
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  const std::string on = b.addItem("Onion", "ഉള്ളി", "ON", 0);
  const std::string gr = b.addItem("Green chilli", "പച്ചമുളക്", std::nullopt, 0);
  const std::string farmer = b.addParty("Ramesh Kumar");
  const std::string buyer = b.addParty("Sunrise Traders");
  const std::string sbi = b.addBank("SBI");
  b.bill(TradeKind::purchase, DateTime::local(2026, 3, 3, 9), farmer, tm, 120, 2000, 100000);
  b.bill(TradeKind::purchase, DateTime::local(2026, 3, 4, 9), farmer, on, 80, 3100);
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 5, 9), buyer, tm, 60, 2600, 50000);
  // No party here, and the cash covers the bill: 30 kg × 3500 = 105000 paid.
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 5, 10), std::nullopt, on, 30, 3500, 105000);
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 5, 11), buyer, gr, 5, 6000);
  b.loss(tm, DateTime::local(2026, 3, 5, 12), 3.5);
  b.transfer(kCash, sbi, DateTime::local(2026, 3, 5, 13), 40000);
  b.expense(DateTime::local(2026, 3, 5, 12), kCash, 2500);
  test::wait(b.ledger().setOpening(DateTime::local(2026, 3, 5, 7), 150000));
  // By plain addition the day's cash comes to 150000 + 50000 + 105000 - 40000 - 2500 = 262500, so
  // a count of 240000 differs from it by 22500.
  b.countCash(QDate(2026, 3, 5), 240000);
  test::wait(b.ledger().setBalance(sbi, DateTime::local(2026, 3, 2), 500000));
  for (int d = 1; d <= 4; ++d) {
    // Gives 2450, 2500, 2350, 2600: the dip on the third day makes the rate fall once as well as
    // rise.
    b.rate(tm, DateTime::local(2026, 3, d, 8), 2400 + d * 50 - (d == 3 ? 200 : 0));
    // Alternates 3100, 3000, 3100, 3000.
    b.rate(on, DateTime::local(2026, 3, d, 8), 3000 + (d % 2) * 100);
  }
  b.gen().period().select(PeriodType::month);
  b.settle();
}

// Visible texts of a Malayalam screen that are still the English words of the screens.
QStringList screenWordsLeft(QWidget* scope) {
  const AppLocalizations& en = appLocalizations(false);
  const QStringList words = {en.date(),       en.today(),          en.thisWeek(),    en.thisMonth(),   en.pickDates(),
                             en.all(),        en.profit(),         en.dayBook(),     en.cash(),        en.countCash(),
                             en.stockValue(), en.setTodaysRates(), en.bankBalance(), en.noEntriesYet()};
  QStringList left;
  for (QWidget* w : scope->findChildren<QWidget*>()) {
    // Judged against the window, so a widget hidden by itself or by a parent is skipped.
    if (!w->isVisibleTo(scope->window())) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w))
      text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      text = b->text();
    // Only a whole text equal to a word counts; an English word inside a longer text passes
    // unnoticed. Widgets that are neither label nor button leave the text empty.
    if (words.contains(text)) left << text;
  }
  return left;
}

// A failed save is reported but does not stop the walk, so later pictures are still taken.
void screensShot(ScreensBook& b, const QString& name) {
  b.settle();
  QTest::qWait(30);
  EXPECT_TRUE(saveShot(b.window(), QStringLiteral("screens/") + name));
}

TEST(BookScreenShots, EveryScreenInBothLanguagesAndThreeSizes) {
  for (const char* lang : {"en", "ml"}) {
    for (QSize size : {QSize(1280, 720), QSize(1920, 1080), QSize(400, 800)}) {
      const QString tag = QStringLiteral("%1_%2x%3").arg(QLatin1String(lang)).arg(size.width()).arg(size.height());
      SCOPED_TRACE(tag.toStdString());
      ScreensBook b(size, QLatin1String(lang));
      seedScreens(b);
      const bool ml = QLatin1String(lang) == QLatin1String("ml");
      const AppLocalizations& t = appLocalizations(ml);
      auto* d = b.dashboard();
      ASSERT_NE(d, nullptr);
      // Checked in both languages, since the search for leftovers only shows that English is
      // absent, not that the right word is present.
      bool profitWord = false;
      for (QLabel* l : d->findChild<QWidget*>(QStringLiteral("profitTile"))->findChildren<QLabel*>())
        if (l->text() == t.profit()) profitWord = true;
      EXPECT_TRUE(profitWord);
      screensShot(b, QStringLiteral("DashboardScreen_") + tag);
      if (ml) {
        EXPECT_EQ(screenWordsLeft(d), QStringList());
      }

      auto* chip = b.shown<PillChip>(QStringLiteral("dayBookButton"));
      ASSERT_NE(chip, nullptr);
      EXPECT_EQ(chip->text(), t.dayBook());
      QTest::mouseClick(chip, Qt::LeftButton);
      screens::DayBookScreen* book = nullptr;
      ASSERT_TRUE(
          waitFor([&] { return (book = b.root.window().findChild<screens::DayBookScreen*>()) && book->isVisible(); }));
      EXPECT_EQ(labelText(book, QStringLiteral("dayBookTitle")), t.dayBook());
      screensShot(b, QStringLiteral("DayBookScreen_") + tag);
      if (ml) {
        EXPECT_EQ(screenWordsLeft(book), QStringList());
      }

      PillChip* setBalance = nullptr;
      // With several such chips the last one found is used.
      for (PillChip* c : book->findChildren<PillChip*>())
        if (c->objectName().startsWith(QStringLiteral("setBalance"))) setBalance = c;
      ASSERT_NE(setBalance, nullptr);
      QTest::mouseClick(setBalance, Qt::LeftButton);
      screens::BalanceDialog* dlg = nullptr;
      ASSERT_TRUE(
          waitFor([&] { return (dlg = b.root.window().findChild<screens::BalanceDialog*>()) && dlg->isVisible(); }));
      b.type(QStringLiteral("balanceAmount"), QStringLiteral("5350"));
      screensShot(b, QStringLiteral("BalanceDialog_") + tag);
      if (ml) {
        EXPECT_EQ(screenWordsLeft(dlg), QStringList());
      }
      // Escape goes to the dialog's own field and closes the dialog alone; one overlay, the day
      // book, must remain.
      QTest::keyClick(dlg->field(), Qt::Key_Escape);
      ASSERT_TRUE(waitFor([&] { return openOverlays(b.window()).size() == 1; }));
      // The lookup searches the topmost overlay only, so the back button is found only once the
      // dialog is gone.
      QTest::mouseClick(b.shown<QPushButton>(QStringLiteral("dayBookBack")), Qt::LeftButton);
      ASSERT_TRUE(b.closed());

      auto* stock = b.stock();
      screensShot(b, QStringLiteral("StockScreen_") + tag);
      if (ml) {
        EXPECT_EQ(screenWordsLeft(stock), QStringList());
      }
      auto* rates = b.rates();
      screensShot(b, QStringLiteral("RatesScreen_") + tag);
      if (ml) {
        EXPECT_EQ(screenWordsLeft(rates), QStringList());
      }
    }
  }
}

}  // namespace
}  // namespace kestrava::testing
