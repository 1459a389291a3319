// The application's entry, exported from app.so for the runner.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int kestrava_app_main(int argc, char** argv) {
  std::puts("Kestrava");
  return 0;
}
