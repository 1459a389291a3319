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

TEST(SettingsFocus, BusyAndSheetButtonsKeepTheSheetWhereItWas) {
  for (const char* language : {"en", "ml"}) {
    const QString lang = QString::fromLatin1(language);
    SCOPED_TRACE(language);
    StandIn s;
    ASSERT_TRUE(s.started);
    // Limits run out only by the test's hand: a run is held busy for as long as the test needs.
    auto deadlines = std::make_shared<HandDeadlines>();
    auto server = s.build(patientTimeouts(), std::nullopt, nullptr, deadlines);
    s.signIn(*server->auth);
    wait(server->shops->create(QStringLiteral("Alpha"), QStringLiteral("Kochi")));
    AccountRoot root(std::move(server), lang, QSize(400, 800));
    ASSERT_TRUE(root.openSettings());
    ASSERT_TRUE(root.waitShown("syncNowButton"));
    SyncCubit& sync = root.gen().sync();
    ASSERT_TRUE(waitFor([&] { return sync.state().lastSynced && !sync.runInProgress(); }));
    auto* scroll = root.find<QScrollArea>(QStringLiteral("formSheetScroll"));
    QWidget* name = root.find(QStringLiteral("businessName"));
    auto* syncNow = root.find<QPushButton>(QStringLiteral("syncNowButton"));
    // The control Tab goes to after "Sync now".
    auto* next = root.find<QPushButton>(QStringLiteral("members"));
    ASSERT_TRUE(scroll && name && syncNow && next);
    // Scrolled down to the button and the next one, once the sheet's layout has settled.
    ASSERT_TRUE(waitFor([&] {
      root.scrollTo(syncNow);
      root.scrollTo(next);
      auto inView = [&](QWidget* w) {
        return scroll->viewport()->rect().contains(QRect(w->mapTo(scroll->viewport(), QPoint()), w->size()));
      };
      return scroll->verticalScrollBar()->value() > 0 && inView(syncNow) && inView(next);
    }));
    const int at = scroll->verticalScrollBar()->value();

    // "Sync now" by keyboard: disabled while the run goes; its pull answers half and then stalls
    // until the test lets its limit run out.
    s.addFault({{"kind", "stalled_body"}, {"path", "/v1/sync/pull"}});
    syncNow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(syncNow, Qt::Key_Space);
    EXPECT_FALSE(syncNow->isEnabled());
    EXPECT_FALSE(inside(name, root.window().focusWidget()));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
    ASSERT_TRUE(waitFor([&] { return deadlines->waiting(CallPhase::body) > 0; }));
    EXPECT_TRUE(sync.runInProgress());
    EXPECT_FALSE(syncNow->isEnabled());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
    root.shot(QStringLiteral("settings_sync_now_busy"));
    deadlines->expire(CallPhase::body);
    ASSERT_TRUE(waitFor([&] { return !sync.runInProgress() && syncNow->isEnabled(); }));
    EXPECT_TRUE(root.waitFocus(QStringLiteral("syncNowButton")));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
    // Tab goes on from there, not from the top (the window's focus: the offscreen platform may
    // have deactivated the window meanwhile).
    QTest::keyClick(root.window().focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(inside(name, root.window().focusWidget()));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);

    // "Members" opens its sheet; closed with Esc once its list is in, the focus is back on the
    // button, in place.
    auto* members = root.find<QPushButton>(QStringLiteral("members"));
    ASSERT_TRUE(members);
    const int sheets = openOverlays(&root.window()).size();
    members->setFocus(Qt::TabFocusReason);
    QTest::keyClick(members, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).size() == sheets + 1; }));
    ASSERT_TRUE(root.waitShown(QStringLiteral("memberTitle")));
    QTest::keyClick(root.window().focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).size() == sheets; }));
    EXPECT_TRUE(root.waitFocus(QStringLiteral("members")));
    EXPECT_FALSE(inside(name, root.window().focusWidget()));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
    root.shot(QStringLiteral("settings_after_members"));
  }
}
