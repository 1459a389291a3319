// A book that cannot be opened is not the end: the page that says so restores a backup the
// trader picks (never the book itself), keeps the file that failed beside it and opens the
// restored book.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <string>

#include "../ui/file_dialogs.h"
#include "data/app_database.h"
#include "data/book_files_on_disk.h"
#include "data/sqlite.h"
#include "l10n/app_localizations.h"
#include "root/kestrava_app.h"
#include "root/start_up.h"
#include "runner/start_options.h"
#include "support/wait_for.h"
#include "ui/app_window.h"
#include "ui/file_services.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

using namespace kestrava;
using kestrava::testing::optionsIn;

namespace {

// The folder is taken from the finished file path, so a name with a slash in it would get its
// subfolder too.
void brokenShot(QWidget* w, const QString& name) {
  const QString file = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/broken_book/") + name + QStringLiteral(".png");
  QDir().mkpath(QFileInfo(file).path());
  w->grab().save(file);
}

// Looks through all children of that name and returns the first visible one, where findChild could
// return a hidden one. It gives null when none is on show, so a caller that clicks the result must
// first have waited for the dialog.
template <class T>
T* brokenShown(QWidget* window, const QString& name) {
  for (T* w : window->findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// Empty means that no alert is on show. The tests use it both ways: to wait for a certain
// question, and to wait until the question is gone.
QString brokenAlert(QWidget* window) {
  QLabel* l = brokenShown<QLabel>(window, QStringLiteral("alertMessage"));
  return l ? l->text() : QString();
}

// Opened read-only, so counting cannot change a file whose bytes or rows are being checked.
// count(*) always yields an integer, which is what std::get needs here.
int64_t partiesIn(const QString& book) {
  auto c = Connection::open(book.toStdString(), SQLITE_OPEN_READONLY);
  return std::get<int64_t>(c->selectValue("SELECT count(*) FROM parties"));
}

}  // namespace

// Walks the whole way back from a book that will not open: failure page, refused choice, accepted
// choice, question, restored book. Up to the answer to the question the broken file must stay as
// it is; after it, the file must lie under another name with the same bytes.
TEST(BrokenBookRestore, TheFailurePageRestoresABackupAndKeepsTheFileThatFailed) {
  theme::buildTheme(*qApp);
  struct Broken {
    const char* name;
    std::function<void(const QString&)> make;
    // The object name of the expected page, and also the start of its Close button's name:
    // "startFailed" gives "startFailedClose".
    const char* page;
    const char* filesLabel;
  };
  const Broken kinds[] = {
      // A statement saved over the book by an earlier version.
      {"not_a_book", [](const QString& b) { test::writeBytes(b, "%PDF-1.4\n% a statement, not a book\n"); },
       "startFailed", "startFailedBackups"},
      {"damaged",
       [](const QString& b) {
         // Still a readable SQLite file, only with a column missing, so it leads to the
         // damaged-book page, while the text above is no database at all and leads to the general
         // failure page.
         test::makeFilledBook(b, 5);
         auto c = Connection::open(b.toStdString());
         c->execute("ALTER TABLE bills DROP COLUMN visit_id");
       },
       "bookDamaged", "bookDamagedFiles"},
  };
  for (const Broken& kind : kinds)
    for (const auto& [lang, size] : {std::pair{"en", QSize(1280, 720)}, std::pair{"ml", QSize(360, 600)}}) {
      SCOPED_TRACE(std::string(kind.name) + " " + lang);
      const bool ml = QByteArray(lang) == "ml";
      const AppLocalizations& t = appLocalizations(ml);
      // The tag keeps the pictures of the four runs apart, for example damaged_ml_360x600.
      const QString tag = QStringLiteral("%1_%2_%3x%4")
                              .arg(QString::fromLatin1(kind.name), QString::fromLatin1(lang))
                              .arg(size.width())
                              .arg(size.height());
      QTemporaryDir dir;
      const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
      kind.make(book);
      const QByteArray broken = test::fileBytes(book);
      QDir().mkpath(dir.filePath(QStringLiteral("backups")));
      const QString backup = dir.filePath(QStringLiteral("backups/kestrava_2026-03-01.db"));
      // Twelve parties against five in the damaged book, so the count at the end tells which book
      // was opened.
      test::makeFilledBook(backup, 12, "b");

      StartUp start(optionsIn(dir, lang));
      QSignalSpy failed(&start, &StartUp::failedToStart);
      QSignalSpy started(&start, &StartUp::started);
      start.run();
      // The failure may have come during run() or may need the event loop; both are accepted, but
      // only one signal is.
      ASSERT_TRUE(failed.count() == 1 || kestrava::test::waitFor([&] { return failed.count() == 1; }));
      AppWindow* window = start.window();
      window->resize(size);
      QWidget* page = window->findChild<QWidget*>(QString::fromLatin1(kind.page));
      ASSERT_NE(page, nullptr);
      // Where the book and its backups are, in the page's language.
      auto* files = page->findChild<QLabel*>(QString::fromLatin1(kind.filesLabel));
      ASSERT_NE(files, nullptr);
      EXPECT_TRUE(files->text().contains(t.backupsFolderLabel() + QLatin1Char(' ') + dir.path()))
          << files->text().toStdString();
      auto* restore = page->findChild<QPushButton*>(QStringLiteral("bookRestoreBackup"));
      ASSERT_NE(restore, nullptr);
      EXPECT_TRUE(restore->isVisible());
      EXPECT_EQ(restore->text(), t.restoreABackup());
      QCoreApplication::processEvents();
      brokenShot(window, QStringLiteral("failure_page_") + tag);

      if (ml) {
        // By keyboard: Close has the focus, the restore is the next Tab stop.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto* close = page->findChild<QPushButton*>(QString::fromLatin1(kind.page) + QStringLiteral("Close"));
        ASSERT_NE(close, nullptr);
        // Tab moves on from whatever has the focus, so the key is sent only once Close has it;
        // otherwise the check of the next stop would depend on timing.
        ASSERT_TRUE(kestrava::test::waitFor([&] { return close->hasFocus(); }));
        QTest::keyClick(close, Qt::Key_Tab);
        EXPECT_TRUE(restore->hasFocus());
        QTest::keyClick(restore, Qt::Key_Space);
      } else {
        QTest::mouseClick(restore, Qt::LeftButton);
      }
      // The book itself is no backup: refused, and the dialog comes again.
      kestrava::testing::chooseInDialog(book);
      ASSERT_TRUE(kestrava::test::waitFor([&] { return brokenAlert(window) == t.bookIsNotABackup(); }))
          << brokenAlert(window).toStdString();
      brokenShot(window, QStringLiteral("book_refused_") + tag);
      // Confirming the refusal brings the file dialog back by itself, which is why the restore
      // button is not pressed again before the backup is chosen.
      QTest::mouseClick(brokenShown<QPushButton>(window, QStringLiteral("confirmOk")), Qt::LeftButton);
      EXPECT_EQ(test::fileBytes(book), broken);
      kestrava::testing::chooseInDialog(backup);
      ASSERT_TRUE(kestrava::test::waitFor([&] { return brokenAlert(window) == t.restoreOverBrokenBookQuestion(); }))
          << brokenAlert(window).toStdString();
      brokenShot(window, QStringLiteral("restore_question_") + tag);
      // Choosing a backup only asks the question; nothing may be replaced before it is answered.
      EXPECT_EQ(test::fileBytes(book), broken);
      QTest::mouseClick(brokenShown<QPushButton>(window, QStringLiteral("confirmOk")), Qt::LeftButton);

      // The restored book opens in the program.
      ASSERT_TRUE(started.count() == 1 || kestrava::test::waitFor([&] { return started.count() == 1; }));
      ASSERT_NE(start.root(), nullptr);
      EXPECT_FALSE(start.failed());
      // The restored book must be open at the book's usual path, not at the backup's, or later
      // work would go into the backup.
      EXPECT_EQ(start.root()->database().path(), book);
      EXPECT_EQ(window->findChild<QWidget*>(QString::fromLatin1(kind.page)), nullptr);
      // The message can appear after the started signal, so it is waited for. Only direct children
      // of the window are searched, and the text must match as well, so no other snack bar will
      // do.
      ASSERT_TRUE(kestrava::test::waitFor([&] {
        auto* said = window->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
        return said && said->isVisible() && said->text() == t.backupRestored();
      }));
      brokenShot(window, QStringLiteral("restored_") + tag);
      EXPECT_EQ(partiesIn(book), 12);
      // The file that failed is kept beside it, byte for byte.
      const QStringList kept =
          QDir(dir.path()).entryList({QStringLiteral("kestrava.before-restore-*.sqlite")}, QDir::Files);
      // The kept name has a varying part, so it is found by pattern; exactly one file must match,
      // as one restore sets one file aside.
      ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
      EXPECT_EQ(test::fileBytes(dir.filePath(kept.front())), broken);
      EXPECT_TRUE(QFileInfo::exists(backup));
    }
}

// Goes through three ways of not restoring, one after another on the same page: a file that is no
// backup, a dismissed dialog, and Cancel at the question. After them the file, the page and the
// folder must be as before.
TEST(BrokenBookRestore, ANotBackupOrDismissedRestoreLeavesThePageAndTheFile) {
  theme::buildTheme(*qApp);
  QTemporaryDir dir;
  const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
  test::writeBytes(book, "not a book at all");
  const QString notes = dir.filePath(QStringLiteral("notes.txt"));
  test::writeBytes(notes, "shopping list");
  StartUp start(optionsIn(dir, "en"));
  QSignalSpy failed(&start, &StartUp::failedToStart);
  start.run();
  ASSERT_TRUE(failed.count() == 1 || kestrava::test::waitFor([&] { return failed.count() == 1; }));
  AppWindow* window = start.window();
  auto* restore = window->findChild<QPushButton*>(QStringLiteral("bookRestoreBackup"));
  ASSERT_NE(restore, nullptr);
  // A file that is no backup is said, and nothing changes.
  QTest::mouseClick(restore, Qt::LeftButton);
  kestrava::testing::chooseInDialog(notes);
  ASSERT_TRUE(kestrava::test::waitFor([&] {
    SnackBar* bar = currentSnack(window);
    return bar && bar->text() == appLocalizations(false).notABackup();
  }));
  // A dismissed dialog, and a question answered Cancel, change nothing either.
  QTest::mouseClick(restore, Qt::LeftButton);
  QFileDialog* d = kestrava::testing::openDialog();
  ASSERT_NE(d, nullptr);
  d->reject();
  const QString backup = dir.filePath(QStringLiteral("kestrava_2026-03-01.db"));
  test::makeFilledBook(backup, 3, "b");
  // The dismissed dialog must be gone before the button is pressed again, so that the file is
  // chosen in the new dialog and not in the old one.
  ASSERT_TRUE(kestrava::test::waitFor([&] { return openFileDialogs().isEmpty(); }));
  QTest::mouseClick(restore, Qt::LeftButton);
  kestrava::testing::chooseInDialog(backup);
  ASSERT_TRUE(kestrava::test::waitFor(
      [&] { return brokenAlert(window) == appLocalizations(false).restoreOverBrokenBookQuestion(); }));
  QTest::mouseClick(brokenShown<QPushButton>(window, QStringLiteral("confirmCancel")), Qt::LeftButton);
  // Waits for the question to close, so the checks below see the state after the Cancel was
  // handled.
  ASSERT_TRUE(kestrava::test::waitFor([&] { return brokenAlert(window).isEmpty(); }));
  EXPECT_EQ(test::fileBytes(book), QByteArray("not a book at all"));
  EXPECT_EQ(start.root(), nullptr);
  EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("startFailed")), nullptr);
  // Nothing was replaced, so no set-aside copy may have been made either.
  EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("kestrava.before-restore-*")}, QDir::Files).isEmpty());
  // The program still ends with the failure's code.
  QSignalSpy exit(&start, &StartUp::exitRequested);
  // The spy is made before this call and the count is read right after it, with no wait: closing
  // the window has to ask for the exit directly.
  window->close();
  ASSERT_EQ(exit.count(), 1);
  EXPECT_EQ(exit.front().front().toInt(), 1);
}
