// The gate's pages in order, driven by the holders' states, and the language switch in place.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "l10n/app_localizations.h"
#include "logic/auth_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/locale_cubit.h"
#include "shell_fixture.h"
#include "support/signed_in.h"
#include "ui/app_gate.h"
#include "ui/controls/language_chip.h"
#include "ui/dialogs.h"
#include "ui/home_shell.h"
#include "ui/home_shell_model.h"
#include "ui/overlay_host.h"

using namespace kestrava;
using namespace kestrava::testing;

// An empty string stands for a window without an AppGate, so a comparison with a page name then
// fails as an ordinary expectation instead of crashing on a null pointer.
QString Root::pageKey() {
  auto* gate = window().findChild<AppGate*>();
  return gate ? gate->pageKey() : QString();
}

// The whole walk runs once per language, with a new Root each time so that no choice or session
// carries over. States are published by hand on the holders and the page key is read on the very
// next line, without waiting, so the gate has to change its page within the publish call itself.
TEST(Gate, PagesFollowTheHoldersInOrder) {
  for (const bool ml : {false, true}) {
    Root root;
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    EXPECT_EQ(root.pageKey(), "gateLanguage");
    // Before a choice the system language's button is the filled one.
    EXPECT_EQ(root.find<QPushButton>("language_en")->property("kind").toString(), "filled");
    // With no language argument the Root counts as an English system, also in the round that goes
    // on to choose Malayalam.
    EXPECT_EQ(root.find<QPushButton>("language_ml")->property("kind").toString(), "outlined");
    saveShot(&root.window(), QStringLiteral("gate_language_%1").arg(lang));

    QTest::mouseClick(root.find<QPushButton>(QStringLiteral("language_") + lang), Qt::LeftButton);
    EXPECT_TRUE(root.gen().locale().state().chosen);
    // The program's name stays in Latin letters in either language.
    EXPECT_EQ(root.window().windowTitle(), QStringLiteral("Kestrava"));

    // No saved session: straight to sign-in.
    EXPECT_EQ(root.pageKey(), "gateSignIn");
    ASSERT_NE(root.find<QPushButton>("gateSignInButton"), nullptr);
    EXPECT_EQ(root.find<QPushButton>("gateSignInButton")->text(), appLocalizations(ml).signIn());
    ASSERT_NE(root.find<LanguageChip>("languageChip"), nullptr);
    saveShot(&root.window(), QStringLiteral("gate_signin_%1").arg(lang));

    // The first field set with no session gives the spinner. The same empty session with that
    // field false gives the sign-in page, as at the end of this test.
    root.gen().auth().publish(AuthState{true, std::nullopt});
    EXPECT_EQ(root.pageKey(), "gateSpinner");
    saveShot(&root.window(), QStringLiteral("gate_spinner_%1").arg(lang));

    // A session without a shop id stops at the shop page; the id given in the next step is what
    // lets the gate go further.
    root.gen().auth().publish(AuthState{false, test::signedIn(std::nullopt)});
    EXPECT_EQ(root.pageKey(), "gateShop");
    EXPECT_NE(root.find<QWidget>("AccountSection"), nullptr);
    saveShot(&root.window(), QStringLiteral("gate_shop_%1").arg(lang));

    // Setup has to be started before the session with a shop is published. Without it that same
    // state leads straight to the home page, as the next test shows.
    root.gen().itemsSetup().start();
    root.gen().auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
    EXPECT_EQ(root.pageKey(), "gateItems");
    // The page follows the shell model; fed here so the test does not hang on the book's reads.
    HomeShellModel& m = root.gen().shellModel();
    // Null for signal and slot cuts all connections from the ledger to the model. Left connected,
    // a late report from the ledger could replace the three rows set below while they are being
    // checked.
    QObject::disconnect(&root.gen().ledger(), nullptr, &m, nullptr);
    m.setLedger(true,
                {{"i1", "Coconut", QString::fromUtf8("തേങ്ങ"), "CC"},
                 {"i2", "Black pepper", QString::fromUtf8("കുരുമുളക്"), "BP"},
                 {"i3", "Cardamom", QString::fromUtf8("ഏലം"), ""}},
                {}, {});
    QCoreApplication::processEvents();
    // isVisibleTo asks whether the widget would show if the window did, so the check does not
    // depend on the window itself being on screen.
    ASSERT_TRUE(root.find<QWidget>("setupItemCC")->isVisibleTo(&root.window()));
    // Cardamom has an empty code, so its widget is named after its id, i3, whereas Coconut's is
    // named after its code, CC.
    ASSERT_NE(root.find<QWidget>("setupItemi3"), nullptr);
    saveShot(&root.window(), QStringLiteral("gate_items_%1").arg(lang));
    // Narrowed for the phone picture, then set back so that the home page is built at the wide
    // size.
    root.window().resize(400, 780);
    QCoreApplication::processEvents();
    saveShot(&root.window(), QStringLiteral("gate_items_phone_%1").arg(lang));
    root.window().resize(1280, 720);

    // Ending the setup moves the gate on by itself; no new session is published.
    root.gen().itemsSetup().done();
    EXPECT_EQ(root.pageKey(), "home");
    EXPECT_NE(root.window().findChild<HomeShell*>(), nullptr);

    // Signing out removes the home screen at once.
    root.gen().auth().publish(AuthState{false, std::nullopt});
    EXPECT_EQ(root.pageKey(), "gateSignIn");
    // findChild also finds hidden widgets, so a null here means the home shell has left the
    // window's tree and is not merely covered.
    EXPECT_EQ(root.window().findChild<HomeShell*>(), nullptr);
  }
}

TEST(Gate, SignedInWithShopGoesFromSpinnerToHome) {
  Root root;
  root.gen().locale().choose(QStringLiteral("en"));
  root.gen().auth().publish(AuthState{true, std::nullopt});
  EXPECT_EQ(root.pageKey(), "gateSpinner");
  root.gen().auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
  EXPECT_EQ(root.pageKey(), "home");
}

TEST(Gate, MalayalamSystemFillsTheMalayalamButton) {
  Root root(QSize(1280, 720), QStringLiteral("ml"));
  EXPECT_EQ(root.find<QPushButton>("language_ml")->property("kind").toString(), "filled");
  EXPECT_EQ(root.find<QPushButton>("language_en")->property("kind").toString(), "outlined");
}

TEST(Gate, LanguageChipSwitchesInPlaceKeepingTypedText) {
  Root root;
  root.gen().locale().choose(QStringLiteral("en"));
  ASSERT_EQ(root.pageKey(), "gateSignIn");
  // Kept to compare after the switch: a page built again would have the same key but another
  // address.
  QWidget* page = root.window().findChild<AppGate*>()->currentPage();
  // A sheet with typed text stays open and keeps its text across the switch.
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("typed"));
  showFormSheet(page, field);
  QTest::keyClicks(field, QStringLiteral("9876"));
  auto* chip = root.find<LanguageChip>("languageChip");
  // The chip names the language it switches to, not the current one: Malayalam while English is
  // shown, and the reverse after the toggle.
  EXPECT_EQ(chip->text(), QString::fromUtf8("മലയാളം"));
  root.gen().locale().toggle();
  EXPECT_EQ(root.pageKey(), "gateSignIn");
  EXPECT_EQ(root.window().findChild<AppGate*>()->currentPage(), page);
  EXPECT_EQ(root.find<QPushButton>("gateSignInButton")->text(), QString::fromUtf8("സൈൻ ഇൻ"));
  EXPECT_EQ(chip->text(), QStringLiteral("English"));
  EXPECT_EQ(root.window().windowTitle(), QStringLiteral("Kestrava"));
  ASSERT_EQ(root.find<QLineEdit>("typed"), field);
  EXPECT_EQ(field->text(), "9876");
  EXPECT_TRUE(root.gen().locale().state().chosen);
}

TEST(Gate, MovingToTheNextPageClosesItsSheets) {
  Root root;
  // A stand-in sheet: this root has no server objects to sign in with.
  root.app->screens().showLogin = [](QWidget* context, BookGeneration&) -> QCoro::Task<bool> {
    // The coroutine stays suspended here while the sheet is open. A sheet that closes without a
    // value gives an invalid QVariant, which counts as false.
    const QVariant v = co_await showFormSheet(context, plainPage(QStringLiteral("LoginSheet")));
    co_return v.isValid() && v.toBool();
  };
  root.gen().locale().choose(QStringLiteral("en"));
  QTest::mouseClick(root.find<QPushButton>("gateSignInButton"), Qt::LeftButton);
  ASSERT_NE(root.find<QWidget>("LoginSheet"), nullptr);
  // The sheet is still open and unanswered when the session arrives, so it is the page change that
  // has to close it.
  root.gen().auth().publish(AuthState{false, test::signedIn(std::nullopt)});
  QCoreApplication::processEvents();
  EXPECT_TRUE(openOverlays(&root.window()).isEmpty());
}

TEST(Gate, ReplaceAskerAsksOnceWhenTheLinkNeedsIt) {
  Root root;
  int asked = 0;
  root.app->screens().askReplace = [&asked](QWidget*, BookGeneration&) -> QCoro::Task<> {
    ++asked;
    co_return;
  };
  root.gen().locale().choose(QStringLiteral("en"));
  root.gen().auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
  ASSERT_EQ(root.pageKey(), "home");
  BookLinkCubit& link = root.gen().bookLink();
  link.publish(BookLinkState{LinkStatus::checking, QStringLiteral("shop-1"), std::nullopt, false, false});
  // The step from checking to needsReplace raises the count from 0 to 1.
  link.publish(BookLinkState{LinkStatus::needsReplace, QStringLiteral("shop-1"), std::nullopt, false, false});
  EXPECT_EQ(asked, 1);
  link.notNow();  // declined: not asked again
  EXPECT_EQ(asked, 1);
  link.publish(BookLinkState{LinkStatus::needsReplace, QStringLiteral("shop-1"), std::nullopt, false, true});
  EXPECT_EQ(asked, 1);
}

// The generation's own ledger, unfed, loads the book as the gate opens it, and again on the book
// each reopen opens.
TEST(Gate, GenerationLedgerLoadsTheBookAndAgainAfterAReopen) {
  Root root;
  root.gen().locale().choose(QStringLiteral("en"));
  // Holds the gate on the items page once the session has a shop.
  root.gen().itemsSetup().start();
  root.gen().auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
  ASSERT_EQ(root.pageKey(), "gateItems");
  // The items page shows the book's items once the book is loaded with its first reports, which
  // come from their own thread.
  ASSERT_TRUE(waitFor([&] { return root.gen().shellModel().ledgerLoaded(); }))
      << root.gen().ledger().state().items().size();
  EXPECT_TRUE(root.gen().ledger().state().loaded());
  EXPECT_EQ(root.gen().ledger().state().items().size(), 5u);
  // The ledger's connection to the model is left in place here, so equal counts show that the
  // loaded items reached the model too.
  EXPECT_EQ(root.gen().shellModel().items().size(), 5u);
  root.gen().itemsSetup().done();
  ASSERT_EQ(root.pageKey(), "home");

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    bool done = false;
    // The lambda is kept in a named variable because a coroutine reads its captures from the
    // lambda object, which must outlive the suspension inside reopenBook.
    auto body = [&]() -> QCoro::Task<> {
      co_await root.app->reopenBook([]() -> QCoro::Task<> { co_return; }, {}, {});
      done = true;
    };
    body();
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The number starts at 0 and grows by one per reopen, so it equals the round.
    EXPECT_EQ(root.app->generationNumber(), round);
    // root.gen() is asked again because the reopen put a new generation in place, whose holders
    // need the session published anew. Its items setup was not started, so the gate goes to the
    // home page.
    root.gen().auth().publish(AuthState{false, test::signedIn(QStringLiteral("shop-1"))});
    ASSERT_EQ(root.pageKey(), "home");
    HomeShellModel& m = root.gen().shellModel();
    ASSERT_TRUE(waitFor([&] { return m.ledgerLoaded(); })) << m.items().size();
    EXPECT_EQ(m.items().size(), 5u);
  }
}
