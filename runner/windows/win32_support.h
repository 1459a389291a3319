#pragma once
// The Windows-only pieces of the program, free of Qt so they can be cross-built and exercised under
// wine on a machine that has no Qt for Windows. The Qt entry calls them behind #ifdef _WIN32.
#ifdef _WIN32

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrava::win32 {

// UTF-16 → UTF-8, strict: an absent or empty text, or one holding an invalid sequence (an unpaired
// surrogate), gives the empty text. At most 32767 characters are converted.
std::string Utf16ToUtf8(const wchar_t* text);

// The process's command-line arguments after the program's own path, as UTF-8. An argument that
// cannot be converted stays in its place as the empty text.
std::vector<std::string> ArgumentsAsUtf8();
// The same for a given command line, so the splitting can be tested apart from the process.
std::vector<std::string> ArgumentsAsUtf8(const wchar_t* commandLine);

// A new console with the standard streams pointed at it (for a run under a debugger).
void OpenConsoleForDebugger();
// Writes to the parent's console when started from one; under a debugger without one, makes one.
void AttachConsoleOrOpenForDebugger();

// COM for the main thread, apartment-threaded, for the lifetime of the object. The result of the
// initialisation is not looked at; the end runs only when the object is told the run went well.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  // A failed start leaves COM as it is (the program is ending anyway).
  void skipUninitialize() { uninitialize_ = false; }

 private:
  bool uninitialize_ = true;
};

// The window's outer frame in physical pixels: logical origin and size times DPI / 96, each
// truncated toward zero.
struct Frame {
  int x;
  int y;
  int width;
  int height;
};
Frame ScaledFrame(POINT origin, SIZE size, UINT dpi);

// The DPI of the monitor nearest to a point (96 when the system cannot say).
UINT MonitorDpiAt(POINT point);

// The per-user choice "AppsUseLightTheme"; none when the value is missing or not a DWORD.
std::optional<DWORD> ReadAppsUseLightTheme();

// Sets DWMWA_USE_IMMERSIVE_DARK_MODE from the theme choice: dark when the value is 0, light
// otherwise, untouched when there is no value. The setter is a parameter so tests can record it.
using DwmSetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
void ApplyTitleBarTheme(HWND window, DwmSetAttribute setter = nullptr);

// The window messages that concern the runner itself, handled the same way for any top-level
// window: the colourisation change re-applies the title-bar theme, a DPI change moves the window to
// the rectangle the system suggests. Answers true when the message was one of them.
bool HandleRunnerMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DwmSetAttribute setter = nullptr);

// Runs the thread's message loop until the quit message; answers its exit code.
int RunMessageLoop();

}  // namespace kestrava::win32

#endif
