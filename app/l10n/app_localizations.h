#pragma once
// The interface texts in English and Malayalam: one object per language.
#include <QString>
#include <cstdint>
#include <memory>

namespace kestrava {

class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;

  // "en" or "ml".
  QString localeName() const;
  bool isMl() const { return ml_; }

  // Messages that take values.
  QString billRow(const QString& number, const QString& text) const;
  QString billOfN(int index, int count) const;
  QString cashCountedChange(const QString& date) const;
  QString roundOffSaveAnyway(const QString& signedAmount) const;
  QString onlyInStock(const QString& stock, const QString& itemName) const;
  QString roundOffLine(const QString& signedAmount) const;
  QString rest(const QString& amount) const;

  // Application and start-up.
  QString startFailedTitle() const;
  QString alreadyRunning() const;
  QString startFailedPrefs() const;
  QString startFailedDeviceId() const;
  QString startFailedBook() const;
  QString startFailedBookTooNew() const;
  QString startFailedBookUpgrade() const;
  QString startFailedBookNotDb() const;
  QString startFailedKept() const;
  QString close() const;
  // A settings change stays in memory and is written again with the next change.
  QString settingsNotSaved() const;

  // Gate.
  QString chooseLanguageMl() const;
  QString chooseLanguageEn() const;
  QString languageMalayalam() const;
  QString languageEnglish() const;
  QString signInHeading() const;
  QString signInBody() const;
  QString signIn() const;
  QString chooseShopHeading() const;

  // Items setup.
  QString yourItems() const;
  QString itemsSetupHint() const;
  QString addItem() const;
  QString continueLabel() const;

  // Home shell.
  QString tabHome() const;
  QString tabSummary() const;
  QString tabTrades() const;
  QString tabStock() const;
  QString tabParties() const;
  QString tabRates() const;
  QString segmentEntry() const;
  QString newSale() const;
  QString showPurchasePanel() const;
  QString settings() const;
  QString newPurchase() const;
  QString addParty() const;
  QString addRate() const;
  QString sale() const;

  // Dialogs.
  QString cancel() const;
  QString deleteLabel() const;
  QString deleteThisEntry() const;
  QString change() const;
  QString save() const;
  QString saveAnyway() const;
  QString ok() const;
  QString select() const;
  QString edit() const;
  QString required() const;
  QString enterValidNumber() const;
  QString finalAmount() const;
  QString exact() const;

  // Shared controls and formats.
  QString owesYou() const;
  QString youOwe() const;
  QString settled() const;
  QString noEntriesYet() const;
  QString listHint() const;
  QString roundOff() const;
  QString roundOffReset() const;
  QString pending() const;
  QString date() const;
  QString today() const;
  QString yesterday() const;
  QString thisWeek() const;
  QString thisMonth() const;
  QString pickDates() const;
  // The two calendars of the range picker.
  QString rangeStart() const;
  QString rangeEnd() const;
  QString all() const;
  QString kgUnit() const;
  QString bagWord() const;
  QString netWeight() const;
  // Book forms: the shared frame and field rules.
  QString cashWord() const;
  QString noteOptional() const;
  QString amount() const;
  QString mustBeLessThanWeight() const;
  QString couldNotSave() const;
  QString entryGoneElsewhere() const;

  // Payment form.
  QString paymentTitle() const;
  QString editEntry() const;
  QString receivedWord() const;
  QString paidWord() const;
  QString receivedWith() const;
  QString paidWith() const;

  // Exchange form.
  QString exchangeTitle() const;
  QString editExchange() const;
  QString fromAccount() const;
  QString toAccount() const;
  QString person() const;
  QString pickTwoAccounts() const;

  // Expense form.
  QString newExpense() const;
  QString editExpense() const;

  // Cash-added form.
  QString addCash() const;
  QString editCashAdded() const;

  // Party form.
  QString editParty() const;
  QString partyName() const;
  QString phone() const;
  QString place() const;
  QString openingBalance() const;
  QString openingBalanceHint() const;

  // Item form.
  QString editItem() const;
  QString nameEnglish() const;
  QString nameMalayalam() const;
  QString code() const;
  QString codeHint() const;
  QString openingStock() const;
  QString openingStockCost() const;
  QString codeLettersOnly() const;
  QString alreadyUsedBy(const QString& name) const;
  QString codeUsedElsewhere() const;

  // Rate forms.
  QString itemLabel() const;
  QString rate() const;
  QString perKg() const;
  QString marketOptional() const;
  QString todaysRatesForm() const;
  QString cashInHandForm() const;
  QString lastClosing(const QString& amount, const QString& date) const;
  QString lastRate(const QString& rate) const;
  QString sameAsYesterday() const;
  QString skip() const;
  QString openingKeptElsewhere() const;

  // Stock count form.
  QString countStock() const;
  QString weightLoss() const;
  QString inShopNow() const;
  QString weightLost() const;
  QString bookAndLoss(const QString& stock, const QString& loss) const;
  QString matchesTheBook() const;
  QString inStockHint(const QString& stock) const;
  QString moreThanBook() const;

  // The other language's own name, as the language chip shows it.
  QString otherLanguageName() const;

  // Receipts, printing and statements.
  QString printPermission() const;
  QString printBluetoothOff() const;
  QString printNotPaired() const;
  QString printUnreachable() const;
  QString printFailed() const;
  QString choosePrinter() const;
  QString printing() const;
  QString printOnSaveQuestion() const;
  QString saveAndPrint() const;
  QString statement() const;
  QString period() const;
  QString closingBalance() const;
  QString details() const;
  QString balance() const;
  QString received() const;
  QString paid() const;
  QString cash() const;
  QString purchase() const;
  QString paidNow() const;
  // "Page 2 of 3", "പേജ് 2 / 3".
  QString pageOf(int page, int count) const;
  // Who owes whom on a statement; zero is settled.
  QString statementOwes(int64_t balance, const QString& party, const QString& business) const;
  // The Malayalam receipt's words (receipts in English use their own ASCII set).
  QString receiptWalkIn() const;
  QString receiptPhone() const;
  QString receiptTotal() const;
  QString receiptExtra() const;
  QString receiptThanks() const;
  // Malayalam receipt balance lines: the party owes the shop, the shop owes the party.
  QString receiptPartyOwes(const QString& party, const QString& business) const;
  QString receiptWeOwe(const QString& party, const QString& business) const;
  // Purchase entry: the form, its code box, line editors and footer, the paid-with sheet, the
  // side sheet and the inline panel.
  QString addNamed(const QString& name) const;
  QString savedAmount(const QString& amount) const;
  QString billInProgress(const QString& name) const;
  QString unknownCodeError(const QString& code) const;
  QString noItemCodeError(const QString& text) const;
  QString noWeightError(const QString& code) const;
  QString cantReadError(const QString& text) const;
  QString todayRate(const QString& amount) const;
  QString extraToBalance(const QString& amount) const;
  QString pendingAmount(const QString& amount) const;
  QString splitAddsUp(const QString& amount) const;
  QString partyLabel() const;
  QString farmerLabel() const;
  QString walkIn() const;
  QString tapItemToAdd() const;
  QString addAtLeastOneItem() const;
  QString undo() const;
  QString editPurchase() const;
  QString minimize() const;
  QString clearBill() const;
  QString billCleared() const;
  QString keepIt() const;
  QString typeWeightAndCode() const;
  QString codeBoxHint() const;
  QString addCodes() const;
  QString itemCodes() const;
  QString noItemCodes() const;
  QString codeExample() const;
  QString zeroWeightError() const;
  QString rateMissingError() const;
  QString rateZeroError() const;
  // A figure beyond the entry limits, naming the limit.
  QString weightTooLarge() const;
  QString amountTooLarge() const;
  QString mustBeMoreThanZero() const;
  QString digitsOnly() const;
  QString quantity() const;
  QString more() const;
  QString bagKg() const;
  QString total() const;
  QString totalKg() const;
  QString paidNowPaid() const;
  QString full() const;
  QString account() const;
  QString anotherAccount() const;
  QString split() const;
  QString billDeletedNotSaved() const;
  QString billSaveFailed() const;
  QString partyAddFailed() const;
  QString undoFailed() const;
  QString dropEditQuestion() const;
  QString dropChanges() const;

  // Damaged-book page and the book's safety at opening.
  QString bookDamagedTitle() const;
  QString bookDamagedAtOpening() const;
  QString bookDamagedWhileOpen() const;
  QString bookDamagedRestoreAdvice() const;
  QString bookStrayJournalFound() const;
  QString bookStrayJournalRestart() const;
  QString bookStrayJournalDamagedBefore() const;
  QString bookFileLabel() const;
  QString bookSetAsideLabel() const;
  QString bookSafetyCopyLabel() const;
  QString startFailedBookReadOnly() const;

  // ---- trades, parties and the party page ----
  QString newEntry() const;
  QString soldAllOfIt() const;
  QString leftGoesAsLoss(const QString& kg) const;
  QString paidNowWith(bool sale) const;
  QString pickedCount(int n, const QString& total) const;
  QString sameReceiptOnly() const;
  QString pendingSpaced(const QString& amount) const;
  QString extraSpaced(const QString& amount) const;
  QString balanceOf(const QString& amount) const;
  QString toReceive() const;
  QString toPay() const;
  QString partyInUse() const;
  QString shareStatement() const;
  QString ledgerTitle() const;
  QString couldNotShareStatement() const;
  QString lineDeleteRefused() const;

  // Book screens: summary, day book, bank balance, stock and rates.
  QString profit() const;
  QString purchases() const;
  QString sales() const;
  QString lastBackupDaysAgo(int days) const;
  QString dayBook() const;
  QString exchangeChip() const;
  QString itemWise() const;
  QString itemColumn() const;
  QString bought() const;
  QString sold() const;
  QString exchanges() const;
  QString fromTo(const QString& from, const QString& to) const;
  QString weightLosses() const;
  QString countCash() const;
  QString openingCash() const;
  QString expected() const;
  QString cashIn() const;
  QString cashOut() const;
  QString countedCash() const;
  QString difference() const;
  QString matches() const;
  QString clearCount() const;
  QString expenses() const;
  QString expenseWord() const;
  QString noExpenses() const;
  QString setBalance() const;
  QString moneyIn() const;
  QString moneyOut() const;
  QString net() const;
  QString balanceSetOn(const QString& date) const;
  QString purchaseWord() const;
  QString exchangeFrom(const QString& account) const;
  QString exchangeTo(const QString& account) const;
  QString cashAdded() const;
  QString bankBalance() const;
  QString clear() const;
  QString stockValue() const;
  QString setCode() const;
  QString stockBelowZero() const;
  QString avgCost() const;
  QString latestRate() const;
  QString itemInUse() const;
  QString setTodaysRates() const;
  QString ratesNotSetToday() const;
  QString longPressToDelete() const;

  // Shops, members and the account panel.
  QString createShop() const;
  QString shopName() const;
  QString shopPlace() const;
  QString create() const;
  QString shopCancel() const;
  QString shopNameInvalid() const;
  QString changeShop() const;
  QString switchShop() const;
  QString switchShopTo(const QString& name) const;
  QString roleOwner() const;
  QString roleStaff() const;
  QString members() const;
  QString you() const;
  QString remove() const;
  QString removeMember(const QString& phone) const;
  QString inviteMember() const;
  QString inviteHint() const;
  QString mobileNumber() const;
  QString invite() const;
  QString invalidMobile() const;
  QString invited(const QString& phone) const;
  QString syncAccount() const;
  QString signInToSyncHint() const;
  QString signInToSync() const;
  QString signedIn() const;
  QString signedInAs(const QString& phone) const;
  QString noShopYet() const;
  QString chooseAShop() const;
  QString signOut() const;
  QString signOutQuestion() const;
  QString deleteAccount() const;
  // Account deletion.
  QString deleteYourAccount() const;
  QString deleteAccountExplanation() const;
  QString deleteCodeSentTo(const QString& phone) const;
  QString deleteCodeLabel() const;
  QString deleteForEver() const;
  QString onlyOwnerOf(const QString& shops) const;
  QString accountDeleted() const;
  QString accountDeletedNotErased() const;
  // Keypad entry screen.
  QString kpLastTime() const;
  QString kpBag() const;
  QString kpBackspace() const;
  QString kpSetRate() const;
  QString kpTypeKgThenItem() const;
  QString kpNoRate() const;
  QString kpShowFields() const;
  QString kpHideFields() const;
  QString kpBagKg() const;
  QString kpRatePerKg() const;
  QString kpLineRemoved() const;
  QString kpRoundOffSpace() const;
  QString kpRatesNotSet() const;
  QString kpEditing() const;
  QString kpNew() const;
  QString kpLater() const;
  QString kpPart() const;
  QString kpEditLine() const;
  QString kpRecent() const;
  QString kpNetWt() const;
  QString kpBillTotal() const;
  QString kpNewLine() const;
  QString kpClear() const;
  // Settings form, accounts and backup sections, and the desktop's file dialogs.
  QString businessName() const;
  QString businessNamePrompt() const;
  QString wholeRupees() const;
  QString bagWeight() const;
  QString resetToStandard() const;
  QString bagRuleExplanation() const;
  QString unitWeight() const;
  QString bagKgPerUnit() const;
  QString thresholdForRest() const;
  QString bagKgBelowThreshold() const;
  QString thresholdBelowUnit() const;
  // After the deduction in a worked example.
  QString bagSuffix() const;
  QString accountsHeading() const;
  QString accountsExplanation() const;
  QString hiddenAccount() const;
  QString addBankAccount() const;
  QString rename() const;
  QString moveUp() const;
  QString moveDown() const;
  QString hide() const;
  QString show() const;
  QString accountInUseReason() const;
  QString bankAccountName() const;
  QString accountNameTaken() const;
  QString backupHeading() const;
  QString noBackupYet() const;
  QString lastBackup(const QString& date) const;
  QString exportBackup() const;
  QString restore() const;
  QString backupFailed() const;
  QString backupNotSaved() const;
  QString backupTooNew() const;
  QString notABackup() const;
  QString restoreQuestion() const;
  // Before the restore question on a book that syncs with a shop: the sync puts the shop's rows back.
  QString restoreShopRowsComeBack() const;
  QString backupRestored() const;
  QString restoreFailed() const;
  // The restore failed and the earlier book could not be put back in place; it is kept as `file`.
  QString restoreFailedKept(const QString& file) const;
  // After the erase, for each scratch copy of the book that could not be deleted.
  QString copyNotDeleted(const QString& file) const;
  QString couldNotReadFile() const;
  // A file the trader chose in a save or open dialog that is the book's own.
  QString chooseAnotherFile() const;
  QString ownFileNotATarget() const;
  QString bookIsNotABackup() const;
  // The restore offered on the page of a book that could not be opened.
  QString restoreABackup() const;
  QString backupsFolderLabel() const;
  QString restoreOverBrokenBookQuestion() const;
  QString saveACopy() const;
  QString chooseAFile() const;
  // The labels of the save and open dialogs.
  QString fileNameLabel() const;
  QString lookInLabel() const;
  QString fileTypeLabel() const;
  QString openFile() const;

  // Shop-book link and sync lines.
  QString replaceBookQuestion() const;
  QString notNow() const;
  QString replaceBook() const;
  QString bookReplaced() const;
  // The book was emptied for the shop, but opening it again failed.
  QString bookReplacedNotReopened() const;
  QString notReplacedNoBackup() const;
  QString checkingShopBook() const;
  QString bookIsShopBook() const;
  QString bookNotShopBook() const;
  QString bookNotLinkedYet() const;
  QString useShopBook() const;
  QString tryAgain() const;
  QString syncingNow() const;
  QString notSynced() const;
  QString notSyncedYet() const;
  QString syncedAt(const QString& time) const;
  QString changesWaiting(int count) const;
  QString changesRefused(int count) const;
  QString syncNow() const;
  // Rows kept back from the sync because they point at rows the book does not have.
  QString changesHeld(int count) const;
  QString showHeldRows() const;
  QString hideHeldRows() const;
  // One held row: its table and id, and the table of the row it needs.
  QString heldNeedsMissing(const QString& row, const QString& parent) const;
  QString heldNeedsHeld(const QString& row, const QString& parent) const;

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
