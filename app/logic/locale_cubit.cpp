/*
 * Holds the interface language, starting from the stored code or, without one, from the system's,
 * and stores each choice before publishing it.
 */
#include "logic/locale_cubit.h"

#include <QLocale>

namespace kestrava {

namespace {
const QString kLocaleKey = QStringLiteral("locale");

AppLanguage initialLanguage(const Preferences& prefs, QString system) {
  if (system.isEmpty()) system = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
  const auto stored = prefs.getString(kLocaleKey);
  AppLanguage lang;
  // A stored code is taken as it is. Without one only a system language of "ml" gives "ml", so
  // "fr" starts as "en".
  lang.locale = stored ? *stored : (system == QLatin1String("ml") ? QStringLiteral("ml") : QStringLiteral("en"));
  lang.chosen = prefs.contains(kLocaleKey);
  return lang;
}
}  // namespace

LocaleCubit::LocaleCubit(Preferences prefs, QString systemLanguage)
    : StateHolder(initialLanguage(prefs, std::move(systemLanguage))), prefs_(std::move(prefs)) {}

void LocaleCubit::choose(const QString& code) {
  prefs_.setString(kLocaleKey, code);
  publish(AppLanguage{code, true});
}

void LocaleCubit::toggle() {
  choose(state().locale == QLatin1String("en") ? QStringLiteral("ml") : QStringLiteral("en"));
}

}  // namespace kestrava
