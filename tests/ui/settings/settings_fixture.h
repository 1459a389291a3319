#pragma once
// A root on a temporary book, preferences file and temporary folder, with fakes of the share and
// pick services, and helpers that open the settings form and drive it by object names.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorofuture.h>

#include "../test_basics.h"
#include "data/app_database.h"
#include "l10n/app_localizations.h"
#include "logic/auth_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/preferences.h"
#include "root/kestrava_app.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/file_services.h"
#include "ui/forms/form_field.h"
#include "ui/overlay_host.h"
#include "ui/settings/business_form.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava::settings_test {

using testing::saveShot;
using testing::waitFor;

// Scrolls every scroll area above `w` so that it is in view: a click goes where the widget is
// on screen, and off screen it would land on the dim layer.
inline void reveal(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w, 8, 8);
  }
  QCoreApplication::processEvents();
}

// Offers are saved to `target` (or refused by the real write when it cannot be written), or
// dismissed when `dismiss`. With `hold`, an offer shows a window of its own, active over the
// program's as the system's share dialog is, until `release` is finished.
class FakeShare : public ShareService {
 public:
  QString target;
  bool dismiss = false;
  bool hold = false;
  QPromise<void> release;
  QPointer<QWidget> dialog;
  std::vector<SharedFile> offered;
  FakeShare() { release.start(); }
  QCoro::Task<std::optional<QString>> share(QWidget*, SharedFile file) override {
    offered.push_back(file);
    if (hold) {
      QWidget shown;
      shown.setObjectName(QStringLiteral("shareDialog"));
      shown.resize(300, 200);
      shown.show();
      shown.activateWindow();
      dialog = &shown;
      co_await release.future();
    }
    if (dismiss) co_return std::nullopt;
    writeSharedFile(file, target);
    // A copy: co_return of a member would move it out.
    std::optional<QString> saved = target;
    co_return saved;
  }
};

// With `asWindow`, the pick shows a window of its own, active over the program's as the
// system's open dialog is, and closes it before it answers.
class FakePick : public FilePickService {
 public:
  std::optional<QString> path;
  bool fail = false;
  bool asWindow = false;
  int asked = 0;
  QCoro::Task<std::optional<QString>> pickFile(QWidget*) override {
    ++asked;
    if (fail) throw FileServiceError("the picker broke");
    if (asWindow) {
      QWidget picker;
      picker.setObjectName(QStringLiteral("pickerWindow"));
      picker.resize(300, 200);
      picker.show();
      picker.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&picker));
      picker.hide();
      QCoreApplication::processEvents();
    }
    std::optional<QString> picked = path;  // a copy, as above
    co_return picked;
  }
};

inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Every row of every book table, as text, keyed by table; read with SQLite alone.
inline std::map<std::string, std::vector<std::string>> bookRows(const QString& path,
                                                                const std::vector<std::string>& tables) {
  std::map<std::string, std::vector<std::string>> out;
  sqlite3* db = nullptr;
  const QByteArray file = QDir::toNativeSeparators(path).toUtf8();
  if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  for (const std::string& table : tables) {
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY id";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      out[table].push_back("<unreadable>");
      sqlite3_finalize(st);
      continue;
    }
    auto& rows = out[table];
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        row += (t ? t : "NULL");
        row += '|';
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// The temporary folder of these tests, one for the whole run (SQLite keeps the temporary folder
// it first saw), emptied before each test.
inline QDir& testTempFolder() {
  static QTemporaryDir* dir = new QTemporaryDir;  // lives as long as the process
  static QDir folder(dir->path());
  return folder;
}

struct TempFolder {
  QString path() const { return testTempFolder().path(); }
};

struct SettingsRoot {
  QTemporaryDir dir;
  TempFolder temp;
  QByteArray oldTmp;
  std::shared_ptr<FakeShare> share = std::make_shared<FakeShare>();
  std::shared_ptr<FakePick> pick = std::make_shared<FakePick>();
  std::unique_ptr<KestravaApp> app;
  QString book;

  explicit SettingsRoot(QSize size = QSize(1280, 720), const QString& lang = QStringLiteral("en")) {
    // The temporary folder of this test only: the backup and restore copies land there.
    for (const QString& f : testTempFolder().entryList(QDir::Files | QDir::Hidden)) testTempFolder().remove(f);
    for (const QString& d : testTempFolder().entryList({QStringLiteral("kestrava-*")}, QDir::Dirs | QDir::Hidden))
      QDir(testTempFolder().filePath(d)).removeRecursively();
    oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    theme::buildTheme(*qApp);
    KestravaApp::Options o;
    o.store = PreferencesStore::open(dir.filePath(QStringLiteral("prefs/preferences.json")));
    book = QDir::toNativeSeparators(dir.filePath(QStringLiteral("book/kestrava.sqlite")));
    QDir().mkpath(dir.filePath(QStringLiteral("book")));
    o.database = std::make_unique<AppDatabase>(book);
    const QString b = book;
    o.makeDatabase = [b] { return std::make_unique<AppDatabase>(b); };
    o.systemLanguage = lang;
    o.files = FileServices{share, pick};
    app = std::make_unique<KestravaApp>(std::move(o));
    gen().locale().choose(lang);
    window().resize(size);
    window().show();
    share->target = dir.filePath(QStringLiteral("chosen/kestrava_copy.db"));
    QDir().mkpath(dir.filePath(QStringLiteral("chosen")));
  }
  ~SettingsRoot() {
    hideCurrentSnack(&window());
    for (Overlay* o : openOverlays(&window())) o->dismiss();
    app.reset();
    QCoreApplication::processEvents();
    if (oldTmp.isNull()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", oldTmp);
    }
  }
  AppWindow& window() { return app->window(); }
  BookGeneration& gen() { return *app->generation(); }
  // The shown widget of that name; a sheet that closed lingers until its deferred deletion.
  template <class T>
  T* find(const QString& name) {
    const QList<T*> all = window().findChildren<T*>(name);
    for (T* w : all) {
      if (w->isVisible()) return w;
    }
    return all.isEmpty() ? nullptr : all.first();
  }
  // The book is loaded with its reports, which come from their own thread; once they are adopted
  // the home shell and its screens show figures and do not rebuild under the test.
  bool ledgerLoaded() {
    LedgerCubit& l = gen().ledger();
    return waitFor([&] { return l.state().loaded() && !l.state().reportsPending(); });
  }
  // The settings form over the window; its sheet's task is kept running by the event loop.
  settings::BusinessForm* openForm(std::optional<QString> prompt = std::nullopt) {
    auto* form = new settings::BusinessForm(gen(), std::move(prompt));
    showFormSheet(window().page() ? window().page() : &window(), form);
    QCoreApplication::processEvents();
    return form;
  }
  void click(const QString& name) {
    auto* w = find<QWidget>(name);
    ASSERT_NE(w, nullptr) << name.toStdString();
    reveal(w);
    QTest::mouseClick(w, Qt::LeftButton);
  }
  std::vector<std::string> tableNames() {
    std::vector<std::string> out;
    for (const auto* t : app->database().bookTables()) out.emplace_back(t->actualTableName());
    return out;
  }
  QString snackText() {
    SnackBar* bar = currentSnack(&window());
    return bar ? bar->text() : QString();
  }
};

}  // namespace kestrava::settings_test
