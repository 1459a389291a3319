// Sends the program's main window the messages Windows sends when the installed fonts or the
// colour choice change, and prints the window's frame after, so the check under wine can see
// that the program took them and still answers. (A DPI change cannot be sent from here: its
// rectangle is a pointer wine does not carry into another process.)
//   window_messages.exe fontchange        WM_FONTCHANGE
//   window_messages.exe colorization      WM_DWMCOLORIZATIONCOLORCHANGED
//   window_messages.exe watch             waits for the window to show and prints the alpha it
//                                         first showed with, then when it turned opaque
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

HWND found = nullptr;
DWORD foundPid = 0;

// The program's main window: a visible top-level window of a process run from kestrava.exe.
BOOL CALLBACK findProgram(HWND w, LPARAM) {
  if (!IsWindowVisible(w) || GetWindow(w, GW_OWNER)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return TRUE;
  wchar_t image[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const bool named = QueryFullProcessImageNameW(process, 0, image, &size) != 0;
  CloseHandle(process);
  const wchar_t* base = wcsrchr(image, L'\\');
  if (named && _wcsicmp(base ? base + 1 : image, L"kestrava.exe") == 0) {
    found = w;
    foundPid = pid;
    return FALSE;
  }
  return TRUE;
}

bool findWindow() {
  found = nullptr;
  EnumWindows(findProgram, 0);
  return found != nullptr;
}

void printFrame(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  std::printf("frame %ld %ld %ld %ld dpi %u\n", r.left, r.top, r.right - r.left, r.bottom - r.top, GetDpiForWindow(w));
}

bool send(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(w, message, wp, lp, SMTO_ABORTIFHUNG, 30000, &answer) != 0;
}

// 255 for a window drawn opaque: one that is not layered, or layered at full alpha.
int alphaOf(HWND w) {
  if (!(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED)) return 255;
  BYTE alpha = 255;
  DWORD flags = 0;
  if (!GetLayeredWindowAttributes(w, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) return 255;
  return alpha;
}

int watch() {
  // The window may take a while to come on a busy machine.
  const ULONGLONG deadline = GetTickCount64() + 240000;
  std::printf("watching\n");
  std::fflush(stdout);
  while (!findWindow()) {
    if (GetTickCount64() > deadline) {
      std::fprintf(stderr, "no visible window of kestrava.exe\n");
      return 1;
    }
    Sleep(5);
  }
  const ULONGLONG shown = GetTickCount64();
  int alpha = alphaOf(found);
  std::printf("shown with alpha %d\n", alpha);
  std::fflush(stdout);
  while (alpha != 255) {
    if (GetTickCount64() > deadline) {
      std::fprintf(stderr, "the window stayed at alpha %d\n", alpha);
      return 1;
    }
    Sleep(5);
    alpha = alphaOf(found);
  }
  std::printf("opaque after %llu ms\n", GetTickCount64() - shown);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_messages fontchange | colorization | watch\n");
    return 2;
  }
  const std::wstring what = argv[1];
  if (what == L"watch") return watch();
  if (!findWindow()) {
    std::fprintf(stderr, "no visible window of kestrava.exe\n");
    return 1;
  }
  bool ok = false;
  if (what == L"fontchange") {
    ok = send(found, WM_FONTCHANGE, 0, 0);
  } else if (what == L"colorization") {
    ok = send(found, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  } else {
    std::fprintf(stderr, "unknown message %ls\n", argv[1]);
    return 2;
  }
  if (!ok) {
    std::fprintf(stderr, "the window did not answer\n");
    return 1;
  }
  printFrame(found);
  return 0;
}
