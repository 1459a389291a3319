#pragma once
// The root of the application: holds the whole-run objects, builds one book generation with the
// gate and the home screen in the main window, and runs the whole-book procedure.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "logic/preferences.h"
#include "ui/file_services.h"
#include "ui/screen_factory.h"

namespace kestrava {

class AppDatabase;
class AppDeviceIds;
class AppWindow;
struct ServerObjects;
class BookGeneration;

class KestravaApp : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::shared_ptr<PreferencesStore> store;
    std::unique_ptr<AppDatabase> database;  // opened and recorded by the start-up
    // Makes the database object of a reopened book (default: the book in the documents folder).
    std::function<std::unique_ptr<AppDatabase>()> makeDatabase;
    ScreenFactory screens = ScreenFactory::defaults();
    QString systemLanguage;  // empty: the system's
    AppWindow* window = nullptr;  // taken over; made when null
    FileServices files;  // the share and pick services; the desktop dialogs when empty
    // The device identity and the server objects of the whole run (null: no sign-in).
    std::shared_ptr<AppDeviceIds> deviceIds;
    std::shared_ptr<ServerObjects> server;
  };

  // Thrown by a whole-book action whose failure needs its own text (for instance when the
  // book could not be put back as it was); shown instead of the failure text.
  class ActionFailure : public std::runtime_error {
   public:
    explicit ActionFailure(QString text) : std::runtime_error(text.toStdString()), text(std::move(text)) {}
    QString text;
  };

  explicit KestravaApp(Options options, QObject* parent = nullptr);
  ~KestravaApp() override;

  // The root above a place in the window, or null.
  static KestravaApp* of(const QWidget* context);

  AppWindow& window() const { return *window_; }
  BookGeneration* generation() const { return generation_.get(); }
  int generationNumber() const { return generationNumber_; }
  bool isReopening() const { return reopening_; }
  AppDatabase& database() const { return *db_; }
  const Preferences& settings() const { return settings_; }
  ScreenFactory& screens() { return screens_; }
  const FileServices& fileServices() const { return files_; }

  // The whole-book procedure: blank page, close every holder and the book, run `action`, open the
  // book again, record the device id, build a new generation and show the closing text. Returns
  // when it has ended; nothing happens when `context` has no root above it. The procedure runs as
  // the root's own task, so the sheet that started it may go meanwhile.
  static QCoro::Task<> reopen(QWidget* context, std::function<QCoro::Task<>()> action, QString successText,
                              QString failureText);
  // reopen with the action that deletes the book's files and its book-related preferences.
  static QCoro::Task<> eraseBook(QWidget* context, QString successText, QString failureText);

 signals:
  void reopenEnded();
  void generationBuilt(int number);

 private:
  void build();
  void applyLocale();
  // Records a renewed device id in the book open at the moment.
  QCoro::Task<> recordRenewedId(QString id);
  QCoro::Task<> runReopen(std::function<QCoro::Task<>()> action, QString successText, QString failureText);

  std::shared_ptr<PreferencesStore> store_;
  std::shared_ptr<AppDeviceIds> deviceIds_;
  std::shared_ptr<ServerObjects> server_;
  Preferences settings_;
  Preferences deviceView_;
  std::function<std::unique_ptr<AppDatabase>()> makeDatabase_;
  ScreenFactory screens_;
  FileServices files_;
  QString systemLanguage_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<BookGeneration> generation_;
  int generationNumber_ = 0;
  bool reopening_ = false;
  std::unique_ptr<AppWindow> window_;
};

}  // namespace kestrava
