// The preferences file: in-memory answers, deferred atomic writes, two views of one file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "logic/preferences.h"

using namespace kestrava;

namespace {

// A file that is missing or does not parse gives an empty object, so the callers' value checks
// fail rather than crash.
QJsonObject readJson(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

void writeRaw(const QString& path, const QByteArray& bytes) {
  // QFile does not create folders, and the temporary folder starts out empty.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // ASSERT in a helper leaves only the helper, so the calling test would carry on after a failure
  // here.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

// The exact path is pinned because another folder or file name would leave preferences already on
// disk unread.
TEST(Preferences, FileLivesUnderMorvadelKestrava) {
  EXPECT_EQ(preferencesFilePath(QStringLiteral("C:/Users/a/AppData/Roaming")),
            QStringLiteral("C:/Users/a/AppData/Roaming/Morvadel/Kestrava/preferences.json"));
}

// Setters change the values in memory and mark a write as pending; the file is touched only when
// the event loop runs. Both sides of that turn are checked.
TEST(Preferences, ReadsAnswerAtOnceAndTheFileFollowsOnTheNextTurn) {
  QTemporaryDir dir;
  const QString path = preferencesFilePath(dir.path());
  auto store = PreferencesStore::open(path);
  Preferences prefs = Preferences::settings(store);
  prefs.setString(QStringLiteral("locale"), QStringLiteral("ml"));
  prefs.setBool(QStringLiteral("itemsSetup"), true);
  prefs.setDouble(QStringLiteral("bagRuleUnit"), 45.5);
  EXPECT_EQ(prefs.getString(QStringLiteral("locale")), QStringLiteral("ml"));
  EXPECT_EQ(prefs.getBool(QStringLiteral("itemsSetup")), true);
  EXPECT_FALSE(QFile::exists(path));  // not written yet
  EXPECT_TRUE(store->hasPendingWrite());

  // One turn writes all three changes and clears the pending mark.
  QCoreApplication::processEvents();
  EXPECT_FALSE(store->hasPendingWrite());
  const QJsonObject onDisk = readJson(path);
  EXPECT_EQ(onDisk.value(QStringLiteral("kestrava.locale")).toString(), QStringLiteral("ml"));
  EXPECT_EQ(onDisk.value(QStringLiteral("kestrava.itemsSetup")).toBool(), true);
  EXPECT_DOUBLE_EQ(onDisk.value(QStringLiteral("kestrava.bagRuleUnit")).toDouble(), 45.5);

  // A second opening sees what the first wrote.
  auto again = PreferencesStore::open(path);
  // The first store is still alive here, yet the value comes through, because it has already
  // reached the file.
  EXPECT_EQ(Preferences::settings(again).getDouble(QStringLiteral("bagRuleUnit")), 45.5);
}

// Both views work on one store, and a write must carry all of its entries. If a view wrote only
// its own keys, the last device flush would drop kestrava.locale.
TEST(Preferences, BothViewsKeepEachOthersEntries) {
  QTemporaryDir dir;
  const QString path = preferencesFilePath(dir.path());
  auto store = PreferencesStore::open(path);
  Preferences settings = Preferences::settings(store);
  Preferences device = Preferences::unprefixed(store);
  device.setString(QStringLiteral("deviceId"), QStringLiteral("abc"));
  // flush() writes at once, without waiting for the event loop.
  device.flush();
  settings.setString(QStringLiteral("locale"), QStringLiteral("en"));
  settings.flush();
  device.setString(QStringLiteral("deviceId"), QStringLiteral("def"));
  device.flush();
  const QJsonObject onDisk = readJson(path);
  EXPECT_EQ(onDisk.value(QStringLiteral("deviceId")).toString(), QStringLiteral("def"));
  EXPECT_EQ(onDisk.value(QStringLiteral("kestrava.locale")).toString(), QStringLiteral("en"));
  // The settings view does not see the unprefixed key, nor the device view the prefixed one.
  EXPECT_FALSE(settings.contains(QStringLiteral("deviceId")));
  // The device view looks up the bare name, while the store holds this entry as kestrava.locale.
  EXPECT_FALSE(device.contains(QStringLiteral("locale")));
}

TEST(Preferences, TypedReadsGiveNothingForAnotherType) {
  QTemporaryDir dir;
  const QString path = preferencesFilePath(dir.path());
  // Written as raw JSON so that null and mismatched types can be tested without going through the
  // setters.
  writeRaw(path, R"({"kestrava.a":"text","kestrava.b":true,"kestrava.c":3,"kestrava.d":null})");
  Preferences p = Preferences::settings(PreferencesStore::open(path));
  EXPECT_EQ(p.getString(QStringLiteral("a")), QStringLiteral("text"));
  EXPECT_FALSE(p.getBool(QStringLiteral("a")).has_value());
  EXPECT_FALSE(p.getString(QStringLiteral("b")).has_value());
  EXPECT_EQ(p.getDouble(QStringLiteral("c")), 3.0);  // a whole number reads as a real
  EXPECT_FALSE(p.getString(QStringLiteral("d")).has_value());
  // contains() is true for a stored null although the typed read gives nothing, so it does not
  // promise a usable value.
  EXPECT_TRUE(p.contains(QStringLiteral("d")));
  EXPECT_FALSE(p.contains(QStringLiteral("missing")));
  // JSON has no form for infinity, so the setter refuses it instead of leaving the problem to the
  // later write.
  EXPECT_THROW(p.setDouble(QStringLiteral("x"), std::numeric_limits<double>::infinity()), PreferencesError);
}

// The three inputs fail differently: an object cut off before its closing brace, valid JSON that
// is not an object, and bytes that are not UTF-8 text. Opening must throw for each, because a
// store that started empty would replace the user's file at its next write.
TEST(Preferences, ADamagedFileIsRefusedAndLeftAsItIs) {
  for (const QByteArray& bad :
       {QByteArray("{\"kestrava.locale\": \"en\""), QByteArray("[1,2]"), QByteArray("\xff\xfe")}) {
    QTemporaryDir dir;
    const QString path = preferencesFilePath(dir.path());
    writeRaw(path, bad);
    EXPECT_THROW(PreferencesStore::open(path), PreferencesError) << bad.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bad);
    // Closed before the file is set aside, since Windows does not normally let an open file be
    // renamed.
    f.close();
    // Setting it aside keeps the bytes and lets a fresh store start.
    const QString aside = PreferencesStore::setAside(path);
    EXPECT_FALSE(QFile::exists(path));
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bad);
    // With the damaged file out of the way the same path opens as a new, empty store.
    EXPECT_TRUE(PreferencesStore::open(path)->values().isEmpty());
  }
}

// Zero bytes are not valid JSON either, but there is nothing in them to lose, so this counts as
// empty and not as damaged.
TEST(Preferences, AnEmptyFileIsAnEmptyStore) {
  QTemporaryDir dir;
  const QString path = preferencesFilePath(dir.path());
  writeRaw(path, "");
  EXPECT_TRUE(PreferencesStore::open(path)->values().isEmpty());
}

TEST(Preferences, AFailedWriteKeepsTheChangePendingAndTheOldFile) {
  QTemporaryDir dir;
  // The folder that should hold the file is a plain file: nothing can be written there.
  const QString blocker = dir.path() + QStringLiteral("/Morvadel");
  // The preferences path runs through a folder of this name, so a plain file in its place stops
  // the folder from being made.
  writeRaw(blocker, "x");
  const QString path = preferencesFilePath(dir.path());
  // Opening still succeeds: there is no preferences file to read, and nothing is created until a
  // write.
  auto store = PreferencesStore::open(path);
  QString failure;
  // The deferred write has no caller to throw to, so it reports through this signal. An explicit
  // flush() throws instead, as checked below.
  QObject::connect(store.get(), &PreferencesStore::writeFailed, [&](const QString& m) { failure = m; });
  Preferences::settings(store).setBool(QStringLiteral("largePrint"), false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_TRUE(store->hasPendingWrite());
  EXPECT_THROW(store->flush(), PreferencesError);
  // The value in memory outlives both failed writes, so readers keep getting the user's choice
  // while the write stays pending.
  EXPECT_EQ(Preferences::settings(store).getBool(QStringLiteral("largePrint")), false);
}
