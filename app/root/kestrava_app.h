#pragma once
// The root of the application: holds the whole-run objects, builds one book generation with the
// gate and the home screen in the main window, and runs the whole-book procedure.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "logic/preferences.h"
#include "ui/app_actions.h"
#include "ui/file_services.h"
#include "ui/screen_factory.h"

namespace kestrava {

class AppDatabase;
class AppDeviceIds;
class DayClock;
class HolderTimers;
class AppWindow;
struct ServerObjects;
class BookGeneration;

class KestravaApp : public QObject, public AppActions {
  Q_OBJECT
 public:
  struct Options {
    std::shared_ptr<PreferencesStore> store;
    std::unique_ptr<AppDatabase> database;  // opened and recorded by the start-up
    // Makes the database object of a reopened book (default: the book in the documents folder).
    std::function<std::unique_ptr<AppDatabase>()> makeDatabase;
    ScreenFactory screens = ScreenFactory::defaults();
    QString systemLanguage;       // empty: the system's
    AppWindow* window = nullptr;  // taken over; made when null
    FileServices files;           // the share and pick services; the desktop dialogs when empty
    // The device identity and the server objects of the whole run (null: no sign-in).
    std::shared_ptr<AppDeviceIds> deviceIds;
    std::shared_ptr<ServerObjects> server;
    // Where the midnight timer of the shop's day runs (null: the event loop).
    std::shared_ptr<HolderTimers> timers;
  };

  explicit KestravaApp(Options options, QObject* parent = nullptr);
  ~KestravaApp() override;

  AppWindow& window() const { return *window_; }
  // The shop's local day, moved on at midnight; the whole run's, every generation reads it.
  DayClock& day() const { return *day_; }
  BookGeneration* generation() const { return generation_.get(); }
  int generationNumber() const { return generationNumber_; }
  bool isReopening() const { return reopening_; }
  AppDatabase& database() const { return *db_; }
  const Preferences& settings() const { return settings_; }
  ScreenFactory& screens() { return screens_; }
  const FileServices& fileServices() const override { return files_; }
  QCoro::Task<> reopenBook(std::function<QCoro::Task<>()> action, QString successText, QString failureText) override;
  QCoro::Task<> eraseBookAndReopen(QString successText, QString failureText) override;

 signals:
  void reopenEnded();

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
  std::unique_ptr<DayClock> day_;
  std::unique_ptr<BookGeneration> generation_;
  int generationNumber_ = 0;
  bool reopening_ = false;
  std::unique_ptr<AppWindow> window_;
};

}  // namespace kestrava
