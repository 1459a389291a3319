#pragma once
// The desktop's stand-ins for the share sheet and the file picker: a save dialog that writes the
// offered file where the trader chooses, and an open dialog. Each sits behind a small interface,
// so tests put fakes in their place. The dialogs are never run with exec(): they are opened and
// their answer is awaited, and closeFileDialogs() closes every one still open (the whole-book
// procedure does that before it closes the book).
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class QFileDialog;
class QWidget;

namespace kestrava {

// One file offered to the trader: its suggested name, its media type, and its content either as
// bytes or as the path of a file to copy.
struct SharedFile {
  QString fileName;
  QString mediaType;
  std::optional<QByteArray> bytes;
  QString sourcePath;  // used when `bytes` is none
};

// A save or a pick that failed (the file could not be written or read).
class FileServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ShareService {
 public:
  virtual ~ShareService() = default;
  // The path the file was written to, or none when the trader dismissed the offer. Throws
  // FileServiceError when the file could not be written; nothing is left half-written.
  virtual QCoro::Task<std::optional<QString>> share(QWidget* context, SharedFile file) = 0;
};

class FilePickService {
 public:
  virtual ~FilePickService() = default;
  // The path of the picked file, or none when nothing was picked.
  virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* context) = 0;
};

// The path of the book the program has open (or tries to open); empty when there is none.
using BookFileOf = std::function<QString()>;

struct FileServices {
  std::shared_ptr<ShareService> share;
  std::shared_ptr<FilePickService> pick;
  // The native save and open dialogs, refusing the book's own files (`bookFile`) as their answer.
  static FileServices desktop(BookFileOf bookFile = {});
};

// "Save a copy…", starting in the documents folder with the suggested name; the content is
// written through a temporary file that is renamed into place. A chosen file that is the book,
// one of its side files or one of the program's copies of it is refused: the trader is told so
// and may choose again.
class SaveDialogShare : public ShareService {
 public:
  explicit SaveDialogShare(BookFileOf bookFile = {}) : bookFile_(std::move(bookFile)) {}
  QCoro::Task<std::optional<QString>> share(QWidget* context, SharedFile file) override;

 private:
  BookFileOf bookFile_;
};

// The open dialog; the book itself, its side files and the scratch copies are refused as the
// file to restore from, and the trader may choose again.
class OpenDialogPick : public FilePickService {
 public:
  explicit OpenDialogPick(BookFileOf bookFile = {}) : bookFile_(std::move(bookFile)) {}
  QCoro::Task<std::optional<QString>> pickFile(QWidget* context) override;

 private:
  BookFileOf bookFile_;
};

// Writes `file` to `target` (replacing it) through a temporary file in the target's folder.
// Throws FileServiceError.
void writeSharedFile(const SharedFile& file, const QString& target);

// The file dialogs open now, oldest first.
QList<QFileDialog*> openFileDialogs();
// Dismisses every open file dialog; their callers see "dismissed".
void closeFileDialogs();

}  // namespace kestrava
