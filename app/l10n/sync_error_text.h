#pragma once
// The message of a server or account error code in the interface language, and the sign-in
// sheet's texts.
#include <QString>

#include "l10n/app_localizations.h"

namespace kestrava {

// One table for every account, shop and sync screen; a code not in it (compared exactly) gives
// the server fallback.
QString syncErrorText(const AppLocalizations& t, const QString& code);

// Texts of the sign-in sheet.
struct SignInTexts {
  explicit SignInTexts(const AppLocalizations& t) : ml(t.isMl()) {}
  bool ml;
  QString title() const { return pick("Sign in", "സൈൻ ഇൻ"); }
  QString mobileNumber() const { return pick("Mobile number", "മൊബൈൽ നമ്പർ"); }
  QString codeSentTo(const QString& number) const {
    return ml ? number + QString::fromUtf8(" എന്ന നമ്പറിലേക്ക് കോഡ് അയച്ചു") : QStringLiteral("Code sent to ") + number;
  }
  QString changeNumber() const { return pick("Change number", "നമ്പർ മാറ്റുക"); }
  QString sixDigitCode() const { return pick("6-digit code", "6 അക്ക കോഡ്"); }
  QString resendCode() const { return pick("Resend code", "കോഡ് വീണ്ടും അയയ്ക്കുക"); }
  QString resendIn(int seconds) const {
    return ml ? QString::number(seconds) + QString::fromUtf8(" സെക്കൻഡിൽ വീണ്ടും അയയ്ക്കാം")
              : QStringLiteral("Resend in ") + QString::number(seconds) + QStringLiteral(" s");
  }
  QString cancel() const { return pick("Cancel", "റദ്ദാക്കുക"); }
  QString verify() const { return pick("Verify", "സ്ഥിരീകരിക്കുക"); }
  QString sendCode() const { return pick("Send code", "കോഡ് അയയ്ക്കുക"); }
  static QString prefix() { return QStringLiteral("+91 "); }

 private:
  QString pick(const char* en, const char* mlText) const { return QString::fromUtf8(ml ? mlText : en); }
};

}  // namespace kestrava
