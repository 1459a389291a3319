#pragma once
// Whether printing is offered here, and the print question asked before a new bill is saved.
// On the desktop printing is never offered: no print action, no printer settings, no question.
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "printing/printer_service.h"

class QWidget;

namespace kestrava {

class BookGeneration;

enum class SaveChoice { save, saveAndPrint };

// The printer service of the window that holds `context`: one per window, made on first use over
// the desktop's platform (which offers no printing). Tests install another.
PrinterService& printerServiceOf(const QWidget* context);
void installPrinterService(QWidget* window, std::shared_ptr<PrinterService> service);

// Whether this platform prints; false on the desktop whatever printer settings are stored.
bool canPrint(const QWidget* context);

// Asked before a new bill is saved: `save` at once where printing is not offered or the
// ask-to-print setting is off; otherwise a question with Cancel, Save and Save and print.
// Nothing means the trader backed out, and the caller saves nothing. `gen` (the setting's holder)
// may be null: the question is asked.
QCoro::Task<std::optional<SaveChoice>> askPrintOnSave(QWidget* context, BookGeneration* gen);

}  // namespace kestrava
