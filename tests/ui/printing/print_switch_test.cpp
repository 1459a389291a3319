/*
 * Checks when saving a bill asks about printing, and what each answer returns. The window's own
 * service on desktop offers no printing, so there the question settles on a plain save without a
 * dialog; other tests install a service that does offer it, which must happen before the question
 * starts. answerWith carries the dialog tests: it starts the question, waits for the dialog, acts
 * on it and hands back the choice, where an empty one means the user backed out.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "../shell_fixture.h"
#include "l10n/app_localizations.h"
#include "logic/printer_cubit.h"
#include "support/await_task.h"
#include "ui/app_window.h"
#include "ui/overlay_host.h"
#include "ui/printing/print_flow.h"
#include "ui/printing/print_switch.h"

namespace kestrava {
namespace {

using testing::Root;

// A printer service that offers printing, for the question's own behaviour.
struct OffersPrinting : PrinterService {
  // This is enough for canPrint: paired() returns no device and the tests choose no printer
  // address, yet the question is still asked.
  bool offersPrinting() const override { return true; }
  QCoro::Task<> print(QString, QByteArray) override { co_return; }
  QCoro::Task<std::vector<PrinterDevice>> paired() override { co_return std::vector<PrinterDevice>{}; }
};

// Starts the question and answers it with `act` once the dialog is up.
std::optional<SaveChoice> answerWith(Root& root, const std::function<void(QWidget* dialog)>& act) {
  // The last question's dialog is gone first.
  EXPECT_TRUE(testing::waitFor([&] { return !root.find<QWidget>(QStringLiteral("printOnSaveDialog")); }));
  // The outer optional is empty until the question ends; the inner one is empty when the user
  // backed out. A single optional could not tell the two apart while waiting.
  std::optional<std::optional<SaveChoice>> answer;
  QCoro::connect(askPrintOnSave(&root.window(), &root.gen()), &root.window(),
                 [&](std::optional<SaveChoice> c) { answer = c; });
  QWidget* dialog = nullptr;
  EXPECT_TRUE(testing::waitFor([&] { return (dialog = root.find<QWidget>(QStringLiteral("printOnSaveDialog"))); }));
  // An EXPECT does not stop the function, so a dialog that never came must be kept from `act`,
  // which uses the pointer.
  if (!dialog) return std::nullopt;
  act(dialog);
  EXPECT_TRUE(testing::waitFor([&] { return answer.has_value(); }));
  return answer.value_or(std::nullopt);
}

TEST(PrintSwitch, DesktopNeverOffersPrinting) {
  Root root;
  EXPECT_FALSE(canPrint(&root.window()));
  EXPECT_EQ(&printerServiceOf(&root.window()), &printerServiceOf(root.window().page()));  // one per window
  auto ask = askPrintOnSave(&root.window(), &root.gen());
  EXPECT_EQ(test::wait(std::move(ask)), SaveChoice::save);
  EXPECT_TRUE(openOverlays(&root.window()).isEmpty());

  // Whatever printer settings are stored, still no printing.
  PrinterSettings stored = root.gen().printer().state();
  stored.address = QStringLiteral("AA:01");
  root.gen().printer().save(stored);
  EXPECT_FALSE(canPrint(&root.window()));
  // The env still carries the stored address; it is the service that offers no printing.
  const PrintEnv env = printEnvOf(&root.window(), &root.gen());
  EXPECT_EQ(env.address, QStringLiteral("AA:01"));
  EXPECT_FALSE(env.printer->offersPrinting());
}

TEST(PrintSwitch, PrintBillWithoutAPrinterAsksForOne) {
  Root root;
  // No bill has this id, yet the message is about the printer: a missing address ends the print
  // before the bill matters.
  auto printing = printBill(&root.window(), &root.gen(), "no-such-bill");
  test::wait(std::move(printing));
  EXPECT_TRUE(root.window().snack()->isVisible());
  EXPECT_EQ(root.window().snack()->text(), "Choose a printer in Settings");
}

TEST(PrintSwitch, QuestionWherePrintingIsOffered) {
  for (bool ml : {false, true}) {
    Root root;
    root.window().setLocalizations(appLocalizations(ml));
    installPrinterService(&root.window(), std::make_shared<OffersPrinting>());
    ASSERT_TRUE(canPrint(&root.window()));
    EXPECT_EQ(answerWith(root,
                         [&](QWidget* dialog) {
                           // Taken before the click, since the click ends the question and the
                           // dialog goes away.
                           testing::saveShot(&root.window(), ml ? QStringLiteral("print_on_save_ml")
                                                                : QStringLiteral("print_on_save_en"));
                           EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("printOnSavePrint"))->text(),
                                     appLocalizations(ml).saveAndPrint());
                           QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("printOnSavePrint")),
                                             Qt::LeftButton);
                         }),
              SaveChoice::saveAndPrint);
    EXPECT_EQ(answerWith(root,
                         [&](QWidget* dialog) {
                           QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("printOnSaveSave")),
                                             Qt::LeftButton);
                         }),
              SaveChoice::save);
    // Backing out: the caller saves nothing.
    EXPECT_EQ(answerWith(root,
                         [&](QWidget* dialog) {
                           // The key goes to the print button inside the dialog and must back out
                           // of the question, not press the button.
                           QTest::keyClick(dialog->findChild<QPushButton*>(QStringLiteral("printOnSavePrint")),
                                           Qt::Key_Escape);
                         }),
              std::nullopt);
    EXPECT_EQ(answerWith(root,
                         [&](QWidget* dialog) {
                           QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("printOnSaveCancel")),
                                             Qt::LeftButton);
                         }),
              std::nullopt);
  }
}

TEST(PrintSwitch, AskToPrintOffSavesWithoutAsking) {
  Root root;
  PrinterSettings s = root.gen().printer().state();
  s.askToPrint = false;
  root.gen().printer().save(s);
  // save() must also reach the stored settings, not just the cubit's state.
  EXPECT_EQ(PrinterCubit::read(root.app->settings()), s);
  // With printing on offer, the plain save below can only come from askToPrint being off, not from
  // a service that cannot print.
  installPrinterService(&root.window(), std::make_shared<OffersPrinting>());
  auto ask = askPrintOnSave(&root.window(), &root.gen());
  EXPECT_EQ(test::wait(std::move(ask)), SaveChoice::save);
  EXPECT_TRUE(openOverlays(&root.window()).isEmpty());
}

}  // namespace
}  // namespace kestrava
