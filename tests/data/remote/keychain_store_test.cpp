// The saved session in the operating system's secret store (the Secret Service here). Runs inside
// the private keyring session that scripts/with-keyring.sh makes; skipped anywhere else, so a
// developer's own keyring is never touched.
#include <gtest/gtest.h>

#include <QUuid>

#include "stand_in_fixture.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

bool inPrivateKeyring() { return qEnvironmentVariable("KESTRAVA_KEYRING_TEST") == QLatin1String("1"); }

QString testService() { return QStringLiteral("Kestrava test ") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

TEST(KeychainStore, WritesReadsAndClearsTheEntry) {
  if (!inPrivateKeyring()) GTEST_SKIP() << "runs in the private keyring session of scripts/with-keyring.sh";
  KeychainSecretStore store(testService());
  EXPECT_FALSE(wait(store.read(QStringLiteral("sync_session"))));
  const QString value = QString::fromUtf8("{\"name\":\"കട\"}") + QString(3000, QLatin1Char('x'));
  wait(store.write(QStringLiteral("sync_session"), value));
  EXPECT_EQ(wait(store.read(QStringLiteral("sync_session"))), value);
  wait(store.write(QStringLiteral("sync_session"), QStringLiteral("second")));
  EXPECT_EQ(wait(store.read(QStringLiteral("sync_session"))), QStringLiteral("second"));
  wait(store.remove(QStringLiteral("sync_session")));
  EXPECT_FALSE(wait(store.read(QStringLiteral("sync_session"))));
  // Clearing what is not there succeeds.
  wait(store.remove(QStringLiteral("sync_session")));
}

TEST(KeychainStore, ASignedInSessionSurvivesARestartAndSignOutRemovesIt) {
  if (!inPrivateKeyring()) GTEST_SKIP() << "runs in the private keyring session of scripts/with-keyring.sh";
  StandIn s;
  ASSERT_TRUE(s.started);
  KeychainSecretStore keychain(testService());
  Session session;
  {
    auto run = s.build({}, std::nullopt, &keychain);
    session = s.signIn(*run->auth);
  }
  auto next = s.build({}, std::nullopt, &keychain);
  EXPECT_EQ(wait(next->auth->restore()), session);
  wait(next->auth->signOut());
  EXPECT_FALSE(wait(keychain.read(QStringLiteral("sync_session"))));
  auto third = s.build({}, std::nullopt, &keychain);
  EXPECT_FALSE(wait(third->auth->restore()));
}
