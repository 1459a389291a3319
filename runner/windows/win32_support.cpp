/*
 * Gives the Windows start-up code its text conversion, console, COM, DPI, theme and message
 * handling as mostly independent functions. They meet in the window's life: MonitorDpiAt feeds
 * ScaledFrame for the first size, ApplyTitleBarTheme colours the new window, and RunMessageLoop
 * dispatches messages to a window procedure that is expected to offer them to HandleRunnerMessage
 * first. That handler calls ApplyTitleBarTheme again when the colours change. Failures mostly turn
 * into a default or an empty result instead of an error, so callers get no reason for them.
 */
#ifdef _WIN32

#include "win32_support.h"

#include <dwmapi.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace kestrava::win32 {

namespace {
constexpr size_t kMaxConverted = 0x7FFF;
constexpr DWORD kDarkModeAttribute = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
}  // namespace

std::string Utf16ToUtf8(const wchar_t* text) {
  if (!text) return {};
  const int length = static_cast<int>(wcsnlen(text, kMaxConverted));
  // The first call only measures. WC_ERR_INVALID_CHARS makes it return 0 for an unpaired surrogate
  // instead of putting in a replacement character, and a length of 0 returns 0 too, so both end as
  // empty text. As the length is passed explicitly, no terminator is counted in the result.
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  const int written =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), needed, nullptr, nullptr);
  if (written == 0) return {};
  return out;
}

std::vector<std::string> ArgumentsAsUtf8(const wchar_t* commandLine) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(commandLine, &count);
  if (!argv) return out;
  // Starts at 1 to leave out the program path. A failed conversion still adds an empty string,
  // which keeps the later positions right.
  for (int i = 1; i < count; ++i) out.push_back(Utf16ToUtf8(argv[i]));
  // CommandLineToArgvW returns the pointers and their texts in one block, so a single LocalFree
  // releases everything; the strings were copied into out before.
  LocalFree(argv);
  return out;
}

std::vector<std::string> ArgumentsAsUtf8() { return ArgumentsAsUtf8(GetCommandLineW()); }

void OpenConsoleForDebugger() {
  // Fails when the process already has a console, and the streams are then left as they are.
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  // The error stream falls back to the output stream's descriptor, which did reopen.
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}

void AttachConsoleOrOpenForDebugger() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenConsoleForDebugger();
}

ComApartment::ComApartment() { (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

ComApartment::~ComApartment() {
  if (uninitialize_) CoUninitialize();
}

Frame ScaledFrame(POINT origin, SIZE size, UINT dpi) {
  const double scale = dpi / 96.0;
  return Frame{static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
               static_cast<int>(size.cx * scale), static_cast<int>(size.cy * scale)};
}

UINT MonitorDpiAt(POINT point) {
  // A point outside every monitor still gives the nearest one, so the handle can be used for the
  // query.
  HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  UINT dpi = 0;
  // GetDpiForMonitor lives in Shcore (Windows 8.1 and later); older systems answer the default.
  if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (auto fn = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))) {
      UINT x = 0, y = 0;
      if (SUCCEEDED(fn(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y))) dpi = x;
    }
    FreeLibrary(shcore);
  }
  // Reached when the library, the function or the query failed. The screen's own DPI is used then,
  // and 96 if there is no screen context either.
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    if (screen) {
      dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
      ReleaseDC(nullptr, screen);
    }
  }
  return dpi == 0 ? 96 : dpi;
}

std::optional<DWORD> ReadAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

void ApplyTitleBarTheme(HWND window, DwmSetAttribute setter) {
  const std::optional<DWORD> light = ReadAppsUseLightTheme();
  if (!light) return;
  const BOOL dark = *light == 0 ? TRUE : FALSE;
  // Without a setter from the caller the real DWM function is used. Its result is ignored, so a
  // system that does not know the attribute keeps its title bar.
  if (!setter) setter = &DwmSetWindowAttribute;
  setter(window, kDarkModeAttribute, &dark, sizeof dark);
}

bool HandleRunnerMessage(HWND window, UINT message, WPARAM, LPARAM lparam, DwmSetAttribute setter) {
  switch (message) {
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window, setter);
      return true;
    case WM_DPICHANGED: {
      const auto* r = reinterpret_cast<const RECT*>(lparam);
      // The suggested RECT holds edges, while SetWindowPos wants a size, hence the subtractions.
      // The flags keep the window's stacking place and do not activate it.
      SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return true;
    }
    default:
      return false;
  }
}

int RunMessageLoop() {
  MSG msg;
  BOOL got;
  // GetMessageW answers -1 on an error; that ends the loop as well.
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return got == 0 ? static_cast<int>(msg.wParam) : 1;
}

}  // namespace kestrava::win32

#endif
