// Stands in for the Qt application library in the cross-built check: it makes a top-level window
// the way the application does (title, scaled frame, title-bar theme), records the arguments it
// was given, and closes the window at once or fails as the check asks.
#include "../win32_support.h"

#include <cstdio>
#include <cstring>

using namespace kestrava::win32;

namespace {
LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (HandleRunnerMessage(w, m, wp, lp)) return 0;
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}
}  // namespace

extern "C" __declspec(dllexport) int kestrava_app_main(int argc, char** argv) {
  if (FILE* f = std::fopen("stub_args.txt", "wb")) {
    for (int i = 0; i < argc; ++i) std::fprintf(f, "[%s]\n", argv[i]);
    std::fclose(f);
  }
  if (GetEnvironmentVariableW(L"STUB_FAIL", nullptr, 0) > 0) return 1;
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
  wc.lpszClassName = L"KestravaStub";
  RegisterClassW(&wc);
  const Frame f = ScaledFrame(POINT{10, 10}, SIZE{1280, 720}, MonitorDpiAt(POINT{10, 10}));
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"Kestrava", WS_OVERLAPPEDWINDOW, f.x, f.y, f.width, f.height, nullptr,
                           nullptr, wc.hInstance, nullptr);
  if (!w) return 1;
  ApplyTitleBarTheme(w);
  PostMessageW(w, WM_CLOSE, 0, 0);
  return RunMessageLoop();
}
