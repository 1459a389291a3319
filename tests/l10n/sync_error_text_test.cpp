// Every error code's message in both languages, and the fallback for anything else.
#include <gtest/gtest.h>

#include <QSet>

#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"

using namespace kestrava;

TEST(SyncErrorText, EachKnownCodeHasItsOwnTextInBothLanguages) {
  const AppLocalizations& en = appLocalizations(false);
  const AppLocalizations& ml = appLocalizations(true);
  // This code has no message of its own, so its answer serves as the fallback text that the known
  // codes must differ from.
  const QString fallbackEn = syncErrorText(en, QStringLiteral("bad_response"));
  const QString fallbackMl = syncErrorText(ml, QStringLiteral("bad_response"));
  EXPECT_EQ(fallbackEn, "Something went wrong on the server. Try again.");
  EXPECT_EQ(fallbackMl, QString::fromUtf8("സെർവറിൽ എന്തോ പിശക്. വീണ്ടും ശ്രമിക്കുക."));
  // Codes with a message of their own. A new one belongs in this list, and the size checks below
  // then count it too.
  const char* known[] = {"invalid_phone",  "already_member",     "last_owner",        "forbidden",
                         "invalid_shop",   "invalid_code",       "too_many_requests", "sms_unavailable",
                         "device_revoked", "replace_failed",     "broken_links",      "device_error",
                         "offline",        "insecure_connection"};
  // Sets drop duplicates, so they end up as long as the list only if no two codes share a text.
  QSet<QString> seenEn, seenMl;
  for (const char* code : known) {
    const QString e = syncErrorText(en, QString::fromLatin1(code));
    const QString m = syncErrorText(ml, QString::fromLatin1(code));
    EXPECT_NE(e, fallbackEn) << code;
    EXPECT_NE(m, fallbackMl) << code;
    // The same text in both languages would mean that a translation is missing.
    EXPECT_NE(e, m) << code;
    seenEn.insert(e);
    seenMl.insert(m);
  }
  // 14 codes must give 14 different texts in each language.
  EXPECT_EQ(static_cast<size_t>(seenEn.size()), std::size(known));
  EXPECT_EQ(static_cast<size_t>(seenMl.size()), std::size(known));
  EXPECT_EQ(syncErrorText(ml, QStringLiteral("offline")), QString::fromUtf8("സെർവറുമായി ബന്ധമില്ല. ഇന്റർനെറ്റ് പരിശോധിക്കുക."));
  EXPECT_EQ(syncErrorText(en, QStringLiteral("invalid_code")), "Wrong or expired code");
}

TEST(SyncErrorText, OtherCodesAndNearMissesFallBack) {
  const AppLocalizations& en = appLocalizations(false);
  // Codes are matched exactly: a capital letter or a trailing space already makes "offline"
  // unknown, and the empty code falls back as well.
  for (const char* code : {"sync_failed", "not_signed_in", "no_shop", "invalid_token", "device_in_use", "cursor_ahead",
                           "missing_reference", "Offline", "offline ", "", "whatever"}) {
    EXPECT_EQ(syncErrorText(en, QString::fromLatin1(code)), "Something went wrong on the server. Try again.") << code;
  }
}
