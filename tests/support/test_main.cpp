// Test entry: an application object lives for the whole run, so tests may use the event loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#ifdef KESTRAVA_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
  // Local days in the tests are the shop's (India) ; a test that needs another zone sets it itself.
  setenv("TZ", "Asia/Kolkata", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  tzset();
  ::testing::InitGoogleTest(&argc, argv);
  TestApp app(argc, argv);
  return RUN_ALL_TESTS();
}
