// The application's entry, exported from app.so for the runner. The command-line arguments are
// handed to Qt only; the application reads none of them.
#include <QApplication>

#include "root/start_up.h"
#include "ui/theme.h"

#ifdef _WIN32
#include <QAbstractNativeEventFilter>

#include "windows/win32_support.h"

namespace {
// The title bar follows the user's light or dark choice when the colourisation changes.
class TitleBarThemeFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) kestrava::win32::ApplyTitleBarTheme(msg->hwnd);
    return false;
  }
};
}  // namespace
#define KESTRAVA_APP_ENTRY extern "C" __declspec(dllexport)
#else
#define KESTRAVA_APP_ENTRY extern "C" __attribute__((visibility("default")))
#endif

KESTRAVA_APP_ENTRY int kestrava_app_main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrava"));
  QApplication::setOrganizationName(QStringLiteral("Morvadel"));
#ifdef _WIN32
  TitleBarThemeFilter titleBar;
  app.installNativeEventFilter(&titleBar);
#endif
  // The exit code depends on how the start went, so the start-up ends the loop itself.
  QApplication::setQuitOnLastWindowClosed(false);
  kestrava::theme::buildTheme(app);
  kestrava::StartUp start;
  QObject::connect(&start, &kestrava::StartUp::exitRequested, &app, [](int code) { QCoreApplication::exit(code); });
  start.run();
  return QApplication::exec();
}
