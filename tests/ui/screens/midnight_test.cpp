// A program left open over the shop's midnight, on a virtual clock, at 1280 × 720 in English and
// Malayalam: with the summary, the day book and the purchase panel open, the new day comes by
// itself. Today's figures and caption become the new day's, the day book open on today moves on
// (one open on another day stays), the daily rates prompt opens for the new day, and a bill begun
// before midnight and saved after it is dated on the new day.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <atomic>
#include <chrono>
#include <optional>

#include "../purchase/purchase_fixture.h"
#include "l10n/format.h"
#include "logic/day_clock.h"
#include "screens_fixture.h"
#include "support/virtual_timers.h"
#include "ui/forms/todays_rates_form.h"
#include "ui/purchase/code_box.h"

namespace kestrava::testing {
namespace {

using namespace std::chrono_literals;

// The program's clock and its timers, moved on together by the test.
struct Overnight {
  std::atomic<qint64> ms;
  std::function<QDateTime()> before;
  std::shared_ptr<test::VirtualTimers> timers = std::make_shared<test::VirtualTimers>();
  std::optional<Root> root;

  Overnight(const QDateTime& start, const QString& lang) : ms(start.toMSecsSinceEpoch()) {
    before = forms::setClock([this] { return QDateTime::fromMSecsSinceEpoch(ms.load()); });
    root.emplace(QSize(1280, 720), lang, FileServices{}, timers);
  }
  ~Overnight() {
    root.reset();
    forms::setClock(before);
  }
  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(ms.load()); }
  // Time passes: the clock first, then every timer that came due meanwhile.
  void pass(std::chrono::milliseconds by) {
    ms += by.count();
    timers->advance(by);
  }
  void passTo(const QDateTime& at) { pass(std::chrono::milliseconds(now().msecsTo(at))); }
};

QWidget* shownIn(QWidget* scope, const QString& name) {
  for (QWidget* w : scope->findChildren<QWidget*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

screens::DashboardScreen* summaryOf(Root& root) {
  for (auto* d : root.window().findChildren<screens::DashboardScreen*>())
    if (d->isVisible()) return d;
  return nullptr;
}

QString captionOf(screens::DashboardScreen* d) {
  auto* l = d ? d->findChild<QLabel*>(QStringLiteral("periodCaption")) : nullptr;
  return l && l->isVisible() ? l->text() : QStringLiteral("<hidden>");
}

QWidget* ratesForm(Root& root) { return shownIn(&root.window(), QStringLiteral("TodaysRatesForm")); }

int64_t purchasesOf(Root& root) {
  auto* d = summaryOf(root);
  return tileAmount(d ? d->findChild<QWidget*>(QStringLiteral("purchasesTile")) : nullptr);
}

QDate dateOf(const DateTime& t) {
  const CivilTime c = t.toLocal().civil();
  return QDate(static_cast<int>(c.year), c.month, c.day);
}

}  // namespace

TEST(Midnight, TheOpenProgramMovesOnToTheNewDayByItself) {
  for (const char* language : {"en", "ml"}) {
    const QString lang = QString::fromLatin1(language);
    SCOPED_TRACE(language);
    const format::FormatContext fc =
        format::FormatContext::of(lang == QLatin1String("ml") ? format::Lang::ml : format::Lang::en);
    Overnight night(QDateTime(QDate(2026, 3, 5), QTime(23, 50)), lang);
    Root& root = *night.root;
    passGate(root, lang);
    LedgerCubit& ledger = root.gen().ledger();
    HomeShell* shell = shellOf(root);
    shell->setCurrentTab(0);
    ASSERT_TRUE(waitFor([&] { return summaryOf(root) != nullptr; }));

    // The evening's purchase: ₹500 today.
    std::string cc;
    ASSERT_TRUE(waitFor([&] { return !(cc = itemId(root, "CC")).empty(); }));
    const BillsInsert noParty;
    test::wait(ledger.addBill(BillsCompanion::insert(TradeKind::purchase, DateTime::local(2026, 3, 5, 20), noParty),
                              {TradesCompanion::insert("", cc, 10, 5000)}, {}));
    ASSERT_TRUE(waitFor([&] { return purchasesOf(root) == 50000; })) << purchasesOf(root);
    EXPECT_EQ(captionOf(summaryOf(root)), format::fmtDate(fc, DateTime::local(2026, 3, 5)));

    // A bill begun in the panel, and the day book open on today over the summary.
    QTest::keyClick(shell, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return nameOf(focused()) == "farmerField"; })) << nameOf(focused());
    // The shell's own move into the panel, posted by Ctrl+N, runs before the next key or click,
    // as it does between a person's keys.
    QCoreApplication::processEvents();
    PurchaseEntry* form = visibleForm(root);
    ASSERT_NE(form, nullptr);
    walk::type(QStringLiteral("Ravi"));
    auto* chip = shownIn(&root.window(), QStringLiteral("dayBookButton"));
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    screens::DayBookScreen* book = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (book = root.window().findChild<screens::DayBookScreen*>()) && book->isVisible(); }));
    EXPECT_EQ(book->day().date(), QDate(2026, 3, 5));
    ASSERT_EQ(ratesForm(root), nullptr);

    // Midnight passes; nobody touches anything.
    night.pass(11min);
    ASSERT_TRUE(waitFor([&] { return root.gen().day().state() == QDate(2026, 3, 6); }));
    EXPECT_TRUE(waitFor([&] { return book->day().date() == QDate(2026, 3, 6); }));
    EXPECT_TRUE(waitFor([&] { return purchasesOf(root) == 0; })) << purchasesOf(root);
    EXPECT_TRUE(waitFor([&] { return captionOf(summaryOf(root)) == format::fmtDate(fc, DateTime::local(2026, 3, 6)); }))
        << captionOf(summaryOf(root)).toStdString();
    ASSERT_TRUE(waitFor([&] { return ratesForm(root) != nullptr; })) << "no rates prompt for the new day";
    EXPECT_TRUE(root.gen().ratesPrompt().shownOn(night.now()));
    saveShot(&root.window(), QStringLiteral("midnight/rates_prompt_") + lang);

    // The prompt skipped and the day book closed: the summary names the new day.
    ASSERT_TRUE(waitFor([&] { return focused() && ratesForm(root)->isAncestorOf(focused()); })) << nameOf(focused());
    escape();
    ASSERT_TRUE(waitFor([&] { return ratesForm(root) == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return focused() && book->isAncestorOf(focused()); })) << nameOf(focused());
    saveShot(&root.window(), QStringLiteral("midnight/day_book_") + lang);
    escape();
    ASSERT_TRUE(waitFor([&] { return root.window().findChild<screens::DayBookScreen*>() == nullptr; }));
    saveShot(&root.window(), QStringLiteral("midnight/summary_") + lang);

    // The bill begun yesterday evening is saved today, and dated today.
    QTest::keyClick(focused() ? focused() : shell, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return nameOf(focused()) == "farmerField"; })) << nameOf(focused());
    QCoreApplication::processEvents();
    form = visibleForm(root);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(focused())->text(), QStringLiteral("Ravi"));
    walk::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return form->draft()->state().partyId.has_value(); }));
    ASSERT_TRUE(waitFor([&] { return focused() == form->codeBox(); })) << nameOf(focused());
    walk::type(QStringLiteral("10 cc @50"));
    walk::press(Qt::Key_Return);
    ASSERT_EQ(form->draft()->state().lines.size(), 1u);
    walk::press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return liveBills(root) == 2; }));
    const Bill* newest = nullptr;
    for (const Bill& b : ledger.state().bills())
      if (!newest || newest->createdAt.microsecondsSinceEpoch() < b.createdAt.microsecondsSinceEpoch()) newest = &b;
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(dateOf(newest->date), QDate(2026, 3, 6));
    // Today's purchases are this bill alone: 10 kg less the small bag's 0.1 kg, at ₹50.
    EXPECT_TRUE(waitFor([&] { return purchasesOf(root) == 49500; })) << purchasesOf(root);

    // The next night, with the day book on another day: it stays there.
    ASSERT_TRUE(waitFor([&] { return (chip = shownIn(&root.window(), QStringLiteral("dayBookButton"))) != nullptr; }));
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return (book = root.window().findChild<screens::DayBookScreen*>()) && book->isVisible(); }));
    book->setDay(QDateTime(QDate(2026, 3, 4), QTime(12, 0)));
    night.passTo(QDateTime(QDate(2026, 3, 7), QTime(0, 0, 30)));
    ASSERT_TRUE(waitFor([&] { return root.gen().day().state() == QDate(2026, 3, 7); }));
    EXPECT_TRUE(waitFor([&] { return purchasesOf(root) == 0; })) << purchasesOf(root);
    EXPECT_TRUE(waitFor([&] { return ratesForm(root) != nullptr; }));
    EXPECT_EQ(book->day().date(), QDate(2026, 3, 4));
    for (Overlay* o : openOverlays(&root.window())) o->dismiss();
  }
}

}  // namespace kestrava::testing
