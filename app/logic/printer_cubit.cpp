/*
 * Reads the printer settings at construction and, on save, writes all of them to the preferences
 * before publishing. A key that is missing or of another type reads as its default.
 */
#include "logic/printer_cubit.h"

namespace kestrava {

PrinterSettings PrinterCubit::read(const Preferences& prefs) {
  PrinterSettings s;
  s.address = prefs.getString(QStringLiteral("printerAddress"));
  s.name = prefs.getString(QStringLiteral("printerName")).value_or(QString());
  s.askToPrint = prefs.getBool(QStringLiteral("askToPrint")).value_or(true);
  // An empty optional is unequal to "en", so a missing language gives true, as does any text but
  // "en".
  s.malayalam = prefs.getString(QStringLiteral("receiptLanguage")) != QStringLiteral("en");
  s.largePrint = prefs.getBool(QStringLiteral("largePrint")).value_or(true);
  return s;
}

PrinterCubit::PrinterCubit(const Preferences& prefs) : StateHolder(read(prefs)), prefs_(prefs) {}

void PrinterCubit::save(PrinterSettings s) {
  if (s.address) {
    prefs_.setString(QStringLiteral("printerAddress"), *s.address);
  } else {
    // Removed, not stored as empty text, so read finds no address again.
    prefs_.remove(QStringLiteral("printerAddress"));
  }
  prefs_.setString(QStringLiteral("printerName"), s.name);
  prefs_.setBool(QStringLiteral("askToPrint"), s.askToPrint);
  prefs_.setString(QStringLiteral("receiptLanguage"), s.malayalam ? QStringLiteral("ml") : QStringLiteral("en"));
  prefs_.setBool(QStringLiteral("largePrint"), s.largePrint);
  publish(std::move(s));
}

}  // namespace kestrava
