// The settings sheet fits its window: on a phone-sized window in Malayalam no button or line runs
// past the right edge and no button's text is cut, signed in with a shop (account section, link
// and sync lines) and signed out; wide windows keep their buttons side by side.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>

#include "account_fixture.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

struct Fit {
  const char* lang;
  QSize size;
};
const Fit kFits[] = {{"en", {400, 800}}, {"ml", {400, 800}},  {"en", {360, 640}},
                     {"ml", {360, 640}}, {"en", {1280, 720}}, {"ml", {1280, 720}}};

// Where what `w` shows is cut off on the right: its scroll area's edge, else the window's.
int rightEdge(AccountRoot& root, QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(p)) {
      QWidget* view = scroll->viewport();
      return std::min(root.window().width(), view->mapTo(&root.window(), QPoint(view->width(), 0)).x());
    }
  }
  return root.window().width();
}

// Every shown button and line of the sheet: inside the window (and its scroll area) across, and a
// button's whole text shown unless it was shortened with a tooltip holding all of it.
void expectFits(AccountRoot& root, QWidget* form) {
  QCoreApplication::processEvents();
  int checked = 0;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    auto* label = qobject_cast<QLabel*>(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    if ((!label && !button) || !w->isVisible()) continue;
    const QString text = label ? label->text() : button->text();
    if (text.isEmpty() && !(button && !button->icon().isNull())) continue;
    const QString what = w->objectName() + QStringLiteral(" \"") + text + QLatin1Char('"');
    ++checked;
    const QPoint at = w->mapTo(&root.window(), QPoint(0, 0));
    EXPECT_GE(at.x(), 0) << what.toStdString();
    EXPECT_LE(at.x() + w->width(), rightEdge(root, w)) << what.toStdString() << " ends at " << at.x() + w->width();
    const bool shortened = text.endsWith(QChar(0x2026)) && !w->toolTip().isEmpty();
    if (button) {
      EXPECT_TRUE(w->width() >= w->sizeHint().width() || shortened)
          << what.toStdString() << " is " << w->width() << " wide of " << w->sizeHint().width();
    } else if (!label->wordWrap()) {
      EXPECT_TRUE(w->width() >= w->minimumSizeHint().width() || shortened)
          << what.toStdString() << " is " << w->width() << " wide of " << w->minimumSizeHint().width();
    }
  }
  EXPECT_GT(checked, 10);
}

bool sideBySide(AccountRoot& root, const char* a, const char* b) {
  QWidget* x = root.find(QString::fromLatin1(a));
  QWidget* y = root.find(QString::fromLatin1(b));
  return x && y && x->y() == y->y() && x->x() != y->x();
}

}  // namespace

TEST(SettingsFit, TheSheetFitsItsWindowSignedInWithAShopAndSignedOut) {
  for (const Fit& fit : kFits) {
    for (const bool signedIn : {true, false}) {
      const QString lang = QString::fromLatin1(fit.lang);
      SCOPED_TRACE((lang + QStringLiteral(" %1x%2 ").arg(fit.size.width()).arg(fit.size.height()) +
                    (signedIn ? QStringLiteral("signed in") : QStringLiteral("signed out")))
                       .toStdString());
      StandIn s;
      ASSERT_TRUE(s.started);
      auto server = s.build(patientTimeouts());
      if (signedIn) {
        s.signIn(*server->auth);
        wait(server->shops->create(QStringLiteral("Alpha"), QStringLiteral("Kochi")));
        wait(server->shops->create(QStringLiteral("Beta"), QString()));
      }
      AccountRoot root(std::move(server), lang, fit.size);
      ASSERT_TRUE(root.openSettings());
      QWidget* form = root.find(QStringLiteral("BusinessForm"));
      ASSERT_TRUE(form);
      if (signedIn) {
        ASSERT_TRUE(root.waitShown("syncLines"));
        ASSERT_TRUE(root.waitShown("syncNowButton"));
        ASSERT_TRUE(root.waitShown("changeShop"));
        EXPECT_TRUE(root.waitText("bookLinkText", root.t().bookIsShopBook()));
      } else {
        ASSERT_TRUE(root.waitShown("signIn"));
      }
      expectFits(root, form);

      if (fit.size.width() >= 1280 || lang == QLatin1String("en")) {
        EXPECT_TRUE(sideBySide(root, "exportBackup", "restoreBackup"));
        if (signedIn) {
          EXPECT_TRUE(sideBySide(root, "members", "changeShop"));
        }
      }
      if (fit.size == QSize(400, 800)) {
        const QString state = signedIn ? QStringLiteral("in") : QStringLiteral("out");
        root.scrollTo(root.find("restoreBackup"));
        root.shot(QStringLiteral("settings_fit_backup_") + state);
        // Again once the wrapped lines have settled their heights.
        for (int i = 0; i < 2; ++i) {
          root.scrollTo(root.find(signedIn ? "deleteAccount" : "signIn"));
          QTest::qWait(20);
        }
        root.shot(QStringLiteral("settings_fit_account_") + state);
      }
    }
  }
}
