#include "l10n/app_localizations.h"

#include <QStringList>
#include <stdexcept>

namespace kestrava {

namespace {

QString languageCode(const QString& locale) {
  QString code = locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
  // Withdrawn codes that the platforms still report for these languages.
  if (code == QLatin1String("eng")) code = QStringLiteral("en");
  if (code == QLatin1String("mal")) code = QStringLiteral("ml");
  return code;
}

}  // namespace

QString AppLocalizations::billRow(const QString& number, const QString& text) const {
  return (ml_ ? QString::fromUtf8("ബിൽ ") : QStringLiteral("Bill ")) + number + QString::fromUtf8(" · ") + text;
}

QString AppLocalizations::billOfN(int index, int count) const {
  if (ml_) return QString::fromUtf8("ബിൽ %1 / %2").arg(index).arg(count);
  return QStringLiteral("Bill %1 of %2").arg(index).arg(count);
}

QString AppLocalizations::cashCountedChange(const QString& date) const {
  if (ml_) return date + QString::fromUtf8("-ലെ ക്യാഷ് എണ്ണിക്കഴിഞ്ഞു. എന്നിട്ടും മാറ്റണോ?");
  return QStringLiteral("Cash for ") + date + QStringLiteral(" was already counted. Change anyway?");
}

QString AppLocalizations::roundOffSaveAnyway(const QString& r) const {
  if (ml_) return QString::fromUtf8("റൗണ്ട് ഓഫ് ") + r + QString::fromUtf8(" ആണ്. എന്നിട്ടും സൂക്ഷിക്കണോ?");
  return QStringLiteral("Round off is ") + r + QStringLiteral(". Save anyway?");
}

QString AppLocalizations::onlyInStock(const QString& s, const QString& n) const {
  if (ml_) return n + QLatin1Char(' ') + s + QString::fromUtf8(" മാത്രമേ സ്റ്റോക്കിലുള്ളൂ. എന്നിട്ടും സൂക്ഷിക്കണോ?");
  return QStringLiteral("Only ") + s + QStringLiteral(" of ") + n + QStringLiteral(" in stock. Save anyway?");
}

QString AppLocalizations::roundOffLine(const QString& r) const {
  return (ml_ ? QString::fromUtf8("റൗണ്ട് ഓഫ് ") : QStringLiteral("Round off ")) + r;
}

QString AppLocalizations::rest(const QString& amount) const {
  return (ml_ ? QString::fromUtf8("കുറവ് ") : QStringLiteral("Rest ")) + amount;
}

QString AppLocalizations::bagCount(int count) const {
  if (ml_) return QString::number(count) + QString::fromUtf8(" ചാക്ക്");
  return count == 1 ? QStringLiteral("1 bag") : QString::number(count) + QStringLiteral(" bags");
}

QStringList supportedLocales() { return {QStringLiteral("en"), QStringLiteral("ml")}; }

bool isSupportedLocale(const QString& locale) {
  const QString code = languageCode(locale);
  return code == QLatin1String("en") || code == QLatin1String("ml");
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& locale) {
  const QString code = languageCode(locale);
  if (code == QLatin1String("en")) return std::make_unique<AppLocalizationsEn>();
  if (code == QLatin1String("ml")) return std::make_unique<AppLocalizationsMl>();
  throw std::invalid_argument(
      ("AppLocalizations failed to load the unsupported locale \"" + locale + "\"").toStdString());
}

const AppLocalizations& appLocalizations(bool ml) {
  static const AppLocalizationsEn en;
  static const AppLocalizationsMl mlObj;
  if (ml) return mlObj;
  return en;
}

}  // namespace kestrava
