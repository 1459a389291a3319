// The desktop's save and open dialogs behind the share and pick services: what they write, what a
// dismissal answers, and that the whole-book procedure closes a dialog left open.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>

#include "../../support/await_task.h"
#include "../file_dialogs.h"
#include "settings_fixture.h"

using namespace kestrava;
using namespace kestrava::settings_test;

namespace {

using kestrava::testing::openDialog;
using kestrava::testing::PathAnswer;

// A failed save or open answers the error's text.
QCoro::Task<> answerOrErrorInto(QCoro::Task<std::optional<QString>> task, PathAnswer* out) {
  // The outer optional of `out` stays empty while the dialog is open, so tests wait on it.
  // Afterwards an empty inner optional means dismissed, and a filled one holds the path or the
  // error text. Catching here lets a failure end that wait with a readable text. `out` is a plain
  // pointer, so the answer must outlive the task.
  try {
    *out = co_await std::move(task);
  } catch (const std::exception& e) {
    *out = std::optional<QString>(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace

TEST(FileServices, SaveDialogWritesTheOfferedFileWhereChosen) {
  SettingsRoot r;
  SaveDialogShare service;
  const QString source = r.dir.filePath(QStringLiteral("source.db"));
  {
    // The inner block closes the file at its end, so all the bytes are on disk before anything
    // reads the source.
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 3 << 20 is 3,145,728 bytes.
    f.write(QByteArray(3 << 20, 'k'));  // more than one chunk
  }
  // A shared file carries either its bytes or the path of a source file, and there is one case of
  // each. The second takes its expected content from the source on disk, so the source has to be
  // written first.
  struct Case {
    const char* name;
    SharedFile file;
    QByteArray expected;
  };
  const std::vector<Case> cases = {
      {"bytes",
       SharedFile{
           QStringLiteral("Statement - Ravi.pdf"), QStringLiteral("application/pdf"), QByteArray("%PDF-1.4"), {}},
       QByteArray("%PDF-1.4")},
      {"a source path",
       SharedFile{QStringLiteral("kestrava_2026-12-15.db"), QStringLiteral("application/octet-stream"), std::nullopt,
                  source},
       fileBytes(source)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the task that writes to it, so it is destroyed after it.
    PathAnswer answer;
    auto running = answerOrErrorInto(service.share(&r.window(), c.file), &answer);
    QFileDialog* d = openDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Save a copy…"));
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(d->isModal() && d->windowModality() == Qt::ApplicationModal);
    // It starts in the documents folder with the suggested name.
    EXPECT_EQ(QFileInfo(d->selectedFiles().value(0)).fileName(), c.file.fileName);
    // The counter gives each case its own target, copy0.bin and copy1.bin, so the second cannot
    // pass on the first one's file.
    const QString target = r.dir.filePath(QStringLiteral("chosen/copy%1.bin").arg(n++));
    d->selectFile(target);
    // QFileDialog makes accept protected while QDialog has it public, hence the cast. The call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(d)->accept();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    // The wait above proves only that the task ended; this proves that it ended with a path and
    // not as dismissed.
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(QFileInfo(**answer).absoluteFilePath(), QFileInfo(target).absoluteFilePath());
    EXPECT_EQ(fileBytes(target), c.expected);
    EXPECT_TRUE(openFileDialogs().isEmpty());
  }

  // Cancel answers dismissed and writes nothing.
  PathAnswer answer;
  auto running = answerOrErrorInto(service.share(&r.window(), cases[0].file), &answer);
  QFileDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  // A target is chosen before cancelling, so a write made in spite of the cancel would leave a
  // file to find.
  d->selectFile(r.dir.filePath(QStringLiteral("chosen/never.bin")));
  d->reject();
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->has_value());
  EXPECT_FALSE(QFileInfo::exists(r.dir.filePath(QStringLiteral("chosen/never.bin"))));
}

TEST(FileServices, AFailedWriteLeavesNothingBehind) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("copy.db"));
  // An unreadable source, and a target folder that does not exist.
  EXPECT_THROW(
      writeSharedFile(SharedFile{"a.db", "application/octet-stream", std::nullopt, dir.filePath("missing.db")}, target),
      FileServiceError);
  // A source that cannot be read must not leave an empty or partial target.
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_THROW(writeSharedFile(SharedFile{"a.db", "application/octet-stream", QByteArray("x"), {}},
                               dir.filePath(QStringLiteral("no/such/copy.db"))),
               FileServiceError);
  // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
  // also be noticed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  // A write replaces an earlier file whole.
  writeSharedFile(SharedFile{"a.db", "application/octet-stream", QByteArray("first version"), {}}, target);
  // The second content is shorter on purpose: 3 bytes over 13. Writing over the old file without
  // cutting it would leave "2ndst version".
  writeSharedFile(SharedFile{"a.db", "application/octet-stream", QByteArray("2nd"), {}}, target);
  EXPECT_EQ(fileBytes(target), QByteArray("2nd"));
}

TEST(FileServices, OpenDialogAnswersThePickedFile) {
  SettingsRoot r;
  OpenDialogPick service;
  const QString file = r.dir.filePath(QStringLiteral("backup.db"));
  {
    // The file has to exist before the dialog opens, since the dialog accepts existing files only.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  PathAnswer answer;
  auto running = answerOrErrorInto(service.pickFile(&r.window()), &answer);
  QFileDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
  d->selectFile(file);
  static_cast<QDialog*>(d)->accept();
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(QFileInfo(**answer).absoluteFilePath(), QFileInfo(file).absoluteFilePath());
}

TEST(FileServices, ReopeningTheBookClosesAnOpenDialog) {
  SettingsRoot r;
  ASSERT_TRUE(r.ledgerLoaded());
  SaveDialogShare service;
  PathAnswer answer;
  auto running = answerOrErrorInto(
      service.share(&r.window(), SharedFile{"a.db", "application/octet-stream", QByteArray("x"), {}}), &answer);
  // The dialog must be up before the book is reopened, or the test would not show that reopening
  // closes it.
  ASSERT_NE(openDialog(), nullptr);
  const int generation = r.app->generationNumber();
  test::wait(r.app->reopenBook({}, QString(), QString()));
  EXPECT_EQ(r.app->generationNumber(), generation + 1);
  // Nothing in the test accepts or rejects the dialog, so the answer can come only from the
  // reopening. The caller waiting on the dialog gets a normal dismissal instead of waiting forever
  // or receiving an error.
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->has_value());  // dismissed
  EXPECT_TRUE(openFileDialogs().isEmpty());
}
