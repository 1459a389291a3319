// Loads data/app.so beside the program and runs the application's entry.
#include <dlfcn.h>
#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
std::string programFolder() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  // "/opt/app/run" gives "/opt/app".
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
}  // namespace

int main(int argc, char** argv) {
  const std::string lib = programFolder() + "/data/app.so";
  // RTLD_NOW resolves the library's symbols here, so a missing one is reported now instead of
  // failing mid-run. The handle stays open because entry's code lives in it.
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "kestrava: cannot load %s: %s\n", lib.c_str(), dlerror());
    return 1;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(dlsym(handle, "kestrava_app_main"));
  if (!entry) {
    std::fprintf(stderr, "kestrava: %s has no application entry\n", lib.c_str());
    return 1;
  }
  return entry(argc, argv);
}
