// The gate's shop page against the real stand-in: creating the first shop by keyboard in both
// languages, the sheet's own and the server's failures, then the items page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "../shell_fixture.h"
#include "data/app_database.h"
#include "data/remote/stand_in_fixture.h"
#include "gate_root.h"
#include "l10n/sync_error_text.h"
#include "logic/auth_cubit.h"
#include "support/wait_for.h"
#include "ui/account/create_shop_form.h"
#include "ui/app_gate.h"

using namespace kestrava;
using namespace kestrava::test;
using kestrava::testing::saveShot;

namespace {

std::vector<LoggedRequest> creates(const StandIn& s) {
  std::vector<LoggedRequest> out;
  for (auto& r : s.logOf(QStringLiteral("/v1/shops")))
    if (r.method == QLatin1String("POST")) out.push_back(r);
  return out;
}

}  // namespace

TEST(ShopPage, TheFirstShopIsCreatedByKeyboardAndTheItemsPageFollows) {
  for (const bool ml : {false, true}) {
    SCOPED_TRACE(ml ? "ml" : "en");
    StandIn s;
    ASSERT_TRUE(s.started);
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    const AppLocalizations& t = appLocalizations(ml);
    GateRoot root(s, lang, GateRoot::signedIn);
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateShop"); }));
    ASSERT_TRUE(waitFor([&] { return root.find<QLabel>("shopLine") != nullptr; }));
    EXPECT_EQ(root.find<QLabel>("shopLine")->text(), t.noShopYet());
    EXPECT_EQ(root.find<QLabel>("signedInAs")->text(), t.signedInAs(QStringLiteral("+91 98765 43210")));
    EXPECT_EQ(root.find<QPushButton>("createShop")->text(), t.createShop());
    saveShot(&root.app->window(), QStringLiteral("shop_page_%1").arg(lang));

    // The sheet opens with the focus in the empty name field.
    ASSERT_TRUE(tabTo(QStringLiteral("createShop")));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("shopName"); }));
    auto* name = root.find<QLineEdit>("shopName");
    QTest::keyClicks(name, QStringLiteral("   "));
    key(Qt::Key_Return);
    EXPECT_TRUE(root.find<QLabel>("shopNameError")->isVisible());
    EXPECT_EQ(root.find<QLabel>("shopNameError")->text(), t.shopNameInvalid());
    // 101 letters are too many; 100 are taken.
    name->setText(QString(101, QLatin1Char('k')));
    key(Qt::Key_Return);
    EXPECT_TRUE(creates(s).empty());
    saveShot(&root.app->window(), QStringLiteral("create_shop_invalid_%1").arg(lang));

    // A refusal shows in the sheet; the next attempt carries a new shop id.
    s.addFault({{"kind", "error"}, {"status", 409}, {"code", "conflict"}, {"method", "POST"}, {"path", "/v1/shops"}});
    name->setText(QString(100, QLatin1Char('k')));
    QTest::keyClicks(root.find<QLineEdit>("shopPlace"), QStringLiteral("Kochi"));
    key(Qt::Key_Return);
    auto* error = root.find<QLabel>("createShopError");
    ASSERT_TRUE(waitFor([&] { return error->isVisible() && creates(s).size() == 1; }));
    EXPECT_EQ(error->text(), syncErrorText(t, QStringLiteral("conflict")));
    ASSERT_TRUE(waitFor([&] { return root.find<QPushButton>("createShopSubmit")->isEnabled(); }));

    // A server fault shows in the sheet; the second press meanwhile sends nothing.
    s.addFault(
        {{"kind", "error"}, {"status", 503}, {"code", "unavailable"}, {"method", "POST"}, {"path", "/v1/shops"}});
    name->setFocus();
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return creates(s).size() == 2 && error->isVisible(); }));
    EXPECT_EQ(error->text(), syncErrorText(t, QStringLiteral("unavailable")));
    EXPECT_FALSE(root.find<QLabel>("shopNameError")->isVisible());
    ASSERT_TRUE(waitFor([&] { return root.find<QPushButton>("createShopSubmit")->isEnabled(); }));
    EXPECT_EQ(creates(s).size(), 2u);
    saveShot(&root.app->window(), QStringLiteral("create_shop_error_%1").arg(lang));

    // Again: the same shop id as after the fault, the shop is selected and the empty book goes
    // to the items page.
    root.find<QWidget>("createShopSubmit")->setFocus();
    key(Qt::Key_Space);
    // The items set-up belonged to the book taken down; the new one goes straight to its home.
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("home"); }));
    const auto sent = creates(s);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[0].body, sent[1].body);
    EXPECT_EQ(sent[1].body, sent[2].body);
    EXPECT_TRUE(sent[2].body.contains(QStringLiteral("\"place\":\"Kochi\"")));
    const auto& session = root.app->generation()->auth().state().session;
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->shopId);
    EXPECT_EQ(session->role, "owner");
    EXPECT_TRUE(waitFor([&] { return root.find<CreateShopForm>("CreateShopForm") == nullptr; }));
    saveShot(&root.app->window(), QStringLiteral("shop_items_%1").arg(lang));
  }
}

// The book is reopened while the sheet waits for the book's answer: the sheet resumes with the
// generation it was made for gone, and must not touch it.
TEST(ShopPage, AReopenWhileTheShopIsCreatedDoesNotTouchTheGenerationItTookDown) {
  StandIn s;
  ASSERT_TRUE(s.started);
  GateRoot root(s, QStringLiteral("en"), GateRoot::signedIn);
  ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateShop"); }));
  ASSERT_TRUE(tabTo(QStringLiteral("createShop")));
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("shopName"); }));
  QTest::keyClicks(root.find<QLineEdit>("shopName"), QStringLiteral("Sree Traders"));

  // The book's worker is held, so the sheet's first question (is the book empty?) waits.
  auto held = std::make_shared<std::atomic<bool>>(true);
  auto hold = root.app->generation()->database().run([held](Connection&) {
    while (held->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  key(Qt::Key_Return);
  auto* form = root.window().findChild<CreateShopForm*>();
  ASSERT_NE(form, nullptr);
  const int before = root.app->generationNumber();
  auto reopening = root.app->reopenBook({}, QString(), QString());
  EXPECT_EQ(root.app->generation(), nullptr);
  held->store(false);

  // The sheet's work belonged to the book taken down: its holders are closed, so nothing is sent
  // for it, its sheet is gone, and the new generation asks for the shop again.
  ASSERT_TRUE(waitFor([&] { return root.app->generationNumber() == before + 1 && root.app->generation(); }));
  ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateShop"); }));
  ASSERT_TRUE(waitFor([&] {
    auto* f = root.window().findChild<CreateShopForm*>();
    return !f || !f->isVisible();
  }));
  EXPECT_TRUE(creates(s).empty());
  ASSERT_TRUE(tabTo(QStringLiteral("createShop")));
  key(Qt::Key_Space);
  ASSERT_TRUE(waitFor([] { return focusedName() == QLatin1String("shopName"); }));
  QTest::keyClicks(root.find<QLineEdit>("shopName"), QStringLiteral("Sree Traders"));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return creates(s).size() == 1; }));
  ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateItems"); }));
  EXPECT_TRUE(root.app->generation()->auth().state().session->shopId);
}
