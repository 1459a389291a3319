#pragma once
// The application's start, each step awaited before the next: the earlier preferences, the
// preferences store, the device id, the book (opened, created or upgraded) and the root. A step
// that fails shows what failed in the interface language and leaves the book file as it was; the
// program then ends with exit code 1. Before any of them the profile (the preferences folder) is
// taken for this process: a start on a profile that a running copy holds brings that copy's window
// forward and ends with exit code 0 (or, when the copy does not answer, says it is running and ends
// with exit code 1), without reading the book.
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/file_services.h"

class QWidget;

namespace kestrava {

class AppDatabase;
class AppDeviceIds;
class AppLocalizations;
struct ServerObjects;
class AppWindow;
class KestravaApp;
class ProfileLock;
class PreferencesStore;

enum class StartStep { preferences, deviceId, book };

// Makes the folder of the usual book file when it is missing.
void ensureBookFolder();

// The page that names the failed step, with a Close button ("startFailedClose"). For the book
// step it names the book file and the folder of its backups ("startFailedBackups"), and with
// `restore` it offers "Restore a backup" ("bookRestoreBackup"), which runs `restore`.
QWidget* startFailurePage(const AppLocalizations& t, StartStep step, const std::exception& error,
                          const QString& bookPath = QString(), std::function<void()> restore = {});

class StartUp : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QString preferencesFile;                                     // empty: the usual place
    std::function<std::unique_ptr<AppDatabase>()> makeDatabase;  // empty: the book in the documents folder
    QString systemLanguage;                                      // empty: the system's
    // Builds the server objects (default: buildSync on the platform's secret store).
    std::function<std::unique_ptr<ServerObjects>(AppDeviceIds&)> makeServer;
    // The open dialog of the restore offered when the book cannot be opened (default: the
    // desktop's, refusing the book itself).
    FileServices files;
  };
  explicit StartUp(Options options = {}, QObject* parent = nullptr);
  ~StartUp() override;

  // Runs the start; the window shows once there is a page to show, when its first frame is drawn.
  QCoro::Task<> run();

  AppWindow* window() const;
  KestravaApp* root() const { return root_.get(); }
  bool failed() const { return failed_; }

 signals:
  // The program should end with this code (the window was closed).
  void exitRequested(int code);
  void started();
  void failedToStart();
  // Another copy runs on this profile and was asked to come forward (exitRequested(0) follows).
  void handedToRunningCopy();

 private:
  void showWindow();
  void showAlreadyRunning(const QString& preferencesFile);
  void bringForward();
  void fail(StartStep step, const std::exception& e, const QString& language, const QString& bookPath = QString());
  // The book step and what follows it: the root, or the page saying why not.
  QCoro::Task<> openBook();
  // The restore offered on the page of a book that could not be opened; on success the book is
  // opened again.
  QCoro::Task<> restoreBrokenBook(QString bookPath);

  Options options_;
  QPointer<AppWindow> window_;
  std::unique_ptr<ProfileLock> lock_;
  std::unique_ptr<KestravaApp> root_;
  std::shared_ptr<PreferencesStore> store_;
  QString deviceId_;
  QString language_;
  bool failed_ = false;
  bool restoring_ = false;
};

}  // namespace kestrava
