// Keyboard use of the gate pages and the home shell: first focus, Tab order, Enter on buttons, the
// focus ring; and the sizes the pages keep: button heights, the language chip after a switch,
// the side sheet, the bottom bar and the Entry/Summary switch on narrow windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

// The stand-in's fixture holds the one printer of a QString for the checks' messages.
#include "keyboard_walk.h"
#include "l10n/app_localizations.h"
#include "logic/auth_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "shell_fixture.h"
#include "support/qstring_printer.h"
#include "support/signed_in.h"
#include "ui/app_gate.h"
#include "ui/controls/language_chip.h"
#include "ui/dialogs.h"
#include "ui/focus_ring.h"
#include "ui/home_shell.h"
#include "ui/home_shell_model.h"
#include "ui/home_switch.h"
#include "ui/kestrava_style.h"
#include "ui/nav_bar_entry.h"
#include "ui/overlay_host.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

void activate(Root& root) {
  root.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root.window()));
}

using walk::focusName;

// The focused control's name, then after each of `n` presses of Tab.
QStringList tabCycle(int n) {
  QStringList out{focusName()};
  for (int i = 0; i < n; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    out << focusName();
  }
  return out;
}

void feedItems(Root& root) {
  HomeShellModel& m = root.gen().shellModel();
  QObject::disconnect(&root.gen().ledger(), nullptr, &m, nullptr);
  m.setLedger(true,
              {{"i1", "Coconut", QString::fromUtf8("തേങ്ങ"), "CC"},
               {"i2", "Black pepper", QString::fromUtf8("കുരുമുളക്"), "BP"},
               {"i3", "Cardamom", QString::fromUtf8("ഏലം"), ""}},
              {}, {});
  QCoreApplication::processEvents();
}

// The shell with a loaded ledger of its own.
void toLoadedHome(Root& root, const QString& lang) {
  root.gen().locale().choose(lang);
  root.gen().auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
  HomeShellModel& m = root.gen().shellModel();
  QObject::disconnect(&root.gen().ledger(), nullptr, &m, nullptr);
  QObject::disconnect(&root.gen().purchasePanel(), nullptr, &m, nullptr);
  QObject::disconnect(&root.gen().purchaseDraft(), nullptr, &m, nullptr);
  m.onSetPanelOpen = nullptr;
  m.onEndEdit = nullptr;
  m.setLedger(
      true, {}, [](const QDate&) { return false; }, [](const QDate&) { return true; });
  QCoreApplication::processEvents();
}

// Brings the root to a gate page ("gateLanguage", "gateSignIn", "gateShop", "gateItems").
void toPage(Root& root, const QString& page, const QString& lang) {
  if (page == QLatin1String("gateLanguage")) return;
  root.gen().locale().choose(lang);
  if (page == QLatin1String("gateShop")) root.gen().auth().publish(AuthState{false, test::signedIn(std::nullopt)});
  if (page == QLatin1String("gateItems")) {
    root.gen().itemsSetup().start();
    root.gen().auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
    feedItems(root);
  }
  QCoreApplication::processEvents();
}

}  // namespace

TEST(Keyboard, FirstFocusAndTabOrderFollowTheReadingOrder) {
  struct Case {
    const char* page;
    QStringList cycle;  // first focus, then one name per Tab
  };
  const Case cases[] = {
      {"gateLanguage", {"language_en", "language_ml", "language_en"}},
      {"gateSignIn", {"gateSignInButton", "languageChip", "gateSignInButton"}},
      {"gateShop", {"createShop", "signOut", "deleteAccount", "languageChip", "createShop"}},
      {"gateItems",
       {"setupItemCCBox", "setupItemBPBox", "setupItemi3Box", "setupAddItem", "setupContinue", "languageChip",
        "setupItemCCBox"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Root root;
    activate(root);
    toPage(root, QString::fromLatin1(c.page), QStringLiteral("en"));
    ASSERT_EQ(root.pageKey(), c.page);
    EXPECT_EQ(tabCycle(c.cycle.size() - 1), c.cycle);
    // Shift+Tab walks back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(focusName(), c.cycle.size() > 1 ? c.cycle[c.cycle.size() - 2] : c.cycle.front());
  }
}

TEST(Keyboard, HomeShellTakesNoFocusItselfAndTabsInReadingOrder) {
  Root root(QSize(400, 780));
  activate(root);
  toLoadedHome(root, QStringLiteral("en"));
  HomeShell* s = root.window().findChild<HomeShell*>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
  // Phone first tab: the keypad is there and no add button, so the Home entry has the focus; the
  // keypad's controls follow the header, from its party row on.
  EXPECT_EQ(tabCycle(9), (QStringList{"navTab0", "navTab1", "navTab2", "navTab3", "navTab4", "segmentEntry",
                                      "segmentSummary", "languageChip", "settingsButton", "farmerRow"}));
  // Enter on a segment chooses it.
  root.find<QWidget>("segmentSummary")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(s->summaryShown());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(s->summaryShown());
  // On Trades: the header, the screen's period and kind chips (its list is empty, so hidden),
  // then Sale above New purchase, then the bar.
  s->setCurrentTab(1);
  root.find<QWidget>("languageChip")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(tabCycle(12),
            (QStringList{"languageChip", "settingsButton", "periodToday", "periodWeek", "periodMonth", "periodCustom",
                         "periodAll", "chipAll", "chipPurchase", "chipSale", "saleButton", "addButton", "navTab0"}));
  // Wide: the rail comes first, then the header.
  root.window().resize(1280, 720);
  QCoreApplication::processEvents();
  s->setCurrentTab(3);
  root.find<QWidget>("railTab4")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(tabCycle(3), (QStringList{"railTab4", "languageChip", "settingsButton", "addButton"}));
  root.find<QWidget>("railTab3")->setFocus(Qt::TabFocusReason);
  saveShot(&root.window(), QStringLiteral("home_wide_rail_focus_en"));
}

TEST(Keyboard, EnterPressesTheFocusedButtonOnEveryPage) {
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    SCOPED_TRACE(key);
    Root root;
    // A stand-in sheet: this root has no server objects to sign in with.
    root.app->screens().showLogin = [](QWidget* context, BookGeneration&) -> QCoro::Task<bool> {
      const QVariant v = co_await showFormSheet(context, plainPage(QStringLiteral("LoginSheet")));
      co_return v.isValid() && v.toBool();
    };
    activate(root);
    auto enter = [&] { QTest::keyClick(QApplication::focusWidget(), key, mods); };

    // Language page: the filled button chooses its language.
    enter();
    EXPECT_TRUE(root.gen().locale().state().chosen);
    ASSERT_EQ(root.pageKey(), "gateSignIn");

    // Sign-in page: Sign in opens the sign-in sheet.
    ASSERT_EQ(focusName(), "gateSignInButton");
    enter();
    ASSERT_NE(root.find<QWidget>("LoginSheet"), nullptr);
    openOverlays(&root.window()).front()->dismiss();
    QCoreApplication::processEvents();
    EXPECT_EQ(focusName(), "gateSignInButton");

    // Shop page: the language chip switches the language.
    root.gen().auth().publish(AuthState{false, test::signedIn(std::nullopt)});
    ASSERT_EQ(focusName(), "createShop");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(focusName(), "languageChip");
    enter();
    EXPECT_EQ(root.gen().locale().state().locale, "ml");
    enter();
    EXPECT_EQ(root.gen().locale().state().locale, "en");

    // Items page: Enter leaves a check box as it is, presses Add item and Continue.
    root.gen().itemsSetup().start();
    root.gen().auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
    feedItems(root);
    auto* box = qobject_cast<QCheckBox*>(QApplication::focusWidget());
    ASSERT_NE(box, nullptr);
    enter();
    EXPECT_TRUE(box->isChecked());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    QTest::keyClick(box, Qt::Key_Space);
    root.find<QWidget>("setupAddItem")->setFocus(Qt::TabFocusReason);
    enter();
    ASSERT_NE(root.find<QWidget>("ItemFormSetup"), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(focusName(), "setupAddItem");
    if (key == Qt::Key_Return) saveShot(&root.window(), QStringLiteral("gate_items_add_focused_en"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focusName(), "setupContinue");
    enter();
    ASSERT_TRUE(waitFor([&] { return root.pageKey() == "home"; }));
  }
}

TEST(Keyboard, FocusRingFollowsTheFocusedControlAndItsShape) {
  Root root;
  activate(root);
  toPage(root, QStringLiteral("gateSignIn"), QStringLiteral("en"));
  auto* button = root.find<QPushButton>("gateSignInButton");
  FocusRing* ring = FocusRing::of(button);
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isShown());
  EXPECT_EQ(ring->target(), button);
  const int out = FocusRing::kGap + FocusRing::kWidth;
  const QRect around(button->mapTo(&root.window(), QPoint(0, 0)) - QPoint(out, out),
                     button->size() + QSize(2 * out, 2 * out));
  EXPECT_EQ(ring->geometry(), around);
  EXPECT_EQ(FocusRing::shapeRadius(button), 20);
  // The ring is drawn in ink around the button, outside its own pixels.
  const QImage shot = root.window().grab().toImage();
  const QPoint mid(around.center().x(), around.top() + 1 + FocusRing::kWidth / 2);
  EXPECT_LT(qGray(shot.pixel(mid)), 80) << qGray(shot.pixel(mid));
  // A click gives focus without the ring; a key then shows it.
  auto* chip = root.find<QWidget>("languageChip");
  QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(4, chip->height() / 2));
  // The click switched the language; the chip keeps the focus, drawn without a ring.
  EXPECT_EQ(QApplication::focusWidget(), chip);
  EXPECT_FALSE(ring->isShown());
  QTest::keyClick(chip, Qt::Key_Shift);
  EXPECT_TRUE(ring->isShown());
  EXPECT_EQ(FocusRing::shapeRadius(chip), chip->height() / 2.0);
}

TEST(Sizes, GateButtonsKeepTheirHeights) {
  struct Case {
    const char* page;
    const char* button;
    int atLeast;
  };
  const Case cases[] = {{"gateLanguage", "language_ml", 60},
                        {"gateLanguage", "language_en", 60},
                        {"gateSignIn", "gateSignInButton", 52},
                        {"gateItems", "setupAddItem", 48},
                        {"gateItems", "setupContinue", 52}};
  for (const char* lang : {"en", "ml"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(lang, c.button).toStdString());
      Root root;
      toPage(root, QString::fromLatin1(c.page), QString::fromLatin1(lang));
      auto* b = root.find<QWidget>(QString::fromLatin1(c.button));
      ASSERT_NE(b, nullptr);
      // The language buttons were re-polished for their kinds (filled, outlined) and keep it.
      EXPECT_GE(b->height(), c.atLeast);
    }
  }
}

TEST(Sizes, ItemCheckBoxesAreThemed) {
  Root root;
  toPage(root, QStringLiteral("gateItems"), QStringLiteral("en"));
  auto* box = root.find<QCheckBox>("setupItemCCBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box), KestravaStyle::kCheckBoxSize);
  EXPECT_GE(box->height(), KestravaStyle::kCheckBoxSize);
  // Ticked: an ink box with a white tick; unticked: a white box with a grey border.
  auto inkShare = [&] {
    const QImage img = box->grab().toImage();
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) ink += qGray(img.pixel(x, y)) < 60;
    return double(ink) / (img.width() * img.height());
  };
  EXPECT_GT(inkShare(), 0.3);
  box->setChecked(false);
  EXPECT_LT(inkShare(), 0.05);
}

TEST(Sizes, LanguageChipTakesTheSizeOfEachLabel) {
  // The width each label has when the chip first shows with it.
  auto firstWidth = [](const char* lang) {
    Root root;
    toPage(root, QStringLiteral("gateSignIn"), QString::fromLatin1(lang));
    return root.find<QWidget>("languageChip")->width();
  };
  const int mlLabel = firstWidth("en");  // "മലയാളം" while in English
  const int enLabel = firstWidth("ml");
  EXPECT_NE(mlLabel, enLabel);
  Root root;
  toPage(root, QStringLiteral("gateSignIn"), QStringLiteral("en"));
  auto* chip = root.find<LanguageChip>("languageChip");
  for (int round = 0; round < 2; ++round) {
    root.gen().locale().toggle();
    QCoreApplication::processEvents();
    EXPECT_EQ(chip->text(), "English");
    EXPECT_EQ(chip->width(), enLabel);
    root.gen().locale().toggle();
    QCoreApplication::processEvents();
    EXPECT_EQ(chip->width(), mlLabel);
  }
  // The same in the home header.
  root.gen().auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
  QCoreApplication::processEvents();
  chip = root.find<LanguageChip>("languageChip");
  const int home = chip->width();
  root.gen().locale().toggle();
  QCoreApplication::processEvents();
  EXPECT_EQ(chip->width(), enLabel);
  root.gen().locale().toggle();
  QCoreApplication::processEvents();
  EXPECT_EQ(chip->width(), home);
  EXPECT_EQ(home, mlLabel);
}

TEST(Sizes, SideSheetIsAtMost440Wide) {
  for (const QSize size : {QSize(900, 700), QSize(1280, 720)}) {
    SCOPED_TRACE(size.width());
    Root root(size);
    toLoadedHome(root, QStringLiteral("en"));
    HomeShell* s = root.window().findChild<HomeShell*>();
    // Stock: a new purchase always opens the side sheet.
    s->setCurrentTab(2);
    QTest::keyClick(root.find<QWidget>("addButton"), Qt::Key_N, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const auto sheets = openOverlays(&root.window());
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.front()->objectName(), "purchaseSideSheet");
    EXPECT_EQ(sheets.front()->panel()->width(), 440);
    EXPECT_EQ(sheets.front()->panel()->geometry().right(), root.window().width() - 1);
  }
}

TEST(Sizes, NarrowMalayalamWindowsKeepWholeLabels) {
  {
    Root root(QSize(400, 800));
    toLoadedHome(root, QStringLiteral("ml"));
    root.window().findChild<HomeShell*>()->setCurrentTab(1);
    QCoreApplication::processEvents();
    std::vector<NavBarEntry*> tabs;
    for (int i = 0; i < 5; ++i) tabs.push_back(root.find<NavBarEntry>(QStringLiteral("navTab%1").arg(i)));
    for (NavBarEntry* t : tabs) {
      SCOPED_TRACE(t->text().toStdString());
      EXPECT_LE(std::abs(t->width() - tabs.front()->width()), 1);
      EXPECT_TRUE(t->labelFits());
      EXPECT_FALSE(t->text().contains(QChar(0x2026)));
    }
    saveShot(&root.window(), QStringLiteral("home_400_trades_ml"));
  }
  for (const char* lang : {"ml", "en"}) {
    Root root(QSize(360, 640));
    toLoadedHome(root, QString::fromLatin1(lang));
    QCoreApplication::processEvents();
    auto* sw = root.find<HomeSwitch>("homeSwitch");
    ASSERT_TRUE(sw->isVisibleTo(&root.window()));
    // Both segments stand inside the switch, and the switch ends before the language chip.
    for (int i = 0; i < 2; ++i) {
      const QRect g = sw->segment(i)->geometry();
      EXPECT_GE(g.left(), 0);
      EXPECT_LE(g.right(), sw->width() - 1);
      QFont f = sw->segment(i)->font();
      f.setPointSizeF(f.pointSizeF() * sw->scale());
      EXPECT_LE(QFontMetricsF(f).horizontalAdvance(sw->segment(i)->text()), g.width());
    }
    const QWidget* chip = root.find<QWidget>("languageChip");
    EXPECT_LE(sw->mapTo(&root.window(), QPoint(sw->width(), 0)).x(), chip->mapTo(&root.window(), QPoint(0, 0)).x());
    saveShot(&root.window(), QStringLiteral("home_360_entry_%1").arg(lang));
  }
}
