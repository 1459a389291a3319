// Test entry: an application object lives for the whole run, so tests may use the event loop.
#include <gtest/gtest.h>
#ifdef KESTRAVA_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TestApp app(argc, argv);
  return RUN_ALL_TESTS();
}
