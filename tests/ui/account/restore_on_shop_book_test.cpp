// A restore by keyboard on a book that syncs with a shop on the real stand-in, at 1280 × 720 in
// both languages: the question says, before it is answered, that what the shop holds comes back
// with the next sync, starts with its focus ring on Cancel, and Return leaves the book as it was.
#include <gtest/gtest.h>

#include "../keyboard_walk.h"
#include "../settings/settings_fixture.h"
#include "account_fixture.h"
#include "data/backup_files.h"
#include "logic/book_link_cubit.h"
#include "logic/sync_cubit.h"
#include "ui/focus_ring.h"
#include "ui/forms/form_rules.h"
#include "ui/home_shell.h"
#include "ui/settings/business_form.h"

using namespace kestrava;
using namespace kestrava::test;
using walk::focused;
using walk::nameOf;

TEST(RestoreOnShopBook, TheQuestionSaysTheShopsRowsComeBackWithTheFocusOnCancel) {
  for (const char* language : {"en", "ml"}) {
    const QString lang = QString::fromLatin1(language);
    SCOPED_TRACE(language);
    StandIn s;
    ASSERT_TRUE(s.started);
    auto server = s.build();
    s.signIn(*server->auth);
    wait(server->shops->create(QStringLiteral("Alpha"), QStringLiteral("Kochi")));
    auto pick = std::make_shared<settings_test::FakePick>();
    pick->asWindow = true;
    auto share = std::make_shared<settings_test::FakeShare>();
    AccountRoot root(std::move(server), lang, QSize(1280, 720), FileServices{share, pick});
    const AppLocalizations& t = root.t();

    // The home shell of the shop's book, linked and synced once.
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("home"); })) << root.page().toStdString();
    ASSERT_TRUE(waitFor([&] { return root.gen().bookLink().state().status == LinkStatus::linked; }));
    ASSERT_TRUE(waitFor([&] { return root.gen().sync().state().lastSynced && !root.gen().sync().runInProgress(); }));
    auto* shell = root.window().findChild<HomeShell*>();
    ASSERT_TRUE(waitFor([&] { return shell->isVisible(); }));
    pick->path = root.home.filePath(QStringLiteral("backup.db"));
    wait(exportBackup(root.gen().database(), root.home.path(), forms::toDateTime(forms::now()),
                      QStringLiteral("backup.db")));
    const int generation = root.app->generationNumber();

    // The keyboard starts at the farmer field, after the header in the Tab order: the gear is
    // given the focus as a Tab onto it would.
    auto* gear = root.window().findChild<QWidget*>(QStringLiteral("settingsButton"));
    ASSERT_NE(gear, nullptr);
    gear->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return focused() == gear; })) << nameOf(focused());
    walk::press(Qt::Key_Return);
    settings::BusinessForm* form = nullptr;
    ASSERT_TRUE(waitFor([&] {
      form = root.find<settings::BusinessForm>(QStringLiteral("BusinessForm"));
      return form && focused() && (focused() == form || form->isAncestorOf(focused()));
    })) << nameOf(focused());
    ASSERT_TRUE(walk::tabTo(form, QStringLiteral("restoreBackup"))) << nameOf(focused());
    walk::press(Qt::Key_Return);

    QWidget* box = nullptr;
    ASSERT_TRUE(waitFor([&] {
      box = root.find(QStringLiteral("alertDialog"));
      return box && focused() && box->isAncestorOf(focused());
    })) << "the focus is on "
        << nameOf(focused());
    EXPECT_EQ(root.text(QStringLiteral("alertMessage")), t.restoreShopRowsComeBack() + "\n\n" + t.restoreQuestion());
    EXPECT_EQ(nameOf(focused()), "confirmCancel");
    EXPECT_EQ(walk::strayFocus(box), "");
    FocusRing* ring = FocusRing::of(focused());
    EXPECT_TRUE(ring && ring->isShown() && ring->target() == focused()) << "no focus ring on Cancel";
    root.shot(QStringLiteral("restore_question_shop_book"));

    walk::press(Qt::Key_Return);
    ASSERT_TRUE(root.waitGone(QStringLiteral("alertDialog")));
    ASSERT_TRUE(waitFor([&] { return nameOf(focused()) == "restoreBackup"; })) << nameOf(focused());
    EXPECT_EQ(root.app->generationNumber(), generation);
    EXPECT_EQ(root.gen().bookLink().state().status, LinkStatus::linked);
  }
}
