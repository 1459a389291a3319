// The purchase panel's edit holder, the report period, the device id and the earlier
// preferences file.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "ledger_fixture.h"
#include "logic/bag_rule_cubit.h"
#include "logic/device_id.h"
#include "logic/period_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "logic/shop_settings_store.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Gives each test its own book, preferences and bag rule in a temporary folder. Members are
// destroyed in reverse order, so the rule goes before the settings it refers to, and the folder
// goes last. The bill is only handed to the panel and never written to the book.
class Panel : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<AppDatabase>(dir.path() + QStringLiteral("/book.sqlite"));
    prefs = PreferencesStore::open(preferencesFilePath(dir.path()));
    settings = std::make_unique<ShopSettingsStore>(*db, Preferences::settings(prefs));
    rule = std::make_unique<BagRuleCubit>(*settings);
    bill.id = "b1";
    bill.lineRounding = LineRounding::none;
  }
  void TearDown() override {
    // The settings store works on the book, so it is closed before the book is.
    settings->close();
    await(db->close());
  }
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::shared_ptr<PreferencesStore> prefs;
  std::unique_ptr<ShopSettingsStore> settings;
  std::unique_ptr<BagRuleCubit> rule;
  Bill bill;
};

}  // namespace

TEST_F(Panel, OpenIsStoredAndDefaultsToTrue) {
  PurchasePanelCubit panel(Preferences::settings(prefs), *rule);
  EXPECT_TRUE(panel.state().open);
  panel.setOpen(false);
  EXPECT_FALSE(panel.state().open);
  QCoreApplication::processEvents();
  EXPECT_EQ(Preferences::settings(prefs).getBool(QStringLiteral("purchasePanelOpen")), false);
  // A second panel over the same store starts closed, which shows that the choice is read back
  // from the preferences and not kept in the first panel.
  PurchasePanelCubit later(Preferences::settings(prefs), *rule);
  EXPECT_FALSE(later.state().open);
}

TEST_F(Panel, EveryChangeAwayFromAnEditClosesItsHolder) {
  PurchasePanelCubit panel(Preferences::settings(prefs), *rule);
  panel.startEdit(bill, {}, {});
  // A QPointer turns null when its object is deleted, so the test can tell a holder that is closed
  // from one that is already gone.
  QPointer<PurchaseDraftCubit> first = panel.state().editDraft;
  ASSERT_TRUE(first);
  panel.startEdit(bill, {}, {});
  EXPECT_TRUE(first->isClosed());
  QPointer<PurchaseDraftCubit> second = panel.state().editDraft;
  EXPECT_NE(first.data(), second.data());
  panel.requestEntry();
  EXPECT_TRUE(second->isClosed());
  EXPECT_EQ(panel.state().editDraft, nullptr);
  // Only requestEntry counts here: the two edits started before it added nothing, and the edit
  // started and ended after it leaves the count at 1.
  EXPECT_EQ(panel.state().entryRequests, 1);
  panel.startEdit(bill, {}, {});
  QPointer<PurchaseDraftCubit> third = panel.state().editDraft;
  panel.endEdit();
  EXPECT_TRUE(third->isClosed());
  EXPECT_EQ(panel.state().entryRequests, 1);
  // Deferred deletes normally wait for the event loop, which this test does not run, so they are
  // delivered by hand before the pointers are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  EXPECT_FALSE(third);
  panel.close();
}

TEST(Period, CustomRangesAndSelection) {
  PeriodCubit p;
  EXPECT_EQ(p.state().type, PeriodType::today);
  EXPECT_FALSE(p.state().customRange.has_value());
  const DateTime now = DateTime::local(2026, 3, 5, 15);
  auto today = p.state().range(now);
  ASSERT_TRUE(today.has_value());
  EXPECT_EQ(today->start, DateTime::local(2026, 3, 5));
  // Times of day are dropped and the end is the start of the day after the last one: 30 January
  // 18:00 to 31 January 09:00 becomes 30 January up to 1 February.
  p.setCustom(DateTime::local(2026, 1, 30, 18), DateTime::local(2026, 1, 31, 9));
  EXPECT_EQ(p.state().type, PeriodType::custom);
  EXPECT_EQ(p.state().customRange, (DateRange{DateTime::local(2026, 1, 30), DateTime::local(2026, 2, 1)}));
  p.select(PeriodType::week);
  EXPECT_TRUE(p.state().customRange.has_value());  // kept for a later custom choice
  // A single day is a valid range. Its end crosses into the next year.
  p.setCustom(DateTime::local(2026, 12, 31), DateTime::local(2026, 12, 31));
  EXPECT_EQ(p.state().customRange->end, DateTime::local(2027, 1, 1));
  p.select(PeriodType::all);
  EXPECT_FALSE(p.state().range(now).has_value());
}

TEST(DeviceId, MadeOnceKeptAndRenewed) {
  QTemporaryDir dir;
  const QString path = preferencesFilePath(dir.path());
  auto store = PreferencesStore::open(path);
  Preferences view = Preferences::unprefixed(store);
  // Both views write to one file; the settings view puts "kestrava." before its keys, the other
  // leaves them bare.
  Preferences::settings(store).setString(QStringLiteral("locale"), QStringLiteral("ml"));
  const QString id = deviceId(view);
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(deviceId(view), id);
  // Written at once, next to the settings, without the prefix.
  QFile f(path);
  // The file is read directly, with no event processing after the id was made, so a delayed write
  // would fail here.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject onDisk = QJsonDocument::fromJson(f.readAll()).object();
  EXPECT_EQ(onDisk.value(QStringLiteral("deviceId")).toString(), id);
  EXPECT_EQ(onDisk.value(QStringLiteral("kestrava.locale")).toString(), QStringLiteral("ml"));
  const QString renewed = renewDeviceId(view);
  EXPECT_NE(renewed, id);
  // A store opened anew takes its values from the file, so this shows that the renewed id was
  // saved and is not replaced on the next start.
  Preferences again = Preferences::unprefixed(PreferencesStore::open(path));
  EXPECT_EQ(deviceId(again), renewed);
}

TEST(DeviceId, HostNamesAreCutAtOneHundredUnits) {
  EXPECT_EQ(deviceName(QString(100, QLatin1Char('a'))).size(), 100);
  EXPECT_EQ(deviceName(QString(101, QLatin1Char('a'))).size(), 100);
  EXPECT_EQ(deviceName(QStringLiteral("shop-pc")), QStringLiteral("shop-pc"));
  // A cut never leaves half of a surrogate pair (U+1F600 at units 99 and 100).
  const QString emoji = QString(99, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("b");
  EXPECT_EQ(deviceName(emoji), QString(99, QLatin1Char('a')));
  // Here the pair fills units 98 and 99 and fits whole, so only the "b" is cut. In the case above
  // the pair would straddle the limit, and the name ends at 99 units.
  const QString whole = QString(98, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("b");
  EXPECT_EQ(deviceName(whole), whole.left(100));
  EXPECT_EQ(appVersion(QStringLiteral("1.2.2+22")).version, QStringLiteral("1.2.2"));
  EXPECT_EQ(appVersion(QStringLiteral("1.2.2+22")).build, QStringLiteral("22"));
  // Without a plus sign the whole text is the version and the build stays empty.
  EXPECT_EQ(appVersion(QStringLiteral("1.2.2")).build, QString());
}

TEST(EarlierPrefs, CopiedOnceWhenTheCurrentFileIsMissing) {
  QTemporaryDir dir;
  const QString root = dir.path();
  EXPECT_FALSE(copyOldWindowsPrefs(root));  // neither file: nothing made
  EXPECT_FALSE(QDir(root + QStringLiteral("/Morvadel")).exists());
  const QString earlier = root + QStringLiteral("/com.morvadel/kestrava/preferences.json");
  // Opening a file for writing does not create its folders, so they are made first.
  QDir().mkpath(QFileInfo(earlier).absolutePath());
  {
    // The inner scope closes the file, so its text is on disk before the copy reads it.
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"deviceId":"old"})");
  }
  EXPECT_TRUE(copyOldWindowsPrefs(root));
  // The source is copied, not moved.
  EXPECT_TRUE(QFile::exists(earlier));
  Preferences copied = Preferences::unprefixed(PreferencesStore::open(preferencesFilePath(root)));
  EXPECT_EQ(deviceId(copied), QStringLiteral("old"));
  {
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"deviceId":"changed"})");
  }
  // The current file now exists, so a changed source is ignored and the id stays "old". Copying
  // again would overwrite whatever had been stored since.
  EXPECT_FALSE(copyOldWindowsPrefs(root));
  Preferences current = Preferences::unprefixed(PreferencesStore::open(preferencesFilePath(root)));
  EXPECT_EQ(current.getString(QStringLiteral("deviceId")), QStringLiteral("old"));
}

#include "logic/app_device_ids.h"

// The start-up names no version: the build's own product version goes to the server, whatever
// the host application says of itself.
TEST(AppDeviceIdsTest, SendsTheBuildsProductVersionWhenNoneIsGiven) {
  QTemporaryDir dir;
  auto store = PreferencesStore::open(preferencesFilePath(dir.path()));
  AppDeviceIds ids(Preferences::unprefixed(store));
  // The expected version is written out here, so it has to change together with the build's
  // product version.
  EXPECT_EQ(ids.current().appVersion, QStringLiteral("1.2.2+22"));
}

TEST(AppDeviceIdsTest, DescribesTheDeviceAndRenewsThroughTheCallback) {
  QTemporaryDir dir;
  auto store = PreferencesStore::open(preferencesFilePath(dir.path()));
  // The host name has 120 characters, so the device name below also shows that the cut to 100 is
  // applied on this path.
  AppDeviceIds ids(Preferences::unprefixed(store), QStringLiteral("1.2.2+22"), QString(120, QLatin1Char('h')));
  const DeviceInfo now = ids.current();
  EXPECT_EQ(now.platform, QStringLiteral("windows"));
  EXPECT_EQ(now.appVersion, QStringLiteral("1.2.2+22"));
  EXPECT_EQ(now.deviceName.size(), 100);
  // Asking again must not make a new id; only renew() does that.
  EXPECT_EQ(ids.current().deviceId, now.deviceId);
  QString recorded;
  // The callback receives the new id as its argument. It writes to a local by reference, so that
  // local has to live until the renewal has been awaited.
  ids.setRenewalCallback([&](QString id) -> QCoro::Task<> {
    recorded = id;
    co_return;
  });
  const DeviceInfo renewed = await(ids.renew());
  EXPECT_NE(renewed.deviceId, now.deviceId);
  EXPECT_EQ(recorded, renewed.deviceId);
  EXPECT_EQ(ids.current().deviceId, renewed.deviceId);
  // A failing callback still leaves the new id stored.
  ids.setRenewalCallback([](QString) -> QCoro::Task<> {
    // The co_return after the throw makes this lambda a coroutine, so the exception travels in the
    // task and comes out where it is awaited, not at the call itself.
    throw std::runtime_error("book closed");
    co_return;
  });
  EXPECT_THROW(await(ids.renew()), std::runtime_error);
  // The id differs from the last renewed one although renew() threw, so a caller that catches the
  // error must not assume that the old id is still in use.
  EXPECT_NE(ids.current().deviceId, renewed.deviceId);
}
