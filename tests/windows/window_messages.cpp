// Sends the program's main window the messages Windows sends when the installed fonts or the
// colour choice change, and prints the window's frame after, so the check under wine can see
// that the program took them and still answers. (A DPI change cannot be sent from here: its
// rectangle is a pointer wine does not carry into another process.)
//   window_messages.exe fontchange        WM_FONTCHANGE
//   window_messages.exe colorization      WM_DWMCOLORIZATIONCOLORCHANGED
//   window_messages.exe addfont <file>    installs a font as a font installer does: the file is
//                                         added to the fonts the program's process knows, then
//                                         WM_FONTCHANGE is broadcast to every top-level window
//   window_messages.exe opacity           prints whether the window is layered, and its alpha
//   window_messages.exe watch             waits for the window to show and prints the alpha it
//                                         first showed with, then when it turned opaque
// On Windows an added font is known to the whole session at once; wine keeps each process's
// font list to itself, read when the process starts, so there the file is added by a thread run
// in the program's process.
#include <windows.h>
#include <tlhelp32.h>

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

// The load address of a module in another process.
char* moduleBase(DWORD pid, const wchar_t* name) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snap == INVALID_HANDLE_VALUE) return nullptr;
  MODULEENTRY32W m{};
  m.dwSize = sizeof m;
  char* base = nullptr;
  for (BOOL more = Module32FirstW(snap, &m); more; more = Module32NextW(snap, &m)) {
    if (_wcsicmp(m.szModule, name) == 0) {
      base = reinterpret_cast<char*>(m.modBaseAddr);
      break;
    }
  }
  CloseHandle(snap);
  return base;
}

// AddFontResourceW(file) run in the program's process; answers the number of fonts it added.
int addFontInProgram(const std::wstring& file) {
  HMODULE gdi = LoadLibraryW(L"gdi32.dll");
  char* here = reinterpret_cast<char*>(gdi);
  char* there = moduleBase(foundPid, L"gdi32.dll");
  auto* add = reinterpret_cast<char*>(GetProcAddress(gdi, "AddFontResourceW"));
  if (!here || !there || !add) {
    std::fprintf(stderr, "gdi32 is not found in the program's process\n");
    return 0;
  }
  HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                   PROCESS_VM_WRITE | PROCESS_VM_READ,
                               FALSE, foundPid);
  if (!process) return 0;
  const SIZE_T bytes = (file.size() + 1) * sizeof(wchar_t);
  void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  int added = 0;
  if (remote && WriteProcessMemory(process, remote, file.c_str(), bytes, nullptr)) {
    auto* start = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(there + (add - here)));
    if (HANDLE thread = CreateRemoteThread(process, nullptr, 0, start, remote, 0, nullptr)) {
      WaitForSingleObject(thread, 30000);
      DWORD code = 0;
      GetExitCodeThread(thread, &code);
      added = static_cast<int>(code);
      CloseHandle(thread);
    }
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return added;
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
    std::fprintf(stderr, "usage: window_messages fontchange | colorization | addfont <file> | opacity | watch\n");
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
  } else if (what == L"addfont" && argc == 3) {
    const int added = addFontInProgram(argv[2]);
    if (added == 0) {
      std::fprintf(stderr, "the font was not added in the program's process\n");
      return 1;
    }
    std::printf("added %d font(s)\n", added);
    ok = send(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
  } else if (what == L"opacity") {
    std::printf("alpha %d\n", alphaOf(found));
    return 0;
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
