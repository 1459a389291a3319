#pragma once
// Start-up options for a program started in a test: its preferences and book in `dir`, the
// language already chosen as `lang`.
#include <QTemporaryDir>

#include <memory>

#include "data/app_database.h"
#include "logic/preferences.h"
#include "root/start_up.h"

namespace kestrava::testing {

inline StartUp::Options optionsIn(const QTemporaryDir& dir, const char* lang) {
  StartUp::Options o;
  o.preferencesFile = dir.filePath(QStringLiteral("prefs/preferences.json"));
  const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
  o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
  o.systemLanguage = QStringLiteral("en");
  auto store = PreferencesStore::open(o.preferencesFile);
  Preferences::settings(store).setString(QStringLiteral("locale"), QString::fromLatin1(lang));
  store->flush();
  return o;
}

}  // namespace kestrava::testing
