// The period chips at 144 dpi (a screen at 150 %), in both languages, at the smallest window and
// beside the panel at 1280 × 720: a process keeps the screen it started with, so the chips' own
// test runs again in a child process of this binary on a screen of 144 dpi, and a check in the
// child makes sure the screen did take.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

namespace {

const char kChildVar[] = "KESTRAVA_DPI_CHILD";

// In the child only: the screen's 144 dpi is the one the interface is drawn at.
TEST(PeriodChipsAtHighDpi, TheChildRunsAtTheDpiItWasGiven) {
  if (!qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "only in a child run";
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // Scaled as Windows scales a screen at 150 %: the same logical sizes on 1.5 device pixels each.
  EXPECT_DOUBLE_EQ(screen->devicePixelRatio(), 1.5);
  EXPECT_DOUBLE_EQ(screen->logicalDotsPerInch(), 96.0);
}

// A screen of 144 dpi, given to the offscreen platform: Qt scales the interface by 1.5, as it does
// for such a screen on Windows.
TEST(PeriodChipsAtHighDpi, ShowTheirWholeLabelsInAChildRun) {
  if (qEnvironmentVariableIsSet(kChildVar)) GTEST_SKIP() << "the child run itself";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath(QStringLiteral("screen144.json"));
  {
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"screens": [{"name": "screen144", "x": 0, "y": 0, "width": 2880, "height": 1620,)"
            R"( "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}]})");
  }
  {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.insert(QString::fromLatin1(kChildVar), QStringLiteral("144dpi"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PeriodChipsAtHighDpi.TheChildRunsAtTheDpiItWasGiven:"
                                "FitInDailyUse.PeriodChipsShowWholeLabelsAndRingsInARowThatScrolls")});
    ASSERT_TRUE(child.waitForStarted(-1));
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 2 tests."))) << out.toStdString();
  }
}

}  // namespace
