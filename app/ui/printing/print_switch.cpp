/*
 * Keeps one printer service per window and, before a save, finds out whether to print as well. The
 * service hangs on the window as a child object, so a lookup goes from a widget to its window and
 * through that window's children. The question is skipped, with a plain save as the answer, when
 * the service offers no printing or the setting is off; otherwise the coroutine waits for the
 * overlay's answer.
 */
#include "ui/printing/print_switch.h"

#include <QPushButton>
#include <QWidget>

#include "l10n/app_localizations.h"
#include "logic/printer_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/dialog_box.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

// Holds a window's printer service; a child of the window, so it lives as long as the window.
class PrinterServiceHolder : public QObject {
 public:
  explicit PrinterServiceHolder(QObject* parent, std::shared_ptr<PrinterService> service)
      : QObject(parent), service(std::move(service)) {
    setObjectName(QStringLiteral("printerServiceHolder"));
  }
  std::shared_ptr<PrinterService> service;
};

// The holder has no Q_OBJECT macro, so qobject_cast could not tell it apart; dynamic_cast does,
// among the window's direct children only.
PrinterServiceHolder* holderOf(QWidget* window) {
  for (QObject* child : window->children()) {
    if (auto* h = dynamic_cast<PrinterServiceHolder*>(child)) return h;
  }
  return nullptr;
}

}  // namespace

void installPrinterService(QWidget* window, std::shared_ptr<PrinterService> service) {
  if (PrinterServiceHolder* h = holderOf(window)) {
    // A swap drops this holder's share of the old service, so references from printerServiceOf
    // should be fetched anew afterwards.
    h->service = std::move(service);
    return;
  }
  new PrinterServiceHolder(window, std::move(service));
}

PrinterService& printerServiceOf(const QWidget* context) {
  // Without a widget there is no window to hang a holder on, so such callers share one static
  // service.
  if (!context) {
    static BluetoothPrinterService desktop;
    return desktop;
  }
  QWidget* window = context->window();
  PrinterServiceHolder* h = holderOf(window);
  if (!h) h = new PrinterServiceHolder(window, std::make_shared<BluetoothPrinterService>());
  return *h->service;
}

bool canPrint(const QWidget* context) { return printerServiceOf(context).offersPrinting(); }

QCoro::Task<std::optional<SaveChoice>> askPrintOnSave(QWidget* context, BookGeneration* gen) {
  if (!canPrint(context)) co_return SaveChoice::save;
  if (gen && !gen->printer().state().askToPrint) co_return SaveChoice::save;

  const AppLocalizations& t = l10nOf(context);
  QPushButton* cancel = makeButton(t.cancel(), "text", QStringLiteral("printOnSaveCancel"));
  QPushButton* save = makeButton(t.save(), "outlined", QStringLiteral("printOnSaveSave"));
  QPushButton* print = makeButton(t.saveAndPrint(), "filled", QStringLiteral("printOnSavePrint"));
  // The Malayalam labels are long: the main action gets a row of its own.
  Overlay* o =
      showQuestion(context, QStringLiteral("printOnSaveDialog"),
                   dialogText(t.printOnSaveQuestion(), theme::TextStyle::bodyLarge), {{cancel, save}, {print}}, 440);
  QObject::connect(cancel, &QPushButton::clicked, o, [o] { o->dismiss(); });
  QObject::connect(save, &QPushButton::clicked, o, [o] { o->finish(int(SaveChoice::save)); });
  QObject::connect(print, &QPushButton::clicked, o, [o] { o->finish(int(SaveChoice::saveAndPrint)); });
  print->setFocus();
  const QVariant answer = co_await Overlay::answer(o);
  // This test must come before the cast: an invalid QVariant converts to 0, which is
  // SaveChoice::save, and backing out would then save the bill.
  if (!answer.isValid()) co_return std::nullopt;
  co_return static_cast<SaveChoice>(answer.toInt());
}

}  // namespace kestrava
