// The backup section on a real temporary book: export through the share service, the refused
// files, and a full restore round trip through the whole-book procedure, with failures injected
// at every step of the swap.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>

#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../../support/await_task.h"
#include "data/backup_files.h"
#include "data/companions.h"
#include "data/migration.h"
#include "data/scratch_folder.h"
#include "logic/backup_cubit.h"
#include "logic/ledger_state.h"
#include "settings_fixture.h"
#include "ui/forms/form_rules.h"
#include "ui/settings/backup_section.h"

using namespace kestrava;
using namespace kestrava::settings_test;

namespace {

const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 30));

struct FixedClock {
  FixedClock() {
    forms::setClock([] { return kNow; });
  }
  ~FixedClock() { forms::setClock({}); }
};

settings::BackupSection* backupSection(SettingsRoot& r) {
  return r.find<settings::BackupSection>(QStringLiteral("BackupSection"));
}

QString lastLine(SettingsRoot& r) { return r.find<QLabel>(QStringLiteral("lastBackup"))->text(); }

void addPartyTo(SettingsRoot& r, const std::string& name) {
  test::wait(r.gen().ledger().addParty(PartiesCompanion::insert(name)));
}

// The files in the temporary folder and in the program's scratch folder there.
QStringList tempFiles(SettingsRoot& r) {
  QStringList out = QDir(r.temp.path()).entryList(QDir::Files);
  for (const QString& folder : scratchFolders(r.temp.path())) out += QDir(folder).entryList(QDir::Files);
  return out;
}

// Waits until the section is idle again (its buttons enabled).
bool sectionIdle(SettingsRoot& r) {
  return waitFor([&] { return backupSection(r) && !backupSection(r)->busy(); });
}

// Fails one named step of the swap; `afterReplace` runs after a successful replace.
class StepOps : public BookFileOps {
 public:
  std::function<bool(const char* op, const QString& from)> fail;
  std::function<void(const QString& to)> afterReplace;
  QString copy(const QString& from, const QString& to) override {
    if (fail && fail("copy", from)) return "injected";
    return BookFileOps::copy(from, to);
  }
  QString rename(const QString& from, const QString& to) override {
    if (fail && fail("rename", from)) return "injected";
    return BookFileOps::rename(from, to);
  }
  QString replace(const QString& from, const QString& to) override {
    if (fail && fail("replace", from)) return "injected";
    QString e = BookFileOps::replace(from, to);
    if (e.isEmpty() && afterReplace && from.endsWith(".restoring")) afterReplace(to);
    return e;
  }
  QString remove(const QString& path) override {
    if (fail && fail("remove", path)) return "injected";
    return BookFileOps::remove(path);
  }
};

}  // namespace

TEST(BackupSection, ExportCountsOnlyWhenTheFileWasWritten) {
  FixedClock clock;
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  addPartyTo(r, "Ravi");
  r.openForm();
  EXPECT_EQ(lastLine(r), "No backup yet");

  // Dismissed: said, nothing recorded, the temporary copy gone.
  r.share->dismiss = true;
  r.click("exportBackup");
  ASSERT_TRUE(sectionIdle(r));
  EXPECT_EQ(r.snackText(), "The backup was not saved");
  EXPECT_EQ(lastLine(r), "No backup yet");
  EXPECT_FALSE(r.gen().settings().contains(QStringLiteral("lastBackupAt")));
  EXPECT_TRUE(tempFiles(r).isEmpty()) << tempFiles(r).join(',').toStdString();

  // The chosen place cannot be written: the failure is said, nothing recorded.
  r.share->dismiss = false;
  r.share->target = r.dir.filePath(QStringLiteral("no/such/folder/copy.db"));
  r.click("exportBackup");
  ASSERT_TRUE(sectionIdle(r));
  EXPECT_EQ(r.snackText(), "Could not make the backup");
  EXPECT_EQ(lastLine(r), "No backup yet");
  EXPECT_TRUE(tempFiles(r).isEmpty());

  // Written: the offer was the backup file by name and media type, and the line shows the day.
  r.share->target = r.dir.filePath(QStringLiteral("chosen/kestrava_copy.db"));
  r.click("exportBackup");
  ASSERT_TRUE(sectionIdle(r));
  ASSERT_EQ(r.share->offered.size(), 3u);
  EXPECT_EQ(r.share->offered.back().fileName, "kestrava_2026-12-15.db");
  EXPECT_EQ(r.share->offered.back().mediaType, "application/octet-stream");
  EXPECT_EQ(checkBackup(r.share->target), BackupCheck::ok);
  EXPECT_EQ(lastLine(r), "Last backup: Dec 15, 2026");
  ASSERT_TRUE(r.gen().backup().state().has_value());
  EXPECT_EQ(*r.gen().backup().state(), kNow.toUTC());
  EXPECT_TRUE(tempFiles(r).isEmpty());
}

TEST(BackupSection, ABusyExportKeepsTheSheetWhereItWasAndTheFocusOnItsButton) {
  for (const char* language : {"en", "ml"}) {
    const QString lang = QString::fromLatin1(language);
    SCOPED_TRACE(language);
    SettingsRoot r(QSize(400, 800), lang);
    ASSERT_TRUE(r.ledgerLoaded());
    addPartyTo(r, "Ravi");
    r.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window()));
    r.openForm();
    auto* scroll = r.find<QScrollArea>(QStringLiteral("formSheetScroll"));
    auto* name = r.find<QWidget>(QStringLiteral("businessName"));
    auto* exportButton = r.find<QPushButton>(QStringLiteral("exportBackup"));
    ASSERT_TRUE(scroll && name && exportButton);
    ASSERT_TRUE(waitFor([&] {
      scroll->ensureWidgetVisible(exportButton, 0, 60);
      const QRect at(exportButton->mapTo(scroll->viewport(), QPoint()), exportButton->size());
      return scroll->verticalScrollBar()->value() > 0 && scroll->viewport()->rect().contains(at);
    }));
    const int at = scroll->verticalScrollBar()->value();

    // Pressed by keyboard; the share dialog, a window of its own, stays open until the test
    // closes it, and the program's window is given back the activation only after that.
    r.share->hold = true;
    exportButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(exportButton, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return r.share->dialog && QApplication::activeWindow() == r.share->dialog; }));
    EXPECT_FALSE(exportButton->isEnabled());
    QWidget* focus = r.window().focusWidget();
    EXPECT_FALSE(focus && (focus == name || name->isAncestorOf(focus)));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
    saveShot(&r.window(), QStringLiteral("settings_export_busy_") + lang);

    r.share->release.finish();
    ASSERT_TRUE(sectionIdle(r));
    EXPECT_TRUE(waitFor([&] { return r.window().focusWidget() == exportButton; }));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
    EXPECT_TRUE(r.gen().backup().state().has_value());
  }
}

#ifndef _WIN32
mode_t modeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(BackupSection, ScratchCopiesAreTheUsersOwnAndNothingAnotherUserMadeBlocksThem) {
  FixedClock clock;
  const mode_t oldMask = ::umask(022);
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  addPartyTo(r, "Ravi");
  // Another user was first at every name: the old shared names of the copies and the usual
  // name of this user's folder.
  const QDir shared(r.temp.path());
  const QString usual = shared.filePath("kestrava-" + QString::number(::geteuid()));
  for (const QString& name : {QStringLiteral("restore.db"), QStringLiteral("kestrava_2026-12-15.db"), usual}) {
    ASSERT_TRUE(shared.mkpath(name));
    // Handed to nobody where the test may; a folder at a file's name blocks it either way.
    if (::chown(QFile::encodeName(shared.filePath(name)).constData(), 65534, 65534) != 0 && name == usual) {
      ::chmod(QFile::encodeName(usual).constData(), 0755);  // ours, but open to others: narrowed
    }
  }
  r.openForm();

  // The export's copy, while the share dialog has it: 0600 in a 0700 folder of this user.
  r.share->hold = true;
  r.click("exportBackup");
  ASSERT_TRUE(waitFor([&] { return r.share->dialog != nullptr; }));
  const QString copy = r.share->offered.back().sourcePath;
  const QString folder = QFileInfo(copy).absolutePath();
  EXPECT_EQ(QFileInfo(copy).fileName(), "kestrava_2026-12-15.db");
  EXPECT_NE(folder, QDir(r.temp.path()).absolutePath());
  EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(r.temp.path()).absolutePath());
  EXPECT_EQ(QFileInfo(folder).ownerId(), ::geteuid());
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(copy), 0600u);
  r.share->release.finish();
  ASSERT_TRUE(sectionIdle(r));
  EXPECT_TRUE(r.gen().backup().state().has_value());
  EXPECT_EQ(checkBackup(r.share->target), BackupCheck::ok);

  // The restore's copy of the picked file (itself readable by all): 0600 beside it.
  QFile::setPermissions(r.share->target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  r.pick->path = r.share->target;
  r.click("restoreBackup");
  ASSERT_TRUE(waitFor([&] { return r.find<QWidget>(QStringLiteral("alertDialog")) != nullptr; }));
  const QString candidate = QDir(scratchFolder(r.temp.path())).filePath("restore.db");
  EXPECT_EQ(QFileInfo(candidate).absolutePath(), folder);
  EXPECT_EQ(modeOf(candidate), 0600u);
  r.click("confirmCancel");
  ASSERT_TRUE(sectionIdle(r));
  EXPECT_FALSE(QFileInfo::exists(candidate));
  // The other user's things are as they were.
  for (const QString& name : {QStringLiteral("restore.db"), QStringLiteral("kestrava_2026-12-15.db"), usual}) {
    EXPECT_TRUE(QFileInfo(shared.filePath(name)).isDir()) << name.toStdString();
    EXPECT_TRUE(QDir(shared.filePath(name)).isEmpty()) << name.toStdString();
  }
  for (const QString& name : {QStringLiteral("restore.db"), QStringLiteral("kestrava_2026-12-15.db")})
    QDir(shared.filePath(name)).removeRecursively();
  ::umask(oldMask);
}

TEST(BackupSection, UnderAWideUmaskTheBookItsExportAndTheCopyKeptBeforeARestoreAreTheUsersAlone) {
  FixedClock clock;
  const mode_t oldMask = ::umask(022);
  {
    SettingsRoot r;
    ASSERT_TRUE(r.ledgerLoaded());
    addPartyTo(r, "Ravi");
    EXPECT_EQ(modeOf(r.book), 0600u);
    r.openForm();
    // An earlier file open to all at the chosen name: the backup that replaces it is the user's.
    {
      QFile old(r.share->target);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("an earlier file");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(r.share->target).constData(), 0644), 0);
    r.click("exportBackup");
    ASSERT_TRUE(sectionIdle(r));
    ASSERT_EQ(checkBackup(r.share->target), BackupCheck::ok);
    EXPECT_EQ(modeOf(r.share->target), 0600u);

    // Another tool opened the book to all while the program ran; the copy kept before the
    // restore is the user's alone all the same, and so is the restored book.
    ASSERT_EQ(::chmod(QFile::encodeName(r.book).constData(), 0644), 0);
    const int generation = r.app->generationNumber();
    r.pick->path = r.share->target;
    r.click("restoreBackup");
    ASSERT_TRUE(waitFor([&] { return r.find<QWidget>(QStringLiteral("alertDialog")) != nullptr; }));
    r.click("confirmOk");
    ASSERT_TRUE(waitFor([&] { return r.app->generationNumber() == generation + 1 && !r.app->isReopening(); }));
    const QString before = QFileInfo(r.book).path() + QStringLiteral("/kestrava.before-restore-2026-12-15.sqlite");
    ASSERT_TRUE(QFileInfo::exists(before));
    EXPECT_EQ(modeOf(before), 0600u);
    EXPECT_EQ(modeOf(r.book), 0600u);
  }
  ::umask(oldMask);
}
#endif

TEST(BackupSection, RefusedFilesAndCancelChangeNothing) {
  FixedClock clock;
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  addPartyTo(r, "Ravi");
  r.openForm();
  const int generation = r.app->generationNumber();

  // Nothing picked: nothing said, nothing asked.
  r.pick->path = std::nullopt;
  r.click("restoreBackup");
  ASSERT_TRUE(sectionIdle(r));
  EXPECT_EQ(r.pick->asked, 1);
  EXPECT_EQ(r.snackText(), QString());

  // A broken picker, and a picked file that cannot be read, are said.
  r.pick->fail = true;
  r.click("restoreBackup");
  ASSERT_TRUE(sectionIdle(r));
  EXPECT_EQ(r.snackText(), "Could not read the chosen file");
  r.pick->fail = false;
  r.pick->path = r.dir.filePath(QStringLiteral("missing.db"));
  hideCurrentSnack(&r.window());
  r.click("restoreBackup");
  ASSERT_TRUE(sectionIdle(r));
  EXPECT_EQ(r.snackText(), "Could not read the chosen file");

  // A text file, and a backup of a newer version: their messages, no question.
  const QString text = r.dir.filePath(QStringLiteral("notes.txt"));
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("shopping list\n");
  }
  const QString newer = r.dir.filePath(QStringLiteral("newer.db"));
  test::wait(exportBackup(r.gen().database(), r.dir.path(), forms::toDateTime(kNow), QStringLiteral("newer.db")));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.toUtf8().constData(), &db), SQLITE_OK);
    const std::string newerVersion = "PRAGMA user_version = " + std::to_string(kBookSchemaVersion + 1);
    sqlite3_exec(db, newerVersion.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  struct Case {
    QString file;
    const char* message;
  };
  for (const Case& c : {Case{text, "This file is not a Kestrava backup, or it is damaged"},
                        Case{newer, "This backup is from a newer version of the app. Update the app first."}}) {
    SCOPED_TRACE(c.message);
    r.pick->path = c.file;
    r.click("restoreBackup");
    ASSERT_TRUE(sectionIdle(r));
    EXPECT_EQ(r.snackText(), QString::fromUtf8(c.message));
    EXPECT_EQ(r.find<QWidget>(QStringLiteral("alertDialog")), nullptr);
    EXPECT_TRUE(tempFiles(r).isEmpty());
  }

  // A good backup, but Cancel to the question.
  const QString good = r.dir.filePath(QStringLiteral("good.db"));
  test::wait(exportBackup(r.gen().database(), r.dir.path(), forms::toDateTime(kNow), QStringLiteral("good.db")));
  r.pick->path = good;
  r.click("restoreBackup");
  ASSERT_TRUE(waitFor([&] { return r.find<QWidget>(QStringLiteral("alertDialog")) != nullptr; }));
  EXPECT_EQ(r.find<QLabel>(QStringLiteral("alertMessage"))->text(),
            "This replaces all data in the app with the backup. Continue?");
  // Both buttons are off while it runs.
  EXPECT_FALSE(r.find<QPushButton>(QStringLiteral("exportBackup"))->isEnabled());
  EXPECT_FALSE(r.find<QPushButton>(QStringLiteral("restoreBackup"))->isEnabled());
  r.click("confirmCancel");
  ASSERT_TRUE(sectionIdle(r));
  EXPECT_EQ(r.app->generationNumber(), generation);
  EXPECT_TRUE(tempFiles(r).isEmpty());
  EXPECT_EQ(QDir(QFileInfo(r.book).path()).entryList(QDir::Files), QStringList{"kestrava.sqlite"});
}

TEST(BackupSection, RoundTripRestoresEveryRow) {
  FixedClock clock;
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  addPartyTo(r, "Ravi");
  const std::string bank = test::wait(r.gen().ledger().addAccount("SBI"));
  test::wait(r.gen().ledger().addPayment(
      PaymentsCompanion::insert(bank, DateTime::local(2026, 12, 14), 120050, PaymentDirection::paid)));
  r.openForm();
  r.click("exportBackup");
  ASSERT_TRUE(sectionIdle(r));
  const QString exported = r.share->target;
  ASSERT_EQ(checkBackup(exported), BackupCheck::ok);
  const auto tables = r.tableNames();
  const auto exportedRows = bookRows(exported, tables);
  ASSERT_FALSE(exportedRows.at("parties").empty());

  // The book changes after the backup.
  addPartyTo(r, "Suresh");
  Account renamed = *r.gen().ledger().state().account(bank);
  renamed.name = "SBI Savings";
  test::wait(r.gen().ledger().updateAccount(renamed));
  ASSERT_NE(bookRows(r.book, tables), exportedRows);

  const int generation = r.app->generationNumber();
  r.pick->path = exported;
  r.click("restoreBackup");
  ASSERT_TRUE(waitFor([&] { return r.find<QWidget>(QStringLiteral("alertDialog")) != nullptr; }));
  r.click("confirmOk");
  ASSERT_TRUE(waitFor([&] { return r.app->generationNumber() == generation + 1 && !r.app->isReopening(); }));
  ASSERT_TRUE(waitFor([&] { return r.window().snack()->isVisible(); }));
  EXPECT_EQ(r.window().snack()->text(), "Backup restored");

  // Every row equals the exported book's, and the app reads the restored book.
  EXPECT_EQ(bookRows(r.book, tables), exportedRows);
  ASSERT_TRUE(r.ledgerLoaded());
  EXPECT_EQ(r.gen().ledger().state().account(bank)->name, "SBI");
  // The book as it was before is kept beside it; the temporary copy is gone.
  const QString before = QFileInfo(r.book).path() + QStringLiteral("/kestrava.before-restore-2026-12-15.sqlite");
  ASSERT_TRUE(QFileInfo::exists(before));
  EXPECT_EQ(checkBackup(before), BackupCheck::ok);
  EXPECT_EQ(bookRows(before, tables).at("parties").size(), 2u);
  EXPECT_TRUE(tempFiles(r).isEmpty());
  // The last backup time stays the stored one.
  EXPECT_TRUE(r.gen().backup().state().has_value());
}

TEST(BackupSection, AFailureAtAnyRestoreStepLeavesTheBookAsItWas) {
  FixedClock clock;
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  addPartyTo(r, "Ravi");
  const QString candidate = r.dir.filePath(QStringLiteral("candidate.db"));
  test::wait(exportBackup(r.gen().database(), r.dir.path(), forms::toDateTime(kNow), QStringLiteral("candidate.db")));
  addPartyTo(r, "Suresh");  // the book now differs from the candidate

  struct Case {
    const char* name;
    std::function<void(StepOps&, const QString& book)> arm;
    bool unchanged;
  };
  const std::vector<Case> cases = {
      {"copying the backup in",
       [](StepOps& o, const QString&) {
         o.fail = [](const char* op, const QString&) { return !strcmp(op, "copy") && true; };
       },
       true},
      {"copying the book aside",
       [](StepOps& o, const QString& book) {
         o.fail = [book](const char* op, const QString& from) { return !strcmp(op, "copy") && from == book; };
       },
       true},
      {"moving a side file aside",
       [](StepOps& o, const QString&) {
         o.fail = [](const char* op, const QString& from) {
           return !strcmp(op, "rename") && from.endsWith("-journal");
         };
       },
       true},
      {"the swap",
       [](StepOps& o, const QString&) {
         o.fail = [](const char* op, const QString&) { return !strcmp(op, "replace"); };
       },
       true},
      {"the restored book does not open",
       [](StepOps& o, const QString&) {
         o.afterReplace = [](const QString& to) {
           QFile f(to);
           if (f.open(QIODevice::ReadWrite)) f.write(QByteArray(100, 'x'));  // its header gone
         };
       },
       true},
      {"putting the side file back fails too",
       [](StepOps& o, const QString&) {
         o.fail = [](const char* op, const QString& from) {
           return !strcmp(op, "replace") || (!strcmp(op, "rename") && from.contains("before-restore"));
         };
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The book closed cleanly leaves no side file; one is laid beside it so that its move is a step.
    const int generation = r.app->generationNumber();
    QByteArray bookBytes;
    StepOps ops;
    c.arm(ops, r.book);
    const QString copy = QDir(r.temp.path()).filePath(QStringLiteral("restore.db"));
    ASSERT_TRUE(QFile::copy(candidate, copy));
    const QString book = r.book;
    QByteArray afterBytes;
    QStringList afterFiles;
    auto action = [&, copy, book]() -> QCoro::Task<> {
      bookBytes = fileBytes(book);
      QFile j(book + "-journal");
      if (j.open(QIODevice::WriteOnly)) j.write("");  // empty: not hot, yet a side file to move
      j.close();
      std::exception_ptr error;
      try {
        auto task = settings::restoreBookFrom(copy, book, forms::toDateTime(kNow), false, ops);
        co_await std::move(task);
      } catch (...) {
        error = std::current_exception();
      }
      // As the failed restore left it, before the book is opened (and written) again.
      afterBytes = fileBytes(book);
      afterFiles = QDir(QFileInfo(book).path()).entryList(QDir::Files);
      if (error) std::rethrow_exception(error);
    };
    test::wait(
        r.app->reopenBook(action, QStringLiteral("Backup restored"), r.window().localizations().restoreFailed()));
    ASSERT_EQ(r.app->generationNumber(), generation + 1);
    ASSERT_TRUE(waitFor([&] { return r.window().snack()->isVisible(); }));
    if (c.unchanged) {
      EXPECT_EQ(r.window().snack()->text(), "Could not restore. Your data was not changed.");
      EXPECT_EQ(afterBytes, bookBytes);
      EXPECT_EQ(afterFiles, (QStringList{"kestrava.sqlite", "kestrava.sqlite-journal"}));
    } else {
      EXPECT_TRUE(r.window().snack()->text().startsWith("Could not restore. Your earlier data is kept in this file: "))
          << r.window().snack()->text().toStdString();
      EXPECT_TRUE(r.window().snack()->text().contains("kestrava.before-restore-2026-12-15"));
    }
    EXPECT_FALSE(QFileInfo::exists(copy));
    // The book opens again and still holds both parties.
    ASSERT_TRUE(r.ledgerLoaded());
    EXPECT_EQ(r.gen().ledger().state().parties().size(), 2u);
    QFile::remove(r.book + "-journal");
    for (const QString& f : QDir(QFileInfo(r.book).path()).entryList({"kestrava.before-restore-*"}, QDir::Files))
      QFile::remove(QFileInfo(r.book).path() + "/" + f);
    r.window().snack()->hide();
  }
}

TEST(BackupSection, Screenshots) {
  for (const char* lang : {"en", "ml"}) {
    FixedClock clock;
    SettingsRoot r(QSize(1280, 720), QString::fromLatin1(lang));
    ASSERT_TRUE(r.ledgerLoaded());
    r.openForm();
    auto* scroll = r.find<QWidget>(QStringLiteral("formSheetScroll"));
    ASSERT_NE(scroll, nullptr);
    backupSection(r)->setFocus();
    r.find<QScrollArea>(QStringLiteral("formSheetScroll"))->ensureWidgetVisible(backupSection(r));
    QCoreApplication::processEvents();
    saveShot(&r.window(), QStringLiteral("settings_backup_section_%1").arg(QString::fromLatin1(lang)));
    r.find<QScrollArea>(QStringLiteral("formSheetScroll"))
        ->ensureWidgetVisible(r.find<QWidget>(QStringLiteral("AccountsSection")));
    QCoreApplication::processEvents();
    saveShot(&r.window(), QStringLiteral("settings_accounts_section_%1").arg(QString::fromLatin1(lang)));
  }
}
