// Sends the program's main window the messages Windows sends when the installed fonts or the
// colour choice change, and prints the window's frame after, so the check under wine can see
// that the program took them and still answers. (A DPI change cannot be sent from here: its
// rectangle is a pointer wine does not carry into another process.)
//   window_messages.exe fontchange     WM_FONTCHANGE
//   window_messages.exe colorization   WM_DWMCOLORIZATIONCOLORCHANGED
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HWND found = nullptr;

// The program's main window: a visible top-level window of a process run from kestrava.exe (its
// title is in the interface language).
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
    return FALSE;
  }
  return TRUE;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_messages fontchange | colorization\n");
    return 2;
  }
  EnumWindows(findProgram, 0);
  if (!found) {
    std::fprintf(stderr, "no visible window of kestrava.exe\n");
    return 1;
  }
  bool ok = false;
  if (std::strcmp(argv[1], "fontchange") == 0) {
    ok = send(found, WM_FONTCHANGE, 0, 0);
  } else if (std::strcmp(argv[1], "colorization") == 0) {
    ok = send(found, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  } else {
    std::fprintf(stderr, "unknown message %s\n", argv[1]);
    return 2;
  }
  if (!ok) {
    std::fprintf(stderr, "the window did not answer\n");
    return 1;
  }
  printFrame(found);
  return 0;
}
