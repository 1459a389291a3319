// The shop settings row, the legacy preference keys and the three holders that follow it.
#include <QTemporaryDir>

#include "ledger_fixture.h"
#include "logic/bag_rule_cubit.h"
#include "logic/business_cubit.h"
#include "logic/line_rounding_cubit.h"
#include "logic/shop_settings_store.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// Fixture that gives each test its own temporary directory holding both the database and the
// preferences file, so no row or legacy key carries over from one test to the next.
class ShopSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<AppDatabase>(dir.path() + QStringLiteral("/book.sqlite"));
    store = PreferencesStore::open(preferencesFilePath(dir.path()));
  }
  void TearDown() override { await(db->close()); }
  Preferences prefs() { return Preferences::settings(store); }
  // Zero means the settings row was never written; the tests use this stamp to tell an untouched
  // row from a stored one.
  int64_t settingsStamp() { return count(*db, "SELECT updated_at FROM shop_settings"); }
  // Lets pending row updates reach the holders: one query on the database, then 20 event loop
  // passes, so events queued by earlier events get handled too. It also serves tests that expect
  // no change and so have no condition to wait for.
  void pump() {
    scalar(*db, "SELECT 1");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  // Declared first so that it is destroyed last: the directory goes only after the store and
  // database members have been released.
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::shared_ptr<PreferencesStore> store;
};

}  // namespace

TEST_F(ShopSettings, ANewBookWithoutLegacyKeysWritesNothing) {
  ShopSettingsStore s(*db, prefs());
  BagRuleCubit bag(s);
  LineRoundingCubit rounding(s);
  BusinessCubit business(s);
  pump();
  EXPECT_EQ(settingsStamp(), 0);
  EXPECT_EQ(bag.state(), BagRule::standard());
  EXPECT_EQ(rounding.state(), LineRounding::floor);
  EXPECT_EQ(business.state().businessName, "");
  // Closed while the holders still exist and before TearDown closes the database.
  s.close();
}

TEST_F(ShopSettings, LegacyKeysReachAnUntouchedRowOnce) {
  prefs().setString(QStringLiteral("businessName"), QStringLiteral("Anu Traders"));
  prefs().setString(QStringLiteral("lineRounding"), QStringLiteral("none"));
  {
    ShopSettingsStore s(*db, prefs());
    BusinessCubit business(s);
    LineRoundingCubit rounding(s);
    // Before anything is stored the holders already show the legacy values.
    EXPECT_EQ(business.state().businessName, "Anu Traders");
    // The name already reads "Anu Traders" from the legacy key, so waiting on the state would
    // succeed at once. Counting notifications makes the test wait for a real delivery before it
    // looks at the row.
    int notified = 0;
    QObject::connect(&business, &StateHolderBase::changed, [&] { ++notified; });
    ASSERT_TRUE(waitFor([&] { return notified > 0; }));
    EXPECT_EQ(business.state().businessName, "Anu Traders");
    EXPECT_EQ(rounding.state(), LineRounding::none);
    EXPECT_NE(settingsStamp(), 0);
    EXPECT_EQ(std::get<std::string>(scalar(*db, "SELECT business_name FROM shop_settings")), "Anu Traders");
    // No bag key was set, yet the import fills this column too.
    EXPECT_DOUBLE_EQ(std::get<double>(scalar(*db, "SELECT bag_unit FROM shop_settings")), 50.0);
    s.close();
  }
  // The row has been written: a later generation keeps what is stored.
  prefs().setString(QStringLiteral("businessName"), QStringLiteral("Changed"));
  // The stamp is already non-zero here, so only a comparison with its earlier value can show a
  // second write.
  const int64_t stamp = settingsStamp();
  ShopSettingsStore again(*db, prefs());
  BusinessCubit business(again);
  pump();
  EXPECT_EQ(settingsStamp(), stamp);
  EXPECT_EQ(business.state().businessName, "Anu Traders");
  again.close();
}

TEST_F(ShopSettings, LegacyLineRoundingIsFloorUnlessExactlyNone) {
  // "None" differs from "none" only in case, so the match must be case-sensitive.
  for (const char* text : {"floor", "None", "", "x"}) {
    prefs().setString(QStringLiteral("lineRounding"), QString::fromLatin1(text));
    EXPECT_EQ(ShopSettingsStore::fromPrefs(prefs()).lineRounding, LineRounding::floor) << text;
  }
  prefs().setString(QStringLiteral("lineRounding"), QStringLiteral("none"));
  EXPECT_EQ(ShopSettingsStore::fromPrefs(prefs()).lineRounding, LineRounding::none);
}

TEST_F(ShopSettings, ABookEmptiedForAShopKeepsItsRow) {
  prefs().setString(QStringLiteral("businessName"), QStringLiteral("Legacy"));
  // Must run before the store is built: a stamp of 1 marks the row as written, so the legacy name
  // may not replace it.
  await(db->transaction(
      [](Connection& c) { c.execute("UPDATE shop_settings SET updated_at = 1, business_name = 'Shop row'"); }));
  ShopSettingsStore s(*db, prefs());
  BusinessCubit business(s);
  ASSERT_TRUE(waitFor([&] { return business.state().businessName == "Shop row"; }));
  pump();
  EXPECT_EQ(settingsStamp(), 1);
  s.close();
}

TEST_F(ShopSettings, InvalidStoredRulesFallBackToTheStandardRule) {
  ShopSettingsStore s(*db, prefs());
  BagRuleCubit bag(s);
  // Each entry breaks the rule in one way: a zero unit, a threshold equal to the unit (50 and 50),
  // or a negative amount.
  const char* rows[] = {"bag_unit = 0", "bag_threshold = 50, bag_unit = 50", "bag_small = -0.1"};
  for (const char* set : rows) {
    await(db->transaction([set](Connection& c) {
      // Resets all four columns first so that one entry's bad value doesn't linger into the next,
      // and raises the stamp so the row counts as written. Both updates share one transaction.
      c.execute(
          std::string("UPDATE shop_settings SET bag_small = 0.1, bag_per_unit = 0.2, bag_threshold = 40, bag_unit = "
                      "50, updated_at = updated_at + 1"));
      c.execute(std::string("UPDATE shop_settings SET ") + set);
    }));
    pump();
    EXPECT_EQ(bag.state(), BagRule::standard()) << set;
  }
  s.close();
}

TEST_F(ShopSettings, HoldersSaveAndNotifyOnceWhileBusinessNotifiesEveryRow) {
  ShopSettingsStore s(*db, prefs());
  BagRuleCubit bag(s);
  LineRoundingCubit rounding(s);
  BusinessCubit business(s);
  int bagN = 0, roundN = 0, busN = 0;
  QObject::connect(&bag, &StateHolderBase::changed, [&] { ++bagN; });
  QObject::connect(&rounding, &StateHolderBase::changed, [&] { ++roundN; });
  QObject::connect(&business, &StateHolderBase::changed, [&] { ++busN; });
  const BagRule rule{0.2, 0.3, 30, 60};
  await(bag.save(rule));
  pump();
  EXPECT_EQ(bag.state(), rule);
  // The save and the watched row both carry this rule, but the second equals the current state and
  // adds no notification.
  EXPECT_EQ(bagN, 1);
  await(rounding.save(LineRounding::none));
  pump();
  EXPECT_EQ(rounding.state(), LineRounding::none);
  EXPECT_EQ(roundN, 1);
  EXPECT_EQ(bagN, 1);  // the rounding write's row has the same bag values
  EXPECT_GE(busN, 2);  // every stored row reaches the business holder
  // Earlier rows have already raised the count, so the save is measured from here.
  const int before = busN;
  await(business.save(BusinessInfo{"Anu", "99", "Kochi"}));
  pump();
  EXPECT_EQ(business.state().place, "Kochi");
  EXPECT_EQ(busN, before + 2);  // once for the save, once for the watched row
  s.close();
}

TEST_F(ShopSettings, SavingWithoutARowNeverReportsSuccess) {
  await(db->transaction([](Connection& c) { c.execute("DELETE FROM shop_settings WHERE true"); }));
  ShopSettingsStore s(*db, prefs());
  BagRuleCubit bag(s);
  EXPECT_THROW(await(bag.save(BagRule{0.2, 0.3, 30, 60})), ShopSettingsMissing);
  // The failed save must not leave the unsaved rule showing in the holder.
  EXPECT_EQ(bag.state(), BagRule::standard());
  s.close();
}
