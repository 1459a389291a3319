// The application's entry, exported from app.so for the runner. The command-line arguments are
// handed to Qt only; the application reads none of them.
#include <QApplication>

#include "root/start_up.h"
#include "ui/theme.h"

extern "C" __attribute__((visibility("default"))) int kestrava_app_main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrava"));
  QApplication::setOrganizationName(QStringLiteral("Morvadel"));
  // The exit code depends on how the start went, so the start-up ends the loop itself.
  QApplication::setQuitOnLastWindowClosed(false);
  kestrava::theme::buildTheme(app);
  kestrava::StartUp start;
  QObject::connect(&start, &kestrava::StartUp::exitRequested, &app, [](int code) { QCoreApplication::exit(code); });
  start.run();
  return QApplication::exec();
}
