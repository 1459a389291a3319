// The settings sheet stays where the trader is: a button that is busy while its work runs
// ("Sync now") and one that opens a sheet over it ("Members") leave the sheet scrolled as it
// was, never put the focus in "Business name", and get the focus back afterwards.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "account_fixture.h"
#include "logic/sync_cubit.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

bool inside(QWidget* w, QWidget* focus) { return w && focus && (w == focus || w->isAncestorOf(focus)); }

}  // namespace

TEST(SettingsFocus, DISABLED_BusyAndSheetButtonsKeepTheSheetWhereItWas) {
  for (const char* language : {"en", "ml"}) {
    const QString lang = QString::fromLatin1(language);
    SCOPED_TRACE(language);
    StandIn s;
    ASSERT_TRUE(s.started);
    auto server = s.build();
    s.signIn(*server->auth);
    wait(server->shops->create(QStringLiteral("Alpha"), QStringLiteral("Kochi")));
    AccountRoot root(std::move(server), lang, QSize(400, 800));
    ASSERT_TRUE(root.openSettings());
    ASSERT_TRUE(root.waitShown("syncNowButton"));
    SyncCubit& sync = root.gen().sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sync.state().lastSynced && !sync.runInProgress(); }, 10000));
    auto* scroll = root.find<QScrollArea>(QStringLiteral("formSheetScroll"));
    QWidget* name = root.find(QStringLiteral("businessName"));
    auto* syncNow = root.find<QPushButton>(QStringLiteral("syncNowButton"));
    ASSERT_TRUE(scroll && name && syncNow);
    for (int i = 0; i < 2; ++i) {
      root.scrollTo(syncNow);
      QTest::qWait(20);
    }
    const int at = scroll->verticalScrollBar()->value();
    ASSERT_GT(at, 0);

    // "Sync now" by keyboard: disabled while the run goes (its answers come late here).
    s.addFault({{"kind", "slow_head"}, {"path", "/v1/sync/pull"}, {"delay_ms", 400}});
    syncNow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(syncNow, Qt::Key_Space);
    EXPECT_FALSE(syncNow->isEnabled());
    EXPECT_FALSE(inside(name, QApplication::focusWidget()));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
    root.shot(QStringLiteral("settings_sync_now_busy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync.runInProgress() && syncNow->isEnabled(); }, 10000));
    EXPECT_TRUE(root.waitFocus(QStringLiteral("syncNowButton")));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
    // Tab goes on from there, not from the top.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(inside(name, QApplication::focusWidget()));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);

    // "Members" opens its sheet; closed with Esc, the focus is back on the button, in place.
    auto* members = root.find<QPushButton>(QStringLiteral("members"));
    ASSERT_TRUE(members);
    const int sheets = openOverlays(&root.window()).size();
    members->setFocus(Qt::TabFocusReason);
    QTest::keyClick(members, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openOverlays(&root.window()).size() == sheets + 1; }, 5000));
    QTest::qWait(300);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openOverlays(&root.window()).size() == sheets; }, 5000));
    EXPECT_TRUE(root.waitFocus(QStringLiteral("members")));
    EXPECT_FALSE(inside(name, QApplication::focusWidget()));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
    root.shot(QStringLiteral("settings_after_members"));
  }
}
