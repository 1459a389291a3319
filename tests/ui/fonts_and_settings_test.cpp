// The font families follow the interface language, and a settings write that fails is shown to
// the user while the change stays pending.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>

#include "l10n/app_localizations.h"
#include "logic/locale_cubit.h"
#include "shell_fixture.h"
#include "ui/app_gate.h"
#include "ui/controls/language_chip.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

QString firstFamily(const QWidget* w) { return w->font().families().value(0); }

}  // namespace

TEST(Fonts, MalayalamTextLeadsWithTheMalayalamFace) {
  const QString noto = QStringLiteral("Noto Sans Malayalam"), manrope = QStringLiteral("Manrope");
  Root root;
  // The language page shows both languages: each text leads with its own face.
  auto* ml = root.find<QPushButton>("language_ml");
  auto* en = root.find<QPushButton>("language_en");
  EXPECT_EQ(firstFamily(ml), noto);
  EXPECT_EQ(firstFamily(en), manrope);
  root.gen().locale().choose(QStringLiteral("en"));
  auto* button = root.find<QPushButton>("gateSignInButton");
  auto* chip = root.find<LanguageChip>("languageChip");
  EXPECT_EQ(firstFamily(button), manrope);
  EXPECT_EQ(firstFamily(chip), noto);  // "മലയാളം"
  // In Malayalam the whole interface leads with the Malayalam face, widgets made before included;
  // Latin letters still come from Manrope.
  root.gen().locale().toggle();
  EXPECT_EQ(firstFamily(button), noto);
  EXPECT_EQ(button->font().families(), QStringList({noto, manrope}));
  EXPECT_EQ(QApplication::font().families().value(0), noto);
  EXPECT_EQ(theme::font(theme::TextStyle::bodyLarge).families().value(0), noto);
  EXPECT_EQ(firstFamily(chip), manrope);  // "English"
  // Font sizes and weights are untouched by the switch.
  EXPECT_EQ(button->font().pointSizeF(), theme::font(theme::TextStyle::labelLarge).pointSizeF());
  root.gen().locale().toggle();
  EXPECT_EQ(firstFamily(button), manrope);
  EXPECT_EQ(QApplication::font().families().value(0), manrope);
}

TEST(Settings, AFailedWriteIsShownAndTheChangeStaysPending) {
  for (const bool ml : {false, true}) {
    SCOPED_TRACE(ml);
    Root root;
    root.gen().locale().choose(QStringLiteral("en"));
    PreferencesStore& store = root.app->settings().store();
    store.flush();
    const QString folder = QFileInfo(store.path()).absolutePath();
    // A file where the settings folder should be: neither the folder nor the file can be made.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
      QFile blocker(folder);
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    if (ml)
      root.gen().locale().toggle();
    else
      root.gen().locale().choose(QStringLiteral("en"));
    store.set(QStringLiteral("kestrava.probe"), true);
    ASSERT_TRUE(waitFor([&] { return root.window().snack()->isVisible(); }));
    EXPECT_EQ(root.window().snack()->text(), appLocalizations(ml).settingsNotSaved());
    EXPECT_TRUE(store.hasPendingWrite());
    EXPECT_EQ(root.app->settings().getString(QStringLiteral("locale")), ml ? "ml" : "en");
    // Once the folder can be made again, the next change writes everything that was pending.
    ASSERT_TRUE(QFile::remove(folder));
    Preferences(root.app->settings()).setBool(QStringLiteral("probe2"), true);
    ASSERT_TRUE(waitFor([&] { return !store.hasPendingWrite(); }));
    auto reread = PreferencesStore::open(store.path());
    EXPECT_EQ(Preferences::settings(reread).getString(QStringLiteral("locale")), ml ? "ml" : "en");
    EXPECT_EQ(Preferences::settings(reread).getBool(QStringLiteral("probe")), true);
  }
}
