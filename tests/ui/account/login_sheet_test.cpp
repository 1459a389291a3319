// The sign-in sheet from the gate's sign-in page, driven by the keyboard alone in both
// languages against the real stand-in service, with screenshots of both steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "data/app_database.h"
#include "data/remote/stand_in_fixture.h"
#include "l10n/sync_error_text.h"
#include "logic/auth_cubit.h"
#include "ui/account/login_sheet.h"
#include "ui/app_gate.h"
#include "ui/overlay_host.h"
#include "../shell_fixture.h"

using namespace kestrava;
using namespace kestrava::test;
using kestrava::testing::saveShot;

namespace {

// A root on a temporary book whose server objects talk to the stand-in.
struct SignInRoot {
  StandIn& s;
  QTemporaryDir dir;
  std::unique_ptr<KestravaApp> app;

  SignInRoot(StandIn& stand, const QString& lang) : s(stand) {
    theme::buildTheme(*qApp);
    KestravaApp::Options o;
    o.store = PreferencesStore::open(dir.filePath(QStringLiteral("prefs/preferences.json")));
    Preferences::settings(o.store).setString(QStringLiteral("locale"), lang);
    const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
    o.database = std::make_unique<AppDatabase>(book);
    o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
    o.systemLanguage = QStringLiteral("en");
    o.server = s.build();
    app = std::make_unique<KestravaApp>(std::move(o));
    app->window().resize(1280, 720);
    app->window().show();
    app->window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&app->window()));
  }
  ~SignInRoot() {
    app.reset();
    QCoreApplication::processEvents();
  }
  AppWindow& window() { return app->window(); }
  template <class T>
  T* find(const char* name) {
    return window().findChild<T*>(QString::fromLatin1(name));
  }
  QString page() {
    auto* gate = window().findChild<AppGate*>();
    return gate ? gate->pageKey() : QString();
  }
};

QWidget* focused() { return QApplication::focusWidget(); }
QString focusedName() { return focused() ? focused()->objectName() : QString(); }

void key(Qt::Key k) { QTest::keyClick(focused() ? focused() : QApplication::activeWindow(), k); }
void type(const QString& text) { QTest::keyClicks(focused(), text); }

// Tabs until `name` has the focus; false when it never does.
bool tabTo(const QString& name) {
  for (int i = 0; i < 30 && focusedName() != name; ++i) key(Qt::Key_Tab);
  return focusedName() == name;
}

}  // namespace

TEST(LoginSheet, SignsInByKeyboardInBothLanguages) {
  for (const bool ml : {false, true}) {
    SCOPED_TRACE(ml ? "ml" : "en");
    StandIn s;
    ASSERT_TRUE(s.started);
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    SignInRoot root(s, lang);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.page() == QLatin1String("gateSignIn"); }, 5000));
    const SignInTexts t(appLocalizations(ml));

    // The gate's button opens the sheet; the number field has the focus at once.
    ASSERT_TRUE(tabTo(QStringLiteral("gateSignInButton")));
    key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedName() == QLatin1String("loginPhone"); }, 3000));
    EXPECT_NE(root.window().findChild<Overlay*>(QStringLiteral("formDialog")), nullptr);
    EXPECT_EQ(root.find<QLabel>("loginTitle")->text(), t.title());
    EXPECT_EQ(root.find<QPushButton>("loginSubmit")->text(), t.sendCode());
    EXPECT_EQ(root.find<QLabel>("loginPrefix")->text(), "+91 ");
    saveShot(&root.window(), QStringLiteral("login_phone_%1").arg(lang));

    // Letters are not taken; a number that is not a mobile number shows its message.
    type(QStringLiteral("12ab"));
    EXPECT_EQ(root.find<QLineEdit>("loginPhone")->text(), "12");
    key(Qt::Key_Return);
    EXPECT_TRUE(root.find<QLabel>("loginPhoneError")->isVisible());
    EXPECT_EQ(root.find<QLabel>("loginPhoneError")->text(), syncErrorText(appLocalizations(ml), "invalid_phone"));
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    type(QStringLiteral("98765 43210"));
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedName() == QLatin1String("loginCode"); }, 5000));
    EXPECT_EQ(root.find<QLabel>("loginCodeSent")->text(), t.codeSentTo(QStringLiteral("+91 98765 43210")));
    auto* resend = root.find<QPushButton>("loginResend");
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_TRUE(resend->text() == t.resendIn(30) || resend->text() == t.resendIn(29)) << resend->text().toStdString();
    EXPECT_EQ(root.find<QPushButton>("loginSubmit")->text(), t.verify());
    EXPECT_FALSE(root.find<QLabel>("loginPhoneError")->isVisible());
    // The sheet grows to the taller step.
    auto* overlay = root.window().findChild<Overlay*>(QStringLiteral("formDialog"));
    auto* sheet = root.window().findChild<QScrollArea*>(QStringLiteral("formSheetScroll"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->height() >= sheet->widget()->sizeHint().height(); }, 2000));
    EXPECT_GE(overlay->panel()->geometry().bottom(), resend->mapTo(overlay, resend->rect().bottomLeft()).y());
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->verticalScrollBar()->isVisible());
    saveShot(&root.window(), QStringLiteral("login_code_%1").arg(lang));

    // Change number: back to the number, which is still there; the code field is emptied.
    type(QStringLiteral("12"));
    ASSERT_TRUE(tabTo(QStringLiteral("loginChangeNumber")));
    key(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedName() == QLatin1String("loginPhone"); }, 3000));
    EXPECT_EQ(root.find<QLineEdit>("loginPhone")->text(), "98765 43210");
    EXPECT_EQ(root.find<QLineEdit>("loginCode")->text(), "");
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedName() == QLatin1String("loginCode"); }, 5000));

    // A short code is refused here; a taken device id is renewed on the way; then signed in.
    type(QStringLiteral("12345x"));
    EXPECT_EQ(root.find<QLineEdit>("loginCode")->text(), "12345");
    key(Qt::Key_Return);
    EXPECT_EQ(root.find<QLabel>("loginCodeError")->text(), syncErrorText(appLocalizations(ml), "invalid_code"));
    if (ml) s.addFault({{"kind", "error"}, {"status", 409}, {"code", "device_in_use"}, {"path", "/v1/auth/otp/verify"}});
    root.find<QLineEdit>("loginCode")->selectAll();
    type(s.service.lastCode(StandIn::phone));
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.page() == QLatin1String("gateShop"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.window().findChild<LoginForm*>() == nullptr; }, 2000));
    EXPECT_EQ(s.renewedIds.size(), ml ? 1 : 0);
    EXPECT_TRUE(root.app->generation()->auth().state().session);
  }
}

TEST(LoginSheet, TheResendCountdownRunsOutAndEscapeCancels) {
  StandIn s;
  ASSERT_TRUE(s.started);
  SignInRoot root(s, QStringLiteral("en"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root.page() == QLatin1String("gateSignIn"); }, 5000));
  QDateTime now = QDateTime::currentDateTime();
  auto server = s.build();
  std::optional<bool> answer;
  auto open = [&]() -> QCoro::Task<> {
    answer = co_await showLogin(root.find<QWidget>("gateSignInButton"), *server->auth, [&now] { return now; });
  };
  auto task = open();
  ASSERT_TRUE(QTest::qWaitFor([] { return focusedName() == QLatin1String("loginPhone"); }, 3000));
  type(QStringLiteral("9876543210"));
  key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([] { return focusedName() == QLatin1String("loginCode"); }, 5000));
  auto* resend = root.find<QPushButton>("loginResend");
  auto* form = root.window().findChild<LoginForm*>();
  EXPECT_EQ(resend->text(), "Resend in 30 s");
  EXPECT_TRUE(form->countingDown());
  now = now.addMSecs(28500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return resend->text() == QLatin1String("Resend in 2 s"); }, 2500));
  EXPECT_FALSE(resend->isEnabled());
  now = now.addSecs(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return resend->text() == QLatin1String("Resend code"); }, 2500));
  EXPECT_TRUE(resend->isEnabled());
  EXPECT_FALSE(form->countingDown());
  // The resend button by keyboard sends a new code and restarts the wait.
  const size_t sent = s.logOf(QStringLiteral("/v1/auth/otp/request")).size();
  ASSERT_TRUE(tabTo(QStringLiteral("loginResend")));
  key(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return resend->text() == QLatin1String("Resend in 30 s"); }, 3000));
  EXPECT_EQ(s.logOf(QStringLiteral("/v1/auth/otp/request")).size(), sent + 1);
  EXPECT_TRUE(form->countingDown());
  // A server failure shows under the code field, in words.
  s.service.stop();
  ASSERT_TRUE(tabTo(QStringLiteral("loginCode")));
  type(QStringLiteral("123456"));
  key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return root.find<QLabel>("loginCodeError")->isVisible(); }, 5000));
  EXPECT_EQ(root.find<QLabel>("loginCodeError")->text(), "No connection to the server. Check the internet.");
  key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 3000));
  EXPECT_FALSE(*answer);
  EXPECT_FALSE(server->auth->session());
}
