/*
 * Fills the table of words a receipt is composed with, and picks the message for a failed print.
 * The fixed words are looked up once and kept as UTF-8, while amounts and the two balance
 * sentences are functions that format their arguments on every call.
 */
#include "printing/print_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/format.h"

namespace kestrava {

namespace {
std::string utf8(const QString& s) { return s.toStdString(); }
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

const ReceiptWords& malayalamWords() {
  // Made on the first call and shared from then on; C++ runs this initialiser once even if several
  // threads arrive together.
  static const ReceiptWords words = [] {
    const auto ml = lookupAppLocalizations(QStringLiteral("ml"));
    ReceiptWords w;
    w.purchase = utf8(ml->purchase());
    w.sale = utf8(ml->sale());
    w.walkIn = utf8(ml->receiptWalkIn());
    w.phone = utf8(ml->receiptPhone());
    w.roundOff = utf8(ml->roundOff());
    w.total = utf8(ml->receiptTotal());
    w.paid = utf8(ml->paid());
    w.received = utf8(ml->received());
    w.pending = utf8(ml->pending());
    w.extra = utf8(ml->receiptExtra());
    w.balance = utf8(ml->pending());  // one word for what is pending and what is left
    w.thanks = utf8(ml->receiptThanks());
    w.kg = "kg";
    w.bag = utf8(ml->bagWord());
    w.minus = "\u2212";
    w.money = [](int64_t p) { return utf8(format::money(p)); };
    w.signedMoney = [](int64_t p) { return utf8(format::signedMoney(p)); };
    // The two sentences are built after `ml` has gone out of scope, so they hold on to this object
    // instead; it has to live as long as the static words.
    const AppLocalizations& texts = appLocalizations(true);
    w.partyOwes = [&texts](const std::string& party, const std::string& business) {
      return utf8(texts.receiptPartyOwes(q(party), q(business)));
    };
    w.weOwe = [&texts](const std::string& party, const std::string& business) {
      return utf8(texts.receiptWeOwe(q(party), q(business)));
    };
    return w;
  }();
  return words;
}

QString printErrorText(const AppLocalizations& m, PrintError error) {
  switch (error) {
    case PrintError::permission:
      return m.printPermission();
    case PrintError::off:
      return m.printBluetoothOff();
    case PrintError::notPaired:
      return m.printNotPaired();
    case PrintError::unreachable:
      return m.printUnreachable();
    case PrintError::failed:
      return m.printFailed();
  }
  // Reached only by a value outside the enumerators, which the switch does not catch.
  return m.printFailed();
}

}  // namespace kestrava
