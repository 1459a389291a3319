#pragma once
// The interface texts in English and Malayalam: one object per language.
#include <QString>
#include <memory>

namespace kestrava {

class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;

  // "en" or "ml".
  QString localeName() const { return QString::fromLatin1(ml_ ? "ml" : "en"); }
  bool isMl() const { return ml_; }

  // Messages that take values.
  QString billRow(const QString& number, const QString& text) const;
  QString billOfN(int index, int count) const;
  QString cashCountedChange(const QString& date) const;
  QString roundOffSaveAnyway(const QString& signedAmount) const;
  QString onlyInStock(const QString& stock, const QString& itemName) const;
  QString roundOffLine(const QString& signedAmount) const;
  QString rest(const QString& amount) const;
  QString bagCount(int count) const;

  // Application and start-up.
  QString appTitle() const { return t("Kestrava", "കെസ്ട്രാവ"); }
  QString startFailedTitle() const { return t("Kestrava could not start", "കെസ്ട്രാവ തുടങ്ങാനായില്ല"); }
  QString startFailedPrefs() const {
    return t("The settings file could not be read.", "ക്രമീകരണ ഫയൽ വായിക്കാനായില്ല.");
  }
  QString startFailedDeviceId() const {
    return t("The device id could not be read or saved.", "ഉപകരണ ഐഡി വായിക്കാനോ സൂക്ഷിക്കാനോ ആയില്ല.");
  }
  QString startFailedBook() const { return t("The book could not be opened.", "ബുക്ക് തുറക്കാനായില്ല."); }
  QString startFailedBookTooNew() const {
    return t("The book was made by a newer version of Kestrava. Install the newer version to open it.",
             "ഈ ബുക്ക് കെസ്ട്രാവയുടെ പുതിയ പതിപ്പിൽ ഉണ്ടാക്കിയതാണ്. തുറക്കാൻ പുതിയ പതിപ്പ് ഇൻസ്റ്റാൾ ചെയ്യുക.");
  }
  QString startFailedBookUpgrade() const {
    return t("The book could not be upgraded to this version.", "ബുക്ക് ഈ പതിപ്പിലേക്ക് മാറ്റാനായില്ല.");
  }
  QString startFailedBookNotDb() const {
    return t("The book file is damaged or is not a Kestrava book.",
             "ബുക്ക് ഫയൽ കേടായതാണ്, അല്ലെങ്കിൽ കെസ്ട്രാവ ബുക്ക് അല്ല.");
  }
  QString startFailedKept() const {
    return t("Nothing was changed in the book file:", "ബുക്ക് ഫയലിൽ ഒന്നും മാറ്റിയിട്ടില്ല:");
  }
  QString close() const { return t("Close", "അടയ്ക്കുക"); }

  // Gate.
  QString chooseLanguageMl() const { return QString::fromUtf8("ഭാഷ തിരഞ്ഞെടുക്കുക"); }
  QString chooseLanguageEn() const { return QStringLiteral("Choose your language"); }
  QString languageMalayalam() const { return QString::fromUtf8("മലയാളം"); }
  QString languageEnglish() const { return QStringLiteral("English"); }
  QString signInHeading() const {
    return t("Sign in to use Kestrava", "കെസ്ട്രാവ ഉപയോഗിക്കാൻ സൈൻ ഇൻ ചെയ്യുക");
  }
  QString signInBody() const {
    return t("Your book stays on this phone. Signing in keeps a copy on the server and in step with your "
             "other devices.",
             "നിങ്ങളുടെ ബുക്ക് ഈ ഫോണിൽ തന്നെ ഉണ്ടാകും. സൈൻ ഇൻ ചെയ്താൽ ഒരു പകർപ്പ് സെർവറിലും നിങ്ങളുടെ മറ്റ് "
             "ഉപകരണങ്ങളിലും ഒരുപോലെ ഉണ്ടാകും.");
  }
  QString signIn() const { return t("Sign in", "സൈൻ ഇൻ"); }
  QString chooseShopHeading() const {
    return t("Choose or create your shop", "നിങ്ങളുടെ കട തിരഞ്ഞെടുക്കുക അല്ലെങ്കിൽ ഉണ്ടാക്കുക");
  }

  // Items setup.
  QString yourItems() const { return t("Your items", "നിങ്ങളുടെ ഇനങ്ങൾ"); }
  QString itemsSetupHint() const {
    return t("Untick the items you don't buy or sell. Add any others now; you can change them later in Stock.",
             "നിങ്ങൾ വാങ്ങുകയോ വിൽക്കുകയോ ചെയ്യാത്ത ഇനങ്ങളുടെ ടിക്ക് മാറ്റുക. മറ്റ് ഇനങ്ങൾ ഇപ്പോൾ ചേർക്കാം; പിന്നീട് "
             "സ്റ്റോക്കിൽ മാറ്റുകയും ചെയ്യാം.");
  }
  QString addItem() const { return t("Add item", "ഇനം ചേർക്കുക"); }
  QString continueLabel() const { return t("Continue", "തുടരുക"); }

  // Home shell.
  QString tabHome() const { return t("Home", "ഹോം"); }
  QString tabSummary() const { return t("Summary", "സംഗ്രഹം"); }
  QString tabTrades() const { return t("Trades", "ഇടപാടുകൾ"); }
  QString tabStock() const { return t("Stock", "സ്റ്റോക്ക്"); }
  QString tabParties() const { return t("Parties", "പാർട്ടികൾ"); }
  QString tabRates() const { return t("Rates", "വിലകൾ"); }
  QString segmentEntry() const { return t("Entry", "എൻട്രി"); }
  QString newSale() const { return t("New sale", "പുതിയ വിൽപ്പന"); }
  QString showPurchasePanel() const { return t("Show purchase panel", "വാങ്ങൽ പാനൽ കാണിക്കുക"); }
  QString settings() const { return t("Settings", "ക്രമീകരണങ്ങൾ"); }
  QString newPurchase() const { return t("New purchase", "പുതിയ വാങ്ങൽ"); }
  QString addParty() const { return t("Add party", "പാർട്ടി ചേർക്കുക"); }
  QString addRate() const { return t("Add rate", "വില ചേർക്കുക"); }
  QString sale() const { return t("Sale", "വിൽപ്പന"); }
  QString todaysRates() const { return t("Today's rates", "ഇന്നത്തെ വിലകൾ"); }
  QString cashInHandNow() const { return t("Cash in hand now", "ഇപ്പോൾ കൈയിലുള്ള പണം"); }

  // Dialogs.
  QString cancel() const { return t("Cancel", "റദ്ദാക്കുക"); }
  QString deleteLabel() const { return t("Delete", "നീക്കം ചെയ്യുക"); }
  QString deleteThisEntry() const { return t("Delete this entry?", "ഈ എൻട്രി നീക്കം ചെയ്യണോ?"); }
  QString change() const { return t("Change", "മാറ്റുക"); }
  QString save() const { return t("Save", "സൂക്ഷിക്കുക"); }
  QString saveAnyway() const { return t("Save anyway", "എന്നിട്ടും സൂക്ഷിക്കുക"); }
  QString ok() const { return t("OK", "ശരി"); }
  QString select() const { return t("Select", "തിരഞ്ഞെടുക്കുക"); }
  QString edit() const { return t("Edit", "തിരുത്തുക"); }
  QString required() const { return t("Required", "ആവശ്യമാണ്"); }
  QString enterValidNumber() const { return t("Enter a valid number", "ശരിയായ സംഖ്യ നൽകുക"); }
  QString finalAmount() const { return t("Final amount", "അന്തിമ തുക"); }
  QString exact() const { return t("Exact", "കൃത്യം"); }

  // Shared controls and formats.
  QString owesYou() const { return t("Owes you", "തരാനുണ്ട്"); }
  QString youOwe() const { return t("You owe", "കൊടുക്കാനുണ്ട്"); }
  QString settled() const { return t("Settled", "തീർന്നു"); }
  QString noEntriesYet() const { return t("No entries yet", "എൻട്രികളൊന്നുമില്ല"); }
  QString listHint() const {
    return t("Tap an entry to edit it, long-press for more", "തിരുത്താൻ എൻട്രിയിൽ തൊടുക, കൂടുതലിന് അമർത്തിപ്പിടിക്കുക");
  }
  QString roundOff() const { return t("Round off", "റൗണ്ട് ഓഫ്"); }
  QString roundOffReset() const { return t("Round off reset", "റൗണ്ട് ഓഫ് മാറ്റി"); }
  QString pending() const { return t("Pending", "ബാക്കി"); }
  QString date() const { return t("Date", "തീയതി"); }
  QString today() const { return t("Today", "ഇന്ന്"); }
  QString yesterday() const { return t("Yesterday", "ഇന്നലെ"); }
  QString thisWeek() const { return t("This week", "ഈ ആഴ്ച"); }
  QString thisMonth() const { return t("This month", "ഈ മാസം"); }
  QString pickDates() const { return t("Pick dates", "തീയതി തിരഞ്ഞെടുക്കുക"); }
  QString all() const { return t("All", "എല്ലാം"); }
  QString kgUnit() const { return t("kg", "കിലോ"); }
  QString bagWord() const { return t("bag", "ചാക്ക്"); }
  QString netWeight() const { return t("Net weight", "അറ്റ തൂക്കം"); }
  // The other language's own name, as the language chip shows it.
  QString otherLanguageName() const { return ml_ ? languageEnglish() : languageMalayalam(); }

  // Damaged-book page and the book's safety at opening.
  QString bookDamagedTitle() const { return t("The book needs attention", "ബുക്കിന് ശ്രദ്ധ വേണം"); }
  QString bookDamagedAtOpening() const {
    return t("The book file is damaged or incomplete, so Kestrava did not open it. Nothing was written to it.",
             "ബുക്ക് ഫയൽ കേടായതോ അപൂർണ്ണമോ ആണ്, അതിനാൽ കെസ്ട്രാവ അത് തുറന്നില്ല. അതിൽ ഒന്നും എഴുതിയിട്ടില്ല.");
  }
  QString bookDamagedWhileOpen() const {
    return t("Kestrava found damage in the book file and has stopped writing to it.",
             "ബുക്ക് ഫയലിൽ കേട് കണ്ടതിനാൽ കെസ്ട്രാവ അതിൽ എഴുതുന്നത് നിർത്തി.");
  }
  QString bookDamagedRestoreAdvice() const {
    return t("Restore your latest backup to go on. Keep the damaged file until the backup works.",
             "തുടരാൻ ഏറ്റവും പുതിയ ബാക്കപ്പ് തിരികെ വയ്ക്കുക. ബാക്കപ്പ് ശരിയാകുന്നതുവരെ കേടായ ഫയൽ സൂക്ഷിക്കുക.");
  }
  QString bookStrayJournalFound() const {
    return t("A journal file left beside the book did not belong to it, so Kestrava set it aside and put the book back as it was. Nothing was lost.",
             "ബുക്കിനരികിൽ കണ്ട ജേണൽ ഫയൽ ഈ ബുക്കിന്റേതല്ലായിരുന്നു. കെസ്ട്രാവ അത് മാറ്റിവച്ച് ബുക്ക് പഴയതുപോലെ തിരികെ വച്ചു. ഒന്നും നഷ്ടമായില്ല.");
  }
  QString bookStrayJournalRestart() const {
    return t("Start Kestrava again to open the book.", "ബുക്ക് തുറക്കാൻ കെസ്ട്രാവ വീണ്ടും തുടങ്ങുക.");
  }
  QString bookStrayJournalDamagedBefore() const {
    return t("A journal file was found beside the book, and the book itself was already damaged. A safety copy of the book as it was found is kept.",
             "ബുക്കിനരികിൽ ഒരു ജേണൽ ഫയൽ കണ്ടു, ബുക്ക് നേരത്തേ തന്നെ കേടായിരുന്നു. കണ്ടതുപോലെയുള്ള ബുക്കിന്റെ ഒരു സുരക്ഷാ പകർപ്പ് സൂക്ഷിച്ചിട്ടുണ്ട്.");
  }
  QString bookFileLabel() const { return t("Book file:", "ബുക്ക് ഫയൽ:"); }
  QString bookSetAsideLabel() const { return t("Set aside:", "മാറ്റിവച്ചത്:"); }
  QString bookSafetyCopyLabel() const { return t("Safety copy:", "സുരക്ഷാ പകർപ്പ്:"); }
  QString startFailedBookReadOnly() const {
    return t("The book file cannot be written. Check that the file and its folder may be changed.",
             "ബുക്ക് ഫയലിൽ എഴുതാനാകില്ല. ഫയലും അതിന്റെ ഫോൾഡറും മാറ്റാൻ അനുവാദമുണ്ടോ എന്ന് നോക്കുക.");
  }

 protected:
  explicit AppLocalizations(bool ml) : ml_(ml) {}
  QString t(const char* en, const char* ml) const { return QString::fromUtf8(ml_ ? ml : en); }

 private:
  bool ml_;
};

class AppLocalizationsEn final : public AppLocalizations {
 public:
  AppLocalizationsEn() : AppLocalizations(false) {}
};

class AppLocalizationsMl final : public AppLocalizations {
 public:
  AppLocalizationsMl() : AppLocalizations(true) {}
};

// Supported locales, in order.
QStringList supportedLocales();
// True when the language code of `locale` ("ml", "ml_IN", "en-GB", ...) is "en" or "ml".
bool isSupportedLocale(const QString& locale);
// A new messages object for the locale's language; throws std::invalid_argument for any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& locale);
// The shared object of one language, for places that need no ownership.
const AppLocalizations& appLocalizations(bool ml);

}  // namespace kestrava
