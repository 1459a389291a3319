// Checks the Windows-only runner pieces on a real Win32 (under wine on the build machine). Plain
// checks, no framework: the program is cross-built with mingw-w64 where no test library is at hand.
#include "../win32_support.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace kestrava::win32;

namespace {

// Both totals are raised only in check(); wmain prints them and turns any failure into exit code
// 1.
int passed = 0;
int failed = 0;

// A failed check is counted and printed but does not stop the run, so code that depends on the
// checked condition has to test it again, as wmain does with probe and testArguments with the list
// size.
void check(bool ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: %s\n", what);
  }
}

// What recordAttribute saw since the last reset. The value starts at -1, which is neither TRUE nor
// FALSE, so a setter that was not called, or was given data of another size, cannot pass for a
// light or dark choice.
struct Recorded {
  int calls = 0;
  DWORD attribute = 0;
  BOOL value = -1;
};
Recorded recorded;

// Has the DwmSetAttribute signature, so it can take the place of the real DWM call. The value is
// copied during the call because data points at a local variable of ApplyTitleBarTheme.
HRESULT WINAPI recordAttribute(HWND, DWORD attribute, LPCVOID data, DWORD size) {
  ++recorded.calls;
  recorded.attribute = attribute;
  if (size == sizeof(BOOL)) recorded.value = *static_cast<const BOOL*>(data);
  return S_OK;
}

constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Writes the real per-user registry value that ReadAppsUseLightTheme reads. With nullopt only the
// value is deleted and the key stays; a key that cannot be opened is passed over, which for a
// missing key already means no value.
void setTheme(std::optional<DWORD> value) {
  if (value) {
    DWORD v = *value;
    RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", REG_DWORD, &v, sizeof v);
  } else {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kThemeKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"AppsUseLightTheme");
      RegCloseKey(key);
    }
  }
}

// Passes recordAttribute along, so a theme change that arrives as a window message is recorded
// like a direct call to ApplyTitleBarTheme.
LRESULT CALLBACK testProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (HandleRunnerMessage(window, message, wparam, lparam, &recordAttribute)) return 0;
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

const wchar_t* registerTestClass() {
  // Static, because the caller goes on using the returned pointer to create windows after this
  // function has ended.
  static const wchar_t name[] = L"KestravaRunnerTest";
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = testProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
  wc.lpszClassName = name;
  RegisterClassW(&wc);
  return name;
}

// The start the program makes: a window of the scaled frame, or exit code 1 when there is none.
int openAndRun(const wchar_t* className, DWORD dpiOverride, Frame* seen, bool closeAtOnce) {
  const POINT origin{10, 10};
  // An override of 0 means the monitor is asked for its DPI.
  const UINT dpi = dpiOverride ? dpiOverride : MonitorDpiAt(origin);
  const Frame f = ScaledFrame(origin, SIZE{1280, 720}, dpi);
  HWND w = CreateWindowExW(0, className, L"Kestrava", WS_OVERLAPPEDWINDOW, f.x, f.y, f.width, f.height, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!w) return 1;
  ApplyTitleBarTheme(w, &recordAttribute);
  RECT r;
  // The rectangle is read before the loop runs, since the posted WM_CLOSE destroys the window
  // there.
  GetWindowRect(w, &r);
  if (seen) *seen = Frame{r.left, r.top, r.right - r.left, r.bottom - r.top};
  // The message waits in the queue until RunMessageLoop fetches it. DefWindowProcW then destroys
  // the window, testProc answers WM_DESTROY with PostQuitMessage(0), and the loop returns 0.
  // Without this post the loop would wait for someone to close the window.
  if (closeAtOnce) PostMessageW(w, WM_CLOSE, 0, 0);
  return RunMessageLoop();
}

void testConversion() {
  check(Utf16ToUtf8(nullptr).empty(), "absent text gives empty");
  check(Utf16ToUtf8(L"").empty(), "empty text gives empty");
  check(Utf16ToUtf8(L"abc") == "abc", "ascii");
  const wchar_t malayalam[] = {0x0D2E, 0x0D32, 0};
  check(Utf16ToUtf8(malayalam) == "\xE0\xB4\xAE\xE0\xB4\xB2", "malayalam");
  const wchar_t pair[] = {0xD83D, 0xDE00, 0};  // U+1F600
  check(Utf16ToUtf8(pair) == "\xF0\x9F\x98\x80", "surrogate pair");
  const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
  check(Utf16ToUtf8(lone).empty(), "unpaired surrogate gives empty");
  // ASCII takes one UTF-8 byte per character, so cutting 40000 characters at the limit leaves
  // exactly 0x7FFF = 32767 bytes.
  std::wstring longText(40000, L'x');
  check(Utf16ToUtf8(longText.c_str()).size() == 0x7FFF, "converted length is bounded");
}

void testArguments() {
  std::wstring line = L"\"C:\\Program Files\\kestrava.exe\" one \"two words\" ";
  // An unpaired low surrogate with spaces on both sides, so it forms an argument of its own. The
  // line splits into five parts, and four remain once the program path is dropped.
  line += wchar_t(0xDC00);
  line += L" last";
  const std::vector<std::string> args = ArgumentsAsUtf8(line.c_str());
  check(args.size() == 4, "program path dropped, four arguments kept");
  if (args.size() == 4) {
    check(args[0] == "one" && args[1] == "two words", "arguments in order");
    check(args[2].empty(), "unconvertible argument stays as empty in its place");
    check(args[3] == "last", "argument after it kept");
  }
  check(ArgumentsAsUtf8(L"prog.exe").empty(), "no arguments");
}

void testScaling() {
  // 144 / 96 = 1.5, so 10 becomes 15, 1280 becomes 1920 and 720 becomes 1080.
  const Frame f = ScaledFrame(POINT{10, 10}, SIZE{1280, 720}, 144);
  check(f.x == 15 && f.y == 15 && f.width == 1920 && f.height == 1080, "144 dpi frame");
  // 120 / 96 = 1.25 turns 10 into 12.5, which shows truncation: rounding up would give 13.
  const Frame g = ScaledFrame(POINT{10, 10}, SIZE{1280, 720}, 120);
  check(g.x == 12 && g.y == 12 && g.width == 1600 && g.height == 900, "120 dpi truncates");
  const Frame h = ScaledFrame(POINT{10, 10}, SIZE{1280, 720}, 96);
  check(h.x == 10 && h.width == 1280 && h.height == 720, "96 dpi unchanged");
}

void testTheme(HWND window) {
  // The last case expects no call at all, so its dark value of -1 is not compared.
  const struct {
    std::optional<DWORD> value;
    int calls;
    BOOL dark;
  } cases[] = {{0, 1, TRUE}, {1, 1, FALSE}, {std::nullopt, 0, -1}};
  for (const auto& c : cases) {
    setTheme(c.value);
    recorded = Recorded{};
    ApplyTitleBarTheme(window, &recordAttribute);
    check(recorded.calls == c.calls, "title-bar attribute set only when the value exists");
    if (c.calls) check(recorded.attribute == 20 && recorded.value == c.dark, "dark when 0, light otherwise");
    // The colourisation message applies the current choice again.
    recorded = Recorded{};
    // SendMessageW returns only after testProc has handled the message, so the record can be
    // checked right away.
    SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    check(recorded.calls == c.calls, "colourisation change re-applies the theme");
  }
}

}  // namespace

int wmain(int, wchar_t**) {
  testConversion();
  testArguments();
  testScaling();

  const wchar_t* cls = registerTestClass();
  HWND probe = CreateWindowExW(0, cls, L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  check(probe != nullptr, "a window can be made");
  if (probe) {
    testTheme(probe);
    // A DPI change moves the window to the suggested rectangle.
    RECT suggested{40, 50, 40 + 640, 50 + 480};
    SendMessageW(probe, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT now;
    GetWindowRect(probe, &now);
    check(now.left == 40 && now.top == 50 && now.right - now.left == 640, "dpi change applies suggested rect");
    DestroyWindow(probe);
    MSG drain;
    // Destroying the probe made testProc post a quit message. It has to be taken out of the queue
    // here, or the loop in openAndRun would fetch it and end before its own window was closed.
    while (PeekMessageW(&drain, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // The last case of testTheme removed the value; without it ApplyTitleBarTheme would not call the
  // setter and the check for the theme at creation would fail.
  setTheme(0);
  Frame seen{};
  recorded = Recorded{};
  // With the display set to 144 DPI the window is made from the monitor's own DPI.
  wchar_t expect[16] = {};
  // With EXPECT_DPI set, openAndRun gets 0 and uses the monitor's DPI; otherwise 144 is forced.
  // The frame expected below is the 144 DPI one in both cases, so the variable only fits a display
  // set to 144.
  const bool dpiSet = GetEnvironmentVariableW(L"EXPECT_DPI", expect, 16) > 0;
  if (dpiSet) check(MonitorDpiAt(POINT{10, 10}) == static_cast<UINT>(_wtoi(expect)), "monitor dpi read");
  const int code = openAndRun(cls, dpiSet ? 0 : 144, &seen, true);
  check(code == 0, "closing the window ends the loop with 0");
  check(seen.x == 15 && seen.y == 15 && seen.width == 1920 && seen.height == 1080, "window made at the 144 dpi frame");
  if (seen.width != 1920) std::printf("seen %d,%d %dx%d\n", seen.x, seen.y, seen.width, seen.height);
  check(recorded.calls == 1 && recorded.value == TRUE, "theme applied at creation");
  // The class was never registered, so CreateWindowExW fails and openAndRun returns before its
  // message loop.
  check(openAndRun(L"NoSuchWindowClass", 96, nullptr, true) == 1, "a window that cannot be made gives 1");

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
