// Test entry: an application object lives for the whole run, so tests may use the event loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <sys/stat.h>

#include <QDir>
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
  // Each test program has a temporary folder of its own: the program's scratch copies (the restore
  // candidate among them) have fixed names there, and test programs run side by side.
  char tmp[] = "/tmp/kestrava-tests-XXXXXX";
  const bool ownTmp = mkdtemp(tmp) && chmod(tmp, 0755) == 0;
  if (ownTmp) setenv("TMPDIR", tmp, 1);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = 0;
  {
    TestApp app(argc, argv);
    rc = RUN_ALL_TESTS();
  }
  if (ownTmp) QDir(QString::fromLocal8Bit(tmp)).removeRecursively();
  return rc;
}
