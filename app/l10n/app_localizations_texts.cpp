// The interface texts themselves, out of the header so that a new or changed text rebuilds this
// file only, and the files that show texts do not parse them.
#include "l10n/app_localizations.h"

namespace kestrava {

QString AppLocalizations::localeName() const { return QString::fromLatin1(ml_ ? "ml" : "en"); }

QString AppLocalizations::startFailedTitle() const { return t("Kestrava could not start", "കെസ്ട്രാവ തുടങ്ങാനായില്ല"); }

QString AppLocalizations::alreadyRunning() const {
  return t("Kestrava is already running", "കെസ്ട്രാവ ഇതിനകം പ്രവർത്തിക്കുന്നുണ്ട്");
}

QString AppLocalizations::startFailedPrefs() const {
  return t("The settings file could not be read.", "ക്രമീകരണ ഫയൽ വായിക്കാനായില്ല.");
}

QString AppLocalizations::startFailedDeviceId() const {
  return t("The device id could not be read or saved.", "ഉപകരണ ഐഡി വായിക്കാനോ സൂക്ഷിക്കാനോ ആയില്ല.");
}

QString AppLocalizations::startFailedBook() const { return t("The book could not be opened.", "ബുക്ക് തുറക്കാനായില്ല."); }

QString AppLocalizations::startFailedBookTooNew() const {
  return t("The book was made by a newer version of Kestrava. Install the newer version to open it.",
           "ഈ ബുക്ക് കെസ്ട്രാവയുടെ പുതിയ പതിപ്പിൽ ഉണ്ടാക്കിയതാണ്. തുറക്കാൻ പുതിയ പതിപ്പ് ഇൻസ്റ്റാൾ ചെയ്യുക.");
}

QString AppLocalizations::startFailedBookUpgrade() const {
  return t("The book could not be upgraded to this version.", "ബുക്ക് ഈ പതിപ്പിലേക്ക് മാറ്റാനായില്ല.");
}

QString AppLocalizations::startFailedBookNotDb() const {
  return t("The book file is damaged or is not a Kestrava book.", "ബുക്ക് ഫയൽ കേടായതാണ്, അല്ലെങ്കിൽ കെസ്ട്രാവ ബുക്ക് അല്ല.");
}

QString AppLocalizations::startFailedKept() const {
  return t("Nothing was changed in the book file:", "ബുക്ക് ഫയലിൽ ഒന്നും മാറ്റിയിട്ടില്ല:");
}

QString AppLocalizations::close() const { return t("Close", "അടയ്ക്കുക"); }

QString AppLocalizations::settingsNotSaved() const {
  return t("Your settings could not be saved. Kestrava will try again at the next change.",
           "ക്രമീകരണങ്ങൾ സൂക്ഷിക്കാനായില്ല. അടുത്ത മാറ്റത്തിൽ കെസ്ട്രാവ വീണ്ടും ശ്രമിക്കും.");
}

QString AppLocalizations::chooseLanguageMl() const { return QString::fromUtf8("ഭാഷ തിരഞ്ഞെടുക്കുക"); }

QString AppLocalizations::chooseLanguageEn() const { return QStringLiteral("Choose your language"); }

QString AppLocalizations::languageMalayalam() const { return QString::fromUtf8("മലയാളം"); }

QString AppLocalizations::languageEnglish() const { return QStringLiteral("English"); }

QString AppLocalizations::signInHeading() const {
  return t("Sign in to use Kestrava", "കെസ്ട്രാവ ഉപയോഗിക്കാൻ സൈൻ ഇൻ ചെയ്യുക");
}

QString AppLocalizations::signInBody() const {
  return t(
      "Your book stays on this phone. Signing in keeps a copy on the server and in step with your "
      "other devices.",
      "നിങ്ങളുടെ ബുക്ക് ഈ ഫോണിൽ തന്നെ ഉണ്ടാകും. സൈൻ ഇൻ ചെയ്താൽ ഒരു പകർപ്പ് സെർവറിലും നിങ്ങളുടെ മറ്റ് "
      "ഉപകരണങ്ങളിലും ഒരുപോലെ ഉണ്ടാകും.");
}

QString AppLocalizations::signIn() const { return t("Sign in", "സൈൻ ഇൻ"); }

QString AppLocalizations::chooseShopHeading() const {
  return t("Choose or create your shop", "നിങ്ങളുടെ കട തിരഞ്ഞെടുക്കുക അല്ലെങ്കിൽ ഉണ്ടാക്കുക");
}

QString AppLocalizations::yourItems() const { return t("Your items", "നിങ്ങളുടെ ഇനങ്ങൾ"); }

QString AppLocalizations::itemsSetupHint() const {
  return t("Untick the items you don't buy or sell. Add any others now; you can change them later in Stock.",
           "നിങ്ങൾ വാങ്ങുകയോ വിൽക്കുകയോ ചെയ്യാത്ത ഇനങ്ങളുടെ ടിക്ക് മാറ്റുക. മറ്റ് ഇനങ്ങൾ ഇപ്പോൾ ചേർക്കാം; പിന്നീട് "
           "സ്റ്റോക്കിൽ മാറ്റുകയും ചെയ്യാം.");
}

QString AppLocalizations::addItem() const { return t("Add item", "ഇനം ചേർക്കുക"); }

QString AppLocalizations::continueLabel() const { return t("Continue", "തുടരുക"); }

QString AppLocalizations::tabHome() const { return t("Home", "ഹോം"); }

QString AppLocalizations::tabSummary() const { return t("Summary", "സംഗ്രഹം"); }

QString AppLocalizations::tabTrades() const { return t("Trades", "ഇടപാടുകൾ"); }

QString AppLocalizations::tabStock() const { return t("Stock", "സ്റ്റോക്ക്"); }

QString AppLocalizations::tabParties() const { return t("Parties", "പാർട്ടികൾ"); }

QString AppLocalizations::tabRates() const { return t("Rates", "വിലകൾ"); }

QString AppLocalizations::segmentEntry() const { return t("Entry", "എൻട്രി"); }

QString AppLocalizations::newSale() const { return t("New sale", "പുതിയ വിൽപ്പന"); }

QString AppLocalizations::showPurchasePanel() const { return t("Show purchase panel", "വാങ്ങൽ പാനൽ കാണിക്കുക"); }

QString AppLocalizations::settings() const { return t("Settings", "ക്രമീകരണങ്ങൾ"); }

QString AppLocalizations::newPurchase() const { return t("New purchase", "പുതിയ വാങ്ങൽ"); }

QString AppLocalizations::addParty() const { return t("Add party", "പാർട്ടി ചേർക്കുക"); }

QString AppLocalizations::addRate() const { return t("Add rate", "വില ചേർക്കുക"); }

QString AppLocalizations::sale() const { return t("Sale", "വിൽപ്പന"); }

QString AppLocalizations::cancel() const { return t("Cancel", "റദ്ദാക്കുക"); }

QString AppLocalizations::deleteLabel() const { return t("Delete", "നീക്കം ചെയ്യുക"); }

QString AppLocalizations::deleteThisEntry() const { return t("Delete this entry?", "ഈ എൻട്രി നീക്കം ചെയ്യണോ?"); }

QString AppLocalizations::change() const { return t("Change", "മാറ്റുക"); }

QString AppLocalizations::save() const { return t("Save", "സൂക്ഷിക്കുക"); }

QString AppLocalizations::saveAnyway() const { return t("Save anyway", "എന്നിട്ടും സൂക്ഷിക്കുക"); }

QString AppLocalizations::ok() const { return t("OK", "ശരി"); }

QString AppLocalizations::select() const { return t("Select", "തിരഞ്ഞെടുക്കുക"); }

QString AppLocalizations::edit() const { return t("Edit", "തിരുത്തുക"); }

QString AppLocalizations::required() const { return t("Required", "ആവശ്യമാണ്"); }

QString AppLocalizations::enterValidNumber() const { return t("Enter a valid number", "ശരിയായ സംഖ്യ നൽകുക"); }

QString AppLocalizations::finalAmount() const { return t("Final amount", "അന്തിമ തുക"); }

QString AppLocalizations::exact() const { return t("Exact", "കൃത്യം"); }

QString AppLocalizations::owesYou() const { return t("Owes you", "തരാനുണ്ട്"); }

QString AppLocalizations::youOwe() const { return t("You owe", "കൊടുക്കാനുണ്ട്"); }

QString AppLocalizations::settled() const { return t("Settled", "തീർന്നു"); }

QString AppLocalizations::noEntriesYet() const { return t("No entries yet", "എൻട്രികളൊന്നുമില്ല"); }

QString AppLocalizations::listHint() const {
  return t("Tap an entry to edit it, long-press for more", "തിരുത്താൻ എൻട്രിയിൽ തൊടുക, കൂടുതലിന് അമർത്തിപ്പിടിക്കുക");
}

QString AppLocalizations::roundOff() const { return t("Round off", "റൗണ്ട് ഓഫ്"); }

QString AppLocalizations::roundOffReset() const { return t("Round off reset", "റൗണ്ട് ഓഫ് മാറ്റി"); }

QString AppLocalizations::pending() const { return t("Pending", "ബാക്കി"); }

QString AppLocalizations::date() const { return t("Date", "തീയതി"); }

QString AppLocalizations::today() const { return t("Today", "ഇന്ന്"); }

QString AppLocalizations::yesterday() const { return t("Yesterday", "ഇന്നലെ"); }

QString AppLocalizations::thisWeek() const { return t("This week", "ഈ ആഴ്ച"); }

QString AppLocalizations::thisMonth() const { return t("This month", "ഈ മാസം"); }

QString AppLocalizations::pickDates() const { return t("Pick dates", "തീയതി തിരഞ്ഞെടുക്കുക"); }

QString AppLocalizations::rangeStart() const { return t("Start date", "ആരംഭ തീയതി"); }

QString AppLocalizations::rangeEnd() const { return t("End date", "അവസാന തീയതി"); }

QString AppLocalizations::all() const { return t("All", "എല്ലാം"); }

QString AppLocalizations::kgUnit() const { return t("kg", "കിലോ"); }

QString AppLocalizations::bagWord() const { return t("bag", "ചാക്ക്"); }

QString AppLocalizations::netWeight() const { return t("Net weight", "അറ്റ തൂക്കം"); }

QString AppLocalizations::cashWord() const { return t("Cash", "ക്യാഷ്"); }

QString AppLocalizations::noteOptional() const { return t("Note (optional)", "കുറിപ്പ് (ഐച്ഛികം)"); }

QString AppLocalizations::amount() const { return t("Amount", "തുക"); }

QString AppLocalizations::mustBeLessThanWeight() const {
  return t("Must be less than the weight", "തൂക്കത്തേക്കാൾ കുറവായിരിക്കണം");
}

QString AppLocalizations::couldNotSave() const {
  return t("Could not save. Nothing was changed; try again.", "സൂക്ഷിക്കാനായില്ല. ഒന്നും മാറ്റിയിട്ടില്ല; വീണ്ടും ശ്രമിക്കുക.");
}

QString AppLocalizations::entryGoneElsewhere() const {
  return t("This entry was deleted on another device; nothing was saved.",
           "ഈ എൻട്രി മറ്റൊരു ഉപകരണത്തിൽ നീക്കം ചെയ്തു; ഒന്നും സൂക്ഷിച്ചില്ല.");
}

QString AppLocalizations::paymentTitle() const { return t("Payment", "പണമിടപാട്"); }

QString AppLocalizations::editEntry() const { return t("Edit entry", "എൻട്രി തിരുത്തുക"); }

QString AppLocalizations::receivedWord() const { return t("Received", "കിട്ടിയത്"); }

QString AppLocalizations::paidWord() const { return t("Paid", "കൊടുത്തത്"); }

QString AppLocalizations::receivedWith() const { return t("Received with", "എങ്ങനെ കിട്ടി"); }

QString AppLocalizations::paidWith() const { return t("Paid with", "എങ്ങനെ അടച്ചു"); }

QString AppLocalizations::exchangeTitle() const { return t("Exchange", "എക്സ്ചേഞ്ച്"); }

QString AppLocalizations::editExchange() const { return t("Edit exchange", "എക്സ്ചേഞ്ച് തിരുത്തുക"); }

QString AppLocalizations::fromAccount() const { return t("From", "എവിടെ നിന്ന്"); }

QString AppLocalizations::toAccount() const { return t("To", "എങ്ങോട്ട്"); }

QString AppLocalizations::person() const { return t("Person", "ആൾ"); }

QString AppLocalizations::pickTwoAccounts() const {
  return t("Pick two different accounts", "രണ്ട് വ്യത്യസ്ത അക്കൗണ്ടുകൾ തിരഞ്ഞെടുക്കുക");
}

QString AppLocalizations::newExpense() const { return t("New expense", "പുതിയ ചെലവ്"); }

QString AppLocalizations::editExpense() const { return t("Edit expense", "ചെലവ് തിരുത്തുക"); }

QString AppLocalizations::addCash() const { return t("Add cash", "ക്യാഷ് ചേർക്കുക"); }

QString AppLocalizations::editCashAdded() const { return t("Edit cash added", "ചേർത്ത ക്യാഷ് തിരുത്തുക"); }

QString AppLocalizations::editParty() const { return t("Edit party", "പാർട്ടി തിരുത്തുക"); }

QString AppLocalizations::partyName() const { return t("Name", "പേര്"); }

QString AppLocalizations::phone() const { return t("Phone", "ഫോൺ"); }

QString AppLocalizations::place() const { return t("Place", "സ്ഥലം"); }

QString AppLocalizations::openingBalance() const { return t("Opening balance", "മുൻ ബാക്കി"); }

QString AppLocalizations::openingBalanceHint() const {
  return t("+ if they owe you, - if you owe them", "+ അവർ തരാനുണ്ടെങ്കിൽ, - നിങ്ങൾ കൊടുക്കാനുണ്ടെങ്കിൽ");
}

QString AppLocalizations::editItem() const { return t("Edit item", "ഇനം തിരുത്തുക"); }

QString AppLocalizations::nameEnglish() const { return t("Name (English)", "പേര് (ഇംഗ്ലീഷ്)"); }

QString AppLocalizations::nameMalayalam() const { return t("Name (Malayalam)", "പേര് (മലയാളം)"); }

QString AppLocalizations::code() const { return t("Code", "കോഡ്"); }

QString AppLocalizations::codeHint() const { return t("1–4 letters, e.g. CC", "1–4 അക്ഷരങ്ങൾ, ഉദാ. CC"); }

QString AppLocalizations::openingStock() const { return t("Opening stock", "ആദ്യ സ്റ്റോക്ക്"); }

QString AppLocalizations::openingStockCost() const { return t("Opening stock cost per kg", "ആദ്യ സ്റ്റോക്കിന്റെ കിലോ വില"); }

QString AppLocalizations::codeLettersOnly() const {
  return t("Letters A–Z only, up to 4", "A–Z അക്ഷരങ്ങൾ മാത്രം, പരമാവധി 4");
}

QString AppLocalizations::alreadyUsedBy(const QString& name) const {
  return ml_ ? name + QString::fromUtf8(" ഈ കോഡ് ഉപയോഗിക്കുന്നു") : QStringLiteral("Already used by ") + name;
}

QString AppLocalizations::codeUsedElsewhere() const {
  return t("Another item already has this code", "മറ്റൊരു ഇനത്തിന് ഈ കോഡ് ഉണ്ട്");
}

QString AppLocalizations::itemLabel() const { return t("Item", "ഇനം"); }

QString AppLocalizations::rate() const { return t("Rate", "വില"); }

QString AppLocalizations::perKg() const { return QStringLiteral("/ ") + kgUnit(); }

QString AppLocalizations::marketOptional() const { return t("Market (optional)", "മാർക്കറ്റ് (ഐച്ഛികം)"); }

QString AppLocalizations::todaysRatesForm() const { return t("Today's rates", "ഇന്നത്തെ വില"); }

QString AppLocalizations::cashInHandForm() const { return t("Cash in hand now", "ഇപ്പോൾ കയ്യിലുള്ള ക്യാഷ്"); }

QString AppLocalizations::lastClosing(const QString& amount, const QString& date) const {
  return (ml_ ? QString::fromUtf8("അവസാന നീക്കിയിരിപ്പ് ") : QStringLiteral("Last closing ")) + amount +
         QString::fromUtf8(" · ") + date;
}

QString AppLocalizations::lastRate(const QString& rate) const {
  return (ml_ ? QString::fromUtf8("കഴിഞ്ഞത് ") : QStringLiteral("Last ")) + rate;
}

QString AppLocalizations::sameAsYesterday() const { return t("Same as yesterday", "ഇന്നലത്തെ പോലെ"); }

QString AppLocalizations::skip() const { return t("Skip", "ഒഴിവാക്കുക"); }

QString AppLocalizations::openingKeptElsewhere() const {
  return t("Today's cash in hand was already set on another device; that amount was kept.",
           "ഇന്നത്തെ കയ്യിലുള്ള ക്യാഷ് മറ്റൊരു ഉപകരണത്തിൽ നേരത്തേ ചേർത്തിരുന്നു; ആ തുക തന്നെ നിലനിർത്തി.");
}

QString AppLocalizations::countStock() const { return t("Count stock", "സ്റ്റോക്ക് തൂക്കുക"); }

QString AppLocalizations::weightLoss() const { return t("Weight loss", "തൂക്കക്കുറവ്"); }

QString AppLocalizations::inShopNow() const { return t("In shop now", "കടയിൽ ഇപ്പോൾ"); }

QString AppLocalizations::weightLost() const { return t("Weight lost", "കുറഞ്ഞ തൂക്കം"); }

QString AppLocalizations::bookAndLoss(const QString& stock, const QString& loss) const {
  return ml_ ? QString::fromUtf8("ബുക്കിൽ ") + stock + QString::fromUtf8(" · കുറവ് ") + loss
             : QStringLiteral("Book ") + stock + QString::fromUtf8(" · Loss ") + loss;
}

QString AppLocalizations::matchesTheBook() const { return t("Matches the book", "ബുക്കുമായി ഒത്തു"); }

QString AppLocalizations::inStockHint(const QString& stock) const {
  return (ml_ ? QString::fromUtf8("സ്റ്റോക്കിൽ: ") : QStringLiteral("In stock: ")) + stock;
}

QString AppLocalizations::moreThanBook() const {
  return t("More than the book: check entries", "ബുക്കിലുള്ളതിലും കൂടുതൽ: എൻട്രികൾ പരിശോധിക്കുക");
}

QString AppLocalizations::otherLanguageName() const { return ml_ ? languageEnglish() : languageMalayalam(); }

QString AppLocalizations::printPermission() const {
  return t("Allow \"Nearby devices\" to print", "പ്രിന്റ് ചെയ്യാൻ \"Nearby devices\" അനുമതി നൽകുക");
}

QString AppLocalizations::printBluetoothOff() const {
  return t("Bluetooth is off. Turn it on to print.", "ബ്ലൂടൂത്ത് ഓഫാണ്. പ്രിന്റ് ചെയ്യാൻ ഓൺ ചെയ്യുക.");
}

QString AppLocalizations::printNotPaired() const {
  return t("The printer is not paired with this phone. Pair it in Bluetooth settings.",
           "പ്രിന്റർ ഈ ഫോണുമായി പെയർ ചെയ്തിട്ടില്ല. ബ്ലൂടൂത്ത് ക്രമീകരണങ്ങളിൽ പെയർ ചെയ്യുക.");
}

QString AppLocalizations::printUnreachable() const {
  return t("Can't reach the printer. Is it on and nearby?", "പ്രിന്ററിലേക്ക് കണക്ട് ആകുന്നില്ല. അത് ഓണാണോ, അടുത്തുണ്ടോ?");
}

QString AppLocalizations::printFailed() const {
  return t("Could not print. Check the printer and the paper.", "പ്രിന്റ് ആയില്ല. പ്രിന്ററും പേപ്പറും നോക്കുക.");
}

QString AppLocalizations::choosePrinter() const {
  return t("Choose a printer in Settings", "ക്രമീകരണങ്ങളിൽ പ്രിന്റർ തിരഞ്ഞെടുക്കുക");
}

QString AppLocalizations::printing() const { return t("Printing…", "പ്രിന്റ് ചെയ്യുന്നു…"); }

QString AppLocalizations::printOnSaveQuestion() const {
  return t("Print a receipt for this bill?", "ഈ ബില്ലിന്റെ രസീത് പ്രിന്റ് ചെയ്യണോ?");
}

QString AppLocalizations::saveAndPrint() const { return t("Save and print", "സൂക്ഷിച്ച് പ്രിന്റ് ചെയ്യുക"); }

QString AppLocalizations::statement() const { return t("Statement", "സ്റ്റേറ്റ്മെന്റ്"); }

QString AppLocalizations::period() const { return t("Period", "കാലയളവ്"); }

QString AppLocalizations::closingBalance() const { return t("Closing balance", "അവസാന ബാക്കി"); }

QString AppLocalizations::details() const { return t("Details", "വിവരങ്ങൾ"); }

QString AppLocalizations::balance() const { return t("Balance", "ബാക്കി"); }

QString AppLocalizations::received() const { return t("Received", "കിട്ടിയത്"); }

QString AppLocalizations::paid() const { return t("Paid", "കൊടുത്തത്"); }

QString AppLocalizations::cash() const { return t("Cash", "ക്യാഷ്"); }

QString AppLocalizations::purchase() const { return t("Purchase", "വാങ്ങൽ"); }

QString AppLocalizations::paidNow() const { return t("Paid now", "ഇപ്പോൾ അടച്ചത്"); }

QString AppLocalizations::pageOf(int page, int count) const {
  return ml_ ? QString::fromUtf8("പേജ് %1 / %2").arg(page).arg(count)
             : QStringLiteral("Page %1 of %2").arg(page).arg(count);
}

QString AppLocalizations::statementOwes(int64_t balance, const QString& party, const QString& business) const {
  if (balance == 0) return settled();
  if (ml_) {
    return balance > 0 ? business + QString::fromUtf8("-ന് ") + party + QString::fromUtf8(" തരാനുള്ളത്")
                       : party + QString::fromUtf8("-ന് ") + business + QString::fromUtf8(" തരാനുള്ളത്");
  }
  return balance > 0 ? party + QStringLiteral(" owes ") + business : business + QStringLiteral(" owes ") + party;
}

QString AppLocalizations::receiptWalkIn() const { return QString::fromUtf8("നേരിട്ട് / പണം"); }

QString AppLocalizations::receiptPhone() const { return QString::fromUtf8("ഫോൺ"); }

QString AppLocalizations::receiptTotal() const { return QString::fromUtf8("ആകെ"); }

QString AppLocalizations::receiptExtra() const { return QString::fromUtf8("അധികം"); }

QString AppLocalizations::receiptThanks() const { return QString::fromUtf8("നന്ദി"); }

QString AppLocalizations::receiptPartyOwes(const QString& party, const QString& business) const {
  if (business.isEmpty()) return party + QString::fromUtf8(" തരാനുള്ളത്");
  return business + QString::fromUtf8("-ന് ") + party + QString::fromUtf8(" തരാനുള്ളത്");
}

QString AppLocalizations::receiptWeOwe(const QString& party, const QString& business) const {
  if (business.isEmpty()) return party + QString::fromUtf8("-ന് കൊടുക്കാനുള്ളത്");
  return party + QString::fromUtf8("-ന് ") + business + QString::fromUtf8(" തരാനുള്ളത്");
}

QString AppLocalizations::partyLabel() const { return t("Party", "പാർട്ടി"); }

QString AppLocalizations::farmerLabel() const { return t("Farmer (name or place)", "കർഷകൻ (പേര് / സ്ഥലം)"); }

QString AppLocalizations::walkIn() const { return t("Walk-in / cash", "നേരിട്ട് / പണം"); }

QString AppLocalizations::tapItemToAdd() const { return t("Tap an item to add a line", "വരി ചേർക്കാൻ ഒരു ഇനം തൊടുക"); }

QString AppLocalizations::addAtLeastOneItem() const { return t("Add at least one item", "ഒരു ഇനമെങ്കിലും ചേർക്കുക"); }

QString AppLocalizations::undo() const { return t("Undo", "പഴയപടിയാക്കുക"); }

QString AppLocalizations::editPurchase() const { return t("Edit purchase", "വാങ്ങൽ തിരുത്തുക"); }

QString AppLocalizations::minimize() const { return t("Minimize", "ചെറുതാക്കുക"); }

QString AppLocalizations::clearBill() const { return t("Clear bill", "ബിൽ മായ്ക്കുക"); }

QString AppLocalizations::billCleared() const { return t("Bill cleared", "ബിൽ മായ്ച്ചു"); }

QString AppLocalizations::keepIt() const { return t("Keep it", "അത് തുടരുക"); }

QString AppLocalizations::typeWeightAndCode() const { return t("Type weight and code", "തൂക്കവും കോഡും ടൈപ്പ് ചെയ്യുക"); }

QString AppLocalizations::codeBoxHint() const { return QStringLiteral("22.5 CC  1.5 DA"); }

QString AppLocalizations::addCodes() const { return t("Add", "ചേർക്കുക"); }

QString AppLocalizations::itemCodes() const { return t("Item codes", "ഇനങ്ങളുടെ കോഡുകൾ"); }

QString AppLocalizations::noItemCodes() const {
  return t("No item has a code yet. Set codes in Stock.", "ഒരു ഇനത്തിനും കോഡ് ഇല്ല. സ്റ്റോക്കിൽ കോഡ് ചേർക്കുക.");
}

QString AppLocalizations::codeExample() const {
  return t("22.5 CC = 22.5 kg coconut. Rate after @: 22.5 CC @38",
           "22.5 CC = 22.5 കി.ഗ്രാം തേങ്ങ. വില @ ന് ശേഷം: 22.5 CC @38");
}

QString AppLocalizations::zeroWeightError() const { return t("Weight must be more than 0", "തൂക്കം 0-ൽ കൂടുതൽ വേണം"); }

QString AppLocalizations::rateMissingError() const { return t("Rate missing after @", "@ ന് ശേഷം വില ഇല്ല"); }

QString AppLocalizations::rateZeroError() const { return t("Rate must be more than 0", "വില 0-ൽ കൂടുതൽ വേണം"); }

QString AppLocalizations::weightTooLarge() const {
  return t("Too large: at most 99,999.999 kg", "വളരെ കൂടുതൽ: പരമാവധി 99,999.999 കിലോ");
}

QString AppLocalizations::amountTooLarge() const {
  return t("Too large: at most ₹99,99,999.99", "വളരെ കൂടുതൽ: പരമാവധി ₹99,99,999.99");
}

QString AppLocalizations::mustBeMoreThanZero() const { return t("Must be more than 0", "0-ൽ കൂടുതൽ വേണം"); }

QString AppLocalizations::digitsOnly() const { return t("Digits only, no letters", "അക്കങ്ങൾ മാത്രം, അക്ഷരങ്ങൾ പാടില്ല"); }

QString AppLocalizations::quantity() const { return t("Quantity", "അളവ്"); }

QString AppLocalizations::more() const { return t("More", "കൂടുതൽ"); }

QString AppLocalizations::bagKg() const { return t("Bag kg", "ചാക്ക് തൂക്കം"); }

QString AppLocalizations::total() const { return t("Total", "ആകെ"); }

QString AppLocalizations::totalKg() const { return t("Total kg", "ആകെ കിലോ"); }

QString AppLocalizations::paidNowPaid() const { return t("Paid now (Paid)", "ഇപ്പോൾ അടച്ചത് (കൊടുത്തത്)"); }

QString AppLocalizations::full() const { return t("Full", "മുഴുവൻ"); }

QString AppLocalizations::account() const { return t("Account", "അക്കൗണ്ട്"); }

QString AppLocalizations::anotherAccount() const { return t("Another account", "മറ്റൊരു അക്കൗണ്ട്"); }

QString AppLocalizations::split() const { return t("Split", "വിഭജനം"); }

QString AppLocalizations::billDeletedNotSaved() const {
  return t("This bill was deleted; changes not saved", "ഈ ബിൽ നീക്കം ചെയ്തു; മാറ്റങ്ങൾ സൂക്ഷിച്ചില്ല");
}

QString AppLocalizations::billSaveFailed() const {
  return t("Could not save the bill. Try again.", "ബിൽ സൂക്ഷിക്കാനായില്ല. വീണ്ടും ശ്രമിക്കുക.");
}

QString AppLocalizations::partyAddFailed() const {
  return t("Could not add the party. Try again.", "പാർട്ടിയെ ചേർക്കാനായില്ല. വീണ്ടും ശ്രമിക്കുക.");
}

QString AppLocalizations::undoFailed() const {
  return t("Could not undo. The bill is still saved.", "പഴയപടിയാക്കാനായില്ല. ബിൽ സൂക്ഷിച്ചിട്ടുണ്ട്.");
}

QString AppLocalizations::dropEditQuestion() const {
  return t("Drop the changes to this bill?", "ഈ ബില്ലിലെ മാറ്റങ്ങൾ ഉപേക്ഷിക്കണോ?");
}

QString AppLocalizations::dropChanges() const { return t("Drop changes", "മാറ്റങ്ങൾ ഉപേക്ഷിക്കുക"); }

QString AppLocalizations::bookDamagedTitle() const { return t("The book needs attention", "ബുക്കിന് ശ്രദ്ധ വേണം"); }

QString AppLocalizations::bookDamagedAtOpening() const {
  return t("The book file is damaged or incomplete, so Kestrava did not open it. Nothing was written to it.",
           "ബുക്ക് ഫയൽ കേടായതോ അപൂർണ്ണമോ ആണ്, അതിനാൽ കെസ്ട്രാവ അത് തുറന്നില്ല. അതിൽ ഒന്നും എഴുതിയിട്ടില്ല.");
}

QString AppLocalizations::bookDamagedWhileOpen() const {
  return t("Kestrava found damage in the book file and has stopped writing to it.",
           "ബുക്ക് ഫയലിൽ കേട് കണ്ടതിനാൽ കെസ്ട്രാവ അതിൽ എഴുതുന്നത് നിർത്തി.");
}

QString AppLocalizations::bookDamagedRestoreAdvice() const {
  return t("Restore your latest backup to go on. Keep the damaged file until the backup works.",
           "തുടരാൻ ഏറ്റവും പുതിയ ബാക്കപ്പ് തിരികെ വയ്ക്കുക. ബാക്കപ്പ് ശരിയാകുന്നതുവരെ കേടായ ഫയൽ സൂക്ഷിക്കുക.");
}

QString AppLocalizations::bookStrayJournalFound() const {
  return t(
      "A journal file left beside the book did not belong to it, so Kestrava set it aside and put the book back as it "
      "was. Nothing was lost.",
      "ബുക്കിനരികിൽ കണ്ട ജേണൽ ഫയൽ ഈ ബുക്കിന്റേതല്ലായിരുന്നു. കെസ്ട്രാവ അത് മാറ്റിവച്ച് ബുക്ക് പഴയതുപോലെ തിരികെ വച്ചു. ഒന്നും നഷ്ടമായില്ല.");
}

QString AppLocalizations::bookStrayJournalRestart() const {
  return t("Start Kestrava again to open the book.", "ബുക്ക് തുറക്കാൻ കെസ്ട്രാവ വീണ്ടും തുടങ്ങുക.");
}

QString AppLocalizations::bookStrayJournalDamagedBefore() const {
  return t(
      "A journal file was found beside the book, and the book itself was already damaged. A safety copy of the book as "
      "it was found is kept.",
      "ബുക്കിനരികിൽ ഒരു ജേണൽ ഫയൽ കണ്ടു, ബുക്ക് നേരത്തേ തന്നെ കേടായിരുന്നു. കണ്ടതുപോലെയുള്ള ബുക്കിന്റെ ഒരു സുരക്ഷാ പകർപ്പ് സൂക്ഷിച്ചിട്ടുണ്ട്.");
}

QString AppLocalizations::bookFileLabel() const { return t("Book file:", "ബുക്ക് ഫയൽ:"); }

QString AppLocalizations::bookSetAsideLabel() const { return t("Set aside:", "മാറ്റിവച്ചത്:"); }

QString AppLocalizations::bookSafetyCopyLabel() const { return t("Safety copy:", "സുരക്ഷാ പകർപ്പ്:"); }

QString AppLocalizations::startFailedBookReadOnly() const {
  return t("The book file cannot be written. Check that the file and its folder may be changed.",
           "ബുക്ക് ഫയലിൽ എഴുതാനാകില്ല. ഫയലും അതിന്റെ ഫോൾഡറും മാറ്റാൻ അനുവാദമുണ്ടോ എന്ന് നോക്കുക.");
}

QString AppLocalizations::newEntry() const { return t("New entry", "പുതിയ എൻട്രി"); }

QString AppLocalizations::soldAllOfIt() const { return t("Sold all of it", "മുഴുവൻ വിറ്റു"); }

QString AppLocalizations::leftGoesAsLoss(const QString& kg) const {
  return ml_ ? QString::fromUtf8("ബാക്കി ") + kg + QString::fromUtf8(" തൂക്കക്കുറവായി")
             : kg + QStringLiteral(" left goes as weight loss");
}

QString AppLocalizations::paidNowWith(bool sale) const {
  return paidNow() + QStringLiteral(" (") + (sale ? received() : paid()) + QStringLiteral(")");
}

QString AppLocalizations::pickedCount(int n, const QString& total) const {
  return QString::number(n) + (ml_ ? QString::fromUtf8(" തിരഞ്ഞെടുത്തു · ") : QStringLiteral(" selected · ")) + total;
}

QString AppLocalizations::sameReceiptOnly() const {
  return t("Only bills of the same party and kind can go on one receipt",
           "ഒരേ ആളുടെ ഒരേ തരം ബില്ലുകൾ മാത്രമേ ഒരു രസീതിൽ വരൂ");
}

QString AppLocalizations::pendingSpaced(const QString& amount) const { return pending() + QLatin1Char(' ') + amount; }

QString AppLocalizations::extraSpaced(const QString& amount) const {
  return t("Extra", "അധികം") + QLatin1Char(' ') + amount;
}

QString AppLocalizations::balanceOf(const QString& amount) const { return balance() + QStringLiteral(": ") + amount; }

QString AppLocalizations::toReceive() const { return t("To receive", "കിട്ടാനുള്ളത്"); }

QString AppLocalizations::toPay() const { return t("To pay", "കൊടുക്കാനുള്ളത്"); }

QString AppLocalizations::partyInUse() const {
  return t("This party has trades or payments. Delete those first.",
           "ഈ പാർട്ടിക്ക് ഇടപാടുകളോ പണമിടപാടുകളോ ഉണ്ട്. ആദ്യം അവ ഡിലീറ്റ് ചെയ്യുക.");
}

QString AppLocalizations::shareStatement() const { return t("Share statement", "സ്റ്റേറ്റ്മെന്റ് അയയ്ക്കുക"); }

QString AppLocalizations::ledgerTitle() const { return t("Ledger", "കണക്ക്"); }

QString AppLocalizations::couldNotShareStatement() const {
  return t("Could not share the statement", "സ്റ്റേറ്റ്മെന്റ് അയയ്ക്കാനായില്ല");
}

QString AppLocalizations::lineDeleteRefused() const {
  return t("This entry could not be deleted", "ഈ എൻട്രി നീക്കം ചെയ്യാനായില്ല");
}

QString AppLocalizations::profit() const { return t("Profit", "ലാഭം"); }

QString AppLocalizations::purchases() const { return t("Purchases", "വാങ്ങിയത്"); }

QString AppLocalizations::sales() const { return t("Sales", "വിറ്റത്"); }

QString AppLocalizations::dayBook() const { return t("Day book", "ദിവസക്കണക്ക്"); }

QString AppLocalizations::exchangeChip() const { return t("Exchange", "എക്സ്ചേഞ്ച്"); }

QString AppLocalizations::itemWise() const { return t("Item-wise", "ഇനം തിരിച്ച്"); }

QString AppLocalizations::itemColumn() const { return t("Item", "ഇനം"); }

QString AppLocalizations::bought() const { return t("Bought", "വാങ്ങി"); }

QString AppLocalizations::sold() const { return t("Sold", "വിറ്റു"); }

QString AppLocalizations::exchanges() const { return t("Exchanges", "എക്സ്ചേഞ്ചുകൾ"); }

QString AppLocalizations::weightLosses() const { return t("Weight losses", "തൂക്കക്കുറവുകൾ"); }

QString AppLocalizations::countCash() const { return t("Count cash", "ക്യാഷ് എണ്ണുക"); }

QString AppLocalizations::openingCash() const { return t("Opening", "രാവിലത്തെ ക്യാഷ്"); }

QString AppLocalizations::expected() const { return t("Expected", "ഉണ്ടാകേണ്ടത്"); }

QString AppLocalizations::cashIn() const { return t("Cash in", "ക്യാഷ് വന്നത്"); }

QString AppLocalizations::cashOut() const { return t("Cash out", "ക്യാഷ് പോയത്"); }

QString AppLocalizations::countedCash() const { return t("Counted", "എണ്ണിയത്"); }

QString AppLocalizations::difference() const { return t("Difference", "വ്യത്യാസം"); }

QString AppLocalizations::matches() const { return t("Matches", "ശരിയാണ്"); }

QString AppLocalizations::clearCount() const { return t("Clear count", "എണ്ണിയത് മായ്ക്കുക"); }

QString AppLocalizations::expenses() const { return t("Expenses", "ചെലവുകൾ"); }

QString AppLocalizations::expenseWord() const { return t("Expense", "ചെലവ്"); }

QString AppLocalizations::noExpenses() const { return t("No expenses", "ചെലവുകളൊന്നുമില്ല"); }

QString AppLocalizations::setBalance() const { return t("Set balance", "ബാലൻസ് ചേർക്കുക"); }

QString AppLocalizations::moneyIn() const { return t("In", "വന്നത്"); }

QString AppLocalizations::moneyOut() const { return t("Out", "പോയത്"); }

QString AppLocalizations::net() const { return t("Net", "അറ്റ തുക"); }

QString AppLocalizations::purchaseWord() const { return t("Purchase", "വാങ്ങൽ"); }

QString AppLocalizations::cashAdded() const { return t("Cash added", "ചേർത്ത ക്യാഷ്"); }

QString AppLocalizations::bankBalance() const { return t("Balance", "ബാലൻസ്"); }

QString AppLocalizations::clear() const { return t("Clear", "മായ്ക്കുക"); }

QString AppLocalizations::stockValue() const { return t("Stock value", "സ്റ്റോക്ക് മൂല്യം"); }

QString AppLocalizations::setCode() const { return t("Set code", "കോഡ് ചേർക്കുക"); }

QString AppLocalizations::stockBelowZero() const {
  return t("Stock below zero - check entries", "സ്റ്റോക്ക് പൂജ്യത്തിൽ താഴെ - എൻട്രികൾ പരിശോധിക്കുക");
}

QString AppLocalizations::avgCost() const { return t("Avg. cost", "ശരാശരി വില"); }

QString AppLocalizations::latestRate() const { return t("Latest rate", "അവസാന വില"); }

QString AppLocalizations::itemInUse() const {
  return t("This item has trades or weight losses. Delete those first.",
           "ഈ ഇനത്തിന് ഇടപാടുകളോ തൂക്കക്കുറവുകളോ ഉണ്ട്. ആദ്യം അവ ഡിലീറ്റ് ചെയ്യുക.");
}

QString AppLocalizations::setTodaysRates() const { return t("Set today's rates", "ഇന്നത്തെ വില ചേർക്കുക"); }

QString AppLocalizations::ratesNotSetToday() const { return t("Rates not set today", "ഇന്നത്തെ വില ചേർത്തിട്ടില്ല"); }

QString AppLocalizations::longPressToDelete() const {
  return t("Long-press an entry to delete it", "നീക്കം ചെയ്യാൻ എൻട്രിയിൽ അമർത്തിപ്പിടിക്കുക");
}

QString AppLocalizations::createShop() const { return t("Create shop", "ഷോപ്പ് തുടങ്ങുക"); }

QString AppLocalizations::shopName() const { return t("Shop name", "ഷോപ്പിന്റെ പേര്"); }

QString AppLocalizations::shopPlace() const { return t("Place", "സ്ഥലം"); }

QString AppLocalizations::create() const { return t("Create", "തുടങ്ങുക"); }

QString AppLocalizations::shopCancel() const { return t("Cancel", "റദ്ദാക്കുക"); }

QString AppLocalizations::shopNameInvalid() const {
  return t("Enter a shop name (up to 100 letters)", "ഷോപ്പിന്റെ പേര് നൽകുക (100 അക്ഷരം വരെ)");
}

QString AppLocalizations::changeShop() const { return t("Change shop", "ഷോപ്പ് മാറ്റുക"); }

QString AppLocalizations::switchShop() const { return t("Switch", "മാറ്റുക"); }

QString AppLocalizations::switchShopTo(const QString& name) const {
  return ml_ ? QString::fromUtf8("ഈ ഉപകരണം ") + name + QString::fromUtf8(" എന്നതിലേക്ക് മാറ്റണോ?")
             : QStringLiteral("Switch this device to ") + name + QStringLiteral("?");
}

QString AppLocalizations::roleOwner() const { return t("Owner", "ഉടമ"); }

QString AppLocalizations::roleStaff() const { return t("Staff", "ജീവനക്കാരൻ"); }

QString AppLocalizations::members() const { return t("Members", "അംഗങ്ങൾ"); }

QString AppLocalizations::you() const { return t("(you)", "(നിങ്ങൾ)"); }

QString AppLocalizations::remove() const { return t("Remove", "നീക്കുക"); }

QString AppLocalizations::removeMember(const QString& phone) const {
  return ml_ ? phone + QString::fromUtf8(" നെ ഷോപ്പിൽ നിന്ന് നീക്കണോ? അവർക്ക് ഇനി സിങ്ക് ചെയ്യാൻ കഴിയില്ല.")
             : QStringLiteral("Remove ") + phone + QStringLiteral(" from the shop? They can't sync any more.");
}

QString AppLocalizations::inviteMember() const { return t("Invite a member", "ഒരു അംഗത്തെ ക്ഷണിക്കുക"); }

QString AppLocalizations::inviteHint() const {
  return t("They join when they sign in with this number.", "ഈ നമ്പറിൽ സൈൻ ഇൻ ചെയ്യുമ്പോൾ അവർ ഷോപ്പിൽ ചേരും.");
}

QString AppLocalizations::mobileNumber() const { return t("Mobile number", "മൊബൈൽ നമ്പർ"); }

QString AppLocalizations::invite() const { return t("Invite", "ക്ഷണിക്കുക"); }

QString AppLocalizations::invalidMobile() const {
  return t("Enter a 10-digit mobile number", "10 അക്ക മൊബൈൽ നമ്പർ നൽകുക");
}

QString AppLocalizations::invited(const QString& phone) const {
  return ml_ ? phone + QString::fromUtf8(" നെ ക്ഷണിച്ചു") : QStringLiteral("Invited ") + phone;
}

QString AppLocalizations::syncAccount() const { return t("Sync account", "സിങ്ക് അക്കൗണ്ട്"); }

QString AppLocalizations::signInToSyncHint() const {
  return t("Sign in to keep this book on the server and on your other devices.",
           "ഈ ബുക്ക് സെർവറിലും നിങ്ങളുടെ മറ്റ് ഉപകരണങ്ങളിലും സൂക്ഷിക്കാൻ സൈൻ ഇൻ ചെയ്യുക.");
}

QString AppLocalizations::signInToSync() const { return t("Sign in to sync", "സിങ്ക് ചെയ്യാൻ സൈൻ ഇൻ ചെയ്യുക"); }

QString AppLocalizations::signedIn() const { return t("Signed in", "സൈൻ ഇൻ ചെയ്തു"); }

QString AppLocalizations::signedInAs(const QString& phone) const {
  return ml_ ? phone + QString::fromUtf8(" ആയി സൈൻ ഇൻ ചെയ്തു") : QStringLiteral("Signed in as ") + phone;
}

QString AppLocalizations::noShopYet() const { return t("No shop yet", "ഇതുവരെ ഷോപ്പ് ഇല്ല"); }

QString AppLocalizations::chooseAShop() const { return t("Choose a shop", "ഒരു ഷോപ്പ് തിരഞ്ഞെടുക്കുക"); }

QString AppLocalizations::signOut() const { return t("Sign out", "സൈൻ ഔട്ട്"); }

QString AppLocalizations::signOutQuestion() const {
  return t("Sign out? The book stays on this device, but you'll need to sign in again to use it.",
           "സൈൻ ഔട്ട് ചെയ്യണോ? ബുക്ക് ഈ ഉപകരണത്തിൽ തന്നെ ഉണ്ടാകും, പക്ഷേ ഉപയോഗിക്കാൻ വീണ്ടും സൈൻ ഇൻ ചെയ്യണം.");
}

QString AppLocalizations::deleteAccount() const { return t("Delete account", "അക്കൗണ്ട് ഡിലീറ്റ് ചെയ്യുക"); }

QString AppLocalizations::deleteYourAccount() const { return t("Delete your account?", "അക്കൗണ്ട് ഡിലീറ്റ് ചെയ്യണോ?"); }

QString AppLocalizations::deleteAccountExplanation() const {
  return t(
      "• Your name and phone number are removed from the server, and every device is signed out.\n"
      "• A shop where you are the only person is deleted too. Its book is erased from the server after 30 days.\n"
      "• In a shop with others, the bills stay with the shop. If you are its only owner, make someone else an owner "
      "first.\n"
      "• The book on this phone is erased. Export a backup first if you want to keep it.",
      "• നിങ്ങളുടെ പേരും ഫോൺ നമ്പറും സെർവറിൽ നിന്ന് മാറ്റും, എല്ലാ ഉപകരണങ്ങളിൽ നിന്നും സൈൻ ഔട്ട് ആകും.\n"
      "• നിങ്ങൾ മാത്രമുള്ള കടയും ഡിലീറ്റ് ആകും. അതിന്റെ ബുക്ക് 30 ദിവസത്തിന് ശേഷം സെർവറിൽ നിന്ന് മായ്ക്കും.\n"
      "• മറ്റുള്ളവരുള്ള കടയിൽ ബില്ലുകൾ കടയിൽ തന്നെ ഉണ്ടാകും. നിങ്ങൾ മാത്രമാണ് ഉടമയെങ്കിൽ, ആദ്യം മറ്റൊരാളെ ഉടമയാക്കുക.\n"
      "• ഈ ഫോണിലെ ബുക്ക് മായ്ക്കും. സൂക്ഷിക്കണമെങ്കിൽ ആദ്യം ബാക്കപ്പ് എടുക്കുക.");
}

QString AppLocalizations::deleteCodeSentTo(const QString& phone) const {
  return ml_ ? QString::fromUtf8("ഉറപ്പാക്കാൻ, ") + phone + QString::fromUtf8(" എന്ന നമ്പറിലേക്ക് അയച്ച കോഡ് നൽകുക.")
             : QStringLiteral("To confirm, enter the code sent to ") + phone + QStringLiteral(".");
}

QString AppLocalizations::deleteCodeLabel() const { return t("6-digit code", "6 അക്ക കോഡ്"); }

QString AppLocalizations::deleteForEver() const { return t("Delete for ever", "എന്നേക്കുമായി ഡിലീറ്റ് ചെയ്യുക"); }

QString AppLocalizations::onlyOwnerOf(const QString& shops) const {
  return ml_ ? shops + QString::fromUtf8(
                           " എന്ന കടയുടെ ഏക ഉടമ നിങ്ങളാണ്, അതിൽ മറ്റുള്ളവരുമുണ്ട്. ആദ്യം അംഗങ്ങളിൽ ഒരാളെ ഉടമയാക്കുക, അല്ലെങ്കിൽ അവരെ "
                           "നീക്കം ചെയ്യുക.")
             : QStringLiteral("You are the only owner of ") + shops +
                   QStringLiteral(
                       ", and others are in it. Make one of them an owner in Members first, or remove them.");
}

QString AppLocalizations::accountDeleted() const { return t("Account deleted", "അക്കൗണ്ട് ഡിലീറ്റ് ചെയ്തു"); }

QString AppLocalizations::accountDeletedNotErased() const {
  return t("Account deleted, but the book on this phone could not be erased",
           "അക്കൗണ്ട് ഡിലീറ്റ് ചെയ്തു, പക്ഷേ ഈ ഫോണിലെ ബുക്ക് മായ്ക്കാനായില്ല");
}

QString AppLocalizations::kpLastTime() const { return t("Last time ", "കഴിഞ്ഞ തവണ "); }

QString AppLocalizations::kpBag() const { return t("Bag", "ചാക്ക്"); }

QString AppLocalizations::kpBackspace() const { return t("Backspace", "മായ്ക്കുക"); }

QString AppLocalizations::kpSetRate() const { return t("Set rate", "വില ഇടുക"); }

QString AppLocalizations::kpTypeKgThenItem() const {
  return t("Type the kg, then tap an item", "കിലോ അടിച്ച്, ഇനം തൊടുക");
}

QString AppLocalizations::kpNoRate() const { return t("No rate", "വില ഇല്ല"); }

QString AppLocalizations::kpShowFields() const { return t("Show kg, bag kg and rate", "കിലോ, ചാക്ക് കിലോ, വില കാണിക്കുക"); }

QString AppLocalizations::kpHideFields() const { return t("Hide kg, bag kg and rate", "കിലോ, ചാക്ക് കിലോ, വില മറയ്ക്കുക"); }

QString AppLocalizations::kpBagKg() const { return t("bag kg", "ചാക്ക് കിലോ"); }

QString AppLocalizations::kpRatePerKg() const { return t("\u20B9/kg", "വില"); }

QString AppLocalizations::kpLineRemoved() const { return t("Line removed", "വരി നീക്കി"); }

QString AppLocalizations::kpRoundOffSpace() const { return t("Round off ", "റൗണ്ട് ഓഫ് "); }

QString AppLocalizations::kpRatesNotSet() const { return t("Rates not set today", "ഇന്നത്തെ വില ചേർത്തിട്ടില്ല"); }

QString AppLocalizations::kpEditing() const { return t("Editing ", "തിരുത്തുന്നു "); }

QString AppLocalizations::kpNew() const { return t("New", "പുതിയത്"); }

QString AppLocalizations::kpLater() const { return t("Later", "പിന്നീട്"); }

QString AppLocalizations::kpPart() const { return t("Part", "ഭാഗികം"); }

QString AppLocalizations::kpEditLine() const { return t("Edit line", "വരി തിരുത്തുക"); }

QString AppLocalizations::kpRecent() const { return t("Recent", "അടുത്തിടെ"); }

QString AppLocalizations::kpNetWt() const { return t("Net wt", "ആകെ തൂക്കം"); }

QString AppLocalizations::kpBillTotal() const { return t("Bill total", "ബിൽ തുക"); }

QString AppLocalizations::kpNewLine() const { return t("New line", "പുതിയ വരി"); }

QString AppLocalizations::kpClear() const { return t("Clr", "മായ്ക്കുക"); }

QString AppLocalizations::businessName() const { return t("Business name", "സ്ഥാപനത്തിന്റെ പേര്"); }

QString AppLocalizations::businessNamePrompt() const {
  return t("Add your business name. It goes at the top of the statement.",
           "നിങ്ങളുടെ സ്ഥാപനത്തിന്റെ പേര് ചേർക്കുക. അത് സ്റ്റേറ്റ്മെന്റിന്റെ മുകളിൽ വരും.");
}

QString AppLocalizations::wholeRupees() const { return t("Whole rupees", "മുഴുവൻ രൂപ"); }

QString AppLocalizations::bagWeight() const { return t("Bag weight", "ചാക്ക് തൂക്കം"); }

QString AppLocalizations::resetToStandard() const { return t("Reset to standard", "സാധാരണ നിലയിലേക്ക് മാറ്റുക"); }

QString AppLocalizations::bagRuleExplanation() const {
  return t("Taken off the weight of each purchase line. You can change it on any line.",
           "ഓരോ വാങ്ങൽ വരിയുടെയും തൂക്കത്തിൽ നിന്ന് കുറയ്ക്കും. ഏത് വരിയിലും മാറ്റാം.");
}

QString AppLocalizations::unitWeight() const { return t("Unit weight", "യൂണിറ്റ് തൂക്കം"); }

QString AppLocalizations::bagKgPerUnit() const { return t("Bag kg per unit", "യൂണിറ്റിന് ചാക്ക് തൂക്കം"); }

QString AppLocalizations::thresholdForRest() const { return t("Threshold for the rest", "ബാക്കിക്കുള്ള പരിധി"); }

QString AppLocalizations::bagKgBelowThreshold() const { return t("Bag kg below threshold", "പരിധിക്ക് താഴെ ചാക്ക് തൂക്കം"); }

QString AppLocalizations::thresholdBelowUnit() const {
  return t("Threshold must be less than the unit weight", "പരിധി യൂണിറ്റ് തൂക്കത്തേക്കാൾ കുറവായിരിക്കണം");
}

QString AppLocalizations::bagSuffix() const { return t(" bag", " ചാക്ക്"); }

QString AppLocalizations::accountsHeading() const { return t("Accounts", "അക്കൗണ്ടുകൾ"); }

QString AppLocalizations::accountsExplanation() const {
  return t("Cash and the bank accounts you pay and receive through.",
           "പണം കൊടുക്കാനും വാങ്ങാനും ഉപയോഗിക്കുന്ന ക്യാഷും ബാങ്ക് അക്കൗണ്ടുകളും.");
}

QString AppLocalizations::hiddenAccount() const { return t("Hidden", "മറച്ചത്"); }

QString AppLocalizations::addBankAccount() const { return t("Add bank account", "ബാങ്ക് അക്കൗണ്ട് ചേർക്കുക"); }

QString AppLocalizations::rename() const { return t("Rename", "പേര് മാറ്റുക"); }

QString AppLocalizations::moveUp() const { return t("Move up", "മുകളിലേക്ക്"); }

QString AppLocalizations::moveDown() const { return t("Move down", "താഴേക്ക്"); }

QString AppLocalizations::hide() const { return t("Hide", "മറയ്ക്കുക"); }

QString AppLocalizations::show() const { return t("Show", "കാണിക്കുക"); }

QString AppLocalizations::accountInUseReason() const {
  return t("This account has payments, expenses or exchanges. Hide it instead.",
           "ഈ അക്കൗണ്ടിൽ പണമിടപാടുകളോ ചെലവുകളോ എക്സ്ചേഞ്ചുകളോ ഉണ്ട്. പകരം മറയ്ക്കുക.");
}

QString AppLocalizations::bankAccountName() const { return t("Bank account name", "ബാങ്ക് അക്കൗണ്ടിന്റെ പേര്"); }

QString AppLocalizations::accountNameTaken() const {
  return t("Another account has this name", "ഈ പേരിൽ മറ്റൊരു അക്കൗണ്ട് ഉണ്ട്");
}

QString AppLocalizations::backupHeading() const { return t("Backup", "ബാക്കപ്പ്"); }

QString AppLocalizations::noBackupYet() const { return t("No backup yet", "ഇതുവരെ ബാക്കപ്പ് എടുത്തിട്ടില്ല"); }

QString AppLocalizations::lastBackup(const QString& date) const { return t("Last backup: ", "അവസാന ബാക്കപ്പ്: ") + date; }

QString AppLocalizations::exportBackup() const { return t("Export backup", "ബാക്കപ്പ് എടുക്കുക"); }

QString AppLocalizations::restore() const { return t("Restore", "തിരികെ ചേർക്കുക"); }

QString AppLocalizations::backupFailed() const { return t("Could not make the backup", "ബാക്കപ്പ് എടുക്കാനായില്ല"); }

QString AppLocalizations::backupNotSaved() const { return t("The backup was not saved", "ബാക്കപ്പ് സൂക്ഷിച്ചില്ല"); }

QString AppLocalizations::backupTooNew() const {
  return t("This backup is from a newer version of the app. Update the app first.",
           "ഈ ബാക്കപ്പ് ആപ്പിന്റെ പുതിയ പതിപ്പിലേതാണ്. ആദ്യം ആപ്പ് പുതുക്കുക.");
}

QString AppLocalizations::notABackup() const {
  return t("This file is not a Kestrava backup, or it is damaged", "ഇത് Kestrava ബാക്കപ്പ് ഫയൽ അല്ല, അല്ലെങ്കിൽ കേടായതാണ്");
}

QString AppLocalizations::restoreQuestion() const {
  return t("This replaces all data in the app with the backup. Continue?",
           "ആപ്പിലെ എല്ലാ വിവരങ്ങളും മാറ്റി ബാക്കപ്പിലേത് വരും. തുടരണോ?");
}

QString AppLocalizations::restoreShopRowsComeBack() const {
  return t(
      "This book syncs with your shop. Bills and entries saved in the shop after this backup come back with "
      "the next sync.",
      "ഈ ബുക്ക് കടയുമായി സിങ്ക് ചെയ്യുന്നതാണ്. ഈ ബാക്കപ്പിന് ശേഷം കടയിൽ സേവ് ചെയ്ത ബില്ലുകളും എൻട്രികളും "
      "അടുത്ത സിങ്കിൽ തിരികെ വരും.");
}

QString AppLocalizations::backupRestored() const { return t("Backup restored", "ബാക്കപ്പ് തിരികെ ചേർത്തു"); }

QString AppLocalizations::restoreFailed() const {
  return t("Could not restore. Your data was not changed.", "തിരികെ ചേർക്കാനായില്ല. നിങ്ങളുടെ വിവരങ്ങൾ മാറിയിട്ടില്ല.");
}

QString AppLocalizations::restoreFailedKept(const QString& file) const {
  return ml_ ? QString::fromUtf8("തിരികെ ചേർക്കാനായില്ല. പഴയ വിവരങ്ങൾ ഈ ഫയലിൽ സൂക്ഷിച്ചിട്ടുണ്ട്: ") + file
             : QStringLiteral("Could not restore. Your earlier data is kept in this file: ") + file;
}

QString AppLocalizations::copyNotDeleted(const QString& file) const {
  return ml_ ? QString::fromUtf8("ബുക്കിന്റെ ഒരു പകർപ്പ് ഡിലീറ്റ് ചെയ്യാനായില്ല: ") + file
             : QStringLiteral("A copy of the book could not be deleted: ") + file;
}

QString AppLocalizations::couldNotReadFile() const {
  return t("Could not read the chosen file", "തിരഞ്ഞെടുത്ത ഫയൽ വായിക്കാനായില്ല");
}

QString AppLocalizations::chooseAnotherFile() const { return t("Choose another file", "വേറെ ഫയൽ"); }

QString AppLocalizations::ownFileNotATarget() const {
  return t(
      "This file is Kestrava's own book, or a copy Kestrava keeps of it. Saving over it would destroy your "
      "records, so nothing was saved. Choose another name or folder.",
      "ഈ ഫയൽ കെസ്ട്രാവയുടെ സ്വന്തം ബുക്കോ കെസ്ട്രാവ സൂക്ഷിക്കുന്ന അതിന്റെ പകർപ്പോ ആണ്. ഇതിനു മുകളിൽ സൂക്ഷിച്ചാൽ "
      "നിങ്ങളുടെ കണക്കുകൾ നഷ്ടമാകും, അതിനാൽ ഒന്നും സൂക്ഷിച്ചില്ല. മറ്റൊരു പേരോ ഫോൾഡറോ തിരഞ്ഞെടുക്കുക.");
}

QString AppLocalizations::bookIsNotABackup() const {
  return t("This is Kestrava's book file itself, or one of its working files, not a backup. Choose a backup file.",
           "ഇത് കെസ്ട്രാവയുടെ ബുക്ക് ഫയൽ തന്നെയോ അതിന്റെ പ്രവർത്തന ഫയലുകളിൽ ഒന്നോ ആണ്, ബാക്കപ്പ് അല്ല. ഒരു ബാക്കപ്പ് "
           "ഫയൽ തിരഞ്ഞെടുക്കുക.");
}

QString AppLocalizations::restoreABackup() const { return t("Restore a backup", "ഒരു ബാക്കപ്പ് തിരികെ ചേർക്കുക"); }

QString AppLocalizations::backupsFolderLabel() const {
  return t("Backups and safety copies are usually in:", "ബാക്കപ്പുകളും സുരക്ഷാ പകർപ്പുകളും സാധാരണ ഇവിടെയാണ്:");
}

QString AppLocalizations::restoreOverBrokenBookQuestion() const {
  return t(
      "This puts the backup in place of the book file. The book file as it is now is kept beside it as a "
      "copy, not deleted. Continue?",
      "ഇത് ബുക്ക് ഫയലിന്റെ സ്ഥാനത്ത് ബാക്കപ്പ് വയ്ക്കും. ഇപ്പോഴുള്ള ബുക്ക് ഫയൽ ഡിലീറ്റ് ചെയ്യാതെ ഒരു പകർപ്പായി "
      "അരികിൽ സൂക്ഷിക്കും. തുടരണോ?");
}

QString AppLocalizations::saveACopy() const { return t("Save a copy…", "ഒരു പകർപ്പ് സൂക്ഷിക്കുക…"); }

QString AppLocalizations::chooseAFile() const { return t("Choose a file", "ഒരു ഫയൽ തിരഞ്ഞെടുക്കുക"); }

QString AppLocalizations::fileNameLabel() const { return t("File name:", "ഫയലിന്റെ പേര്:"); }

QString AppLocalizations::lookInLabel() const { return t("Look in:", "ഫോൾഡർ:"); }

QString AppLocalizations::fileTypeLabel() const { return t("Files of type:", "ഫയൽ തരം:"); }

QString AppLocalizations::openFile() const { return t("Open", "തുറക്കുക"); }

QString AppLocalizations::replaceBookQuestion() const {
  return t(
      "This shop already has a book on the server. This phone's book will be saved as a backup file, then "
      "replaced by the shop's book.",
      "ഈ കടയ്ക്ക് സെർവറിൽ ഇതിനകം ഒരു ബുക്ക് ഉണ്ട്. ഈ ഫോണിലെ ബുക്ക് ഒരു ബാക്കപ്പ് ഫയലായി സൂക്ഷിച്ച ശേഷം കടയുടെ "
      "ബുക്ക് പകരം വരും.");
}

QString AppLocalizations::notNow() const { return t("Not now", "ഇപ്പോൾ വേണ്ട"); }

QString AppLocalizations::replaceBook() const { return t("Replace", "മാറ്റുക"); }

QString AppLocalizations::bookReplaced() const {
  return t("Book replaced. The shop's book comes with the next sync.", "ബുക്ക് മാറ്റി. അടുത്ത സിങ്കിൽ കടയുടെ ബുക്ക് വരും.");
}

QString AppLocalizations::bookReplacedNotReopened() const {
  return t("The book was replaced, but it could not be opened again. Close Kestrava and open it again.",
           "ബുക്ക് മാറ്റി, പക്ഷേ വീണ്ടും തുറക്കാനായില്ല. കെസ്ട്രാവ അടച്ച് വീണ്ടും തുറക്കുക.");
}

QString AppLocalizations::notReplacedNoBackup() const {
  return t("Not replaced: the backup file wasn't saved.", "മാറ്റിയില്ല: ബാക്കപ്പ് ഫയൽ സൂക്ഷിച്ചില്ല.");
}

QString AppLocalizations::checkingShopBook() const { return t("Checking the shop's book…", "കടയുടെ ബുക്ക് പരിശോധിക്കുന്നു…"); }

QString AppLocalizations::bookIsShopBook() const {
  return t("This phone's book is the shop's book", "ഈ ഫോണിലെ ബുക്ക് കടയുടെ ബുക്കാണ്");
}

QString AppLocalizations::bookNotShopBook() const {
  return t("This phone's book isn't the shop's book, so it won't sync.",
           "ഈ ഫോണിലെ ബുക്ക് കടയുടെ ബുക്കല്ല, അതിനാൽ സിങ്ക് ആകില്ല.");
}

QString AppLocalizations::bookNotLinkedYet() const { return t("Book not linked yet. ", "ബുക്ക് ഇതുവരെ ബന്ധിപ്പിച്ചിട്ടില്ല. "); }

QString AppLocalizations::useShopBook() const { return t("Use the shop's book", "കടയുടെ ബുക്ക് ഉപയോഗിക്കുക"); }

QString AppLocalizations::tryAgain() const { return t("Try again", "വീണ്ടും ശ്രമിക്കുക"); }

QString AppLocalizations::syncingNow() const { return t("Syncing…", "സിങ്ക് ചെയ്യുന്നു…"); }

QString AppLocalizations::notSynced() const { return t("Not synced. ", "സിങ്ക് ആയില്ല. "); }

QString AppLocalizations::notSyncedYet() const { return t("Not synced yet", "ഇതുവരെ സിങ്ക് ചെയ്തിട്ടില്ല"); }

QString AppLocalizations::syncedAt(const QString& time) const {
  return ml_ ? time + QString::fromUtf8("-ന് സിങ്ക് ചെയ്തു") : QStringLiteral("Synced at ") + time;
}

QString AppLocalizations::changesWaiting(int count) const {
  if (count == 1) return t("1 change waiting to sync", "1 മാറ്റം സിങ്കിനായി കാത്തിരിക്കുന്നു");
  return QString::number(count) + t(" changes waiting to sync", " മാറ്റങ്ങൾ സിങ്കിനായി കാത്തിരിക്കുന്നു");
}

QString AppLocalizations::changesRefused(int count) const {
  if (count == 1) return t("1 change was refused by the server", "1 മാറ്റം സെർവർ നിരസിച്ചു");
  return QString::number(count) + t(" changes were refused by the server", " മാറ്റങ്ങൾ സെർവർ നിരസിച്ചു");
}

QString AppLocalizations::syncNow() const { return t("Sync now", "ഇപ്പോൾ സിങ്ക് ചെയ്യുക"); }

QString AppLocalizations::changesHeld(int count) const {
  if (count == 1)
    return t("1 change can't sync: it points at a row this book doesn't have",
             "1 മാറ്റം സിങ്ക് ആകില്ല: ഈ ബുക്കിൽ ഇല്ലാത്ത ഒരു വരിയെ അത് സൂചിപ്പിക്കുന്നു");
  return QString::number(count) + t(" changes can't sync: they point at rows this book doesn't have",
                                    " മാറ്റങ്ങൾ സിങ്ക് ആകില്ല: ഈ ബുക്കിൽ ഇല്ലാത്ത വരികളെ അവ സൂചിപ്പിക്കുന്നു");
}

QString AppLocalizations::showHeldRows() const { return t("Show them", "അവ കാണിക്കുക"); }

QString AppLocalizations::hideHeldRows() const { return t("Hide them", "അവ മറയ്ക്കുക"); }

QString AppLocalizations::heldNeedsMissing(const QString& row, const QString& parent) const {
  return ml_ ? row + QString::fromUtf8(": ഈ ബുക്കിൽ ഇല്ലാത്ത ഒരു ") + parent + QString::fromUtf8(" വരി വേണം")
             : row + QStringLiteral(": needs a ") + parent + QStringLiteral(" row this book doesn't have");
}

QString AppLocalizations::heldNeedsHeld(const QString& row, const QString& parent) const {
  return ml_ ? row + QString::fromUtf8(": സിങ്ക് ആകാത്ത ഒരു ") + parent + QString::fromUtf8(" വരി വേണം")
             : row + QStringLiteral(": needs a ") + parent + QStringLiteral(" row that can't sync");
}

}  // namespace kestrava
