// The program: loads the application library data/app.so beside it and runs the application's
// entry, which makes the main window and runs until it is closed. The same entry serves Linux and
// Windows; only loading the library and the process set-up differ.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include "windows/win32_support.h"
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace {

using Entry = int (*)(int, char**);
constexpr char kEntryName[] = "kestrava_app_main";

int runEntry(Entry entry, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return entry(static_cast<int>(args.size()), argv.data());
}

#ifdef _WIN32

std::wstring programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L".";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

#else

std::string programFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

#endif

}  // namespace

#ifdef _WIN32

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace kestrava::win32;
  AttachConsoleOrOpenForDebugger();
  ComApartment com;
  std::vector<std::string> args = ArgumentsAsUtf8();
  // Qt wants the program's name first; the application itself reads none of the arguments.
  args.insert(args.begin(), "kestrava");

  const std::wstring lib = programFolder() + L"\\data\\app.so";
  HMODULE handle = LoadLibraryW(lib.c_str());
  Entry entry = handle ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(handle, kEntryName))) : nullptr;
  if (!entry) {
    std::fprintf(stderr, "kestrava: cannot load the application library data\\app.so\n");
    com.skipUninitialize();
    return 1;
  }
  const int code = runEntry(entry, std::move(args));
  // A start that could not make its window ends without uninitialising COM.
  if (code != 0) com.skipUninitialize();
  return code;
}

#else

int main(int argc, char** argv) {
  const std::string lib = programFolder() + "/data/app.so";
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "kestrava: cannot load %s: %s\n", lib.c_str(), dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<Entry>(dlsym(handle, kEntryName));
  if (!entry) {
    std::fprintf(stderr, "kestrava: %s has no application entry\n", lib.c_str());
    return 1;
  }
  return runEntry(entry, std::vector<std::string>(argv, argv + argc));
}

#endif
