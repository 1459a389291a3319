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

// ---- Purchase entry ----

QString AppLocalizations::addNamed(const QString& name) const {
  if (ml_) return QString::fromUtf8("“") + name + QString::fromUtf8("” ചേർക്കുക");
  return QString::fromUtf8("Add “") + name + QString::fromUtf8("”");
}

QString AppLocalizations::savedAmount(const QString& amount) const {
  if (ml_) return amount + QString::fromUtf8(" സൂക്ഷിച്ചു");
  return QStringLiteral("Saved ") + amount;
}

QString AppLocalizations::billInProgress(const QString& name) const {
  if (ml_) return name + QString::fromUtf8(" എന്നയാളുടെ ബിൽ തുടരുന്നുണ്ട്");
  return QStringLiteral("A bill for ") + name + QStringLiteral(" is in progress");
}

QString AppLocalizations::unknownCodeError(const QString& code) const {
  if (ml_) return code + QString::fromUtf8(" എന്ന കോഡ് ഇല്ല");
  return QStringLiteral("Unknown code ") + code;
}

QString AppLocalizations::noItemCodeError(const QString& text) const {
  return text + (ml_ ? QString::fromUtf8(": ഇനത്തിന്റെ കോഡ് ഇല്ല") : QStringLiteral(": no item code"));
}

QString AppLocalizations::noWeightError(const QString& code) const {
  return code + (ml_ ? QString::fromUtf8(": തൂക്കം ഇല്ല") : QStringLiteral(": no weight"));
}

QString AppLocalizations::cantReadError(const QString& text) const {
  if (ml_) return QString::fromUtf8("“") + text + QString::fromUtf8("” മനസ്സിലായില്ല");
  return QString::fromUtf8("Can't read “") + text + QString::fromUtf8("”");
}

QString AppLocalizations::todayRate(const QString& amount) const {
  return (ml_ ? QString::fromUtf8("ഇന്ന് ") : QStringLiteral("today ")) + amount;
}

QString AppLocalizations::extraToBalance(const QString& amount) const {
  if (ml_) return QString::fromUtf8("അധികം ") + amount + QString::fromUtf8(" · കണക്കിൽ ചേർക്കും");
  return QStringLiteral("Extra ") + amount + QString::fromUtf8(" · goes to balance");
}

QString AppLocalizations::pendingAmount(const QString& amount) const {
  return pending() + QStringLiteral(": ") + amount;
}

QString AppLocalizations::splitAddsUp(const QString& amount) const {
  if (ml_) return QString::fromUtf8("മറ്റ് അക്കൗണ്ടുകൾ ") + amount + QString::fromUtf8(" അല്ലെങ്കിൽ അതിൽ കൂടുതലാണ്");
  return QStringLiteral("The other accounts add up to ") + amount + QStringLiteral(" or more");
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

// Book screens.
QString AppLocalizations::lastBackupDaysAgo(int days) const {
  const QString n = QString::number(days);
  if (ml_) return QString::fromUtf8("അവസാന ബാക്കപ്പ്: ") + n + QString::fromUtf8(" ദിവസം മുമ്പ്");
  return QStringLiteral("Last backup: ") + n + QStringLiteral(" days ago");
}
QString AppLocalizations::fromTo(const QString& from, const QString& to) const {
  if (ml_) return from + QString::fromUtf8("-ൽ നിന്ന് ") + to + QString::fromUtf8("-ലേക്ക്");
  return from + QStringLiteral(" to ") + to;
}
QString AppLocalizations::balanceSetOn(const QString& date) const {
  if (ml_) return QString::fromUtf8("ബാലൻസ് · ") + date + QString::fromUtf8("-ന് ചേർത്തത്");
  return QString::fromUtf8("Balance · set ") + date;
}
QString AppLocalizations::exchangeFrom(const QString& a) const {
  if (ml_) return a + QString::fromUtf8("-ൽ നിന്ന് എക്സ്ചേഞ്ച്");
  return QStringLiteral("Exchange from ") + a;
}
QString AppLocalizations::exchangeTo(const QString& a) const {
  if (ml_) return a + QString::fromUtf8("-ലേക്ക് എക്സ്ചേഞ്ച്");
  return QStringLiteral("Exchange to ") + a;
}

}  // namespace kestrava
