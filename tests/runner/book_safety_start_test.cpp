// What the trader sees when the book cannot be trusted: the damaged-book page at the start (a book
// missing a column, an index entry naming another row, a reference to nothing, another book's
// journal beside it) and while the book is open (a read that meets a bad page), with the book's
// bytes left alone; and no statement text on any page.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "data/app_database.h"
#include "data/book_files_on_disk.h"
#include "data/migration_fixture.h"
#include "l10n/app_localizations.h"
#include "logic/preferences.h"
#include "root/kestrava_app.h"
#include "root/start_up.h"
#include "runner/start_options.h"
#include "support/wait_for.h"
#include "ui/app_gate.h"
#include "ui/app_window.h"
#include "ui/theme.h"

using namespace kestrava;
using kestrava::testing::optionsIn;

namespace {

// Keeps a picture of the window for people to look at. The folder is made first because saving
// does not create it, and the result of the save is dropped, so a picture that cannot be written
// fails no test.
void shot(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots"));
  w->grab().save(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/") + name + QStringLiteral(".png"));
}

// Gives an empty string when there is no label of that name, so a comparison with the expected
// sentence fails with a readable message instead of crashing on a null pointer.
QString labelText(QWidget* w, const char* name) {
  auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
  return l ? l->text() : QString();
}

// Every text a page shows.
QString allTexts(QWidget* w) {
  // Hidden labels are collected too, because findChildren does not look at visibility; a statement
  // left in a label not on show would still be caught.
  QString out;
  for (auto* l : w->findChildren<QLabel*>()) out += l->text() + QLatin1Char('\n');
  return out;
}

}  // namespace

// Runs three kinds of damage in two languages, each on a fresh book in its own folder. The same
// steps must hold for all six: one failure signal, the damaged-book page with its sentences, an
// unchanged file, and exit code 1 from Close.
TEST(BookSafetyStart, DamagedBookIsRefusedWithThePageAndLeftUntouched) {
  theme::buildTheme(*qApp);
  struct Damage {
    const char* name;
    std::function<void(const QString&)> make;
  };
  // Turns SQL text into a damage step. The inner lambda keeps only the pointer, which is enough
  // for the string literals passed here because they live as long as the program. A statement that
  // fails throws, so the test cannot go on with a book that was never damaged.
  auto sql = [](const char* statements) {
    return [statements](const QString& book) {
      auto c = Connection::open(book.toStdString());
      if (sqlite3_exec(c->handle(), statements, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(c->handle()));
      }
    };
  };
  const Damage damages[] = {
      {"missing_column", sql("ALTER TABLE bills DROP COLUMN visit_id")},
      // Both pass quick_check: only the full check at opening finds them.
      {"index_entry", [](const QString& book) { test::misdirectIndexEntry(book); }},
      {"dangling_reference", sql("PRAGMA foreign_keys = OFF; UPDATE bills SET party_id = 'gone' WHERE rowid = 3")},
  };
  for (const Damage& damage : damages)
    for (const char* lang : {"en", "ml"}) {
      SCOPED_TRACE(std::string(damage.name) + " " + lang);
      const AppLocalizations& t = appLocalizations(QByteArray(lang) == "ml");
      QTemporaryDir dir;
      const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
      test::makeFilledBook(book, 20);
      damage.make(book);
      // Taken after the damage and before the start, so the comparison below shows only what the
      // start itself wrote.
      const QByteArray before = test::fileBytes(book);
      StartUp start(optionsIn(dir, lang));
      QSignalSpy failed(&start, &StartUp::failedToStart);
      start.run();
      // The count is looked at first because the signal may already have come during run(); wait()
      // returns true only for a further signal and would otherwise sit out its ten seconds and
      // fail.
      ASSERT_TRUE(failed.count() == 1 || failed.wait(10000));
      QWidget* page = start.window()->findChild<QWidget*>(QStringLiteral("bookDamaged"));
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(labelText(page, "bookDamagedTitle"), t.bookDamagedTitle());
      EXPECT_EQ(labelText(page, "bookDamagedMessage"), t.bookDamagedAtOpening());
      EXPECT_EQ(labelText(page, "bookDamagedAdvice"), t.bookDamagedRestoreAdvice());
      EXPECT_TRUE(labelText(page, "bookDamagedFiles").contains(book));
      // The device id was not written into it.
      EXPECT_EQ(test::fileBytes(book), before);
      shot(start.window(),
           QStringLiteral("book_damaged_start_%1_%2").arg(QString::fromLatin1(damage.name), QString::fromLatin1(lang)));
      QSignalSpy exit(&start, &StartUp::exitRequested);
      auto* close = page->findChild<QPushButton*>(QStringLiteral("bookDamagedClose"));
      if (QByteArray(lang) == "en") {
        QTest::mouseClick(close, Qt::LeftButton);
      } else {
        // By keyboard: the page hands its focus to Close.
        start.window()->activateWindow();
        // A widget has the keyboard focus only in the active window, so the focus check below
        // means nothing until the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(start.window()));
        page->setFocus();
        EXPECT_TRUE(close->hasFocus());
        QTest::keyClick(close, Qt::Key_Space);
      }
      ASSERT_EQ(exit.count(), 1);
      // The first argument of the only signal is the process's exit code: 1, so whoever started
      // the program can tell this from a normal end.
      EXPECT_EQ(exit.front().front().toInt(), 1);
    }
}

TEST(BookSafetyStart, AnotherBooksJournalShowsWhatWasSetAsideAndTheBookKeepsItsRows) {
  theme::buildTheme(*qApp);
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    const AppLocalizations& t = appLocalizations(QByteArray(lang) == "ml");
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
    // The two books differ in their party text and size, so pages of one that ended up in the
    // other would change the bytes compared at the end.
    test::makeFilledBook(book, 40, "ours");
    const QByteArray ours = test::fileBytes(book);
    // Another shop's book at this place crashed mid-write; then ours was copied over it.
    test::makeFilledBook(book, 400, "theirs");
    test::killWriterMidTransaction(book, nullptr, "UPDATE parties SET place = place || place || place;");
    // Only the book's own file is put back; the journal of the killed writer stays beside it.
    // SQLite would take that for a hot journal and, at the next open, roll the other book's pages
    // into this one.
    test::writeBytes(book, ours);

    StartUp start(optionsIn(dir, lang));
    QSignalSpy failed(&start, &StartUp::failedToStart);
    start.run();
    ASSERT_TRUE(failed.count() == 1 || failed.wait(10000));
    QWidget* page = start.window()->findChild<QWidget*>(QStringLiteral("bookDamaged"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(labelText(page, "bookDamagedMessage"), t.bookStrayJournalFound());
    EXPECT_EQ(labelText(page, "bookDamagedAdvice"), t.bookStrayJournalRestart());
    // The journal is renamed rather than deleted, and the page names the file, so the trader can
    // still find it.
    EXPECT_TRUE(labelText(page, "bookDamagedFiles").contains(QStringLiteral(".set-aside-journal")));
    EXPECT_EQ(test::fileBytes(book), ours);
    EXPECT_FALSE(QFile::exists(book + "-journal"));
    shot(start.window(), QStringLiteral("book_stray_journal_%1").arg(QString::fromLatin1(lang)));
  }
}

// The upgrade is made to fail on a book holding little more than a sync_state table. The page must
// show the plain sentence for a failed upgrade, and the file must come out as it went in, with no
// half-done step left in it.
TEST(BookSafetyStart, FailedUpgradeShowsTheSentenceNotTheStatement) {
  theme::buildTheme(*qApp);
  QTemporaryDir dir;
  const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
  test::makeBookFile(book, 11,
                     "CREATE TABLE sync_state (id INTEGER NOT NULL PRIMARY KEY CHECK (id = 1), "
                     "device_id TEXT, cursor INTEGER NOT NULL DEFAULT 0, last_push_at INTEGER, "
                     "last_pull_at INTEGER, needs_full_resync INTEGER NOT NULL DEFAULT FALSE);"
                     "INSERT INTO sync_state (id) VALUES (1);");
  const QByteArray before = test::fileBytes(book);
  StartUp start(optionsIn(dir, "en"));
  QSignalSpy failed(&start, &StartUp::failedToStart);
  start.run();
  ASSERT_TRUE(failed.count() == 1 || failed.wait(10000));
  EXPECT_EQ(labelText(start.window(), "startFailedMessage"), appLocalizations(false).startFailedBookUpgrade());
  const QString texts = allTexts(start.window());
  // The search is case-sensitive, so a sentence with the ordinary word "update" in it passes,
  // while a statement's UPDATE does not.
  for (const char* sql : {"INSERT", "SELECT", "UPDATE", "CREATE", "while running"}) {
    EXPECT_FALSE(texts.contains(QString::fromLatin1(sql))) << texts.toStdString();
  }
  EXPECT_EQ(test::fileBytes(book), before);
}

TEST(BookSafetyStart, UnwritableBookIsNamedAsSuch) {
  theme::buildTheme(*qApp);
  QTemporaryDir dir;
  const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
  test::makeFilledBook(book, 5);
  // QProcess::execute gives a negative result when chattr is missing, and chattr itself a nonzero
  // one when the file system refuses, so both end in the skip below, as a failed chmod does.
  const bool root = geteuid() == 0;
  // Root writes through file modes; the immutable attribute stops it.
  if ((root ? QProcess::execute("chattr", {"+i", book}) : chmod(book.toLocal8Bit().constData(), 0444)) != 0) {
    GTEST_SKIP() << "this file system cannot make the file unwritable";
  }
  StartUp start(optionsIn(dir, "en"));
  QSignalSpy failed(&start, &StartUp::failedToStart);
  start.run();
  // The result is kept instead of asserted here, because a failed ASSERT leaves the test at once.
  // The file would then stay unwritable, and an immutable one could not be removed with the
  // temporary folder.
  const bool gotFailure = failed.count() == 1 || failed.wait(10000);
  root ? QProcess::execute("chattr", {"-i", book}) : chmod(book.toLocal8Bit().constData(), 0644);
  ASSERT_TRUE(gotFailure);
  EXPECT_EQ(labelText(start.window(), "startFailedMessage"), appLocalizations(false).startFailedBookReadOnly());
}

// Damage that comes after a good opening must be noticed by an ordinary read, which turns the
// whole window to the damaged-book page and makes later writes fail before they reach the file.
TEST(BookSafetyGate, DamageFoundWhileOpenShowsThePageAndStopsWrites) {
  theme::buildTheme(*qApp);
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    const bool ml = QByteArray(lang) == "ml";
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
    test::makeFilledBook(book, 200);
    auto database = std::make_unique<AppDatabase>(book);
    // Without this wait the opening check could run after the bytes below are changed, and the
    // test would then see the damage found at the start, not while the book is open.
    test::barrier(*database);  // opened, and checked whole
    // Then the bills' root page loses its header: the schema is fine, the pages are not. The
    // change counter moves, so the open book reads its pages again.
    {
      const auto [rootPage, size] = test::rootPageOf(book, "bills");
      QByteArray bytes = test::fileBytes(book);
      // Pages are numbered from 1, so page N starts at (N - 1) * size: with 4096-byte pages, page
      // 5 starts at byte 16384. Twelve bytes cover the longest b-tree page header; a leaf's takes
      // eight.
      memset(bytes.data() + static_cast<qsizetype>(rootPage - 1) * size, 0, 12);
      test::writeBytes(book, bytes);
      test::moveChangeCounter(book);
    }
    KestravaApp::Options o;
    o.store = PreferencesStore::open(dir.filePath(QStringLiteral("prefs/preferences.json")));
    o.database = std::move(database);
    // Captures the path by value, since the app may call this long after the options were moved
    // into it.
    o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
    o.systemLanguage = QString::fromLatin1(lang);
    auto app = std::make_unique<KestravaApp>(std::move(o));
    app->window().resize(1280, 720);
    app->window().show();
    auto* gate = app->window().findChild<AppGate*>();
    ASSERT_NE(gate, nullptr);
    // The first read of the bills meets the bad page, as a screen's load would.
    EXPECT_ANY_THROW(test::wait(app->database().customSelect("SELECT * FROM bills")));
    ASSERT_TRUE(kestrava::test::waitFor([&] { return gate->pageKey() == QLatin1String("bookDamaged"); }))
        << gate->pageKey().toStdString();
    const AppLocalizations& t = appLocalizations(ml);
    EXPECT_EQ(labelText(gate, "bookDamagedMessage"), t.bookDamagedWhileOpen());
    EXPECT_EQ(labelText(gate, "bookDamagedAdvice"), t.bookDamagedRestoreAdvice());
    EXPECT_TRUE(app->database().isDamaged());
    const QByteArray before = test::fileBytes(book);
    // Stays false if the write goes through or fails as another kind of BookOpenError; an
    // exception of another type leaves the loop and fails the test.
    bool refused = false;
    try {
      test::wait(app->database().customStatement("UPDATE sync_state SET device_id = 'x'"));
    } catch (const BookOpenError& e) {
      refused = e.kind() == BookOpenError::Kind::damaged;
    }
    EXPECT_TRUE(refused);
    // The page stays whatever the holders do next.
    gate->resize(gate->size());
    EXPECT_EQ(gate->pageKey(), "bookDamaged");
    shot(&app->window(), QStringLiteral("book_damaged_open_%1").arg(QString::fromLatin1(lang)));
    // Closing must not write to the damaged book either, so the app is destroyed and its pending
    // events are run before the bytes are compared.
    app.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(test::fileBytes(book), before);
  }
}
