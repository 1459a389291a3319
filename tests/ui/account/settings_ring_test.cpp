// The settings sheet of a signed-in shop by keyboard alone, at 1280 × 720 and at the smallest
// window: at every stop that draws the focus ring ("Add bank account", "Export backup",
// "Members" among them) the sheet's rows are scrolled so the ring lies whole in their viewport.
#include <gtest/gtest.h>

#include <set>

#include "../keyboard_walk.h"
#include "../ring_checks.h"
#include "account_fixture.h"
#include "logic/sync_cubit.h"
#include "ui/overlay_host.h"

using namespace kestrava;
using namespace kestrava::test;

TEST(SettingsRing, EveryStopOfTheSheetShowsItsRingWhole) {
  for (const QSize size : {QSize(1280, 720), QSize(360, 600)}) {
    for (const char* language : {"en", "ml"}) {
      const QString lang = QString::fromLatin1(language);
      SCOPED_TRACE(lang.toStdString() + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      StandIn s;
      ASSERT_TRUE(s.started);
      auto server = s.build(patientTimeouts());
      s.signIn(*server->auth);
      wait(server->shops->create(QStringLiteral("Alpha"), QStringLiteral("Kochi")));
      AccountRoot root(std::move(server), lang, size);
      ASSERT_TRUE(root.openSettings());
      ASSERT_TRUE(root.waitShown(QStringLiteral("members")));
      SyncCubit& sync = root.gen().sync();
      ASSERT_TRUE(waitFor([&] { return sync.state().lastSynced && !sync.runInProgress(); }));
      Overlay* o = Overlay::of(root.find(QStringLiteral("BusinessForm")));
      ASSERT_NE(o, nullptr);
      QWidget* panel = o->panel();
      walk::keepActive(panel);
      ASSERT_TRUE(waitFor([&] { return walk::focused() && panel->isAncestorOf(walk::focused()); }));
      QWidget* first = walk::focused();
      std::set<std::string> ringed;
      for (int i = 0; i < 80; ++i) {
        QWidget* now = walk::tab(panel);
        ASSERT_NE(now, nullptr);
        if (FocusRing::wantsRing(now)) {
          EXPECT_TRUE(waitFor([] { return kestrava::testing::ringNotWhole().empty(); }))
              << kestrava::testing::ringNotWhole();
          ringed.insert(walk::nameOf(now));
          if (now->objectName() == QLatin1String("addAccount")) root.shot(QStringLiteral("ring_add_account"));
          if (now->objectName() == QLatin1String("members")) root.shot(QStringLiteral("ring_members"));
        }
        if (now == first) break;
      }
      for (const char* want : {"addAccount", "exportBackup", "members"})
        EXPECT_TRUE(ringed.count(want)) << want << " not met with its ring";
    }
  }
}
