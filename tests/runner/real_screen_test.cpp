// On a real X screen with a window manager (scripts/xvfb_check.sh starts one at 1280 × 720): the
// first window stays inside the screen with its frame, and every gate page opens with the focus
// ring on its first control, in English and Malayalam; the keypad and the Stock tab take the
// keyboard with the ring whole on every stop. Screenshots of the whole screen go to
// <build>/screenshots/screen_*.png. Skipped on other platforms.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "data/app_database.h"
#include "data/companions.h"
#include "data/record_ids.h"
#include "logic/auth_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/rates_prompt_cubit.h"
#include "root/kestrava_app.h"
#include "root/start_up.h"
#include "support/await_task.h"
#include "support/signed_in.h"
#include "support/wait_for.h"
#include "ui/app_gate.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/app_card.h"
#include "ui/focus_ring.h"
#include "ui/forms/item_form.h"
#include "ui/home_shell.h"
#include "ui/home_shell_model.h"
#include "ui/items_setup.h"
#include "ui/keypad/keypad_entry_screen.h"
#include "ui/overlay_host.h"
#include "ui/ring_checks.h"
#include "ui/screens/stock_screen.h"
#include "ui/theme.h"

using namespace kestrava;

namespace {

void shootScreen(QWidget* window, QScreen* screen, const QString& name) {
  const QString dir = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots");
  QDir().mkpath(dir);
  // Laid out and painted now, so the X server holds the page before the screen is read back.
  QCoreApplication::sendPostedEvents();
  window->repaint();
  QCoreApplication::processEvents();
  screen->grabWindow(0).save(dir + QStringLiteral("/screen_") + name + QStringLiteral(".png"));
}

// What has the keyboard focus, for a check's message.
std::string focusText() {
  const QWidget* f = QApplication::focusWidget();
  if (!f) return "nothing has the focus";
  return std::string(f->metaObject()->className()) + " " + f->objectName().toStdString();
}

// A start on a fresh profile and book in `dir`, with the system in language `lang`.
StartUp::Options screenStartOptions(const QTemporaryDir& dir, const char* lang) {
  StartUp::Options o;
  o.preferencesFile = dir.filePath(QStringLiteral("prefs/preferences.json"));
  const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
  o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
  o.systemLanguage = QString::fromLatin1(lang);
  return o;
}

// Runs `start` to its window, exposed, and signs in to a shop in `lang` with today's rates asked
// already; null when a step never comes.
AppWindow* startSignedIn(StartUp& start, const char* lang) {
  QSignalSpy started(&start, &StartUp::started);
  start.run();
  if (started.count() != 1 && !kestrava::test::waitFor([&] { return started.count() == 1; })) return nullptr;
  AppWindow* window = start.window();
  if (!QTest::qWaitForWindowExposed(window)) return nullptr;
  BookGeneration& gen = *start.root()->generation();
  if (!kestrava::test::waitFor([&] { return !gen.auth().state().loading; })) return nullptr;
  gen.locale().choose(QString::fromLatin1(lang));
  gen.ratesPrompt().markShown(QDateTime::currentDateTime());
  gen.auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
  return window;
}

}  // namespace

TEST(RealScreen, FirstWindowFitsAndEveryGatePageFocusesItsFirstControl) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X screen";
  theme::buildTheme(*qApp);
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    QTemporaryDir dir;
    StartUp start(screenStartOptions(dir, lang));
    QSignalSpy started(&start, &StartUp::started);
    start.run();
    ASSERT_TRUE(started.count() == 1 || kestrava::test::waitFor([&] { return started.count() == 1; }));
    AppWindow* window = start.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The window manager frames the window; the fit runs again once the frame is known. The checks
    // below say what is wrong when that never happens.
    QScreen* screen = window->screen();
    const QRect avail = screen->availableGeometry();
    (void)kestrava::test::waitFor(
        [&] { return window->windowHandle()->frameMargins().top() > 0 && avail.contains(window->frameGeometry()); });
    const QMargins frame = window->windowHandle()->frameMargins();
    EXPECT_GT(frame.top(), 0) << "no window manager frame";
    EXPECT_TRUE(avail.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width()
        << "x" << window->frameGeometry().height() << " in " << avail.width() << "x" << avail.height();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    BookGeneration& gen = *start.root()->generation();
    auto expectRingOn = [&](const char* page, QString control) {
      SCOPED_TRACE(page);
      auto* gate = window->findChild<AppGate*>();
      ASSERT_EQ(gate->pageKey(), page);
      if (control.isEmpty()) control = window->findChild<ItemsSetup*>()->firstFocus()->objectName();
      QWidget* first = window->findChild<QWidget*>(control);
      ASSERT_NE(first, nullptr);
      // The page takes the focus and the ring follows it once the page is shown.
      (void)kestrava::test::waitFor([&] {
        FocusRing* r = FocusRing::of(window);
        return QApplication::focusWidget() == first && r && r->isShown() && r->target() == first;
      });
      EXPECT_EQ(QApplication::focusWidget(), first);
      FocusRing* ring = FocusRing::of(window);
      ASSERT_NE(ring, nullptr);
      EXPECT_TRUE(ring->isShown());
      EXPECT_EQ(ring->target(), first);
      shootScreen(window, screen, QStringLiteral("%1_%2").arg(QString::fromLatin1(page), QString::fromLatin1(lang)));
    };
    expectRingOn("gateLanguage", QStringLiteral("language_") + QString::fromLatin1(lang));
    // The saved session (none) is read first: the pages below follow the states published after.
    ASSERT_TRUE(kestrava::test::waitFor([&] { return !gen.auth().state().loading; }));
    gen.locale().choose(QString::fromLatin1(lang));
    gen.auth().publish(AuthState{false, std::nullopt});
    expectRingOn("gateSignIn", QStringLiteral("gateSignInButton"));
    gen.auth().publish(AuthState{false, test::signedIn(std::nullopt)});
    expectRingOn("gateShop", QStringLiteral("createShop"));
    gen.itemsSetup().start();
    gen.auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
    ASSERT_TRUE(kestrava::test::waitFor([&] { return gen.shellModel().ledgerLoaded(); }));
    expectRingOn("gateItems", QString());  // the first item's box
    window->close();
  }
}

// The keypad at the smallest window, framed by the window manager: Tab walks its controls with the
// ring on each, and a bill typed by keyboard alone (weight, code letters, rate, Save) is kept.
TEST(RealScreen, TheKeypadTakesAWholeBillByKeyboardAtTheSmallestWindow) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X screen";
  theme::buildTheme(*qApp);
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    QTemporaryDir dir;
    StartUp start(screenStartOptions(dir, lang));
    AppWindow* window = startSignedIn(start, lang);
    ASSERT_NE(window, nullptr);
    BookGeneration& gen = *start.root()->generation();
    KeypadEntryScreen* pad = nullptr;
    const bool home = kestrava::test::waitFor([&] {
      // The first window's fit may run again once the window manager's frame is known: the
      // smallest size is asked for until it holds.
      if (window->width() >= 640) window->resize(360, 600);
      pad = nullptr;
      for (KeypadEntryScreen* k : window->findChildren<KeypadEntryScreen*>())
        if (k->isVisible()) pad = k;
      return window->width() < 640 && pad && gen.ledger().state().loaded();
    });
    ASSERT_TRUE(home) << window->width() << "x" << window->height() << " page "
                      << window->findChild<AppGate*>()->pageKey().toStdString();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
      QWidget* to = QApplication::focusWidget();
      QTest::keyClick(to ? to : window, k, m);
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    auto type = [&](const char* text) {
      for (const char* c = text; *c; ++c) {
        QWidget* to = QApplication::focusWidget();
        QTest::keyClick(to ? to : window, *c);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      }
    };
    auto ringOn = [&](const char* name) {
      QWidget* f = QApplication::focusWidget();
      FocusRing* r = FocusRing::of(window);
      return f && f->objectName() == QLatin1String(name) && r && r->isShown() && r->target() == f;
    };
    // One round of Tab from the Home entry: every keypad stop gets the ring, in the screen.
    QStringList met;
    for (int i = 0; i < 80 && !met.contains(QStringLiteral("itemBP")); ++i) {
      key(Qt::Key_Tab);
      QWidget* f = QApplication::focusWidget();
      ASSERT_NE(f, nullptr);
      if (!pad->isAncestorOf(f)) continue;
      met << f->objectName();
      EXPECT_TRUE(kestrava::test::waitFor([&] { return ringOn(f->objectName().toLatin1().constData()); }))
          << f->objectName().toStdString();
      EXPECT_TRUE(window->rect().contains(QRect(f->mapTo(window, QPoint(0, 0)), f->size())))
          << f->objectName().toStdString() << " is outside the window";
      if (met.size() == 1 || f->objectName() == QLatin1String("keypadSave") ||
          f->objectName() == QLatin1String("itemCC"))
        shootScreen(window, window->screen(),
                    QStringLiteral("keypad_%1_%2").arg(f->objectName(), QString::fromLatin1(lang)));
    }
    for (const char* want : {"farmerRow", "entryDate", "keypadNewSale", "keypadTotal", "paidChip", "keypadSave", "key7",
                             "key00", "keyBackspace", "keyRupee", "keyBag", "itemCC"})
      EXPECT_TRUE(met.contains(QLatin1String(want)))
          << want << " not met: " << met.join(QLatin1Char(' ')).toStdString();
    // The bill: 20 kg, the letters of Coconut, 40 on ₹ (Tab to it, Space), then Enter saves.
    type("20cc");
    ASSERT_EQ(pad->draft()->state().lines.size(), 1u);
    type("40");
    for (int i = 0; i < 80 && !ringOn("keyRupee"); ++i) key(Qt::Key_Tab);
    ASSERT_TRUE(ringOn("keyRupee"));
    key(Qt::Key_Space);
    EXPECT_EQ(pad->draft()->state().lines[0].rate, "40");
    for (int i = 0; i < 80 && !ringOn("keypadSave"); ++i) key(Qt::Key_Tab);
    ASSERT_TRUE(ringOn("keypadSave"));
    key(Qt::Key_Return);
    ASSERT_TRUE(kestrava::test::waitFor([&] { return gen.ledger().state().bills().size() == 1; }));
    shootScreen(window, window->screen(), QStringLiteral("keypad_saved_%1").arg(QString::fromLatin1(lang)));
    window->close();
  }
}

// The Stock tab of the first window, framed by the window manager: Tab from the gear lands on the
// first card with its ring, the cards (and their Count stock chips) follow in reading order, each
// scrolled into the page with its ring whole, and Return on a card opens its item's form.
TEST(RealScreen, StockCardsTakeTheKeyboardWithTheirRingsWhole) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X screen";
  theme::buildTheme(*qApp);
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    QTemporaryDir dir;
    StartUp start(screenStartOptions(dir, lang));
    AppWindow* window = startSignedIn(start, lang);
    ASSERT_NE(window, nullptr);
    BookGeneration& gen = *start.root()->generation();
    ASSERT_TRUE(kestrava::test::waitFor([&] { return gen.ledger().state().loaded(); }));
    // More cards than the page shows at once.
    for (int i = 0; i < 12; ++i) {
      ItemsInsert opt;
      opt.openingStock = Value<double>(10 + i);
      kestrava::test::wait(gen.ledger().addItem(
          ItemsCompanion::insert("Vegetable " + std::to_string(i), "പച്ചക്കറി " + std::to_string(i), opt)));
    }
    // The page is built once the ledger's reports for the last item are in.
    ASSERT_TRUE(kestrava::test::waitFor(
        [&] { return gen.ledger().state().items().size() >= 12 && !gen.ledger().state().reportsPending(); }));
    HomeShell* shell = window->findChild<HomeShell*>();
    ASSERT_NE(shell, nullptr);
    shell->setCurrentTab(2);
    // The window manager's frame makes the first window's fit run again, and the page is built
    // anew for its width: the cards are taken once a round of events leaves them as they were.
    (void)kestrava::test::waitFor([&] { return window->windowHandle()->frameMargins().top() > 0; });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* grid = nullptr;
    auto shownCards = [&] {
      QList<QWidget*> out;
      grid = nullptr;
      for (screens::StockScreen* s : window->findChildren<screens::StockScreen*>())
        if (s->isVisible()) grid = s->findChild<QWidget*>(QStringLiteral("stockGrid"));
      if (grid)
        for (QWidget* c : grid->findChildren<AppCard*>(QRegularExpression(QStringLiteral("^stockCard")))) out << c;
      return out;
    };
    QList<QWidget*> cards;
    ASSERT_TRUE(kestrava::test::waitFor([&] {
      const QList<QWidget*> before = shownCards();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      cards = shownCards();
      return cards == before && cards.size() == qsizetype(gen.ledger().state().items().size());
    }));
    std::sort(cards.begin(), cards.end(), [&](QWidget* a, QWidget* b) {
      const QPoint pa = a->mapTo(grid, QPoint(0, 0)), pb = b->mapTo(grid, QPoint(0, 0));
      return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
      QWidget* to = QApplication::focusWidget();
      QTest::keyClick(to ? to : window, k, m);
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    QWidget* gear = nullptr;
    for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("settingsButton")))
      if (w->isVisible()) gear = w;
    ASSERT_NE(gear, nullptr);
    gear->setFocus(Qt::TabFocusReason);
    for (QWidget* card : cards) {
      SCOPED_TRACE(card->objectName().toStdString());
      key(Qt::Key_Tab);
      ASSERT_EQ(QApplication::focusWidget(), card) << focusText();
      EXPECT_TRUE(kestrava::test::waitFor([] { return kestrava::testing::ringNotWhole().empty(); }))
          << kestrava::testing::ringNotWhole();
      if (card == cards.front() || card == cards.back())
        shootScreen(window, window->screen(),
                    QStringLiteral("stock_%1_%2")
                        .arg(QLatin1String(card == cards.front() ? "first" : "last"), QString::fromLatin1(lang)));
      key(Qt::Key_Tab);  // its Count stock chip
      EXPECT_TRUE(QApplication::focusWidget() && card->isAncestorOf(QApplication::focusWidget()));
      EXPECT_TRUE(kestrava::test::waitFor([] { return kestrava::testing::ringNotWhole().empty(); }))
          << kestrava::testing::ringNotWhole();
    }
    // Back up to the first card; Return opens its item's form.
    for (int i = 0; i < 2 * int(cards.size()) - 1; ++i) key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), cards.front()) << focusText();
    EXPECT_TRUE(kestrava::test::waitFor([] { return kestrava::testing::ringNotWhole().empty(); }))
        << kestrava::testing::ringNotWhole();
    key(Qt::Key_Return);
    ASSERT_TRUE(kestrava::test::waitFor([&] {
      auto* f = window->findChild<forms::ItemForm*>(QStringLiteral("ItemForm"));
      return f && f->isVisible();
    }));
    shootScreen(window, window->screen(), QStringLiteral("stock_item_form_%1").arg(QString::fromLatin1(lang)));
    key(Qt::Key_Escape);
    ASSERT_TRUE(kestrava::test::waitFor([&] { return openOverlays(window).isEmpty(); }));
    EXPECT_TRUE(kestrava::test::waitFor([&] { return QApplication::focusWidget() == cards.front(); }));
    window->close();
  }
}
