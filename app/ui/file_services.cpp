#include "ui/file_services.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <exception>
#include <vector>

#include <qcoro/qcorosignal.h>

#include "data/book_own_files.h"
#include "data/off_thread.h"
#include "data/scratch_folder.h"
#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/dialogs.h"

namespace kestrava {

namespace {

std::vector<QPointer<QFileDialog>>& dialogs() {
  static std::vector<QPointer<QFileDialog>> list;
  return list;
}

void forget(QFileDialog* d) {
  auto& list = dialogs();
  std::erase_if(list, [d](const QPointer<QFileDialog>& p) { return !p || p == d; });
}

// The file name's completion list outlives the dialog when the Return that accepted a typed path
// came through it: the list is a popup window of its own and stays open, and while a popup is open
// Qt ignores the window manager's activation of the program's window, which then takes no keys
// until it is activated once more. The list goes with the dialog.
void closeCompletions(QFileDialog* d) {
  for (QCompleter* c : d->findChildren<QCompleter*>()) {
    QAbstractItemView* list = c->popup();
    if (list && list->isVisible()) list->hide();
  }
}

// Carries a dialog's answer; a dialog destroyed before it answered counts as dismissed, so the
// waiting coroutine always resumes.
class DialogAnswer : public QObject {
  Q_OBJECT
 public:
  explicit DialogAnswer(QFileDialog* d) {
    connect(d, &QDialog::finished, this, [this, d](int r) {
      if (done_) return;
      done_ = true;
      files_ = r == QDialog::Accepted ? d->selectedFiles() : QStringList();
      closeCompletions(d);
      emit answered();
    });
    connect(d, &QObject::destroyed, this, [this] {
      if (done_) return;
      done_ = true;
      emit answered();
    });
  }
  bool done() const { return done_; }
  QStringList files() const { return files_; }
 signals:
  void answered();

 private:
  bool done_ = false;
  QStringList files_;
};

// Opens the dialog (never exec()) and waits for its answer: the chosen file, or none.
QCoro::Task<std::optional<QString>> ask(QFileDialog* d) {
  dialogs().emplace_back(d);
  auto answer = std::make_unique<DialogAnswer>(d);
  QPointer<QFileDialog> dialog(d);
  d->open();
  if (!answer->done()) co_await qCoro(answer.get(), &DialogAnswer::answered);
  if (dialog) {
    forget(dialog);
    dialog->deleteLater();
  } else {
    forget(nullptr);
  }
  const QStringList files = answer->files();
  if (files.isEmpty() || files.first().isEmpty()) co_return std::nullopt;
  co_return QDir::toNativeSeparators(files.first());
}

// The dialog's own labels in the interface language: Qt's widget dialog shows them all; a native
// Windows dialog takes the file name label and the accept button, the rest is the system's.
void labelDialog(QFileDialog* d, const AppLocalizations& t, bool save) {
  d->setLabelText(QFileDialog::LookIn, t.lookInLabel());
  d->setLabelText(QFileDialog::FileName, t.fileNameLabel());
  d->setLabelText(QFileDialog::FileType, t.fileTypeLabel());
  d->setLabelText(QFileDialog::Accept, save ? t.save() : t.openFile());
  d->setLabelText(QFileDialog::Reject, t.cancel());
}

QString documentsFolder() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return docs.isEmpty() ? QDir::homePath() : docs;
}

// Whether the chosen file is one of the book's own for `use`.
bool isOwn(const BookFileOf& bookFile, const QString& path, OwnFileUse use) {
  const QString book = bookFile ? bookFile() : QString();
  if (book.isEmpty()) return false;
  QStringList scratch;
  try {
    scratch = scratchFolders();
  } catch (const std::exception&) {
    // No scratch folder to guard.
  }
  return isBookOwnFile(path, book, use, scratch);
}

// Says why the chosen file was refused; true when the trader chooses again.
QCoro::Task<bool> chooseAgain(QPointer<QWidget> context, QString message) {
  if (!context) co_return false;
  // The dialog was a window of its own: the message takes keys once the program's window is
  // the active one again. Asked always: while the closed dialog is still the active window, the
  // window counts as active, and nothing gives it the keyboard back once the dialog is gone.
  if (QWidget* w = context->window()) w->activateWindow();
  const AppLocalizations& t = l10nOf(context);
  auto ask = confirmAction(context, t.chooseAnotherFile(), message);
  const bool again = co_await std::move(ask);
  co_return again&& context;
}

}  // namespace

FileServices FileServices::desktop(BookFileOf bookFile) {
  return {std::make_shared<SaveDialogShare>(bookFile), std::make_shared<OpenDialogPick>(bookFile)};
}

void writeSharedFile(const SharedFile& file, const QString& target) {
  if (!file.bytes && QFileInfo(file.sourcePath).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) {
    return;  // already there
  }
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) {
    throw FileServiceError(("Could not write " + target + ": " + out.errorString()).toStdString());
  }
  auto failWrite = [&](const QString& why) {
    out.cancelWriting();
    throw FileServiceError(("Could not write " + target + ": " + why).toStdString());
  };
  if (file.bytes) {
    if (out.write(*file.bytes) != file.bytes->size()) failWrite(out.errorString());
  } else {
    QFile in(file.sourcePath);
    if (!in.open(QIODevice::ReadOnly)) {
      out.cancelWriting();
      throw FileServiceError(("Could not read " + file.sourcePath + ": " + in.errorString()).toStdString());
    }
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
      if (out.write(chunk) != chunk.size()) failWrite(out.errorString());
    }
    if (in.error() != QFileDevice::NoError) failWrite(in.errorString());
    // A copied file is a backup of the whole book: the trader chose its folder, not who may read
    // it, so it is theirs alone, as the book is, also when it replaces a wider file.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  if (!out.commit()) throw FileServiceError(("Could not write " + target + ": " + out.errorString()).toStdString());
}

QCoro::Task<std::optional<QString>> SaveDialogShare::share(QWidget* context, SharedFile file) {
  QPointer<QWidget> ctx(context);
  const BookFileOf bookFile = bookFile_;
  QString start = QDir(documentsFolder()).filePath(file.fileName);
  std::optional<QString> target;
  for (;;) {
    if (context && !ctx) co_return std::nullopt;
    const AppLocalizations& t = l10nOf(ctx);
    auto* d = new QFileDialog(ctx ? ctx->window() : nullptr, t.saveACopy(), start);
    d->setObjectName(QStringLiteral("saveCopyDialog"));
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    labelDialog(d, t, /*save=*/true);
    const QString suffix = QFileInfo(file.fileName).suffix();
    if (!suffix.isEmpty()) d->setDefaultSuffix(suffix);
    target = co_await ask(d);
    if (!target) co_return std::nullopt;
    if (!isOwn(bookFile, *target, OwnFileUse::write)) break;
    // Again in the folder chosen, under the suggested name.
    start = QDir(QFileInfo(*target).absolutePath()).filePath(file.fileName);
    auto again = chooseAgain(ctx, t.ownFileNotATarget());
    if (!co_await std::move(again)) co_return std::nullopt;
  }
  // Off the UI thread: a book of many years takes a moment to copy.
  const QString path = *target;
  auto write = [file, path] { writeSharedFile(file, path); };
  QCoro::Task<> job = offThread(std::move(write));
  co_await std::move(job);
  co_return path;
}

QCoro::Task<std::optional<QString>> OpenDialogPick::pickFile(QWidget* context) {
  QPointer<QWidget> ctx(context);
  const BookFileOf bookFile = bookFile_;
  QString start = documentsFolder();
  for (;;) {
    if (context && !ctx) co_return std::nullopt;
    const AppLocalizations& t = l10nOf(ctx);
    auto* d = new QFileDialog(ctx ? ctx->window() : nullptr, t.chooseAFile(), start);
    d->setObjectName(QStringLiteral("openFileDialog"));
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(QFileDialog::ExistingFile);
    labelDialog(d, t, /*save=*/false);
    std::optional<QString> picked = co_await ask(d);
    if (!picked || !isOwn(bookFile, *picked, OwnFileUse::restoreFrom)) co_return picked;
    start = QFileInfo(*picked).absolutePath();
    auto again = chooseAgain(ctx, t.bookIsNotABackup());
    if (!co_await std::move(again)) co_return std::nullopt;
  }
}

QList<QFileDialog*> openFileDialogs() {
  QList<QFileDialog*> out;
  for (const auto& p : dialogs()) {
    if (p && p->isVisible()) out.push_back(p.data());
  }
  return out;
}

void closeFileDialogs() {
  const QList<QFileDialog*> open = openFileDialogs();
  for (QFileDialog* d : open) d->reject();
}

}  // namespace kestrava

#include "file_services.moc"
