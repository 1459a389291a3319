#pragma once
// Printing a saved bill: the bill as receipt data, composed in English or Malayalam, as text or
// picture lines, encoded and sent through the printer queue, with the trader told what happens
// in the message bar. Reached only where printing is offered (never on the desktop).
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/receipt.h"
#include "domain/receipt_print_lines.h"
#include "logic/business_cubit.h"
#include "logic/ledger_state.h"
#include "printing/printer_service.h"

class QWidget;

namespace kestrava {

class AppLocalizations;
class BookGeneration;
class LedgerCubit;

// The message bar as the print flow uses it.
class PrintMessageBar {
 public:
  virtual ~PrintMessageBar() = default;
  virtual void hide() = 0;
  // A message with an action stays until it is dismissed; one without goes after the usual time.
  virtual void show(const QString& text, const QString& actionLabel = QString(), std::function<void()> action = {}) = 0;
};

// Everything the flow reads from the screen it starts on.
struct PrintEnv {
  const AppLocalizations* messages = nullptr;  // the interface language
  PrinterService* printer = nullptr;
  std::optional<QString> address;  // the chosen printer
  bool malayalam = true;           // receipt language
  bool large = true;               // large print
  std::shared_ptr<PrintMessageBar> bar;
  std::function<void()> openSettings;  // the "Settings" action of the no-printer message
  std::shared_ptr<PrintClock> clock;
  LedgerCubit* ledger = nullptr;
  BusinessInfo business;
};

// The environment of a place in the main window: the generation's ledger, business details and
// printer settings (none when `gen` is null), the window's printer service and message bar.
PrintEnv printEnvOf(QWidget* context, BookGeneration* gen);

// How long the Undo offer after a save lasts; a receipt printed right after a save waits it out,
// so a bill taken back by Undo is never printed.
inline constexpr std::chrono::milliseconds kUndoOfferTime{1000};

// The printable lines, or nothing when there is nothing to print.
using ReceiptBuild = std::function<QCoro::Task<std::optional<std::vector<PrintLine>>>()>;

QCoro::Task<> printReceipt(PrintEnv env, ReceiptBuild build, bool quiet = false);
// `quiet` (the save flows): no progress message, and the receipt waits out the Undo offer first.
QCoro::Task<> printBill(PrintEnv env, std::string billId, bool quiet = false);
QCoro::Task<> printBill(QWidget* context, BookGeneration* gen, std::string billId, bool quiet = false);

// The bill as a receipt's data, from the ledger state; nothing when the bill is not there.
std::optional<ReceiptData> billReceipt(const LedgerState& state, const BusinessInfo& business,
                                       const std::string& billId, bool malayalam);

}  // namespace kestrava
