/*
 * Translates error codes into user messages through a fixed table in English and Malayalam. The
 * lookup walks the table for an exact match and otherwise keeps the general server message, so an
 * unknown code still gets a text. The language is chosen last, on the row found.
 */
#include "l10n/sync_error_text.h"

namespace kestrava {

namespace {

struct Row {
  // Compared as Latin-1, so it must stay plain ASCII; the two messages are decoded as UTF-8.
  const char* code;
  const char* en;
  const char* ml;
};

// The codes are distinct, so row order carries no meaning; a repeated code would be hidden behind
// its first row. AuthCubit also sets device_error, when signing out fails.
constexpr Row kRows[] = {
    {"invalid_phone", "Enter a 10-digit mobile number", "10 അക്ക മൊബൈൽ നമ്പർ നൽകുക"},
    {"already_member", "Already a member", "ഇതിനകം അംഗമാണ്"},
    {"last_owner", "A shop needs at least one owner", "ഷോപ്പിന് കുറഞ്ഞത് ഒരു ഉടമ വേണം"},
    {"forbidden", "Only the shop owner can do this", "ഷോപ്പ് ഉടമയ്ക്ക് മാത്രമേ ഇത് ചെയ്യാൻ കഴിയൂ"},
    {"invalid_shop", "Enter a shop name (up to 100 letters)", "ഷോപ്പിന്റെ പേര് നൽകുക (100 അക്ഷരം വരെ)"},
    {"invalid_code", "Wrong or expired code", "കോഡ് തെറ്റാണ് അല്ലെങ്കിൽ കാലാവധി കഴിഞ്ഞു"},
    {"too_many_requests", "Too many tries. Wait a little and try again.", "ഒരുപാട് ശ്രമങ്ങൾ. അൽപ്പം കഴിഞ്ഞ് വീണ്ടും ശ്രമിക്കുക."},
    {"sms_unavailable", "Couldn't send the code. Try again later.", "കോഡ് അയയ്ക്കാൻ കഴിഞ്ഞില്ല. പിന്നീട് ശ്രമിക്കുക."},
    {"device_revoked", "This device was removed from sync. Ask the shop owner.",
     "ഈ ഉപകരണം സിങ്കിൽ നിന്ന് നീക്കി. ഷോപ്പ് ഉടമയോട് ചോദിക്കുക."},
    {"replace_failed", "Couldn't save the backup. The book was not changed.", "ബാക്കപ്പ് സൂക്ഷിക്കാനായില്ല. ബുക്കിൽ മാറ്റമില്ല."},
    {"broken_links", "Some rows didn't arrive whole. The next sync starts over.",
     "ചില വരികൾ പൂർണമായി എത്തിയില്ല. അടുത്ത സിങ്ക് ആദ്യം മുതൽ തുടങ്ങും."},
    {"secret_store_unavailable",
     "The sign-in cannot be kept on this computer: its secure store (the keyring of this user's "
     "session) is not available.",
     "ഈ കമ്പ്യൂട്ടറിൽ സൈൻ-ഇൻ സൂക്ഷിക്കാനാവില്ല: ഇതിന്റെ സുരക്ഷിത സംഭരണി (ഈ ഉപയോക്താവിന്റെ സെഷനിലെ കീറിംഗ്) "
     "ലഭ്യമല്ല."},
    {"device_error", "Something went wrong on this device. Try again.", "ഈ ഉപകരണത്തിൽ എന്തോ പിശക്. വീണ്ടും ശ്രമിക്കുക."},
    {"insecure_connection", "The connection to the server was refused because it is not secure.",
     "സുരക്ഷിതമല്ലാത്തതിനാൽ സെർവറുമായുള്ള കണക്ഷൻ നിരസിച്ചു."},
    {"offline", "No connection to the server. Check the internet.", "സെർവറുമായി ബന്ധമില്ല. ഇന്റർനെറ്റ് പരിശോധിക്കുക."},
};

constexpr Row kFallback{"", "Something went wrong on the server. Try again.", "സെർവറിൽ എന്തോ പിശക്. വീണ്ടും ശ്രമിക്കുക."};

}  // namespace

QString syncErrorText(const AppLocalizations& t, const QString& code) {
  // Starting at the fallback means an unmatched code needs no separate branch or null check.
  const Row* row = &kFallback;
  for (const Row& r : kRows) {
    // Case and blanks count: "Offline" finds no row and gives the server message.
    if (code == QLatin1String(r.code)) {
      row = &r;
      break;
    }
  }
  return QString::fromUtf8(t.isMl() ? row->ml : row->en);
}

}  // namespace kestrava
