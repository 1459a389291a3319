// The start on a fresh profile and on a book from a newer version: in-process through StartUp,
// and as the real program with its own HOME.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <sqlite3.h>

#include "data/app_database.h"
#include "data/migration.h"
#include "l10n/app_localizations.h"
#include "logic/preferences.h"
#include "root/start_up.h"
#include "support/file_digest.h"
#include "support/wait_for.h"
#include "ui/app_gate.h"
#include "ui/app_window.h"
#include "ui/theme.h"

using namespace kestrava;

namespace {

// The in-process tests give StartUp its paths through Options, while the Program test can steer
// the child only through its environment. Each start gets a temporary directory as its profile,
// and the outcome is read from signals, from widgets in the window and from the files on disk. Two
// helpers go to SQLite directly instead of through AppDatabase: one writes a book stamped one
// version above kBookSchemaVersion, the other reads the stamp back. Where a start must be refused,
// a digest taken before it is compared with one taken after.
void writeNewerBook(const QString& path) {
  sqlite3* db = nullptr;
  // The ASSERT macros need a function that returns void, and on failure they leave only this
  // helper, not the test that called it.
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  const std::string sql = "CREATE TABLE future (x INTEGER); INSERT INTO future VALUES (1); PRAGMA user_version = " +
                          std::to_string(kBookSchemaVersion + 1) + ";";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Gives -1 whenever no row can be read. A read-only open does not create a missing file, so the
// statement stays null and the step fails. That lets waitFor poll this while the program is still
// making the book.
int userVersion(const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
  int v = -1;
  if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int(st, 0);
  // The statement has to go first, because sqlite3_close refuses with SQLITE_BUSY while one is
  // left. Finalizing a null statement does nothing.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

// Stores no language, so a fresh profile still has to ask for one. The directory is removed with
// `dir`, which must therefore outlive the StartUp using these options.
StartUp::Options optionsIn(const QTemporaryDir& dir) {
  StartUp::Options o;
  o.preferencesFile = dir.filePath(QStringLiteral("prefs/preferences.json"));
  const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
  // The path is captured by value because the factory runs after this function has returned.
  o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
  o.systemLanguage = QStringLiteral("en");
  return o;
}

}  // namespace

TEST(StartUp, FreshProfileCreatesTheBookThenShowsTheLanguagePage) {
  theme::buildTheme(*qApp);
  QTemporaryDir dir;
  StartUp start(optionsIn(dir));
  QSignalSpy started(&start, &StartUp::started);
  start.run();
  // The signal may already have come during run(), and wait() only notices emissions made after it
  // is called, so the count is looked at first.
  ASSERT_TRUE(started.count() == 1 || started.wait(10000));
  const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
  // Read through a separate connection, so this sees only what the program has committed to the
  // file.
  EXPECT_EQ(userVersion(book), AppDatabase::schemaVersion);
  EXPECT_EQ(start.window()->windowTitle(), "Kestrava");
  // An outer frame of 1280 × 720 at (10, 10), shrunk to what the screen has room for.
  QScreen* screen = start.window()->screen();
  const QRect avail = screen->availableGeometry();
  const QMargins frame = start.window()->windowHandle()->frameMargins();
  EXPECT_TRUE(avail.contains(start.window()->frameGeometry()))
      << start.window()->frameGeometry().width() << " " << avail.width();
  // The frame counts towards the 1280 × 720, so the inner size is smaller. With room for all of it
  // and margins of 1 left, 1 right, 30 top and 1 bottom, the size is 1278 × 689.
  EXPECT_EQ(start.window()->size(), QSize(1280, 720).boundedTo(avail.size()).shrunkBy(frame));
  // The position is checked only where 10 + 1280 by 10 + 720 fits. On a smaller screen it is
  // enough that the window lies inside the available area.
  if (avail.width() >= 1290 && avail.height() >= 730) {
    EXPECT_EQ(start.window()->frameGeometry().topLeft(), QPoint(10, 10));
  }
  EXPECT_FALSE(start.window()->windowIcon().isNull());
  EXPECT_EQ(start.window()->windowIcon().availableSizes().size(), 7);
  auto* gate = start.window()->findChild<AppGate*>();
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->pageKey(), "gateLanguage");
  // The device id is stored without the settings prefix.
  auto store = PreferencesStore::open(dir.filePath(QStringLiteral("prefs/preferences.json")));
  store->flush();
  // A missing key and an empty value fail alike, since value_or turns the first into the second.
  EXPECT_FALSE(Preferences::unprefixed(store).getString(QStringLiteral("deviceId")).value_or(QString()).isEmpty());
  // Closing the window ends the program with 0.
  QSignalSpy exit(&start, &StartUp::exitRequested);
  start.window()->close();
  // There is no wait here: close() must raise the signal before it returns.
  ASSERT_EQ(exit.count(), 1);
  EXPECT_EQ(exit.front().front().toInt(), 0);
}

TEST(StartUp, NewerBookShowsTheMessageAndStaysUnchanged) {
  theme::buildTheme(*qApp);
  for (const char* lang : {"en", "ml"}) {
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
    writeNewerBook(book);
    const QByteArray before = test::fileDigest(book);
    StartUp::Options o = optionsIn(dir);
    {
      // The interface language chosen earlier is the language of the message.
      auto store = PreferencesStore::open(o.preferencesFile);
      Preferences::settings(store).setString(QStringLiteral("locale"), QString::fromLatin1(lang));
      // Written out now, because StartUp reads the file itself and a pending write might not be
      // there yet.
      store->flush();
    }
    StartUp start(o);
    QSignalSpy failed(&start, &StartUp::failedToStart);
    start.run();
    ASSERT_TRUE(failed.count() == 1 || failed.wait(10000));
    auto* message = start.window()->findChild<QLabel*>(QStringLiteral("startFailedMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), appLocalizations(QByteArray(lang) == "ml").startFailedBookTooNew());
    EXPECT_EQ(test::fileDigest(book), before);
    // Saving a picture creates no folders, and mkpath also succeeds when the folder exists. The
    // picture is for looking at and its saving is not checked.
    QDir().mkpath(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots"));
    start.window()->grab().save(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/start_failed_%1.png").arg(lang));
    // Close has the focus, keeps its height, and Enter (or keypad Enter) presses it.
    start.window()->activateWindow();
    // focusWidget() stays null until one of the program's windows is active, so the focus check
    // below depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(start.window()));
    auto* close = start.window()->findChild<QPushButton*>(QStringLiteral("startFailedClose"));
    ASSERT_TRUE(kestrava::test::waitFor([&] { return QApplication::focusWidget() == close; }));
    EXPECT_GE(close->height(), 48);
    QSignalSpy exit(&start, &StartUp::exitRequested);
    if (QByteArray(lang) == "ml")
      QTest::keyClick(close, Qt::Key_Enter, Qt::KeypadModifier);
    else
      QTest::keyClick(close, Qt::Key_Return);
    ASSERT_EQ(exit.count(), 1);
    EXPECT_EQ(exit.front().front().toInt(), 1);
  }
}

TEST(StartUp, UnreadablePreferencesAreNamed) {
  QTemporaryDir dir;
  StartUp::Options o = optionsIn(dir);
  // Opening a QFile for writing creates the file but not its folder.
  QDir().mkpath(dir.filePath(QStringLiteral("prefs")));
  QFile f(o.preferencesFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[not an object");
  f.close();
  const QByteArray before = test::fileDigest(o.preferencesFile);
  StartUp start(o);
  start.run();
  // No signal is awaited: the failure must be known by the time run() returns.
  ASSERT_TRUE(start.failed());
  EXPECT_EQ(start.window()->findChild<QLabel*>(QStringLiteral("startFailedMessage"))->text(),
            appLocalizations(false).startFailedPrefs());
  EXPECT_EQ(test::fileDigest(o.preferencesFile), before);
  // Preferences are read before the database is made, so a failure there leaves no book behind.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("kestrava.sqlite"))));
}

// The real program on a profile of its own.
TEST(Program, FreshHomeCreatesTheBookAndANewerBookIsLeftAlone) {
  const QString program = QStringLiteral(KESTRAVA_BUILD_DIR "/kestrava");
  ASSERT_TRUE(QFile::exists(program));
  for (const bool newer : {false, true}) {
    QTemporaryDir home;
    const QString book = home.filePath(QStringLiteral("Documents/kestrava.sqlite"));
    QByteArray before;
    if (newer) {
      QDir().mkpath(home.filePath(QStringLiteral("Documents")));
      writeNewerBook(book);
      before = test::fileDigest(book);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // These variables take precedence over HOME. Left in place, they could lead the child to
    // folders outside its temporary home.
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(program, {});
    ASSERT_TRUE(p.waitForStarted());
    if (!newer) {
      EXPECT_TRUE(kestrava::test::waitFor([&] { return userVersion(book) == AppDatabase::schemaVersion; }));
      // Preference writes reach the file soon after, not at once.
      EXPECT_TRUE(kestrava::test::waitFor([&] {
        return QFile::exists(home.filePath(QStringLiteral(".local/share/Morvadel/Kestrava/preferences.json")));
      }));
      // The language page's Malayalam texts are shaped with the Malayalam face from the start.
      QTest::qWait(300);
      // The absence of a warning cannot be waited for, hence the fixed 300 ms before this read.
      const QByteArray err = p.readAllStandardError();
      EXPECT_FALSE(err.contains("OpenType support missing")) << err.constData();
    } else {
      // Each read empties the buffer and the message may arrive in pieces, so the pieces are
      // gathered before searching.
      QByteArray err;
      EXPECT_TRUE(kestrava::test::waitFor([&] {
        err += p.readAllStandardError();
        return err.contains("newer version");
      })) << err.constData();
      EXPECT_EQ(test::fileDigest(book), before);
    }
    // Still running: the window stays until it is closed.
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    // The child must be gone before `home` is removed at the end of the pass.
    p.waitForFinished();
  }
}
