// Shops, the device's selected shop, members and invites, with the owner's and staff's rights,
// and account deletion.
#include "service/service_fixture.h"

namespace kestrava::test {
namespace {

class ShopsTest : public ServiceTest {
 protected:
  QJsonArray members(const SignedIn& who, const QString& shop) {
    auto a = client.get("/v1/shops/" + shop + "/members", who.accessToken);
    EXPECT_EQ(a.status, 200) << a.body.toStdString();
    return a.json().value("members").toArray();
  }
  // Returns the answer unchecked, because several tests expect a refusal.
  HttpAnswer invite(const SignedIn& who, const QString& shop, const QString& phone, const QString& role = "staff") {
    return client.post("/v1/shops/" + shop + "/invites", {{"phone", phone}, {"role", role}}, who.accessToken);
  }
  // Sends the device id along with the token. Tests use the answer to see which shop the service
  // holds as selected for that device.
  HttpAnswer refresh(const SignedIn& s) {
    return client.post("/v1/auth/refresh", {{"refresh_token", s.refreshToken}, {"device_id", s.deviceId}});
  }
};

TEST_F(ShopsTest, ACreatedShopIsOwnedSelectedAndCarriedByTheTokens) {
  const auto owner = signIn(kOwner, "owner-pc");
  auto a = client.post("/v1/shops", {{"shop_id", "shop-1"}, {"name", "  Ravi Traders "}, {"place", " Kochi "}},
                       owner.accessToken);
  ASSERT_EQ(a.status, 200) << a.body.toStdString();
  // Compares the whole object, so an extra member would fail as well. The blanks around the name
  // that was sent are gone.
  EXPECT_EQ(a.json(), (QJsonObject{{"shop_id", "shop-1"}, {"name", "Ravi Traders"}, {"role", "owner"}}));

  auto list = client.get("/v1/shops", owner.accessToken).json().value("shops").toArray();
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].toObject().value("name").toString(), "Ravi Traders");

  // No select call was made, so the shop in the refreshed answer shows that creating it was enough
  // to select it.
  const auto r = refresh(owner).json();
  EXPECT_EQ(r.value("shop_id").toString(), "shop-1");
  EXPECT_EQ(r.value("role").toString(), "owner");
  EXPECT_EQ(r.value("shops").toArray().size(), 1);
}

TEST_F(ShopsTest, CreatingAgainWithTheSameIdAnswersTheSameShop) {
  const auto owner = signIn(kOwner, "owner-pc");
  createShop(owner, "shop-1");
  auto again = client.post("/v1/shops", {{"shop_id", "shop-1"}, {"name", "Ravi Traders"}, {"place", "Kochi"}},
                           owner.accessToken);
  EXPECT_EQ(again.status, 200);
  // The repeated request must not have added a second shop or membership, so a client can retry a
  // creation whose answer it lost.
  EXPECT_EQ(client.get("/v1/shops", owner.accessToken).json().value("shops").toArray().size(), 1);
  // Somebody else cannot take that id.
  const auto other = signIn(kThird, "third-pc");
  auto taken = client.post("/v1/shops", {{"shop_id", "shop-1"}, {"name", "X"}, {"place", ""}}, other.accessToken);
  EXPECT_EQ(taken.status, 403);
  EXPECT_EQ(taken.code(), "forbidden");
}

TEST_F(ShopsTest, ShopNamesMustHoldOneToAHundredLetters) {
  const auto owner = signIn(kOwner, "owner-pc");
  const QString malayalam100 = QString("മ").repeated(100);
  // The accepted name is 100 letters but 300 bytes in UTF-8, three per letter, so a limit counted
  // in bytes would refuse it. The name of three blanks fails like the empty one, so length is
  // judged after trimming.
  struct Case {
    QString name;
    int status;
  } cases[] = {{"", 400}, {"   ", 400}, {QString("a").repeated(101), 400}, {malayalam100, 200}};
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own id, s0 to s3. With a shared id, a later case could be answered as a
    // repeat of an earlier shop.
    auto a = client.post("/v1/shops", {{"shop_id", QString("s%1").arg(n++)}, {"name", c.name}, {"place", ""}},
                         owner.accessToken);
    EXPECT_EQ(a.status, c.status) << c.name.size();
    if (c.status == 400) {
      EXPECT_EQ(a.code(), "invalid_shop");
    }
  }
}

TEST_F(ShopsTest, OnlyAnOwnerInvitesAndRemovesStaffMayOnlyLook) {
  const auto owner = signIn(kOwner, "owner-pc");
  createShop(owner, "shop-1");
  auto a = invite(owner, "shop-1", kStaff);
  EXPECT_TRUE(a.status >= 200 && a.status < 300) << a.status;

  // The invited number finds the shop when it signs in, and has it selected.
  const auto staff = signIn(kStaff, "staff-pc");
  EXPECT_EQ(staff.result.value("shop_id").toString(), "shop-1");
  EXPECT_EQ(staff.result.value("role").toString(), "staff");

  // The owner is expected first and the invited person second; the indexes below depend on that
  // order.
  const auto list = members(staff, "shop-1");
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject().value("phone").toString(), kOwner);
  EXPECT_EQ(list[0].toObject().value("role").toString(), "owner");
  EXPECT_EQ(list[1].toObject().value("phone").toString(), kStaff);
  EXPECT_TRUE(list[1].toObject().value("name").isNull());
  // Taken from the staff member's own view of the list: staff can learn the owner's id, yet the
  // removal below is still refused.
  const auto ownerId = list[0].toObject().value("user_id").toString();

  auto staffInvite = invite(staff, "shop-1", kThird);
  EXPECT_EQ(staffInvite.status, 403);
  EXPECT_EQ(staffInvite.code(), "forbidden");
  auto staffRemove = client.del("/v1/shops/shop-1/members/" + ownerId, staff.accessToken);
  EXPECT_EQ(staffRemove.status, 403);
  EXPECT_EQ(staffRemove.code(), "forbidden");

  // Someone outside the shop sees nothing of it.
  const auto outsider = signIn(kThird, "third-pc");
  // A shop one does not belong to answers 403 rather than 404, both for reading its members and
  // for selecting it.
  auto look = client.get("/v1/shops/shop-1/members", outsider.accessToken);
  EXPECT_EQ(look.status, 403);
  EXPECT_EQ(look.code(), "forbidden");
  auto pick = client.post("/v1/shops/select", {{"shop_id", "shop-1"}}, outsider.accessToken);
  EXPECT_EQ(pick.status, 403);

  // The same route that refused the staff member works for the owner, so the earlier 403 came from
  // the role and not from the path.
  EXPECT_EQ(client.del("/v1/shops/shop-1/members/" + staff.userId, owner.accessToken).status, 204);
  EXPECT_EQ(members(owner, "shop-1").size(), 1);
}

TEST_F(ShopsTest, InviteRefusals) {
  const auto owner = signIn(kOwner, "owner-pc");
  createShop(owner, "shop-1");
  // The cases need this invitation: it makes kStaff a member at once, before that number has ever
  // signed in, which is why inviting it again gives already_member.
  ASSERT_EQ(invite(owner, "shop-1", kStaff).status, 201);
  struct Case {
    QString phone, role;
    int status;
    const char* error;
  } cases[] = {
      {kStaff, "staff", 409, "already_member"},
      {kOwner, "owner", 409, "already_member"},
      {"98765", "staff", 400, "invalid_phone"},
      {kThird, "boss", 400, "bad_request"},
  };
  // An unknown role gives the general bad_request, while a malformed number has its own code. The
  // owner's number is refused as a member even when the role asked for is the one it already has.
  for (const auto& c : cases) {
    auto a = invite(owner, "shop-1", c.phone, c.role);
    EXPECT_EQ(a.status, c.status) << c.phone.toStdString();
    EXPECT_EQ(a.code(), c.error) << c.phone.toStdString();
  }
}

TEST_F(ShopsTest, TheLastOwnerCannotBeRemovedButASecondOwnerCan) {
  const auto owner = signIn(kOwner, "owner-pc");
  createShop(owner, "shop-1");
  // Leaving a shop is the same call as removing somebody else, with one's own id.
  auto self = client.del("/v1/shops/shop-1/members/" + owner.userId, owner.accessToken);
  EXPECT_EQ(self.status, 409);
  EXPECT_EQ(self.code(), "last_owner");

  invite(owner, "shop-1", kStaff, "owner");
  const auto second = signIn(kStaff, "second-pc");
  // With two owners, either may be removed, even the one who created the shop. The second owner is
  // then alone, but still has the right to try the unknown id, so that answer is 404 and not 403.
  EXPECT_EQ(client.del("/v1/shops/shop-1/members/" + owner.userId, second.accessToken).status, 204);
  auto unknown = client.del("/v1/shops/shop-1/members/nobody", second.accessToken);
  EXPECT_EQ(unknown.status, 404);
}

TEST_F(ShopsTest, SelectingPicksTheDevicesShop) {
  const auto owner = signIn(kOwner, "owner-pc");
  createShop(owner, "shop-1", "First");
  createShop(owner, "shop-2", "Second");
  // Creating shop-2 last left it selected, so the refresh below can show shop-1 only if this call
  // changed the stored selection.
  auto a = client.post("/v1/shops/select", {{"shop_id", "shop-1"}}, owner.accessToken);
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.json(), (QJsonObject{{"shop_id", "shop-1"}, {"name", "First"}, {"role", "owner"}}));
  EXPECT_EQ(refresh(owner).json().value("shop_id").toString(), "shop-1");
  // With two shops, a new device chooses for itself.
  const auto laptop = signIn(kOwner, "owner-laptop");
  // A device that has just signed in gets a shop selected when its user has one, as the invited
  // staff member did. With two there is no default: shop_id is null and needs_shop_choice is set.
  EXPECT_TRUE(laptop.result.value("shop_id").isNull());
  EXPECT_TRUE(laptop.result.value("needs_shop_choice").toBool());
  EXPECT_EQ(laptop.result.value("shops").toArray().size(), 2);
}

TEST_F(ShopsTest, IdsWithSlashesInThePathStayOneSegment) {
  const auto owner = signIn(kOwner, "owner-pc");
  createShop(owner, "a/b");
  // The path must be split at its slashes before %2F is decoded. Then a%2Fb is one segment that
  // decodes to the id a/b, while the plain a/b in the next call makes one segment too many and
  // matches no route.
  EXPECT_EQ(client.get("/v1/shops/a%2Fb/members", owner.accessToken).status, 200);
  EXPECT_EQ(client.get("/v1/shops/a/b/members", owner.accessToken).status, 404);
}

class AccountDeletionTest : public ShopsTest {
 protected:
  // Requests a fresh code for the person's own number first, since deletion needs both that code
  // and the access token.
  HttpAnswer deleteAccount(const SignedIn& who) {
    const auto code = requestCode(who.phone);
    return client.post("/v1/account/delete", {{"code", code}}, who.accessToken);
  }
};

TEST_F(AccountDeletionTest, TheOnlyOwnerOfAShopWithOthersMustHandItOverFirst) {
  const auto owner = signIn(kOwner, "owner-pc");
  createShop(owner, "shop-1", "Ravi Traders");
  createShop(owner, "shop-2", "Alone");
  // The invited person never signs in during this test, yet already counts as another member.
  invite(owner, "shop-1", kStaff);
  auto a = deleteAccount(owner);
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.code(), "last_owner");
  // Shops are listed by name here. Alone is missing because it has no other member and so does not
  // block the deletion.
  EXPECT_EQ(a.json().value("shops").toArray(), QJsonArray{"Ravi Traders"});
  // The refusal must come before anything is changed: the token still works, which it would not
  // after a deletion.
  EXPECT_EQ(client.get("/v1/shops", owner.accessToken).status, 200);
}

TEST_F(AccountDeletionTest, DeletionLeavesSharedShopsDeletesLonelyOnesAndSignsOutEverywhere) {
  const auto owner = signIn(kOwner, "owner-pc");
  createShop(owner, "shared");
  // The second owner is what lets the deletion through; inviting the same number as staff would
  // bring the last_owner refusal.
  invite(owner, "shared", kStaff, "owner");
  createShop(owner, "alone");
  const auto laptop = signIn(kOwner, "owner-laptop");

  auto a = deleteAccount(owner);
  ASSERT_EQ(a.status, 200) << a.body.toStdString();
  // These lists hold shop ids, unlike the names in the refusal: both shops were created under the
  // same default name.
  EXPECT_EQ(a.json().value("left_shops").toArray(), QJsonArray{"shared"});
  EXPECT_EQ(a.json().value("deleted_shops").toArray(), QJsonArray{"alone"});
  EXPECT_EQ(client.get("/v1/shops", owner.accessToken).code(), "invalid_token");
  // The laptop took no part in the deletion, but its token ends as well.
  EXPECT_EQ(client.get("/v1/shops", laptop.accessToken).code(), "invalid_token");

  const auto other = signIn(kStaff, "staff-pc");
  const auto list = members(other, "shared");
  // The shared shop survives with its remaining owner, and the deleted user is no longer among its
  // members.
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].toObject().value("phone").toString(), kStaff);
  // The number can start again as a new user, and the freed device ids can be used.
  const auto again = signIn(kOwner, "owner-pc");
  // Signing in with the same number and device id must not bring the old user back.
  EXPECT_NE(again.userId, owner.userId);
}

TEST_F(AccountDeletionTest, AWrongCodeDeletesNothing) {
  const auto owner = signIn(kOwner, "owner-pc");
  const auto code = requestCode(kOwner);
  // The real code could happen to be 000000, so 111111 is used in that case to make sure the code
  // sent is wrong.
  const auto wrong = code == "000000" ? QString("111111") : QString("000000");
  auto a = client.post("/v1/account/delete", {{"code", wrong}}, owner.accessToken);
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.code(), "invalid_code");
  EXPECT_EQ(client.get("/v1/shops", owner.accessToken).status, 200);
  // Even the right code does not stand in for a sign-in.
  EXPECT_EQ(client.post("/v1/account/delete", {{"code", code}}, "").status, 401);
}

}  // namespace
}  // namespace kestrava::test
