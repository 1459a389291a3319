// The account sheets in their largest state fit the window at 1280x720 and at the smallest window
// the program allows, in both languages: the sign-in sheet after "Wrong or expired code", the
// settings sheet signed in with a shop, its banks and its messages shown, and the members sheet
// with its list loaded. Their buttons lie whole inside the window and the sheet, and any scroll
// bar has the theme's look. Pictures: <build>/screenshots/account/*.png.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "../sheet_checks.h"
#include "gate_root.h"
#include "logic/ledger_cubit.h"
#include "ui/account/login_form.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

std::string where(const char* what, const QString& lang, QSize size) {
  return std::string(what) + " " + lang.toStdString() + " " + std::to_string(size.width()) + "x" +
         std::to_string(size.height());
}

bool fits(QWidget* window, const QStringList& buttons) {
  walk::settle(20);  // the sheet settles its height over a few turns
  const bool ok = waitFor([&] { return sheets::misfits(window, buttons).empty(); });
  EXPECT_TRUE(ok) << sheets::joined(sheets::misfits(window, buttons));
  return ok;
}

}  // namespace

TEST(AccountSheetsFit, TheSignInSheetAfterAWrongCode) {
  for (const QSize size : sheets::kSheetSizes) {
    for (const char* language : {"en", "ml"}) {
      const QString lang = QString::fromLatin1(language);
      SCOPED_TRACE(where("sign-in", lang, size));
      StandIn s;
      ASSERT_TRUE(s.started);
      GateRoot root(s, lang, GateRoot::signedOut, size);
      ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateSignIn"); }));
      ASSERT_TRUE(tabTo(QStringLiteral("gateSignInButton")));
      key(Qt::Key_Space);
      ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginPhone"); }));
      QTest::keyClicks(focused(), QStringLiteral("9876543210"));
      key(Qt::Key_Return);
      ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("loginCode"); }));
      const QString wrong = s.service.lastCode(StandIn::phone) == QLatin1String("000000") ? QStringLiteral("111111")
                                                                                          : QStringLiteral("000000");
      QTest::keyClicks(focused(), wrong);
      key(Qt::Key_Return);
      auto* error = root.find<QLabel>("loginCodeError");
      ASSERT_TRUE(waitFor([&] { return error && error->isVisible() && !error->text().isEmpty(); }));
      EXPECT_EQ(error->text(), syncErrorText(appLocalizations(lang == QLatin1String("ml")), "invalid_code"));
      fits(&root.window(), {QStringLiteral("loginCancel"), QStringLiteral("loginSubmit")});
      // The error line and the resend button show whole too.
      EXPECT_EQ(walk::notWhole(error), "");
      EXPECT_EQ(walk::notWhole(root.find<QPushButton>("loginResend")), "");
      if (size == QSize(1280, 720)) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(kestrava::testing::saveShot(&root.window(),
                                                QStringLiteral("account/login_wrong_code_%1_1280x720").arg(lang)));
      }
    }
  }
}

TEST(AccountSheetsFit, TheSettingsSheetWithBanksMembersAndMessages) {
  for (const QSize size : sheets::kSheetSizes) {
    for (const char* language : {"en", "ml"}) {
      const QString lang = QString::fromLatin1(language);
      SCOPED_TRACE(where("settings", lang, size));
      StandIn s;
      ASSERT_TRUE(s.started);
      auto server = s.build(patientTimeouts());
      s.signIn(*server->auth);
      wait(server->shops->create(QStringLiteral("Alpha Traders"), QStringLiteral("Kochi")));
      AccountRoot root(std::move(server), lang, size);
      for (const char* bank : {"State Bank of India", "Co-operative Bank", "Federal Bank"})
        wait(root.gen().ledger().addAccount(bank));
      ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().openAccounts().size() == 4; }));
      ASSERT_TRUE(root.openSettings());
      ASSERT_TRUE(root.waitShown("syncNowButton"));
      ASSERT_TRUE(root.waitShown("members"));
      // Every bag-rule field wrong: Save shows a message under each.
      for (const char* field : {"bagUnit", "bagPerUnit", "bagThreshold", "bagSmall"}) {
        QWidget* f = root.find(QString::fromLatin1(field));
        ASSERT_TRUE(f) << field;
        auto* edit = qobject_cast<QLineEdit*>(f);
        if (!edit) edit = f->findChild<QLineEdit*>();
        ASSERT_TRUE(edit) << field;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
      }
      root.press(QStringLiteral("formSave"));
      ASSERT_TRUE(waitFor([&] { return root.find<QLabel>(QStringLiteral("bagUnitError")) != nullptr; }));
      fits(&root.window(), {QStringLiteral("formCancel"), QStringLiteral("formSave")});
      if (size == QSize(1280, 720)) root.shot(QStringLiteral("settings_messages"));

      // The members sheet over it, once its list is in.
      root.press(QStringLiteral("members"));
      ASSERT_TRUE(root.waitShown(QStringLiteral("memberTitle")));
      ASSERT_TRUE(waitFor([&] { return !root.memberIds().isEmpty(); }));
      fits(&root.window(), {QStringLiteral("inviteMember")});
    }
  }
}
