// The day book on a day of its own: cash figures, counted cash and its difference, the bank cards
// and their arrangement, and the bank balance dialog.
#include <gtest/gtest.h>

#include "l10n/format.h"
#include "screens_fixture.h"
#include "ui/controls/widget_format.h"
#include "ui/theme.h"

namespace kestrava::testing {
namespace {

using screens::DayBookScreen;
using theme::amber;
using theme::error;
using theme::green;
using theme::muted;

// Drives the day book through its real widgets: each test writes bills, expenses, transfers and
// balances through the ledger, opens the page from its chip, and compares the figures, rows and
// colours it shows. The fixture finds widgets by object name, so a figure's key is the contract
// between page and tests. Money is in hundredths, so a typed 950 stands for 95000. Saved data
// reaches the page some time after the write, so checks settle or wait first. The clock stands on
// 5 March 2026, which is why entries are dated on or shortly before that day.
struct DayBook : ScreensBook {
  explicit DayBook(QSize size = QSize(1280, 720)) : ScreensBook(size) {}
  DayBookScreen* open() {
    auto* chip = shown<PillChip>(QStringLiteral("dayBookButton"));
    EXPECT_NE(chip, nullptr);
    // The expectation above only records the failure, and an ASSERT cannot be used in a function
    // that returns a value, so this return keeps the click off a null chip.
    if (!chip) return nullptr;
    QTest::mouseClick(chip, Qt::LeftButton);
    DayBookScreen* s = nullptr;
    // The search is repeated on every poll because the page does not exist until the click is
    // handled; a null result ends the condition before isVisible is called.
    EXPECT_TRUE(waitFor([&] { return (s = root.window().findChild<DayBookScreen*>()) && s->isVisible(); }));
    settle();
    return s;
  }
  QWidget* figure(DayBookScreen* s, const QString& key) { return s->findChild<QWidget*>(key); }
  QLabel* value(DayBookScreen* s, const QString& key) {
    QWidget* f = figure(s, key);
    // The value label has the same name in every figure, so it must be looked up inside its own
    // figure and not on the whole page.
    return f ? f->findChild<QLabel*>(QStringLiteral("figureValue")) : nullptr;
  }
  QString text(DayBookScreen* s, const QString& key) {
    QLabel* v = value(s, key);
    // A missing figure gives a text that no formatted amount equals, so the comparison fails
    // readably and no null label is read.
    return v ? v->text() : QStringLiteral("<none>");
  }
  // Answers the open amount dialog with a text.
  void answerAmount(const QString& key, const QString& amount) {
    QLineEdit* e = nullptr;
    // A failed ASSERT here leaves only this helper. The calling test goes on, so it still has to
    // check the result of the answer itself.
    ASSERT_TRUE(waitFor([&] { return (e = shown<QLineEdit>(key)) != nullptr; }));
    type(key, amount);
    QTest::keyClick(e, Qt::Key_Return);
    settle();
  }
};

TEST(DayBookScreen, KeepsItsOwnDayWhateverThePeriod) {
  DayBook b;
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 4, 9), std::nullopt, tm, 10, 2000, 20000);
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 5, 9), std::nullopt, tm, 5, 2000, 10000);
  // Neither bill lies in February. A page that followed the period would open on another day and
  // could not show the 10000 expected below.
  b.gen().period().setCustom(forms::dayStart(QDate(2026, 2, 1)), forms::dayStart(QDate(2026, 2, 28)));
  b.dashboard();
  DayBookScreen* s = b.open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->day().date(), QDate(2026, 3, 5));  // the clock's day, not the period's
  // Only the bill of 5 March counts, 5 x 2000 = 10000; with the day before mixed in it would be
  // 30000.
  EXPECT_EQ(b.text(s, QStringLiteral("cashIn")), format::money(10000));
  EXPECT_EQ(colourOf(b.value(s, QStringLiteral("cashIn"))), theme::green);
  // A cash sale without a party: "Sale · Walk-in / cash", in green, and it does not react.
  auto rows = s->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^move.*in$")));
  // Movement rows are named with "move" in front and the direction at the end, so this pattern
  // picks the incoming ones alone.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_NE(rows[0]->findChildren<QLabel*>().size(), 0);
  bool titled = false;
  for (QLabel* l : rows[0]->findChildren<QLabel*>())
    if (l->text() == QString::fromUtf8("Sale · Walk-in / cash")) titled = true;
  EXPECT_TRUE(titled);
  QTest::mouseClick(rows[0], Qt::LeftButton);
  b.settle();
  EXPECT_EQ(openOverlays(b.window()).size(), 1);  // only the day book itself
  // Picking the day before shows that day; the period stays as it was.
  ASSERT_TRUE(b.pickDate(QDate(2026, 3, 4)));
  b.settle();
  EXPECT_EQ(s->day().date(), QDate(2026, 3, 4));
  EXPECT_EQ(b.text(s, QStringLiteral("cashIn")), format::money(20000));
  EXPECT_EQ(b.gen().period().state().type, PeriodType::custom);
}

// A save that leaves the day's money as it was (a bill without a payment) keeps the page; one
// that moves the day's cash builds it with the new figures, and a payment of another day leaves
// them as they were.
TEST(DayBookScreen, BuildsOnlyWhenTheDaysMoneyChanged) {
  DayBook b;
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 5, 9), std::nullopt, tm, 10, 2000, 20000);
  b.dashboard();
  DayBookScreen* s = b.open();
  ASSERT_NE(s, nullptr);
  // The count is taken after opening, and later checks are relative to it, so the number of builds
  // that opening itself needs does not matter.
  const int builds = s->builds();
  // No paid amount is passed, so the 7500 of this purchase stays owed and no cash moves on the
  // day.
  b.bill(TradeKind::purchase, DateTime::local(2026, 3, 5, 10), std::nullopt, tm, 5, 1500);
  b.settle();
  EXPECT_EQ(s->builds(), builds);
  EXPECT_EQ(b.text(s, QStringLiteral("cashIn")), format::money(20000));
  b.bill(TradeKind::purchase, DateTime::local(2026, 3, 5, 12), std::nullopt, tm, 4, 1500, 6000);
  b.settle();
  // Exactly one more build: the unpaid purchase added none, and the paid one, 4 x 1500 = 6000,
  // must not cause two.
  EXPECT_EQ(s->builds(), builds + 1);
  EXPECT_EQ(b.text(s, QStringLiteral("cashOut")), format::money(6000));
  EXPECT_EQ(s->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^move.*out$"))).size(), 1);
  // Dated the day before. If its 10000 leaked into the shown day, cash in would read 30000.
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 4, 10), std::nullopt, tm, 5, 2000, 10000);
  b.settle();
  EXPECT_EQ(b.text(s, QStringLiteral("cashIn")), format::money(20000));
  EXPECT_EQ(b.text(s, QStringLiteral("cashOut")), format::money(6000));
}

TEST(DayBookScreen, CountedCashAndItsDifference) {
  DayBook b;
  b.expense(DateTime::local(2026, 3, 5, 10), kCash, 5000);
  test::wait(b.ledger().setOpening(DateTime::local(2026, 3, 5, 8), 100000));
  // Waits until the state holds the opening, because the finished write alone does not mean the
  // state already shows it.
  ASSERT_TRUE(waitFor([&] { return b.state().cashDay(DateTime::local(2026, 3, 5)) != nullptr; }));
  b.dashboard();
  DayBookScreen* s = b.open();
  ASSERT_NE(s, nullptr);
  // Opening 100000 less the 5000 cash expense gives 95000, the amount each count below is measured
  // against.
  EXPECT_EQ(b.text(s, QStringLiteral("expected")), format::money(95000));
  // Before a count both figures are absent altogether, not shown as zero, since a count of zero
  // would be a real answer.
  EXPECT_EQ(b.figure(s, QStringLiteral("counted")), nullptr);
  EXPECT_EQ(b.figure(s, QStringLiteral("difference")), nullptr);
  struct Case {
    QString counted;
    QString shown;
    QColor colour;
  };
  // This is the typographic minus sign U+2212, not the keyboard hyphen; the texts are compared
  // character by character.
  const QString minus = QString(QChar(0x2212));
  const std::vector<Case> cases = {
      {QStringLiteral("950"), QStringLiteral("Matches"), theme::muted},
      {QStringLiteral("900"), minus + format::money(5000), theme::error},
      {QStringLiteral("951.50"), QStringLiteral("+") + format::money(150), theme::green},
  };
  // The cases share one page, so each count replaces the one before. The difference is counted
  // less expected: 95000 gives 0, 90000 gives -5000 and 95150 gives +150.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counted.toStdString());
    QTest::mouseClick(b.shown<PillChip>(QStringLiteral("countCash")), Qt::LeftButton);
    b.answerAmount(QStringLiteral("countedAmount"), c.counted);
    EXPECT_TRUE(waitFor([&] { return b.text(s, QStringLiteral("difference")) == c.shown; }));
    // Repeats the waited condition so that a failure prints both texts; the wait alone reports
    // only false.
    EXPECT_EQ(b.text(s, QStringLiteral("difference")), c.shown);
    EXPECT_EQ(colourOf(b.value(s, QStringLiteral("difference"))), c.colour);
  }
  // Clear count removes both figures; an uncounted day's dialog has no clear button.
  QTest::mouseClick(b.shown<PillChip>(QStringLiteral("countCash")), Qt::LeftButton);
  QPushButton* clear = nullptr;
  ASSERT_TRUE(waitFor([&] { return (clear = b.shown<QPushButton>(QStringLiteral("clearCount"))) != nullptr; }));
  QTest::mouseClick(clear, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return b.figure(s, QStringLiteral("counted")) == nullptr; }));
  EXPECT_EQ(b.figure(s, QStringLiteral("difference")), nullptr);
  QTest::mouseClick(b.shown<PillChip>(QStringLiteral("countCash")), Qt::LeftButton);
  // The amount field must be up before the next check, otherwise the clear button would be missing
  // merely because the dialog had not opened yet.
  ASSERT_TRUE(waitFor([&] { return b.shown(QStringLiteral("countedAmount")) != nullptr; }));
  EXPECT_EQ(b.shown(QStringLiteral("clearCount")), nullptr);
}

TEST(DayBookScreen, OpeningOffersTheCarriedCashOnlyWhenNotNegative) {
  struct Case {
    int64_t carriedOpening, expenseBefore;
    QString offered;
  };
  const std::vector<Case> cases = {
      {50000, 20000, format::moneyField(30000)}, {10000, 20000, QString()},  // carried -100: an empty field
  };
  for (const Case& c : cases) {
    // A fresh book for each case keeps the carried cash and the row count at the end free of the
    // other case's records.
    DayBook b;
    test::wait(b.ledger().setOpening(DateTime::local(2026, 3, 3, 8), c.carriedOpening));
    b.expense(DateTime::local(2026, 3, 4, 10), kCash, c.expenseBefore);
    b.dashboard();
    DayBookScreen* s = b.open();
    ASSERT_NE(s, nullptr);
    // Carried cash is only offered in the dialog. Until an opening is saved for the day, the
    // figure itself stays at zero.
    EXPECT_EQ(b.text(s, QStringLiteral("opening")), format::money(0));
    QTest::mouseClick(b.figure(s, QStringLiteral("opening")), Qt::LeftButton);
    QLineEdit* e = nullptr;
    ASSERT_TRUE(waitFor([&] { return (e = b.shown<QLineEdit>(QStringLiteral("openingAmount"))) != nullptr; }));
    // Opening less the expense of 4 March: 50000 - 20000 offers 30000, while 10000 - 20000 is
    // negative and offers nothing.
    EXPECT_EQ(e->text(), c.offered);
    b.answerAmount(QStringLiteral("openingAmount"), QStringLiteral("250"));
    ASSERT_TRUE(waitFor([&] { return b.text(s, QStringLiteral("opening")) == format::money(25000); }));
    // One row for 3 March and one for the shown day; the expense on 4 March makes no row of its
    // own.
    EXPECT_EQ(b.count("cash_days"), 2);
  }
}

TEST(DayBookScreen, BankCardsAndTheirArrangement) {
  DayBook b(QSize(1280, 720));
  b.dashboard();
  DayBookScreen* s = b.open();
  ASSERT_NE(s, nullptr);
  // Without a bank account: one column at any width.
  auto* cash = s->findChild<QWidget*>(QStringLiteral("cashCard"));
  auto* exp = s->findChild<QWidget*>(QStringLiteral("expensesCard"));
  EXPECT_GT(at(exp).y(), at(cash).y());
  EXPECT_EQ(at(exp).x(), at(cash).x());
  const std::string sbi = b.addBank("SBI");
  const std::string old = b.addBank("Old bank");
  // Works on a copy, so the state changes only through the ledger's update and not behind its
  // back.
  Account archived = *b.state().account(old);
  archived.archived = true;
  test::wait(b.ledger().updateAccount(archived));
  ASSERT_TRUE(waitFor([&] { return b.state().account(old)->archived; }));
  b.settle();
  const QString sbiKey = QStringLiteral("bank") + QString::fromStdString(sbi);
  const QString oldKey = QStringLiteral("bank") + QString::fromStdString(old);
  ASSERT_NE(s->findChild<QWidget*>(sbiKey), nullptr);
  EXPECT_EQ(s->findChild<QWidget*>(oldKey), nullptr);  // archived, nothing today
  struct Case {
    QSize size;
    bool twoColumns;
  };
  // 840 is the narrowest width with two columns and 839 the widest with one, so the two sizes pin
  // the exact limit.
  for (const Case& c : std::vector<Case>{{{1280, 720}, true}, {{840, 700}, true}, {{839, 700}, false}}) {
    SCOPED_TRACE(c.size.width());
    b.resize(c.size);
    // The cards are looked up again after each resize, so the checks do not rely on the same
    // widgets surviving a new arrangement.
    cash = s->findChild<QWidget*>(QStringLiteral("cashCard"));
    QWidget* bank = s->findChild<QWidget*>(sbiKey);
    if (c.twoColumns) {
      EXPECT_EQ(at(bank).y(), at(cash).y());
      EXPECT_GT(at(bank).x(), at(cash).x());
      // One pixel of tolerance, since an odd width cannot be split evenly between two columns.
      EXPECT_NEAR(bank->width(), cash->width(), 1);
    } else {
      EXPECT_EQ(at(bank).x(), at(cash).x());
      EXPECT_GT(at(bank).y(), at(cash).y());
    }
  }
  // An exchange from cash to the bank: amber "Exchange to SBI" on cash, green "Exchange from Cash" on
  // the bank; an archived account with an entry today gets its card.
  b.transfer(kCash, sbi, DateTime::local(2026, 3, 5, 9), 4000);
  b.transfer(old, sbi, DateTime::local(2026, 3, 5, 10), 1000);
  b.settle();
  ASSERT_NE(s->findChild<QWidget*>(oldKey), nullptr);
  // Marks each exchange title with its direction, taken from the end of the row's name: "+" for
  // money in, "-" for the rest. The card must exist, as it is used unchecked.
  auto titles = [&](const QString& card) {
    QStringList out;
    for (QWidget* row :
         s->findChild<QWidget*>(card)->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^move"))))
      for (QLabel* l : row->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Exchange")))
          out << l->text() + (row->objectName().endsWith(QStringLiteral("in")) ? "+" : "-");
    return out;
  };
  EXPECT_EQ(titles(QStringLiteral("cashCard")), QStringList{QStringLiteral("Exchange to SBI-")});
  EXPECT_EQ(titles(sbiKey).size(), 2);
  EXPECT_TRUE(titles(sbiKey).contains(QStringLiteral("Exchange from Cash+")));
  // Both transfers arrive here, 4000 from cash and 1000 from the archived account, which in turn
  // ends the day at -1000.
  EXPECT_EQ(b.text(s, QStringLiteral("net") + QString::fromStdString(sbi)), QStringLiteral("+") + format::money(5000));
  EXPECT_EQ(colourOf(b.value(s, QStringLiteral("net") + QString::fromStdString(sbi))), theme::green);
  EXPECT_EQ(colourOf(b.value(s, QStringLiteral("net") + QString::fromStdString(old))), theme::error);
}

TEST(DayBookScreen, ABankBalanceSetDaysBeforeIsCarriedToTheShownDay) {
  DayBook b;
  const std::string sbi = b.addBank("SBI");
  test::wait(b.ledger().setBalance(sbi, DateTime::local(2026, 3, 2), 100000));
  b.transfer(kCash, sbi, DateTime::local(2026, 3, 4, 9), 2500);
  b.expense(DateTime::local(2026, 3, 5, 9), sbi, 500);
  b.dashboard();
  DayBookScreen* s = b.open();
  ASSERT_NE(s, nullptr);
  const QString key = QStringLiteral("balance") + QString::fromStdString(sbi);
  ASSERT_TRUE(waitFor([&] { return b.figure(s, key) != nullptr; }));
  // 100000 set on 2 March, plus 2500 moved in on 4 March, less 500 spent on 5 March: the shown
  // day's own movements are included.
  EXPECT_EQ(b.text(s, key), format::money(102000));
  bool labelled = false;
  for (QLabel* l : b.figure(s, key)->findChildren<QLabel*>())
    if (l->text() == QString::fromUtf8("Balance · set ") + format::fmtDate(fmtOf(s), DateTime::local(2026, 3, 2)))
      labelled = true;
  EXPECT_TRUE(labelled);
  // The expense from the bank is on the expenses card and the bank's card, not on the cash card.
  EXPECT_EQ(s->findChild<QWidget*>(QStringLiteral("cashCard"))
                ->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^move")))
                .size(),
            0);
  // The character after "expense" must be a hexadecimal digit, which keeps out names such as
  // "expensesTotal", where an "s" follows.
  EXPECT_EQ(s->findChild<QWidget*>(QStringLiteral("expensesCard"))
                ->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^expense[0-9a-f]")))
                .size(),
            1);
  EXPECT_EQ(b.text(s, QStringLiteral("expensesTotal")), format::money(500));
}

TEST(BalanceDialog, FillsExpectsAndSaves) {
  DayBook b;
  const std::string sbi = b.addBank("SBI");
  test::wait(b.ledger().setBalance(sbi, DateTime::local(2026, 3, 3), 100000));
  test::wait(b.ledger().setBalance(sbi, DateTime::local(2026, 3, 5), 90000));
  b.transfer(sbi, kCash, DateTime::local(2026, 3, 4, 9), 3000);
  b.dashboard();
  DayBookScreen* s = b.open();
  ASSERT_NE(s, nullptr);
  QTest::mouseClick(b.shown<PillChip>(QStringLiteral("setBalance") + QString::fromStdString(sbi)), Qt::LeftButton);
  screens::BalanceDialog* d = nullptr;
  ASSERT_TRUE(waitFor([&] { return (d = b.root.window().findChild<screens::BalanceDialog*>()) && d->isVisible(); }));
  b.settle();
  QLineEdit* field = d->field();
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->text(), format::moneyField(90000));
  EXPECT_TRUE(b.shown(QStringLiteral("balanceClear")));
  // Expected: Mar 3's balance carried to the end of Mar 5, never Mar 5's own.
  EXPECT_EQ(labelText(d, QStringLiteral("balanceExpected")), QStringLiteral("Expected ") + format::money(97000));
  struct Case {
    QString typed;
    QString difference;
    QColor colour;
  };
  const QString minus = QString(QChar(0x2212));
  for (const Case& c : std::vector<Case>{
           {QStringLiteral("970"), QStringLiteral("Difference Matches"), theme::muted},
           {QStringLiteral("980"), QStringLiteral("Difference +") + format::money(1000), theme::green},
           {QStringLiteral("960"), QStringLiteral("Difference ") + minus + format::money(1000), theme::error}}) {
    SCOPED_TRACE(c.typed.toStdString());
    // Nothing is saved in this loop; the difference follows the typed text, so 98000 against the
    // expected 97000 reads +1000.
    b.type(QStringLiteral("balanceAmount"), c.typed);
    auto* diff = d->findChild<QLabel*>(QStringLiteral("balanceDifference"));
    EXPECT_TRUE(diff->isVisibleTo(d));
    EXPECT_EQ(diff->text(), c.difference);
    EXPECT_EQ(colourOf(diff), c.colour);
  }
  // Refused texts keep the dialog open; typing again removes the message.
  for (const QString& bad : {QString(), QStringLiteral("-5"), QStringLiteral("1.234"), QStringLiteral("abc")}) {
    SCOPED_TRACE(bad.toStdString());
    b.type(QStringLiteral("balanceAmount"), bad);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("balanceSave")), Qt::LeftButton);
    EXPECT_EQ(b.error(QStringLiteral("balanceAmount")), QStringLiteral("Enter a valid number"));
    EXPECT_TRUE(d->isVisible());
    // A negative amount still reads as money, so its difference shows; the others do not.
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("balanceDifference"))->isVisibleTo(d), bad == QStringLiteral("-5"));
  }
  // A valid text alone clears the message, without pressing save again.
  b.type(QStringLiteral("balanceAmount"), QStringLiteral("1"));
  EXPECT_EQ(b.error(QStringLiteral("balanceAmount")), QString());
  // A day without a record: empty field, no Clear; a day with nothing before it: no Expected.
  d->setDate(QDateTime(QDate(2026, 3, 4), QTime(12, 0)));
  b.settle();
  // Changing the date refills the field from that day's record, so the "1" typed before must not
  // carry over to 4 March.
  EXPECT_EQ(field->text(), QString());
  EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("balanceClear"))->isVisibleTo(d));
  d->setDate(QDateTime(QDate(2026, 3, 3), QTime(12, 0)));
  b.settle();
  EXPECT_EQ(field->text(), format::moneyField(100000));
  // 3 March has its own record, but no earlier one to carry forward, so there is nothing to
  // compare with and the line is hidden.
  EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("balanceExpected"))->isVisibleTo(d));
  // Saving twice on one day leaves one record with the last amount; zero is accepted.
  b.type(QStringLiteral("balanceAmount"), QStringLiteral("0"));
  QTest::keyClick(field, Qt::Key_Return);
  // The record of 3 March already exists, so the pointer can be read while waiting for its amount
  // to change from 100000 to 0.
  ASSERT_TRUE(waitFor([&] { return b.state().balanceSetOn(sbi, DateTime::local(2026, 3, 3))->amount == 0; }));
  // Still the two records of 3 and 5 March: the save replaced the amount and added no row, and
  // zero did not delete it.
  EXPECT_EQ(b.count("account_balances"), 2);
}

}  // namespace
}  // namespace kestrava::testing
