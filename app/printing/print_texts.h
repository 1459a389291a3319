#pragma once
// The Malayalam receipt words and the texts shown for print failures.
#include <QString>

#include "domain/receipt.h"
#include "printing/printer_service.h"

namespace kestrava {

class AppLocalizations;

// Made once from the Malayalam messages; money in the application's rupee format.
const ReceiptWords& malayalamWords();

// The failure's text in the language of `messages`.
QString printErrorText(const AppLocalizations& messages, PrintError error);

}  // namespace kestrava
