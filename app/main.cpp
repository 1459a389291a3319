// The application's entry, exported from app.so for the runner. The command-line arguments are
// handed to Qt only; the application reads none of them.
#include <QApplication>

#include "root/start_up.h"
#include "ui/theme.h"

#ifdef _WIN32
#include <QAbstractNativeEventFilter>
#include <QTimer>

#include "ui/app_window.h"
#include "windows/win32_support.h"

namespace {
// The window messages of the runner's own window that Qt 6.4's Windows plug-in leaves alone: the
// title bar follows the user's light or dark choice when the colourisation changes, and a change
// of the installed fonts has the system's fonts read again.
class RunnerMessageFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) kestrava::win32::ApplyTitleBarTheme(msg->hwnd);
    if (msg->message == WM_FONTCHANGE && !fontReloadDue_) {
      // Sent to every top-level window: read once, after the message.
      fontReloadDue_ = true;
      const HWND window = msg->hwnd;
      QTimer::singleShot(0, [this, window] {
        fontReloadDue_ = false;
        // The interface fonts Qt takes from Windows (messages, menus, tool tips) are read again
        // only on a theme change; no public call asks for it.
        PostMessageW(window, WM_THEMECHANGED, 0, 0);
        kestrava::AppWindow::reloadSystemFonts();
      });
    }
    return false;
  }

 private:
  bool fontReloadDue_ = false;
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
  RunnerMessageFilter runnerMessages;
  app.installNativeEventFilter(&runnerMessages);
#endif
  // The exit code depends on how the start went, so the start-up ends the loop itself.
  QApplication::setQuitOnLastWindowClosed(false);
  kestrava::theme::buildTheme(app);
  kestrava::StartUp start;
  // Queued: a start that ends at once asks before the loop runs.
  QObject::connect(
      &start, &kestrava::StartUp::exitRequested, &app, [](int code) { QCoreApplication::exit(code); },
      Qt::QueuedConnection);
  start.run();
  return QApplication::exec();
}
