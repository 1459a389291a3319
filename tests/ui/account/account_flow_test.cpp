// The account screens against the real stand-in, driven by object names: the owner's way through
// the settings form's account section (change shop, invite, remove, delete the account and erase
// the book), what staff sees, and the faults on the way, in both languages and at desktop and
// phone sizes, with a picture of every sheet.
#include <gtest/gtest.h>

#include <QFile>

#include "account_fixture.h"
#include "data/scratch_folder.h"
#include "logic/ledger_cubit.h"
#include "support/wait_for.h"
#include "ui/account/change_shop_sheet.h"
#include "ui/account/create_shop_form.h"
#include "ui/account/delete_account_dialog.h"
#include "ui/account/invite_form.h"
#include "ui/account/members_sheet.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

struct Setting {
  const char* lang;
  QSize size;
};
const Setting kSettings[] = {{"en", {1280, 720}}, {"ml", {1280, 720}}, {"en", {400, 800}}, {"ml", {400, 800}}};

QString shopOf(ServerObjects& run, const QString& name) {
  for (const ShopChoice& c : run.auth->session()->shops) {
    if (c.name == name) return c.shopId;
  }
  return {};
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(AccountFlow, TheOwnerChangesShopInvitesAndRemovesAMemberThenDeletesTheAccountAndTheBook) {
  for (const Setting& setting : kSettings) {
    const QString lang = QString::fromLatin1(setting.lang);
    SCOPED_TRACE((lang + QStringLiteral(" %1").arg(setting.size.width())).toStdString());
    StandIn s;
    ASSERT_TRUE(s.started);
    auto server = s.build(patientTimeouts());
    ServerObjects& run = *server;
    const Session me = s.signIn(*run.auth);
    wait(run.shops->create(QStringLiteral("Alpha"), QStringLiteral("Kochi")));
    wait(run.shops->create(QStringLiteral("Beta"), QString()));
    const QString alpha = shopOf(run, QStringLiteral("Alpha")), beta = shopOf(run, QStringLiteral("Beta"));
    AccountRoot root(std::move(server), lang, setting.size);
    const AppLocalizations& t = root.t();
    ASSERT_TRUE(root.openSettings());

    // Beta was made last and is selected.
    EXPECT_TRUE(root.waitText("shopLine", QStringLiteral("Beta · ") + t.roleOwner()));
    EXPECT_EQ(root.text("signedInAs"), t.signedInAs(QStringLiteral("+91 98765 43210")));
    EXPECT_EQ(root.text("members"), t.members());
    EXPECT_EQ(root.text("changeShop"), t.changeShop());
    EXPECT_EQ(root.text("signOut"), t.signOut());
    EXPECT_EQ(root.text("deleteAccount"), t.deleteAccount());
    EXPECT_FALSE(root.shown("createShop"));
    // With a shop selected the link and sync lines sit under the shop line.
    EXPECT_TRUE(root.waitShown("syncLines"));
    EXPECT_TRUE(root.waitText("bookLinkText", t.bookIsShopBook()));
    // The first run ends on its own; "Sync now" is offered again after it.
    EXPECT_TRUE(waitFor([&] {
      auto* b = root.find<QPushButton>("syncNowButton");
      return b && b->isEnabled() && root.text("syncText") != t.syncingNow();
    }));
    root.scrollTo(root.find("deleteAccount"));
    root.shot("account_section");

    // Change shop: the selected row asks nothing; another asks first, and "Cancel" keeps it.
    root.press("changeShop");
    ASSERT_TRUE(root.waitShown("ChangeShopSheet"));
    EXPECT_TRUE(root.find("shop" + beta)->property("selectedShop").toBool());
    root.shot("change_shop");
    s.service.clearRequestLog();
    const int before = openOverlays(&root.window()).size();
    root.press("shop" + beta);
    QTest::qWait(50);
    EXPECT_EQ(openOverlays(&root.window()).size(), before);
    root.press("shop" + alpha);
    ASSERT_TRUE(root.waitText("alertMessage", t.switchShopTo(QStringLiteral("Alpha"))));
    EXPECT_EQ(root.text("confirmOk"), t.switchShop());
    root.shot("change_shop_confirm");
    root.press("confirmCancel");
    ASSERT_TRUE(root.waitGone("alertMessage"));
    EXPECT_TRUE(requestsTo(s, "POST", "/v1/shops/select").empty());
    // A server fault shows in the sheet, which stays open and usable.
    s.addFault({{"kind", "error"}, {"status", 503}, {"code", "unavailable"}, {"path", "/v1/shops/select"}});
    root.press("shop" + alpha);
    ASSERT_TRUE(root.waitShown("confirmOk"));
    root.press("confirmOk");
    ASSERT_TRUE(root.waitText("changeShopError", syncErrorText(t, QStringLiteral("unavailable"))));
    root.shot("change_shop_error");
    ASSERT_TRUE(root.waitShown("ChangeShopSheet"));
    EXPECT_TRUE(waitFor([&] { return root.find("shop" + alpha)->isEnabled(); }));
    root.press("shop" + alpha);
    ASSERT_TRUE(root.waitShown("confirmOk"));
    root.press("confirmOk");
    ASSERT_TRUE(root.waitGone("ChangeShopSheet"));
    EXPECT_TRUE(root.waitText("shopLine", QStringLiteral("Alpha · ") + t.roleOwner()));
    EXPECT_EQ(requestsTo(s, "POST", "/v1/shops/select").size(), 2u);
    // This book went to Beta when Beta was selected, so Alpha's book would have to replace it:
    // asked once; "Not now" keeps the book, and the link line says why it won't sync.
    ASSERT_TRUE(root.waitText("alertMessage", t.replaceBookQuestion()));
    EXPECT_EQ(root.text("confirmCancel"), t.notNow());
    root.press("confirmCancel");
    ASSERT_TRUE(root.waitGone("alertMessage"));
    EXPECT_TRUE(root.waitText("bookLinkText", t.bookNotShopBook()));

    // Members: the owner sees the own row without a remove button, and the invite button.
    root.press("members");
    ASSERT_TRUE(root.waitShown("MembersSheet"));
    ASSERT_TRUE(root.waitShown("member" + me.userId));
    EXPECT_EQ(root.find("member" + me.userId)->findChild<QLabel*>("memberTitle")->text(),
              QStringLiteral("+91 98765 43210 ") + t.you());
    EXPECT_FALSE(root.shown("remove" + me.userId));
    EXPECT_EQ(root.text("inviteMember"), t.inviteMember());

    // Invite: a short number is refused here; a number with a leading 0 and blanks is sent in
    // the "+91" form.
    root.press("inviteMember");
    ASSERT_TRUE(root.waitShown("InviteForm"));
    EXPECT_TRUE(root.waitFocus("invitePhone"));
    s.service.clearRequestLog();
    root.type("invitePhone", QStringLiteral("12345"));
    EXPECT_EQ(root.text("invitePhoneError"), t.invalidMobile());
    root.shot("invite_invalid");
    root.press("roleowner");
    root.press("rolestaff");
    root.type("invitePhone", QStringLiteral("0 98765 00001"));
    ASSERT_TRUE(root.waitGone("InviteForm"));
    EXPECT_TRUE(root.waitText("snackText", t.invited(QStringLiteral("+91 98765 00001"))));
    auto invites = requestsTo(s, "POST", "/v1/shops/");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0].body, QStringLiteral(R"({"phone":"+919876500001","role":"staff"})"));
    ASSERT_TRUE(waitFor([&] { return root.memberIds().size() == 2; }));
    QString other;
    for (const QString& id : root.memberIds()) {
      if (id != me.userId) other = id;
    }
    EXPECT_TRUE(root.shown("remove" + other));
    root.shot("members");

    // The same number again: the server's refusal in the number field; the form stays usable.
    root.press("inviteMember");
    ASSERT_TRUE(root.waitShown("InviteForm"));
    root.type("invitePhone", QStringLiteral("9876500001"));
    ASSERT_TRUE(root.waitText("invitePhoneError",
                              t.isMl() ? QString::fromUtf8("ഇതിനകം അംഗമാണ്") : QStringLiteral("Already a member")));
    EXPECT_TRUE(waitFor([&] { return root.find("inviteSubmit")->isEnabled(); }));
    root.shot("invite_error");
    root.press("inviteCancel");
    ASSERT_TRUE(root.waitGone("InviteForm"));

    // Remove, after a question.
    root.press("remove" + other);
    ASSERT_TRUE(root.waitText("alertMessage", t.removeMember(QStringLiteral("+91 98765 00001"))));
    root.shot("remove_confirm");
    root.press("confirmOk");
    ASSERT_TRUE(waitFor([&] { return root.memberIds() == QStringList{me.userId}; }));
    EXPECT_EQ(requestsTo(s, "DELETE", "/v1/shops/").size(), 1u);
    root.closeSheetOf("MembersSheet");
    ASSERT_TRUE(root.waitGone("MembersSheet"));

    // Deletion while another member is in Alpha: refused with the shop's name.
    wait(root.gen().ledger().addParty(PartiesCompanion::insert("Ravi")));
    wait(run.shops->invite(QStringLiteral("+918888888888"), QStringLiteral("staff")));
    root.press("deleteAccount");
    ASSERT_TRUE(root.waitShown("DeleteAccountDialog"));
    EXPECT_EQ(root.text("deleteAccountTitle"), t.deleteYourAccount());
    EXPECT_EQ(root.text("deleteAccountInfo"), t.deleteAccountExplanation());
    EXPECT_EQ(root.text("deleteAccountContinue"), t.continueLabel());
    root.shot("delete_info");
    s.service.clearRequestLog();
    // Two presses of "Continue" while the call runs: one code request.
    root.press("deleteAccountContinue");
    QTest::mouseClick(root.find("deleteAccountContinue"), Qt::LeftButton);
    ASSERT_TRUE(root.waitShown("deleteAccountCode"));
    EXPECT_EQ(requestsTo(s, "POST", "/v1/auth/otp/request").size(), 1u);
    EXPECT_EQ(root.text("deleteAccountSentTo"), t.deleteCodeSentTo(QStringLiteral("+91 98765 43210")));
    EXPECT_TRUE(root.waitFocus("deleteAccountCode"));
    root.shot("delete_code");
    root.type("deleteAccountCode", QStringLiteral("12345"));
    EXPECT_EQ(root.text("deleteAccountError"), syncErrorText(t, QStringLiteral("invalid_code")));
    EXPECT_TRUE(requestsTo(s, "POST", "/v1/account/delete").empty());
    const QString code = s.service.lastCode(StandIn::phone);
    // A refusal that names no shop has the general text; one that names them says which.
    s.addFault({{"kind", "error"}, {"status", 409}, {"code", "last_owner"}, {"path", "/v1/account/delete"}});
    root.type("deleteAccountCode", code);
    ASSERT_TRUE(root.waitText("deleteAccountError", syncErrorText(t, QStringLiteral("last_owner"))));
    root.press("deleteAccountConfirm");
    ASSERT_TRUE(root.waitText("deleteAccountError", t.onlyOwnerOf(QStringLiteral("Alpha"))));
    root.shot("delete_last_owner");
    // Neither Esc nor a click outside closes it.
    QTest::keyClick(root.window().focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(openOverlays(&root.window()).last(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::qWait(50);
    EXPECT_TRUE(root.shown("DeleteAccountDialog"));

    // Once the other member is gone, the deletion goes through and the book is erased; backups
    // and safety copies beside it stay, the program's scratch copies go.
    for (const Member& m : wait(run.shops->members())) {
      if (m.userId != me.userId) wait(run.shops->remove(m));
    }
    writeFile(root.docs("kestrava_2026-12-01.db"), "backup");
    writeFile(root.docs("kestrava.before-restore-2026-12-01.sqlite"), "safety");
    // The scratch copies lie in this user's own folder; a file of the same name in the shared
    // folder is not the program's.
    const QString scratch = scratchFolder();
    writeFile(QDir(scratch).filePath("restore.db"), "scratch");
    writeFile(QDir(scratch).filePath("kestrava_2026-12-01.db"), "shared copy");
    writeFile(root.temp("restore.db"), "someone else's");
    const int generation = root.app->generationNumber();
    root.press("deleteAccountConfirm");
    ASSERT_TRUE(waitFor([&] { return root.app->generationNumber() > generation; }));
    // The whole-book procedure says it on the window itself.
    ASSERT_TRUE(root.waitText("snackBar", t.accountDeleted())) << root.text("snackBar").toStdString();
    EXPECT_FALSE(root.shown("DeleteAccountDialog"));
    EXPECT_FALSE(run.auth->session());
    EXPECT_EQ(root.page(), "gateSignIn");
    EXPECT_EQ(readFile(root.docs("kestrava_2026-12-01.db")), "backup");
    EXPECT_EQ(readFile(root.docs("kestrava.before-restore-2026-12-01.sqlite")), "safety");
    EXPECT_TRUE(QDir(scratch).isEmpty());
    EXPECT_EQ(readFile(root.temp("restore.db")), "someone else's");
    EXPECT_FALSE(wait(root.gen().database().bookHasData(false)));
    root.shot("deleted");
  }
}

TEST(AccountFlow, StaffSeeTheMembersButNoOwnerAction) {
  for (const Setting& setting : kSettings) {
    const QString lang = QString::fromLatin1(setting.lang);
    SCOPED_TRACE((lang + QStringLiteral(" %1").arg(setting.size.width())).toStdString());
    StandIn s;
    ASSERT_TRUE(s.started);
    // The owner's device makes the shop and invites the staff member.
    MemorySecretStore ownerStore;
    auto owner = s.build(patientTimeouts(), std::nullopt, &ownerStore);
    s.signIn(*owner->auth);
    wait(owner->shops->create(QStringLiteral("Alpha"), QString()));
    wait(owner->shops->invite(QStringLiteral("+918888888888"), QStringLiteral("staff")));
    const QString shop = *owner->auth->session()->shopId;
    // The staff member's device.
    auto staff = s.build(patientTimeouts());
    const Session me = s.signIn(*staff->auth, QStringLiteral("+918888888888"));
    wait(staff->shops->select(shop));
    AccountRoot root(std::move(staff), lang, setting.size);
    const AppLocalizations& t = root.t();
    AccountSection* section = root.openSettings();
    ASSERT_TRUE(section);
    EXPECT_TRUE(root.waitText("shopLine", QStringLiteral("Alpha · ") + t.roleStaff()));
    // The book-link and sync lines handed in show under the shop line; a second pair replaces them.
    for (int round = 0; round < 2; ++round) {
      auto* link = new QLabel(QStringLiteral("link %1").arg(round));
      link->setObjectName(QStringLiteral("bookLinkLine"));
      auto* sync = new QLabel(QStringLiteral("sync %1").arg(round));
      sync->setObjectName(QStringLiteral("syncLine"));
      section->setSyncLines(link, sync);
    }
    EXPECT_TRUE(root.waitText("bookLinkLine", QStringLiteral("link 1")));
    EXPECT_TRUE(root.waitText("syncLine", QStringLiteral("sync 1")));
    // With one shop there is nothing to change to.
    EXPECT_FALSE(root.shown("changeShop"));
    root.press("members");
    ASSERT_TRUE(root.waitShown("MembersSheet"));
    ASSERT_TRUE(waitFor([&] { return root.memberIds().size() == 2; }));
    for (const QString& id : root.memberIds()) EXPECT_FALSE(root.shown("remove" + id)) << id.toStdString();
    EXPECT_FALSE(root.shown("inviteMember"));
    EXPECT_EQ(root.find("member" + me.userId)->findChild<QLabel*>("memberRole")->text(), t.roleStaff());
    root.shot("members_staff");
  }
}

TEST(AccountFlow, WithTheServiceGoneTheSheetsSayItAndStayUsableAndSignOutStillWorks) {
  for (const char* language : {"en", "ml"}) {
    const QString lang = QString::fromLatin1(language);
    SCOPED_TRACE(language);
    StandIn s;
    ASSERT_TRUE(s.started);
    auto server = s.build(patientTimeouts());
    ServerObjects& run = *server;
    s.signIn(*run.auth);
    wait(run.shops->create(QStringLiteral("Alpha"), QString()));
    AccountRoot root(std::move(server), lang, QSize(1280, 720));
    const AppLocalizations& t = root.t();
    const QString offline = syncErrorText(t, QStringLiteral("offline"));
    ASSERT_TRUE(root.openSettings());
    ASSERT_TRUE(root.waitShown("members"));

    // The service stops while the invite form is open.
    root.press("members");
    ASSERT_TRUE(root.waitShown("MembersSheet"));
    ASSERT_TRUE(waitFor([&] { return root.memberIds().size() == 1; }));
    root.press("inviteMember");
    ASSERT_TRUE(root.waitShown("InviteForm"));
    s.service.stop();
    root.type("invitePhone", QStringLiteral("9876500001"));
    ASSERT_TRUE(root.waitText("invitePhoneError", offline));
    EXPECT_TRUE(waitFor([&] { return root.find("inviteSubmit")->isEnabled(); }));
    EXPECT_TRUE(root.shown("InviteForm"));
    root.shot("invite_offline");
    root.press("inviteCancel");
    ASSERT_TRUE(root.waitGone("InviteForm"));
    // The members sheet's own reload failed too, and says so; the last list stays.
    EXPECT_EQ(root.memberIds().size(), 1);
    root.closeSheetOf("MembersSheet");
    ASSERT_TRUE(root.waitGone("MembersSheet"));

    // No code can be sent: the dialog stays on its first step with the message.
    root.press("deleteAccount");
    ASSERT_TRUE(root.waitShown("DeleteAccountDialog"));
    root.press("deleteAccountContinue");
    ASSERT_TRUE(root.waitText("deleteAccountError", offline));
    EXPECT_TRUE(waitFor([&] { return root.find("deleteAccountContinue")->isEnabled(); }));
    EXPECT_FALSE(root.shown("deleteAccountCode"));
    root.shot("delete_offline");
    const int generation = root.app->generationNumber();
    root.press("deleteAccountCancel");
    ASSERT_TRUE(root.waitGone("DeleteAccountDialog"));
    EXPECT_EQ(root.app->generationNumber(), generation);

    // Signing out needs no server: the session goes, the book stays.
    ASSERT_TRUE(root.waitShown("signOut"));
    root.press("signOut");
    ASSERT_TRUE(root.waitText("alertMessage", t.signOutQuestion()));
    root.press("confirmOk");
    ASSERT_TRUE(waitFor([&] { return root.page() == QLatin1String("gateSignIn"); }));
    EXPECT_FALSE(root.gen().auth().state().session);
    EXPECT_TRUE(QFileInfo::exists(root.book));
    EXPECT_EQ(root.app->generationNumber(), generation);
  }
}

TEST(AccountFlow, WithoutAShopTheSectionOffersTheListAndTheCreateSheet) {
  for (const Setting& setting : kSettings) {
    const QString lang = QString::fromLatin1(setting.lang);
    SCOPED_TRACE((lang + QStringLiteral(" %1").arg(setting.size.width())).toStdString());
    StandIn s;
    ASSERT_TRUE(s.started);
    // Shops of this user, made from another device of theirs, are not selected on this one (the
    // service picks a sole shop by itself, so there are two).
    QTemporaryDir otherDir;
    auto otherPrefs = PreferencesStore::open(otherDir.filePath(QStringLiteral("preferences.json")));
    AppDeviceIds otherIds(Preferences::unprefixed(otherPrefs), QStringLiteral("1.2.2+22"),
                          QStringLiteral("other-host"));
    BuildSyncOptions o;
    o.config = s.config();
    o.secretStore = std::make_unique<MemorySecretStore>();
    o.timeouts = patientTimeouts();
    auto other = buildSync(otherIds, std::move(o));
    s.signIn(*other->auth);
    wait(other->shops->create(QStringLiteral("Alpha"), QString()));
    wait(other->shops->create(QStringLiteral("Beta"), QString()));
    auto server = s.build(patientTimeouts());
    const Session mine = s.signIn(*server->auth);
    ASSERT_FALSE(mine.shopId);
    AccountRoot root(std::move(server), lang, setting.size);
    const AppLocalizations& t = root.t();
    ASSERT_TRUE(root.waitShown("shopList"));
    EXPECT_EQ(root.text("shopLine"), t.chooseAShop());
    EXPECT_TRUE(root.shown("createShop"));
    EXPECT_FALSE(root.shown("members"));
    root.shot("gate_shop_list");
    root.press("createShop");
    ASSERT_TRUE(root.waitShown("CreateShopForm"));
    EXPECT_TRUE(root.waitFocus("shopName"));
    root.type("shopName", QStringLiteral("   "));
    EXPECT_EQ(root.text("shopNameError"), t.shopNameInvalid());
    root.shot("create_shop_invalid");
    root.press("createShopCancel");
    ASSERT_TRUE(root.waitGone("CreateShopForm"));
    // Picking from the list selects at once, with no question.
    s.service.clearRequestLog();
    const QString alpha = root.find("shopList")->findChildren<QPushButton*>().value(0)->objectName();
    root.press(alpha);
    ASSERT_TRUE(waitFor([&] { return root.page() != QLatin1String("gateShop"); }));
    EXPECT_EQ(requestsTo(s, "POST", "/v1/shops/select").size(), 1u);
  }
}
