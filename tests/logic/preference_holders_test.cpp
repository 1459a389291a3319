// The holders kept in the preferences: exact keys, formats and defaults.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include "logic/backup_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/preferences.h"
#include "logic/printer_cubit.h"
#include "logic/rates_prompt_cubit.h"

using namespace kestrava;

namespace {

// The tests build several holders from prefs() over one store, so a later holder sees at once what
// an earlier one set. Each test has its own folder and so starts with no file. Members are
// destroyed in reverse order, so the store goes before dir removes the folder.
class PrefsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    path = preferencesFilePath(dir.path());
    store = PreferencesStore::open(path);
  }
  Preferences prefs() { return Preferences::settings(store); }
  // What the file holds after the deferred write.
  QJsonObject onDisk() {
    // The store writes on a later turn of the event loop, so without this the file would be
    // missing or out of date.
    QCoreApplication::processEvents();
    QFile f(path);
    // A missing file gives an empty object, in which every key reads as absent.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }
  // Sets the raw JSON value past the typed setters, so a test can plant text that a holder would
  // not write itself. The prefix is the one the settings view adds.
  void put(const QString& key, const QJsonValue& v) { store->set(QStringLiteral("kestrava.") + key, v); }

  QTemporaryDir dir;
  QString path;
  std::shared_ptr<PreferencesStore> store;
};

QDateTime local(int y, int m, int d, int h = 12, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

}  // namespace

TEST_F(PrefsFixture, LocaleDefaultsFromTheSystemUntilChosen) {
  {
    LocaleCubit ml(prefs(), QStringLiteral("ml"));
    EXPECT_EQ(ml.state(), (AppLanguage{QStringLiteral("ml"), false}));
    // A system language outside the supported ones falls back to English, still marked as not
    // chosen.
    LocaleCubit other(prefs(), QStringLiteral("de"));
    EXPECT_EQ(other.state(), (AppLanguage{QStringLiteral("en"), false}));
    ml.choose(QStringLiteral("en"));
    EXPECT_EQ(ml.state(), (AppLanguage{QStringLiteral("en"), true}));
  }
  EXPECT_EQ(onDisk().value(QStringLiteral("kestrava.locale")).toString(), QStringLiteral("en"));
  // Opening the path again reads the file, so the stored "en" must win over the system's "ml".
  LocaleCubit later(Preferences::settings(PreferencesStore::open(path)), QStringLiteral("ml"));
  EXPECT_EQ(later.state(), (AppLanguage{QStringLiteral("en"), true}));
  later.toggle();
  EXPECT_EQ(later.state().locale, QStringLiteral("ml"));
  later.toggle();
  EXPECT_EQ(later.state().locale, QStringLiteral("en"));
}

// Done is stored as the absence of the key, not as false, so a reader has only one form of "not in
// setup" to expect.
TEST_F(PrefsFixture, ItemsSetupStartWritesTrueAndDoneRemovesTheKey) {
  ItemsSetupCubit c(prefs());
  EXPECT_FALSE(c.state());
  c.start();
  EXPECT_TRUE(c.state());
  EXPECT_EQ(onDisk().value(QStringLiteral("kestrava.itemsSetup")), QJsonValue(true));
  EXPECT_TRUE(ItemsSetupCubit(prefs()).state());
  c.done();
  EXPECT_FALSE(c.state());
  EXPECT_FALSE(onDisk().contains(QStringLiteral("kestrava.itemsSetup")));
}

TEST_F(PrefsFixture, RatesPromptDayKeyAndShownOn) {
  EXPECT_EQ(RatesPromptCubit::dayKey(local(2024, 3, 5)), QStringLiteral("2024-03-05"));
  // 20:00 UTC on 4 March is already 5 March in Kolkata.
  EXPECT_EQ(RatesPromptCubit::dayKey(QDateTime(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC)),
            QStringLiteral("2024-03-05"));
  RatesPromptCubit c(prefs());
  EXPECT_FALSE(c.state().has_value());
  c.markShown(local(2024, 3, 5, 9));
  // The comparison is by calendar day, not by hours passed: 23:59 still matches a prompt shown at
  // 09:00, while 00:01 the next day does not, though only about fifteen hours have gone by.
  EXPECT_TRUE(c.shownOn(local(2024, 3, 5, 23, 59)));
  EXPECT_FALSE(c.shownOn(local(2024, 3, 6, 0, 1)));
  EXPECT_EQ(onDisk().value(QStringLiteral("kestrava.ratesPromptDay")).toString(), QStringLiteral("2024-03-05"));
  EXPECT_EQ(RatesPromptCubit(prefs()).state(), QStringLiteral("2024-03-05"));
}

TEST_F(PrefsFixture, BackupTimeIsIsoUtcWithMilliseconds) {
  BackupCubit c(prefs());
  EXPECT_FALSE(c.state().has_value());
  // The expected text needs a local zone of UTC+05:30: 15:50:30 less 5:30 is 10:20:30.
  const QDateTime at(QDate(2024, 3, 5), QTime(15, 50, 30, 123), Qt::LocalTime);  // 10:20:30.123 UTC
  c.markDone(at);
  EXPECT_EQ(onDisk().value(QStringLiteral("kestrava.lastBackupAt")).toString(),
            QStringLiteral("2024-03-05T10:20:30.123Z"));
  BackupCubit again(prefs());
  ASSERT_TRUE(again.state().has_value());
  // Compared as instants, because the value read back may carry another time zone than the local
  // one written.
  EXPECT_EQ(again.state()->toMSecsSinceEpoch(), at.toMSecsSinceEpoch());
}

TEST_F(PrefsFixture, BackupTimeReadsTheFormsOfEarlierWriters) {
  struct Case {
    const char* text;
    std::optional<qint64> msUtc;
  };
  // Every readable case below names this second. Six fraction digits are cut to milliseconds, so
  // .123456 gives base + 123, and 15:50:30+05:30 goes back to 10:20:30 UTC. 30 February is
  // refused, not rolled over into March.
  const qint64 base = QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC).toMSecsSinceEpoch();
  const Case cases[] = {
      {"2024-03-05T10:20:30.123456Z", base + 123},
      {"2024-03-05T10:20:30.000Z", base},
      {"2024-03-05T10:20:30Z", base},
      {"2024-03-05T15:50:30+05:30", base},
      {"2024-03-05T15:50:30", base},  // no zone: local time
      {"yesterday", std::nullopt},
      {"2024-02-30T10:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = BackupCubit::parseIso(QString::fromLatin1(c.text));
    // Once both sides are known to agree on having a value, the expected one can be dereferenced
    // below.
    ASSERT_EQ(got.has_value(), c.msUtc.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->toMSecsSinceEpoch(), *c.msUtc) << c.text;
    }
  }
  put(QStringLiteral("lastBackupAt"), QStringLiteral("not a date"));
  EXPECT_FALSE(BackupCubit(prefs()).state().has_value());
  // Stored text that cannot be parsed counts as no backup at all, so the reminder answers 0 just
  // as for a book never backed up.
  EXPECT_EQ(BackupCubit(prefs()).reminderDays(local(2024, 3, 5), true), 0);
}

TEST_F(PrefsFixture, BackupReminderDays) {
  const QDateTime now = local(2024, 3, 20, 12);
  BackupCubit never(prefs());
  // False as the second argument silences the reminder even when there has been no backup.
  EXPECT_EQ(never.reminderDays(now, false), std::nullopt);
  EXPECT_EQ(never.reminderDays(now, true), 0);
  BackupCubit c(prefs());
  // This is 12 March 13:00 against 20 March 12:00: eight dates apart but only 7 days and 23 hours,
  // so no reminder is due. Full days elapsed are counted, not dates, and eight are needed.
  c.markDone(now.addDays(-7).addSecs(-23 * 3600));
  EXPECT_EQ(c.reminderDays(now, true), std::nullopt);
  c.markDone(now.addDays(-8));
  EXPECT_EQ(c.reminderDays(now, true), 8);
  c.markDone(now.addDays(3));  // a clock set back
  EXPECT_EQ(c.reminderDays(now, true), std::nullopt);
}

TEST_F(PrefsFixture, PrinterSettingsDefaultsAndReceiptLanguage) {
  EXPECT_EQ(PrinterCubit(prefs()).state(), (PrinterSettings{std::nullopt, QString(), true, true, true}));
  put(QStringLiteral("printerAddress"), QStringLiteral("AA:BB"));
  put(QStringLiteral("printerName"), QStringLiteral("TP-58"));
  put(QStringLiteral("askToPrint"), false);
  put(QStringLiteral("largePrint"), false);
  // Only the exact text "en" turns Malayalam off. Other case, longer words and empty text all keep
  // the default.
  for (const char* lang : {"ml", "EN", "english", ""}) {
    put(QStringLiteral("receiptLanguage"), QString::fromLatin1(lang));
    EXPECT_TRUE(PrinterCubit(prefs()).state().malayalam) << lang;
  }
  put(QStringLiteral("receiptLanguage"), QStringLiteral("en"));
  // Each stored value differs from its default, so a key that was misspelt or not read would show
  // up here.
  EXPECT_EQ(PrinterCubit(prefs()).state(),
            (PrinterSettings{QStringLiteral("AA:BB"), QStringLiteral("TP-58"), false, false, false}));
}
