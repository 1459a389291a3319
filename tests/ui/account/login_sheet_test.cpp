// The sign-in sheet from the gate's sign-in page, driven by the keyboard alone in both
// languages against the real stand-in service, with screenshots of both steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "../shell_fixture.h"
#include "data/app_database.h"
#include "data/remote/stand_in_fixture.h"
#include "gate_root.h"
#include "l10n/sync_error_text.h"
#include "logic/auth_cubit.h"
#include "support/wait_for.h"
#include "ui/account/login_form.h"
#include "ui/app_gate.h"
#include "ui/overlay_host.h"

using namespace kestrava;
using namespace kestrava::test;
using kestrava::testing::saveShot;

using walk::type;

// Each language gets its own service and app, so no session or fault carries over from one pass to
// the next. Waits are asserted because the steps after them type into whatever holds the focus. A
// failed assertion leaves the whole test, so a failure in "en" means "ml" does not run.
TEST(LoginSheet, SignsInByKeyboardInBothLanguages) {
  for (const bool ml : {false, true}) {
    SCOPED_TRACE(ml ? "ml" : "en");
    // Declared before the root and therefore destroyed after it: the app is gone before the
    // service it talks to.
    StandIn s;
    ASSERT_TRUE(s.started);
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    GateRoot root(s, lang, GateRoot::signedOut);
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateSignIn"); }));
    const SignInTexts t(appLocalizations(ml));

    // The gate's button opens the sheet; the number field has the focus at once.
    ASSERT_TRUE(tabTo(QStringLiteral("gateSignInButton")));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginPhone"); }));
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
    // Two Backspaces remove the "12" that was left; without them the new digits would join it and
    // the number would be too long.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    type(QStringLiteral("98765 43210"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginCode"); }));
    EXPECT_EQ(root.find<QLabel>("loginCodeSent")->text(), t.codeSentTo(QStringLiteral("+91 98765 43210")));
    auto* resend = root.find<QPushButton>("loginResend");
    EXPECT_FALSE(resend->isEnabled());
    // This sheet runs on the real clock, so one second may already have passed between the step
    // change and this check.
    EXPECT_TRUE(resend->text() == t.resendIn(30) || resend->text() == t.resendIn(29)) << resend->text().toStdString();
    EXPECT_EQ(root.find<QPushButton>("loginSubmit")->text(), t.verify());
    EXPECT_FALSE(root.find<QLabel>("loginPhoneError")->isVisible());
    // The sheet grows to the taller step.
    auto* overlay = root.window().findChild<Overlay*>(QStringLiteral("formDialog"));
    auto* sheet = root.window().findChild<QScrollArea*>(QStringLiteral("formSheetScroll"));
    ASSERT_TRUE(waitFor([&] { return sheet->height() >= sheet->widget()->sizeHint().height(); }));
    // The button's corner is mapped into the overlay's coordinates so that it can be compared with
    // the panel's geometry: the last control of the step must end inside the panel.
    EXPECT_GE(overlay->panel()->geometry().bottom(), resend->mapTo(overlay, resend->rect().bottomLeft()).y());
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->verticalScrollBar()->isVisible());
    saveShot(&root.window(), QStringLiteral("login_code_%1").arg(lang));

    // Change number: back to the number, which is still there; the code field is emptied.
    type(QStringLiteral("12"));
    ASSERT_TRUE(tabTo(QStringLiteral("loginChangeNumber")));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginPhone"); }));
    EXPECT_EQ(root.find<QLineEdit>("loginPhone")->text(), "98765 43210");
    EXPECT_EQ(root.find<QLineEdit>("loginCode")->text(), "");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginCode"); }));

    // A short code is refused here; a taken device id is renewed on the way; then signed in.
    type(QStringLiteral("12345x"));
    // The "x" is dropped as the letters were in the number field, which leaves five digits, one
    // short of a code.
    EXPECT_EQ(root.find<QLineEdit>("loginCode")->text(), "12345");
    key(Qt::Key_Return);
    EXPECT_EQ(root.find<QLabel>("loginCodeError")->text(), syncErrorText(appLocalizations(ml), "invalid_code"));
    // Only the Malayalam pass meets the taken device id; the English pass shows that an ordinary
    // sign-in renews nothing. Hence one renewed id against none below.
    if (ml)
      s.addFault({{"kind", "error"}, {"status", 409}, {"code", "device_in_use"}, {"path", "/v1/auth/otp/verify"}});
    // Typing replaces a selection. Without it the code would be added to the "12345" still in the
    // field. The code is read from the service only now, after the number was submitted a second
    // time, so it is the latest one.
    root.find<QLineEdit>("loginCode")->selectAll();
    type(s.service.lastCode(StandIn::phone));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateShop"); }));
    // The page can change before the sheet is destroyed, so its going is waited for separately.
    EXPECT_TRUE(waitFor([&] { return root.window().findChild<LoginForm*>() == nullptr; }));
    EXPECT_EQ(s.renewedIds.size(), ml ? 1 : 0);
    EXPECT_TRUE(root.app->generation()->auth().state().session);
  }
}

TEST(LoginSheet, OnAPhoneSizedWindowItIsABottomSheet) {
  for (const bool ml : {false, true}) {
    StandIn s;
    ASSERT_TRUE(s.started);
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    GateRoot root(s, lang, GateRoot::signedOut, QSize(400, 780));
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateSignIn"); }));
    ASSERT_TRUE(tabTo(QStringLiteral("gateSignInButton")));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginPhone"); }));
    auto* overlay = root.window().findChild<Overlay*>(QStringLiteral("formBottomSheet"));
    ASSERT_NE(overlay, nullptr);
    type(QStringLiteral("9876543210"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginCode"); }));
    // Nothing squeezed: the wrapped line gets its height, the field its own.
    auto* sent = root.find<QLabel>("loginCodeSent");
    auto* code = root.find<QLineEdit>("loginCode");
    // The label's height depends on its width because its text wraps, so the layout may need more
    // than one pass to settle. Both heights are polled instead of being read once.
    ASSERT_TRUE(waitFor([&] {
      return sent->height() >= sent->heightForWidth(sent->width()) && code->height() >= code->sizeHint().height();
    }));
    // QRect::bottom() is top + height - 1, so a panel that touches the lower edge of an overlay
    // 780 high has its bottom at 779.
    EXPECT_EQ(overlay->panel()->geometry().bottom(), overlay->height() - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(
        root.window().findChild<QScrollArea*>(QStringLiteral("formSheetScroll"))->verticalScrollBar()->isVisible());
    saveShot(&root.window(), QStringLiteral("login_code_phone_%1").arg(lang));
  }
}

// The countdown reads a clock that the test moves by hand, so thirty seconds pass without waiting
// for them. The sheet is opened directly through showLogin, with a server of its own, to get at
// the clock and at the answer.
TEST(LoginSheet, TheResendCountdownRunsOutAndEscapeCancels) {
  StandIn s;
  ASSERT_TRUE(s.started);
  GateRoot root(s, QStringLiteral("en"), GateRoot::signedOut);
  ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateSignIn"); }));
  QDateTime now = QDateTime::currentDateTime();
  auto server = s.build();
  // Empty while the sheet is open. This tells "not answered yet" from the false that a cancel
  // gives.
  std::optional<bool> answer;
  // The coroutine reaches its captures through this lambda object, so the lambda has a name and
  // outlives the task. Called as a temporary, it would leave the captures dangling after the first
  // suspension.
  auto open = [&]() -> QCoro::Task<> {
    answer = co_await showLogin(root.find<QWidget>("gateSignInButton"), *server->auth, [&now] { return now; });
  };
  // Not awaited here: the coroutine runs up to its first suspension and goes on whenever the waits
  // below turn the event loop.
  auto task = open();
  ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginPhone"); }));
  type(QStringLiteral("9876543210"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginCode"); }));
  auto* resend = root.find<QPushButton>("loginResend");
  auto* form = root.window().findChild<LoginForm*>();
  EXPECT_EQ(resend->text(), "Resend in 30 s");
  EXPECT_TRUE(form->countingDown());
  // 28.5 of the 30 seconds gone leaves 1.5, which the button shows as 2: the rest is rounded up.
  // Two seconds more make 30.5, past the end of the wait.
  now = now.addMSecs(28500);
  ASSERT_TRUE(waitFor([&] { return resend->text() == QLatin1String("Resend in 2 s"); }));
  EXPECT_FALSE(resend->isEnabled());
  now = now.addSecs(2);
  ASSERT_TRUE(waitFor([&] { return resend->text() == QLatin1String("Resend code"); }));
  EXPECT_TRUE(resend->isEnabled());
  EXPECT_FALSE(form->countingDown());
  // The resend button by keyboard sends a new code and restarts the wait.
  const size_t sent = s.logOf(QStringLiteral("/v1/auth/otp/request")).size();
  ASSERT_TRUE(tabTo(QStringLiteral("loginResend")));
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return resend->text() == QLatin1String("Resend in 30 s"); }));
  EXPECT_EQ(s.logOf(QStringLiteral("/v1/auth/otp/request")).size(), sent + 1);
  EXPECT_TRUE(form->countingDown());
  // A server failure shows under the code field, in words.
  s.service.stop();
  ASSERT_TRUE(tabTo(QStringLiteral("loginCode")));
  // Six digits, so the code is not refused as too short and the failure comes from the call to the
  // stopped service.
  type(QStringLiteral("123456"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return root.find<QLabel>("loginCodeError")->isVisible(); }));
  EXPECT_EQ(root.find<QLabel>("loginCodeError")->text(), "No connection to the server. Check the internet.");
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  EXPECT_FALSE(server->auth->session());
}

namespace {

// Everything the process writes to its standard output and error, and every Qt message, while alive.
class OutputCapture {
 public:
  // Works on descriptors 1 and 2 instead of the C streams, so writes that bypass stdio are caught
  // too. The streams are flushed first, or text buffered earlier would end up in the capture.
  OutputCapture() : file_(dir_.filePath(QStringLiteral("out.txt"))) {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    const int fd = ::open(file_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Both descriptors share one open file and so one write position: output and errors follow
    // each other instead of overwriting. They keep the file open after fd is closed.
    dup2(fd, 1);
    dup2(fd, 2);
    ::close(fd);
    messages().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
      // Each message is kept here and also printed to the redirected stderr, so it appears twice
      // in the captured text; a search for a substring is not affected.
      messages() += m + QLatin1Char('\n');
      std::fprintf(stderr, "%s\n", m.toLocal8Bit().constData());
    });
  }
  ~OutputCapture() { stop(); }
  // Restores the handler and both descriptors, then reads the file. The flush comes before the
  // descriptors go back, or the buffered tail would reach the real output and be missing here. A
  // second call, such as the destructor's, finds savedOut_ at -1 and just returns the text already
  // read.
  QString stop() {
    if (savedOut_ >= 0) {
      qInstallMessageHandler(previous_);
      std::fflush(stdout);
      std::fflush(stderr);
      dup2(savedOut_, 1);
      dup2(savedErr_, 2);
      ::close(savedOut_);
      ::close(savedErr_);
      savedOut_ = savedErr_ = -1;
      QFile f(file_);
      f.open(QIODevice::ReadOnly);
      text_ = QString::fromUtf8(f.readAll()) + messages();
    }
    return text_;
  }

 private:
  // Static because the handler is a plain function pointer and its lambda can capture nothing. It
  // outlives a capture, so the constructor empties it.
  static QString& messages() {
    static QString m;
    return m;
  }
  QTemporaryDir dir_;
  QString file_;
  int savedOut_ = -1, savedErr_ = -1;
  QtMessageHandler previous_ = nullptr;
  QString text_;
};

}  // namespace

namespace {

// A secret store that does not answer, as where no keyring runs in the user's session.
class UnavailableStore : public SecretStore {
 public:
  int calls = 0;
  // The throw happens inside the coroutine, so the error reaches whoever awaits the task.
  QCoro::Task<std::optional<QString>> read(QString) override { co_return fail(); }
  QCoro::Task<> write(QString, QString) override {
    // This throws, so the co_return below is not reached; it is there to make the function a
    // coroutine.
    fail();
    co_return;
  }
  QCoro::Task<> remove(QString) override {
    fail();
    co_return;
  }

 private:
  // Counts the attempt before throwing. The return type only lets read() use the call as its
  // result; no value ever comes back.
  std::optional<QString> fail() {
    ++calls;
    throw SecretStoreError("secret store: cannot read: Cannot autolaunch D-Bus without X11 $DISPLAY");
  }
};

}  // namespace

TEST(LoginSheet, WithoutASecretStoreTheSheetSaysTheSignInCannotBeKeptAndNothingIsWritten) {
  for (const bool ml : {false, true}) {
    SCOPED_TRACE(ml ? "ml" : "en");
    StandIn s;
    ASSERT_TRUE(s.started);
    // Declared before the root, which is handed its address, so the store outlives the app.
    UnavailableStore store;
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    GateRoot root(s, lang, GateRoot::signedOut, QSize(1280, 720), &store);
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateSignIn"); }));
    ASSERT_TRUE(tabTo(QStringLiteral("gateSignInButton")));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginPhone"); }));
    type(QStringLiteral("9876543210"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginCode"); }));
    type(s.service.lastCode(StandIn::phone));
    key(Qt::Key_Return);
    // The server took the code; the session could not be kept, and the sheet says why.
    ASSERT_TRUE(waitFor([&] { return root.find<QLabel>("loginCodeError")->isVisible(); }));
    const QString said = root.find<QLabel>("loginCodeError")->text();
    EXPECT_EQ(said, syncErrorText(appLocalizations(ml), QStringLiteral("secret_store_unavailable")));
    // The equality above would also hold if both codes gave the same general text; this and the
    // fixed beginning below rule that out.
    EXPECT_NE(said, syncErrorText(appLocalizations(ml), QStringLiteral("device_error")));
    EXPECT_TRUE(said.startsWith(ml ? QStringLiteral("ഈ കമ്പ്യൂട്ടറിൽ സൈൻ-ഇൻ സൂക്ഷിക്കാനാവില്ല")
                                   : QStringLiteral("The sign-in cannot be kept on this computer: ")))
        << said.toStdString();
    EXPECT_GE(store.calls, 1);
    EXPECT_FALSE(s.logOf(QStringLiteral("/v1/auth/otp/verify")).empty());
    // Still on the sign-in page, the sheet usable for another try.
    EXPECT_EQ(root.page(), QStringLiteral("gateSignIn"));
    EXPECT_FALSE(root.app->generation()->auth().state().session);
    EXPECT_TRUE(root.find<QPushButton>("loginSubmit")->isEnabled());
    saveShot(&root.window(), QStringLiteral("login_no_secret_store_%1").arg(lang));
    // Kept nowhere else: no file of the run holds a token.
    Preferences settings = root.app->settings();
    // Pending settings are written out first, so the search below sees them on disk.
    settings.flush();
    QDirIterator files(root.dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile f(files.next());
      // Asserted, because a file that could not be opened would read as empty and pass the search.
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray text = f.readAll();
      EXPECT_FALSE(text.contains("access_token") || text.contains("refresh_token") || text.contains("sync_session"))
          << f.fileName().toStdString();
    }
  }
}

TEST(LoginSheet, NoTokenCodeOrSecretReachesAnyOutputOrThePreferencesFile) {
  StandIn s;
  ASSERT_TRUE(s.started);
  // Grows during the flow to at least six: this secret, the code, and an access and a refresh
  // token from each of two sessions, the sign-in's and the refreshed one.
  QStringList secrets{StandInService::gatewaySecret()};
  QString prefsText;
  OutputCapture capture;
  // In a lambda so that a failed assertion leaves only the flow, and the capture is still stopped
  // and printed. The root is also destroyed at its end, so what the app writes while closing is
  // captured.
  auto flow = [&] {
    GateRoot root(s, QStringLiteral("en"), GateRoot::signedOut);
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateSignIn"); }));
    AuthRepository& auth = *root.app->generation()->server()->auth;
    // Connected before the sign-in so that the first session is not missed. A sign-out reports no
    // session and adds nothing.
    QObject::connect(&auth, &AuthRepository::changed, &auth, [&secrets](const MaybeSession& m) {
      if (m) secrets << m->accessToken << m->refreshToken;
    });
    ASSERT_TRUE(tabTo(QStringLiteral("gateSignInButton")));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginPhone"); }));
    type(QStringLiteral("9876543210"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginCode"); }));
    const QString code = s.service.lastCode(StandIn::phone);
    secrets << code;
    // A wrong code first, then the right one.
    type(code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root.find<QLabel>("loginCodeError")->isVisible(); }));
    root.find<QLineEdit>("loginCode")->selectAll();
    type(code);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateShop"); }));
    // A refresh, a refused token, a broken answer and a sign-out.
    s.skewSeconds = 3600;
    ApiRequest shops;
    shops.method = "GET";
    shops.path = QStringLiteral("/v1/shops");
    shops.auth = true;
    HttpClient& client = *root.app->generation()->server()->client;
    wait(client.call(shops));
    // Back to zero before the fault is added, so the next call meets the refused token without the
    // shifted clock.
    s.skewSeconds = 0;
    s.addFault({{"kind", "invalid_token"}, {"method", "GET"}, {"path", "/v1/shops"}});
    wait(client.call(shops));
    s.addFault({{"kind", "html_error"}, {"path", "/v1/shops"}});
    apiFailure(client.call(shops));
    wait(root.app->generation()->auth().signOut());
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateSignIn"); }));
    Preferences settings = root.app->settings();
    settings.flush();
    QFile prefs(root.dir.filePath(QStringLiteral("prefs/preferences.json")));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    prefsText = QString::fromUtf8(prefs.readAll());
    // The device identity's preferences: the device id is there, nothing else of the account.
    s.prefs->flush();
    QFile devicePrefs(s.prefs->path());
    ASSERT_TRUE(devicePrefs.open(QIODevice::ReadOnly));
    const QString deviceText = QString::fromUtf8(devicePrefs.readAll());
    EXPECT_TRUE(deviceText.contains(QStringLiteral("deviceId")));
    // Joined to the app's preferences so that the one loop below searches both files.
    prefsText += deviceText;
  };
  flow();
  const QString output = capture.stop();
  // Failure messages from the flow went into the capture as well; with the real stderr back they
  // are printed here, and only when something failed.
  if (HasFailure()) std::fprintf(stderr, "%s\n", output.toLocal8Bit().constData());
  ASSERT_GE(secrets.size(), 6);
  for (const QString& secret : secrets) {
    // Every string contains the empty one, so an empty entry would be reported as a leak; it stops
    // the test here instead.
    ASSERT_FALSE(secret.isEmpty());
    EXPECT_FALSE(output.contains(secret)) << "in the output";
    EXPECT_FALSE(prefsText.contains(secret)) << "in the preferences file";
  }
}
