#pragma once
// A root whose book lies at the program's usual place (inside a home folder of the test's own),
// with its server objects on the real stand-in, the settings form open over it, and helpers to
// find, press and photograph what the account screens show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/app_database.h"
#include "data/remote/stand_in_fixture.h"
#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/auth_cubit.h"
#include "logic/preferences.h"
#include "logic/rates_prompt_cubit.h"
#include "root/kestrava_app.h"
#include "support/wait_for.h"
#include "ui/account/account_section.h"
#include "ui/app_gate.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/file_services.h"
#include "ui/overlay_host.h"
#include "ui/snack_host.h"
#include "ui/test_basics.h"
#include "ui/theme.h"

namespace kestrava::test {

// Sets an environment variable for as long as it lives.
class EnvSetting {
 public:
  EnvSetting(const char* name, const QString& value)
      : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value.toUtf8());
  }
  ~EnvSetting() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  QByteArray old_;
  bool had_;
};

// A root's options over the book at `book`, with its preferences file and interface language.
inline KestravaApp::Options rootOptions(const QString& preferencesFile, const QString& book, const QString& lang) {
  theme::buildTheme(*qApp);
  KestravaApp::Options o;
  o.store = PreferencesStore::open(preferencesFile);
  Preferences::settings(o.store).setString(QStringLiteral("locale"), lang);
  o.database = std::make_unique<AppDatabase>(book);
  o.makeDatabase = [book] { return std::make_unique<AppDatabase>(book); };
  o.systemLanguage = QStringLiteral("en");
  return o;
}

// Starts the root of `o` in a window of `size`, shown and active.
inline std::unique_ptr<KestravaApp> startRoot(KestravaApp::Options o, QSize size) {
  auto app = std::make_unique<KestravaApp>(std::move(o));
  app->window().resize(size);
  app->window().show();
  app->window().activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&app->window()));
  return app;
}

struct AccountRoot {
  QTemporaryDir home;
  // The documents and temporary folders follow these while the root lives.
  EnvSetting homeVar{"HOME", home.path()};
  EnvSetting xdgVar{"XDG_CONFIG_HOME", home.filePath(QStringLiteral("config"))};
  EnvSetting tmpVar{"TMPDIR", home.filePath(QStringLiteral("tmp"))};
  QString book;
  std::unique_ptr<KestravaApp> app;
  QString lang;

  AccountRoot(std::unique_ptr<ServerObjects> server, const QString& language, QSize size, FileServices files = {})
      : lang(language) {
    QDir().mkpath(home.filePath(QStringLiteral("Documents")));
    QDir().mkpath(home.filePath(QStringLiteral("tmp")));
    book = AppDatabase::defaultPath();
    EXPECT_TRUE(book.startsWith(QDir::toNativeSeparators(home.path()))) << book.toStdString();
    KestravaApp::Options o = rootOptions(home.filePath(QStringLiteral("prefs/preferences.json")), book, lang);
    // Today's rates were asked already: the question comes after the first sync otherwise, on
    // top of whichever account sheet is open at that moment.
    Preferences::settings(o.store).setString(QStringLiteral("ratesPromptDay"),
                                             RatesPromptCubit::dayKey(QDateTime::currentDateTime()));
    o.server = std::move(server);
    o.files = std::move(files);
    app = startRoot(std::move(o), size);
  }
  ~AccountRoot() {
    hideCurrentSnack(&window());
    for (Overlay* o : openOverlays(&window())) o->dismiss();
    app.reset();
    theme::setInterfaceLanguage(false);
    QCoreApplication::processEvents();
  }
  AppWindow& window() { return app->window(); }
  BookGeneration& gen() { return *app->generation(); }
  const AppLocalizations& t() const { return appLocalizations(lang == QLatin1String("ml")); }
  QString docs(const QString& name) const { return QFileInfo(book).dir().filePath(name); }
  QString temp(const QString& name) const { return home.filePath(QStringLiteral("tmp/") + name); }
  QString page() {
    auto* gate = window().findChild<AppGate*>();
    return gate ? gate->pageKey() : QString();
  }

  // The shown widget of that name; a closed sheet lingers until its deferred deletion.
  template <class T = QWidget>
  T* find(const QString& name) {
    for (T* w : window().findChildren<T*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  bool shown(const QString& name) { return find(name) != nullptr; }
  bool waitShown(const QString& name) {
    return waitFor([&] { return shown(name); });
  }
  bool waitGone(const QString& name) {
    return waitFor([&] { return !shown(name); });
  }
  // The window's focus, which the offscreen platform keeps even while it deactivates the window.
  bool waitFocus(const QString& name) {
    return waitFor([&] { return window().focusWidget() && window().focusWidget() == find(name); });
  }
  QString text(const QString& name) {
    if (auto* l = find<QLabel>(name)) return l->text();
    if (auto* b = find<QAbstractButton>(name)) return b->text();
    return QStringLiteral("<%1 not shown>").arg(name);
  }
  bool waitText(const QString& name, const QString& want) {
    return waitFor([&] { return text(name) == want; });
  }
  void press(const QString& name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name.toStdString();
    ASSERT_TRUE(w->isEnabled()) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  void type(const QString& name, const QString& text) {
    auto* field = find<QLineEdit>(name);
    ASSERT_TRUE(field) << name.toStdString();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
  // The settings form over the window, scrolled to the account section.
  AccountSection* openSettings() {
    showFormSheet(&window(), gen().screens().businessForm(gen()));
    if (!waitFor([&] { return find<AccountSection>(QStringLiteral("AccountSection")); })) return nullptr;
    auto* section = find<AccountSection>(QStringLiteral("AccountSection"));
    scrollTo(section);
    return section;
  }
  void scrollTo(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
        scroll->ensureWidgetVisible(w, 0, 0);
        break;
      }
    }
  }
  // Dismisses the sheet that shows `name` (the home screen may open its own sheets meanwhile).
  void closeSheetOf(const QString& name) {
    if (QWidget* w = find(name)) {
      if (Overlay* o = Overlay::of(w)) o->dismiss();
    }
    QCoreApplication::processEvents();
  }
  // The member rows shown now, by user id.
  QStringList memberIds() {
    QStringList out;
    static const QRegularExpression rowName(QStringLiteral("\\Amember([0-9a-f-]{36})\\z"));
    for (QWidget* w : window().findChildren<QWidget*>(rowName)) {
      if (w->isVisible()) out << rowName.match(w->objectName()).captured(1);
    }
    return out;
  }
  // <build>/screenshots/account/<name>_<lang>_<width>x<height>.png
  void shot(const QString& name) {
    QCoreApplication::processEvents();
    const QString file =
        QStringLiteral("account/%1_%2_%3x%4").arg(name, lang).arg(window().width()).arg(window().height());
    EXPECT_TRUE(kestrava::testing::saveShot(&window(), file)) << file.toStdString();
  }
};

inline std::vector<LoggedRequest> requestsTo(const StandIn& s, const QString& method, const QString& prefix) {
  std::vector<LoggedRequest> out;
  for (auto& r : s.log()) {
    if (r.method == method && r.target.startsWith(prefix)) out.push_back(r);
  }
  return out;
}

}  // namespace kestrava::test
