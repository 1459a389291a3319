// The session records' JSON forms and the saved entry in a secret store.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "data/models/json_read.h"
#include "data/models/session.h"
#include "data/repositories/secure_token_storage.h"
#include "support/await_task.h"
#include "support/memory_secret_store.h"

using namespace kestrava;

namespace {

// Text that does not parse, or whose top level is not an object, comes out as an empty object, not
// as an error. A typo in a literal therefore looks like missing keys, and in a test that expects a
// refusal it would pass for the wrong reason.
QJsonObject jsonObject(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The values are picked to show losses: a quote in a token needs escaping, the expiry has a part
// below one second, and one shop name is not ASCII. The selected shop's id matches the first entry
// of the list, which the shopName() check relies on.
Session sample() {
  Session s;
  s.userId = QStringLiteral("u-1");
  s.phone = QStringLiteral("+919876543210");
  s.deviceId = QStringLiteral("d-1");
  s.accessToken = QStringLiteral("acc\"ess");
  s.accessExpiresAt = QDateTime::fromMSecsSinceEpoch(1765800000123LL);
  s.refreshToken = QStringLiteral("ref");
  s.shopId = QStringLiteral("s-1");
  s.role = QStringLiteral("owner");
  s.shops = {{QStringLiteral("s-1"), QString::fromUtf8("കട ഒന്ന്"), QStringLiteral("owner")},
             {QStringLiteral("s-2"), QStringLiteral("Two"), QStringLiteral("staff")}};
  return s;
}

}  // namespace

TEST(SessionRecords, StoredFormKeepsKeyOrderAndReadsBackEqual) {
  const Session s = sample();
  const QByteArray text = s.toJson();
  // Compared as bytes, because a parsed QJsonObject sorts its keys and would hide a change of
  // order.
  EXPECT_EQ(text,
            QByteArray("{\"user_id\":\"u-1\",\"phone\":\"+919876543210\",\"device_id\":\"d-1\","
                       "\"access_token\":\"acc\\\"ess\",\"access_expires_at\":1765800000123,\"refresh_token\":\"ref\","
                       "\"shop_id\":\"s-1\",\"role\":\"owner\",\"shops\":[{\"shop_id\":\"s-1\",\"name\":\"") +
                QString::fromUtf8("കട ഒന്ന്").toUtf8() +
                "\",\"role\":\"owner\"},{\"shop_id\":\"s-2\",\"name\":\"Two\",\"role\":\"staff\"}]}");
  const auto back = SecureTokenStorage::decode(QString::fromUtf8(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  // QDateTime's == compares instants only, so the time spec gets a check of its own after this
  // one.
  EXPECT_EQ(back->accessExpiresAt.toMSecsSinceEpoch() % 1000, 123);
  EXPECT_EQ(back->accessExpiresAt.timeSpec(), Qt::LocalTime);

  Session none = s;
  none.shopId.reset();
  none.role.reset();
  none.shops.clear();
  // Unset optionals are written as null and an empty list as [], so the keys stay in the text.
  EXPECT_TRUE(none.toJson().endsWith("\"shop_id\":null,\"role\":null,\"shops\":[]}"));
  EXPECT_EQ(SecureTokenStorage::decode(QString::fromUtf8(none.toJson())), none);
}

TEST(SessionRecords, StoredFormsThatReadAndThoseThatDoNot) {
  // Left without its closing brace: each ending passed to with() adds its own keys and closes the
  // object. "}" alone gives just the six required keys.
  const char* base = R"({"user_id":"u","phone":"+919876543210","device_id":"d","access_token":"a",
                         "access_expires_at":1765800000000,"refresh_token":"r")";
  auto with = [base](const char* rest) { return QString::fromUtf8(QByteArray(base) + rest); };
  // Missing or null shops, and no selected shop.
  for (const char* rest : {"}", R"(,"shops":null})", R"(,"shop_id":null,"role":null,"shops":[]})"}) {
    const auto s = SecureTokenStorage::decode(with(rest));
    ASSERT_TRUE(s) << rest;
    EXPECT_TRUE(s->shops.empty());
    EXPECT_FALSE(s->shopId);
  }
  // Whole numbers written as 1.0e12 still count as integers.
  EXPECT_TRUE(SecureTokenStorage::decode(QStringLiteral(
      R"({"user_id":"u","phone":"p","device_id":"d","access_token":"a","access_expires_at":1.0e12,"refresh_token":"r"})")));
  // Each object here has one fault in otherwise readable text, so a refusal points to that fault.
  // 1e300 is a whole number but far beyond 64 bits, and a shop entry without its role makes the
  // whole session unreadable.
  const QString unreadable[] = {
      QStringLiteral("not json"),
      QStringLiteral("[]"),
      QStringLiteral(R"({"phone":"p","device_id":"d","access_token":"a","access_expires_at":1,"refresh_token":"r"})"),
      QStringLiteral(
          R"({"user_id":"u","phone":"p","device_id":"d","access_token":"a","access_expires_at":"1","refresh_token":"r"})"),
      QStringLiteral(
          R"({"user_id":"u","phone":"p","device_id":"d","access_token":"a","access_expires_at":1.5,"refresh_token":"r"})"),
      QStringLiteral(
          R"({"user_id":"u","phone":"p","device_id":"d","access_token":"a","access_expires_at":1e300,"refresh_token":"r"})"),
      QStringLiteral(
          R"({"user_id":7,"phone":"p","device_id":"d","access_token":"a","access_expires_at":1,"refresh_token":"r"})"),
      with(R"(,"shop_id":5})"),
      with(R"(,"shops":{}})"),
      with(R"(,"shops":[{"shop_id":"s","name":"n"}]})"),
      with(R"(,"shops":["s"]})"),
  };
  for (const QString& text : unreadable) EXPECT_FALSE(SecureTokenStorage::decode(text)) << text.toStdString();
}

TEST(SessionRecords, AnswersOfSignInAndRefresh) {
  const AuthResult r = AuthResult::fromJson(jsonObject(
      R"({"user_id":"u","access_token":"a","refresh_token":"r","expires_in":3600.9,"needs_shop":true,
          "shops":[{"shop_id":"s","name":"n","role":"owner"}],"shop_id":null})"));
  // The lifetime may have a fraction, which is cut off, unlike access_expires_at in the stored
  // form, where 1.5 is refused.
  EXPECT_EQ(r.expiresIn, 3600);
  EXPECT_FALSE(r.shopId);
  ASSERT_EQ(r.shops.size(), 1u);
  // Cutting goes toward zero: -1.9 gives -1, where rounding down would give -2. A negative
  // lifetime is not refused here.
  EXPECT_EQ(
      AuthResult::fromJson(jsonObject(R"({"user_id":"u","access_token":"a","refresh_token":"r","expires_in":-1.9})"))
          .expiresIn,
      -1);
  // Optional keys may be absent, but one that is present must have the right type: needs_shop does
  // not take "yes", nor needs_shop_choice 1. 1e18 would fit in 64 bits, so the accepted range for
  // expires_in is narrower than that.
  const char* refused[] = {
      R"({"user_id":"u","access_token":"a","refresh_token":"r","expires_in":"3600"})",
      R"({"user_id":"u","access_token":"a","expires_in":3600})",
      R"({"user_id":"u","access_token":"a","refresh_token":"r","expires_in":3600,"needs_shop":"yes"})",
      R"({"user_id":"u","access_token":"a","refresh_token":"r","expires_in":3600,"needs_shop_choice":1})",
      R"({"user_id":"u","access_token":"a","refresh_token":"r","expires_in":3600,"role":false})",
      R"({"user_id":"u","access_token":"a","refresh_token":"r","expires_in":3600,"shops":[{"shop_id":"s","name":"n","role":7}]})",
      R"({"user_id":"u","access_token":"a","refresh_token":"r","expires_in":1e18})",
      R"({"user_id":null,"access_token":"a","refresh_token":"r","expires_in":3600})",
  };
  for (const char* text : refused) EXPECT_THROW(AuthResult::fromJson(jsonObject(text)), JsonShapeError) << text;
}

TEST(SessionRecords, SessionFromAnAnswerKeepsEarlierShopsOnlyWhenTheAnswerHasNone) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1765800000000LL);
  AuthResult r;
  r.userId = QStringLiteral("u");
  r.accessToken = QStringLiteral("a2");
  r.refreshToken = QStringLiteral("r2");
  r.expiresIn = 900;
  const Session earlier = sample();
  const Session kept = Session::from(r, QStringLiteral("d"), now, QStringLiteral("+91"), earlier);
  EXPECT_EQ(kept.shops, earlier.shops);
  // The expiry counts from the time passed in: 1765800000000 ms plus 900 s is 1765800900000 ms.
  EXPECT_EQ(kept.accessExpiresAt, now.addSecs(900));
  EXPECT_TRUE(Session::from(r, QStringLiteral("d"), now, QStringLiteral("+91")).shops.empty());
  // A list in the answer replaces the earlier one and is not merged with it: one shop remains, not
  // three.
  r.shops = {{QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("staff")}};
  EXPECT_EQ(Session::from(r, QStringLiteral("d"), now, QStringLiteral("+91"), earlier).shops, r.shops);

  EXPECT_EQ(earlier.shopName(), QString::fromUtf8("കട ഒന്ന്"));
  Session other = earlier;
  // The name is looked up in the shops by the selected id, so an id that is not in the list gives
  // no name.
  other.shopId = QStringLiteral("nowhere");
  EXPECT_FALSE(other.shopName());
  EXPECT_EQ(earlier.withShops({}).shops.size(), 0u);
  EXPECT_EQ(earlier.withShops({}).accessToken, earlier.accessToken);
}

TEST(SessionRecords, StorageWritesReadsAndClearsTheOneEntry) {
  test::MemorySecretStore store;
  SecureTokenStorage storage(store);
  EXPECT_FALSE(test::wait(storage.read()));
  test::wait(storage.write(sample()));
  EXPECT_EQ(store.values.keys(), QStringList{QStringLiteral("sync_session")});
  EXPECT_EQ(test::wait(storage.read()), sample());
  // An unreadable entry reads as signed out and stays until the next write or clear.
  store.values[QStringLiteral("sync_session")] = QStringLiteral("{\"user_id\":");
  EXPECT_FALSE(test::wait(storage.read()));
  EXPECT_TRUE(store.values.contains(QStringLiteral("sync_session")));
  test::wait(storage.clear());
  EXPECT_TRUE(store.values.isEmpty());
  // Clearing when there is no entry must not throw.
  test::wait(storage.clear());
  // A failing store reaches the caller.
  store.failReads = true;
  EXPECT_THROW(test::wait(storage.read()), SecretStoreError);
}
