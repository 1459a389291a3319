#pragma once
// A root on a temporary book and preferences file, with its window at a chosen size.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "data/app_database.h"
#include "logic/holder_timers.h"
#include "logic/preferences.h"
#include "root/kestrava_app.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/forms/form_rules.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

#include <QApplication>
#include "test_basics.h"

namespace kestrava::testing {

// Keeps every message shown until the program withdraws or replaces it, or it is pressed: its
// few seconds are real time, which a busy machine can spend before the test reads it. The
// message's own time-out is tested on its own.
class HeldMessages : public QObject {
 public:
  HeldMessages() { qApp->installEventFilter(this); }
  ~HeldMessages() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* bar = qobject_cast<SnackBar*>(watched))
        for (QTimer* t : bar->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) t->stop();
    return false;
  }
};

// The program's clock for one test, unless the test fixed one first: the system's until the
// local day the test began in ends, then that day's last moment. A run that passes the shop's
// midnight would otherwise meet the next day's rates prompt over whatever it is doing.
class SameDayClock {
 public:
  SameDayClock() {
    const QDateTime last = QDateTime::currentDateTime().date().addDays(1).startOfDay().addMSecs(-1);
    before_ = forms::setClock([last] { return std::min(QDateTime::currentDateTime(), last); });
    if (before_) forms::setClock(before_);
  }
  ~SameDayClock() { forms::setClock(before_); }

 private:
  std::function<QDateTime()> before_;
};

struct Root {
  SameDayClock clock;
  HeldMessages held;
  QTemporaryDir dir;
  std::unique_ptr<KestravaApp> app;

  // `timers`: where the program's own timers run (the shop's midnight); null: the event loop.
  explicit Root(QSize size = QSize(1280, 720), const QString& systemLanguage = QStringLiteral("en"),
                FileServices files = {}, std::shared_ptr<HolderTimers> timers = nullptr) {
    theme::buildTheme(*qApp);
    KestravaApp::Options o;
    o.store = PreferencesStore::open(dir.filePath(QStringLiteral("prefs/preferences.json")));
    const QString book = dir.filePath(QStringLiteral("kestrava.sqlite"));
    o.database = std::make_unique<AppDatabase>(book);
    o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
    o.systemLanguage = systemLanguage;
    o.files = std::move(files);
    o.timers = std::move(timers);
    app = std::make_unique<KestravaApp>(std::move(o));
    window().resize(size);
    window().show();
  }
  ~Root() {
    app.reset();
    // The font families follow the interface language for the whole process.
    theme::setInterfaceLanguage(false);
    QCoreApplication::processEvents();
  }
  AppWindow& window() { return app->window(); }
  BookGeneration& gen() { return *app->generation(); }
  QString pageKey();
  template <class T>
  T* find(const QString& name) {
    return window().findChild<T*>(name);
  }
};

}  // namespace kestrava::testing
