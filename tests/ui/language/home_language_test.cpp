// Every page, tab, sheet and form of the home shell in Malayalam shows no English word of the
// interface: when the shell is built in Malayalam, after a switch from English, after each rebuild
// across the phone width and after a reopen that reads the stored language. Pictures of the walk
// go to <build>/screenshots/language/.
#include <gtest/gtest.h>

#include <QDir>

#include "language_fixture.h"
#include "ui/controls/calendar_picker.h"
#include "ui/controls/period_bar.h"

namespace kestrava::testing {
namespace {

struct LanguageWalk {
  LanguageWalk(ScreensBook& book, QString name) : b(book), phase(std::move(name)), allowed(bookWords(book)) {}
  ScreensBook& b;
  QString phase;
  std::set<QString> allowed;
  QStringList left;

  void check(const QString& where, QWidget* scope = nullptr) {
    b.settle();
    for (const QString& s : englishLeft(scope ? scope : b.window(), allowed))
      left << phase + QStringLiteral(" / ") + where + QStringLiteral(": ") + s;
  }
  // Opens a sheet with `open`, checks it and what stands under it, and closes it.
  template <typename F>
  void sheet(const QString& where, F open) {
    open();
    const bool shown = waitFor([&] { return !openOverlays(b.window()).isEmpty(); });
    EXPECT_TRUE(shown) << (phase + QStringLiteral(" / ") + where).toStdString();
    if (shown) {
      QWidget* top = openOverlays(b.window()).back();
      check(where, top);
      // Calendars: the month and day names come from the interface locale.
      for (QCalendarWidget* c : top->findChildren<QCalendarWidget*>())
        if (c->locale().language() != QLocale::Malayalam)
          left << phase + QStringLiteral(" / ") + where + " calendar locale";
      languageShot(b, phase + QLatin1Char('_') + where);
    }
    closeOverlays(b);
  }
  void click(const QString& name) {
    auto* w = b.shown<QAbstractButton>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    if (w) QTest::mouseClick(w, Qt::LeftButton);
  }

  void everything() {
    HomeShell* s = b.shell();
    ASSERT_NE(s, nullptr);
    const bool phone = s->phone();
    for (int tab = 0; tab < 5; ++tab) {
      s->setCurrentTab(tab);
      if (tab == 0 && phone) {
        s->setSummary(false);
        check(QStringLiteral("keypad"));
        languageShot(b, phase + QStringLiteral("_keypad"));
        s->setSummary(true);
      }
      check(QStringLiteral("tab%1").arg(tab));
      languageShot(b, phase + QStringLiteral("_tab%1").arg(tab));
    }
    // The add button's form on the stock, parties and rates tabs, and the settings.
    for (int tab : {2, 3, 4}) {
      s->setCurrentTab(tab);
      sheet(QStringLiteral("addForm%1").arg(tab), [&] { click(QStringLiteral("addButton")); });
    }
    s->setCurrentTab(0);
    sheet(QStringLiteral("settings"), [&] { click(QStringLiteral("settingsButton")); });
    if (!phone) {
      sheet(QStringLiteral("newSale"), [&] { click(QStringLiteral("newSaleChip")); });
      sheet(QStringLiteral("exchange"), [&] { click(QStringLiteral("exchangeButton")); });
    }
    // The range picker of the trades tab, and a form's date picker.
    s->setCurrentTab(1);
    sheet(QStringLiteral("rangePicker"), [&] { click(QStringLiteral("periodCustom")); });
    s->setCurrentTab(4);
    click(QStringLiteral("addButton"));
    if (waitFor([&] { return !openOverlays(b.window()).isEmpty(); })) {
      auto* field = openOverlays(b.window()).back()->findChild<QWidget*>(QStringLiteral("dateField"));
      if (field) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Space);
        b.settle();
        check(QStringLiteral("datePicker"), openOverlays(b.window()).back());
        auto* cal = openOverlays(b.window()).back()->findChild<QCalendarWidget*>();
        EXPECT_TRUE(cal && cal->locale().language() == QLocale::Malayalam) << phase.toStdString();
        languageShot(b, phase + QStringLiteral("_datePicker"));
      }
    }
    closeOverlays(b);
    s->setCurrentTab(0);
  }
};

// The inline purchase panel beside the summary and trades tabs, on a window wide enough for it.
void openPanel(ScreensBook& b) {
  b.gen().purchasePanel().setOpen(true);
  b.settle();
}

TEST(HomeLanguage, NoEnglishOnAnyPageSheetOrFormInMalayalam) {
  // Built in Malayalam (stored before the shell is made).
  ScreensBook b(QSize(1280, 720), QStringLiteral("ml"));
  seedBook(b);
  openPanel(b);
  ASSERT_TRUE(b.shell()->panelInline());
  LanguageWalk walk{b, QStringLiteral("start")};
  walk.everything();

  // Across the phone width and back: each rebuild of the first tab keeps the language.
  b.resize(QSize(400, 800));
  ASSERT_TRUE(b.shell()->phone());
  walk.phase = QStringLiteral("phone");
  walk.everything();
  b.resize(QSize(1280, 720));
  ASSERT_FALSE(b.shell()->phone());
  openPanel(b);
  walk.phase = QStringLiteral("wideAgain");
  walk.everything();

  // A reopen builds the whole tree again from the stored language.
  QCoro::Task<> reopen = b.root.app->reopenBook([]() -> QCoro::Task<> { co_return; }, QString(), QString());
  ASSERT_TRUE(waitFor([&] { return b.root.app->generationNumber() == 1 && !b.root.app->isReopening(); }));
  b.gen().ratesPrompt().markShown(forms::now());
  Session session;
  session.shopId = QStringLiteral("shop-1");
  b.gen().auth().publish(AuthState{false, session});
  ASSERT_TRUE(waitFor([&] { return b.shell() && b.shell()->isVisible(); }));
  // The reopened book's reports come from their own thread; the shell rebuilds its pages when
  // they are adopted, so the walk starts after that.
  ASSERT_TRUE(waitFor([&] { return b.ledger().state().loaded() && !b.ledger().state().reportsPending(); }));
  closeOverlays(b);
  openPanel(b);
  walk.phase = QStringLiteral("reopened");
  walk.everything();
  EXPECT_EQ(walk.left, QStringList());
}

TEST(HomeLanguage, NoEnglishAfterASwitchMadeInEitherWindowClass) {
  for (const QSize size : {QSize(1280, 720), QSize(400, 800)}) {
    SCOPED_TRACE(size.width());
    ScreensBook b(size, QStringLiteral("en"));
    seedBook(b);
    openPanel(b);
    b.gen().locale().choose(QStringLiteral("ml"));
    b.settle();
    LanguageWalk walk{b, QStringLiteral("switched%1").arg(size.width())};
    walk.everything();
    // Then into the other window class: the first tab is built anew, in Malayalam.
    b.resize(size.width() > 600 ? QSize(400, 800) : QSize(1280, 720));
    openPanel(b);
    walk.phase += QStringLiteral("_rebuilt");
    walk.everything();
    EXPECT_EQ(walk.left, QStringList());
  }
}

}  // namespace
}  // namespace kestrava::testing
