// The root records a renewed device id in the book that is open at the moment.
#include <gtest/gtest.h>

#include "../shell_fixture.h"
#include "data/app_database.h"
#include "logic/app_device_ids.h"
#include "logic/device_id.h"
#include "logic/sync_cubit.h"
#include "support/await_task.h"

using namespace kestrava;

namespace {

std::pair<std::string, int64_t> syncState(AppDatabase& db) {
  const auto rows = test::wait(db.customSelect("SELECT device_id, needs_full_resync FROM sync_state WHERE id = 1"));
  EXPECT_EQ(rows.size(), 1u);
  if (rows.empty()) return {};
  return {std::get<std::string>(rows[0].at("device_id")), std::get<int64_t>(rows[0].at("needs_full_resync"))};
}

}  // namespace

TEST(DeviceRenewal, TheRootRecordsTheNewIdInTheOpenBook) {
  QTemporaryDir dir;
  theme::buildTheme(*qApp);
  KestravaApp::Options o;
  o.store = PreferencesStore::open(dir.filePath(QStringLiteral("prefs/preferences.json")));
  Preferences view = Preferences::unprefixed(o.store);
  const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
  o.database = std::make_unique<AppDatabase>(book);
  const QString first = deviceId(view);
  test::wait(checkSyncDevice(*o.database, first));
  o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
  o.deviceIds = std::make_shared<AppDeviceIds>(view, QStringLiteral("1.0+1"), QStringLiteral("host"));
  auto ids = o.deviceIds;
  auto app = std::make_unique<KestravaApp>(std::move(o));
  EXPECT_EQ(syncState(app->database()), std::make_pair(first.toStdString(), int64_t{0}));

  const DeviceInfo renewed = test::wait(ids->renew());
  EXPECT_NE(renewed.deviceId, first);
  EXPECT_EQ(deviceId(view), renewed.deviceId);
  // Recorded before renew() answered; a different id asks for a full resync.
  EXPECT_EQ(syncState(app->database()), std::make_pair(renewed.deviceId.toStdString(), int64_t{1}));

  // Once the root is gone nobody is called back.
  app.reset();
  QCoreApplication::processEvents();
  const DeviceInfo later = test::wait(ids->renew());
  EXPECT_EQ(deviceId(view), later.deviceId);
}
