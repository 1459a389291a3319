// One running copy per profile: a second start of the real program on the same profile leaves the
// book alone and brings the first window forward; a lock left by a killed copy does not block the
// next start; a holder that does not answer is named on a page in the interface language.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "data/app_database.h"
#include "l10n/app_localizations.h"
#include "logic/preferences.h"
#include "program_process.h"
#include "root/profile_lock.h"
#include "root/start_up.h"
#include "support/file_digest.h"
#include "support/wait_for.h"
#include "ui/app_window.h"
#include "ui/theme.h"

using namespace kestrava;

namespace {

// The book and its side files as they lie on disk.
QByteArray bookState(const QString& book) {
  QByteArray all;
  for (const char* side : {"", "-wal", "-shm", "-journal"}) {
    const QString path = book + QLatin1String(side);
    all += QFile::exists(path)
               ? test::fileDigest(path) + QFileInfo(path).lastModified().toString(Qt::ISODateWithMs).toLatin1()
               : QByteArray("none");
  }
  return all;
}

constexpr char kBroughtForward[] = "this window is brought forward";

}  // namespace

TEST(OneCopyPerProfile, SecondStartBringsTheFirstForwardAndAKilledCopyDoesNotBlock) {
  ASSERT_TRUE(QFile::exists(QStringLiteral(KESTRAVA_BUILD_DIR "/kestrava")));
  QTemporaryDir home;
  const QString book = home.filePath(QStringLiteral("Documents/kestrava.sqlite"));
  const QString profile = home.filePath(QStringLiteral(".local/share/Morvadel/Kestrava"));
  const QString lock = profile + QLatin1Char('/') + QLatin1String(ProfileLock::kLockFileName);
  auto first = std::make_unique<test::ProgramProcess>(home.path());
  ASSERT_TRUE(first->process().waitForStarted());
  ASSERT_TRUE(test::waitFor([&] { return QFile::exists(profile + QStringLiteral("/preferences.json")); }));
  // The first copy has opened the book and shows its page: the files lie still.
  QByteArray before;
  ASSERT_TRUE(test::waitFor([&] {
    const QByteArray now = bookState(book);
    QTest::qWait(500);
    before = bookState(book);
    return now == before && QFile::exists(book);
  }));

  test::ProgramProcess second(home.path());
  ASSERT_TRUE(second.ended());
  EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.process().exitCode(), 0) << second.err().constData();
  EXPECT_TRUE(second.err().contains("already running")) << second.err().constData();
  EXPECT_TRUE(first->says(kBroughtForward)) << first->err().constData();
  EXPECT_EQ(bookState(book), before) << "the second start touched the book or its side files";
  EXPECT_EQ(first->process().state(), QProcess::Running);

  // Killed, the first leaves its lock behind; the next start takes it over and holds the profile.
  first->process().kill();
  ASSERT_TRUE(first->process().waitForFinished());
  EXPECT_TRUE(QFile::exists(lock));
  test::ProgramProcess third(home.path());
  ASSERT_TRUE(third.process().waitForStarted());
  const QByteArray thirdPid = QByteArray::number(third.process().processId());
  EXPECT_TRUE(test::waitFor([&] {
    QFile f(lock);
    return f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == thirdPid;
  })) << third.err().constData();
  test::ProgramProcess fourth(home.path());
  ASSERT_TRUE(fourth.ended());
  EXPECT_EQ(fourth.process().exitCode(), 0) << fourth.err().constData();
  EXPECT_TRUE(third.says(kBroughtForward)) << third.err().constData();
  EXPECT_EQ(third.process().state(), QProcess::Running) << third.err().constData();
}

TEST(OneCopyPerProfile, HolderThatDoesNotAnswerIsNamedAndTheStartEndsWithOne) {
  theme::buildTheme(*qApp);
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    QTemporaryDir dir;
    StartUp::Options o;
    o.preferencesFile = dir.filePath(QStringLiteral("prefs/preferences.json"));
    o.systemLanguage = QStringLiteral("en");
    int booksMade = 0;
    const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
    o.makeDatabase = [book, &booksMade] {
      ++booksMade;
      return std::make_unique<AppDatabase>(book);
    };
    {
      auto store = PreferencesStore::open(o.preferencesFile);
      Preferences::settings(store).setString(QStringLiteral("locale"), QString::fromLatin1(lang));
      store->flush();
    }
    const QByteArray prefsBefore = test::fileDigest(o.preferencesFile);
    // A copy that holds the profile but has no socket (hung, or of a build without one).
    QLockFile held(dir.filePath(QStringLiteral("prefs/")) + QLatin1String(ProfileLock::kLockFileName));
    ASSERT_TRUE(held.tryLock(0));

    StartUp start(o);
    QSignalSpy failed(&start, &StartUp::failedToStart);
    QSignalSpy exit(&start, &StartUp::exitRequested);
    start.run();
    ASSERT_TRUE(failed.count() == 1 || test::waitFor([&] { return failed.count() == 1; }));
    AppWindow* w = start.window();
    const AppLocalizations& t = appLocalizations(QByteArray(lang) == "ml");
    auto* message = w->findChild<QLabel*>(QStringLiteral("alreadyRunningMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), t.alreadyRunning());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kestrava"));
    EXPECT_EQ(booksMade, 0);
    EXPECT_FALSE(QFile::exists(book));
    EXPECT_EQ(test::fileDigest(o.preferencesFile), prefsBefore);
    w->resize(1280, 720);
    ASSERT_TRUE(test::waitFor([&] { return w->firstFrameShown(); }));
    QDir().mkpath(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots"));
    w->grab().save(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/already_running_%1.png").arg(QLatin1String(lang)));

    auto* close = w->findChild<QPushButton*>(QStringLiteral("alreadyRunningClose"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return close->hasFocus(); }));
    QTest::keyClick(close, Qt::Key_Space);
    ASSERT_EQ(exit.count(), 1);
    EXPECT_EQ(exit.at(0).at(0).toInt(), 1);
  }
}
