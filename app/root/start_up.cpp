#include "root/start_up.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#ifdef _WIN32
#include "windows/win32_support.h"
#endif
#include "data/book_errors.h"
#include "l10n/app_localizations.h"
#include "logic/app_device_ids.h"
#include "logic/book_database.h"
#include "logic/build_sync.h"
#include "logic/device_id.h"
#include "logic/preferences.h"
#include "logic/sync_cubit.h"
#include "root/kestrava_app.h"
#include "root/profile_lock.h"
#include "ui/app_window.h"
#include "ui/backup_pick.h"
#include "ui/controls/buttons.h"
#include "ui/damaged_book_page.h"
#include "ui/flow_layout.h"
#include "ui/forms/form_rules.h"
#include "ui/message_page.h"
#include "ui/screen_factory.h"
#include "ui/settings/backup_section.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

QString stepText(const AppLocalizations& t, StartStep step, const std::exception& error) {
  switch (step) {
    case StartStep::preferences:
      return t.startFailedPrefs();
    case StartStep::deviceId:
      return t.startFailedDeviceId();
    case StartStep::book:
      break;
  }
  if (const auto* b = dynamic_cast<const BookOpenError*>(&error)) {
    switch (b->kind()) {
      case BookOpenError::Kind::tooNew:
        return t.startFailedBookTooNew();
      case BookOpenError::Kind::notADatabase:
        return t.startFailedBookNotDb();
      case BookOpenError::Kind::readOnly:
        return t.startFailedBookReadOnly();
      case BookOpenError::Kind::unknownMigration:
      case BookOpenError::Kind::upgradeFailed:
        return t.startFailedBookUpgrade();
      default:
        break;
    }
  }
  return t.startFailedBook();
}

// Closing the window ends the program with the code the start-up chose.
class ClosingWindow : public QObject {
 public:
  ClosingWindow(QWidget* w, std::function<void()> onClose) : QObject(w), onClose_(std::move(onClose)) {
    w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close && onClose_) onClose_();
    return false;
  }

 private:
  std::function<void()> onClose_;
};

// Ends a message page: Close as its one action, which has the focus once the page is in its
// window, under the message box centred on the page.
// `beside`: a further action after Close.
QWidget* closingPage(const AppLocalizations& t, QWidget* page, QVBoxLayout* col, const QString& closeName,
                     QPushButton* beside = nullptr) {
  auto* close = makeButton(t.close(), "filled", closeName);
  close->setMinimumHeight(48);
  QObject::connect(close, &QPushButton::clicked, page, [page] { page->window()->close(); });
  QTimer::singleShot(0, close, [close] { close->setFocus(Qt::OtherFocusReason); });
  col->addSpacing(8);
  if (beside) {
    // Side by side where they fit, else one under the other.
    auto* buttons = new FlowLayout(nullptr, 12);
    buttons->addWidget(close);
    buttons->addWidget(beside);
    col->addLayout(buttons);
    QWidget::setTabOrder(close, beside);
  } else {
    col->addWidget(close, 0, Qt::AlignLeft);
  }
  return page;
}

}  // namespace

QWidget* startFailurePage(const AppLocalizations& t, StartStep step, const std::exception& error,
                          const QString& bookPath, std::function<void()> restore) {
  auto* page = plainPage(QStringLiteral("startFailed"));
  auto* col = centredMessageColumn(page);
  col->addWidget(
      messageText(QStringLiteral("startFailedTitle"), theme::TextStyle::headlineSmall, t.startFailedTitle()));
  col->addWidget(
      messageText(QStringLiteral("startFailedMessage"), theme::TextStyle::bodyLarge, stepText(t, step, error)));
  QPushButton* restoreButton = nullptr;
  if (step == StartStep::book) {
    const QString book = bookPath.isEmpty() ? AppDatabase::defaultPath() : bookPath;
    auto* kept = messageText(QStringLiteral("startFailedFile"), theme::TextStyle::bodySmall,
                             t.startFailedKept() + QLatin1Char(' ') + book);
    kept->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(kept);
    auto* backups = messageText(
        QStringLiteral("startFailedBackups"), theme::TextStyle::bodySmall,
        t.backupsFolderLabel() + QLatin1Char(' ') + QDir::toNativeSeparators(QFileInfo(book).absolutePath()));
    backups->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(backups);
    if (restore) {
      restoreButton = makeButton(t.restoreABackup(), "outlined", QStringLiteral("bookRestoreBackup"));
      restoreButton->setMinimumHeight(48);
      QObject::connect(restoreButton, &QPushButton::clicked, page, [restore] { restore(); });
    }
  }
  auto* detail =
      messageText(QStringLiteral("startFailedDetail"), theme::TextStyle::bodySmall, QString::fromUtf8(error.what()));
  detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
  col->addWidget(detail);
  return closingPage(t, page, col, QStringLiteral("startFailedClose"), restoreButton);
}

namespace {

// Says that another copy holds the profile, with Close as its one action.
QWidget* alreadyRunningPage(const AppLocalizations& t) {
  auto* page = plainPage(QStringLiteral("alreadyRunning"));
  auto* col = centredMessageColumn(page);
  col->addWidget(
      messageText(QStringLiteral("alreadyRunningMessage"), theme::TextStyle::headlineSmall, t.alreadyRunning()));
  return closingPage(t, page, col, QStringLiteral("alreadyRunningClose"));
}

}  // namespace

void ensureBookFolder() {
  // A fresh profile may have no documents folder yet.
  const QString path = AppDatabase::defaultPath();
  if (!path.isEmpty()) QDir().mkpath(QFileInfo(path).absolutePath());
}

StartUp::StartUp(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

AppWindow* StartUp::window() const { return window_.data(); }

StartUp::~StartUp() {
  if (!root_ && window_) delete window_.data();
}

void StartUp::fail(StartStep step, const std::exception& e, const QString& language, const QString& bookPath) {
  failed_ = true;
  QString lang = language;
  if (lang.isEmpty()) {
    const QString sys = options_.systemLanguage.isEmpty() ? QLocale::system().name().section(QLatin1Char('_'), 0, 0)
                                                          : options_.systemLanguage;
    lang = sys == QLatin1String("ml") ? QStringLiteral("ml") : QStringLiteral("en");
  }
  const AppLocalizations& t = appLocalizations(lang == QLatin1String("ml"));
  theme::setInterfaceLanguage(t.isMl(), window_);
  window_->setLocalizations(t);
  BookDamageReport damage;
  const QString book = bookPath.isEmpty() ? AppDatabase::defaultPath() : bookPath;
  // A book that cannot be opened is not the end: a backup can take its place.
  std::function<void()> restore;
  if (step == StartStep::book) {
    QPointer<StartUp> self(this);
    restore = [self, book] {
      if (self) self->restoreBrokenBook(book);
    };
  }
  if (step == StartStep::book && damageReportOf(e, book, damage)) {
    auto* page = new DamagedBookPage(damage);
    page->offerRestore(restore);
    window_->setPage(page);
  } else {
    window_->setPage(startFailurePage(t, step, e, bookPath, restore));
  }
  const QString line = t.startFailedTitle() + QStringLiteral(": ") + stepText(t, step, e) + QStringLiteral(" (") +
                       QString::fromUtf8(e.what()) + QLatin1Char(')');
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  showWindow();
  emit failedToStart();
}

void StartUp::showWindow() {
#ifdef _WIN32
  // The title bar takes the user's light or dark choice before it is first seen.
  win32::ApplyTitleBarTheme(reinterpret_cast<HWND>(window_->winId()));
#endif
  // The outer frame 1280 × 720 at (10, 10) in logical units (Qt scales them by the screen's DPI),
  // shrunk and moved where the screen has not the room; seen from its first drawn frame on.
  window_->showFitted(QSize(1280, 720));
}

void StartUp::showAlreadyRunning(const QString& preferencesFile) {
  failed_ = true;
  // The language chosen on this profile, read without writing anything; else the system's.
  QString lang;
  try {
    lang = Preferences::settings(PreferencesStore::open(preferencesFile))
               .getString(QStringLiteral("locale"))
               .value_or(QString());
  } catch (const std::exception&) {
  }
  if (lang.isEmpty()) {
    lang = options_.systemLanguage.isEmpty() ? QLocale::system().name().section(QLatin1Char('_'), 0, 0)
                                             : options_.systemLanguage;
  }
  const AppLocalizations& t = appLocalizations(lang == QLatin1String("ml"));
  theme::setInterfaceLanguage(t.isMl(), window_);
  window_->setLocalizations(t);
  window_->setPage(alreadyRunningPage(t));
  std::fprintf(stderr, "%s\n", t.alreadyRunning().toUtf8().constData());
  showWindow();
  emit failedToStart();
}

void StartUp::bringForward() {
  std::fprintf(stderr, "Kestrava: another start on this profile; this window is brought forward\n");
  if (!window_ || !window_->isVisible()) return;  // it shows by itself once its first page is there
  if (window_->isMinimized()) window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

QCoro::Task<> StartUp::run() {
  QPointer<StartUp> self(this);
  window_ = new AppWindow;

  window_->setLocalizations(appLocalizations(false));
  window_->setPage(plainPage(QStringLiteral("plainPage")));
  new ClosingWindow(window_, [this, self] {
    if (self) emit exitRequested(failed_ ? 1 : 0);
  });
  // Shown once there is something to show: the application root, or the page saying why not.

  // One copy per profile: the book, the device id and the saved session are the profile's.
  const QString preferencesFile = options_.preferencesFile.isEmpty() ? preferencesFilePath() : options_.preferencesFile;
  const QString profile = QFileInfo(preferencesFile).absolutePath();
  lock_ = std::make_unique<ProfileLock>(profile);
  bool mine = lock_->take();
  if (!mine) {
#ifdef _WIN32
    // Only the program in front may hand the foreground on; this start is it.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    const bool answered = co_await ProfileLock::askHolderToComeForward(profile);
    if (!self) co_return;
    if (answered) {
      std::fprintf(stderr, "Kestrava: already running on this profile; its window was brought forward\n");
      emit handedToRunningCopy();
      emit exitRequested(0);
      co_return;
    }
    // The holder may have ended meanwhile.
    mine = lock_->take();
  }
  if (!mine) {
    showAlreadyRunning(preferencesFile);
    co_return;
  }
  connect(lock_.get(), &ProfileLock::comeForwardAsked, this, &StartUp::bringForward);

  std::shared_ptr<PreferencesStore> store;
  try {
    const QByteArray appData = qgetenv("APPDATA");
    if (!appData.isEmpty()) copyOldWindowsPrefs(QString::fromLocal8Bit(appData));
    store = PreferencesStore::open(preferencesFile);
  } catch (const std::exception& e) {
    fail(StartStep::preferences, e, QString());
    co_return;
  }
  Preferences settings = Preferences::settings(store);
  Preferences deviceView = Preferences::unprefixed(store);
  const QString language = settings.getString(QStringLiteral("locale")).value_or(QString());
  QString id;
  try {
    id = deviceId(deviceView);
  } catch (const std::exception& e) {
    fail(StartStep::deviceId, e, language);
    co_return;
  }
  store_ = store;
  deviceId_ = id;
  language_ = language;
  co_await openBook();
}

QCoro::Task<> StartUp::openBook() {
  QPointer<StartUp> self(this);
  std::unique_ptr<AppDatabase> db;
  try {
    if (!options_.makeDatabase) ensureBookFolder();
    db = options_.makeDatabase ? options_.makeDatabase() : std::make_unique<AppDatabase>();
    // The first statement opens, creates or upgrades the book before anything is shown.
    co_await checkSyncDevice(*db, deviceId_);
  } catch (const std::exception& e) {
    if (!self) co_return;
    fail(StartStep::book, e, language_, db ? db->path() : QString());
    co_return;
  }
  if (!self) co_return;
  failed_ = false;
  // The device identity and the server objects; building them sends nothing.
  Preferences deviceView = Preferences::unprefixed(store_);
  auto ids = std::make_shared<AppDeviceIds>(deviceView);
  std::shared_ptr<ServerObjects> server = options_.makeServer ? options_.makeServer(*ids) : buildSync(*ids);
  if (auto problem = server->client->refusal()) {
    std::fprintf(stderr, "Kestrava: server settings refused: %s\n", problem->toUtf8().constData());
  }
  KestravaApp::Options o;
  o.deviceIds = ids;
  o.server = std::move(server);
  o.store = store_;
  o.database = std::move(db);
  o.makeDatabase = options_.makeDatabase;
  o.systemLanguage = options_.systemLanguage;
  o.window = window_;
  o.files = options_.files;
  root_ = std::make_unique<KestravaApp>(std::move(o));
  // After a restore from the failure page the window is up already, at the size the user left.
  if (!window_->isVisible()) showWindow();
  emit started();
}

QCoro::Task<> StartUp::restoreBrokenBook(QString bookPath) {
  if (restoring_ || !window_ || root_) co_return;
  QPointer<StartUp> self(this);
  restoring_ = true;
  const AppLocalizations& t = window_->localizations();
  FileServices files = options_.files;
  if (!files.pick) files.pick = FileServices::desktop([bookPath] { return bookPath; }).pick;
  QWidget* page = window_->page() ? window_->page() : window_.data();
  auto pick = pickCheckedBackup(page, files, t.restoreOverBrokenBookQuestion());
  const std::optional<QString> copy = co_await std::move(pick);
  if (!self) co_return;
  if (!copy || !window_) {
    restoring_ = false;
    co_return;
  }
  const DateTime now = forms::toDateTime(forms::now());
  QString failure;
  try {
    // The book that failed is copied aside, never deleted; a backup that does not open puts it back.
    auto restore = settings::restoreBookFrom(*copy, bookPath, now, t.isMl());
    co_await std::move(restore);
  } catch (const AppActions::ActionFailure& e) {
    failure = e.text;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Kestrava: restore over the book failed: %s\n", e.what());
    failure = t.restoreFailed();
  }
  if (!self) co_return;
  restoring_ = false;
  if (!window_) co_return;
  if (!failure.isEmpty()) {
    window_->showSnack(failure);
    co_return;
  }
  window_->setPage(plainPage(QStringLiteral("plainPage")));
  co_await openBook();
  if (!self || !window_) co_return;
  // On the next turn, as the whole-book procedure says its closing text: the new page is in place then.
  QPointer<AppWindow> win(window_.data());
  if (root_)
    QTimer::singleShot(0, win.data(), [win] {
      if (win) win->showSnack(win->localizations().backupRestored());
    });
}

}  // namespace kestrava
