#include "root/kestrava_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include "base/id_pool.h"
#include "data/backup_files.h"
#include "data/book_erase.h"
#include "data/live_databases.h"
#include "data/scratch_folder.h"
#include "l10n/app_localizations.h"
#include "logic/app_device_ids.h"
#include "logic/book_database.h"
#include "logic/build_sync.h"
#include "logic/day_clock.h"
#include "logic/device_id.h"
#include "logic/locale_cubit.h"
#include "logic/sync_cubit.h"
#include "root/start_up.h"
#include "ui/app_gate.h"
#include "ui/app_window.h"
#include "ui/backup_pick.h"
#include "ui/book_generation.h"
#include "ui/damaged_book_page.h"
#include "ui/home_shell.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava {

namespace {
// Roots alive in the process (one, but for tests).
int& liveRoots() {
  static int n = 0;
  return n;
}
}  // namespace

KestravaApp::KestravaApp(Options options, QObject* parent)
    : QObject(parent),
      store_(std::move(options.store)),
      deviceIds_(std::move(options.deviceIds)),
      server_(std::move(options.server)),
      settings_(Preferences::settings(store_)),
      deviceView_(Preferences::unprefixed(store_)),
      makeDatabase_(std::move(options.makeDatabase)),
      screens_(std::move(options.screens)),
      files_(std::move(options.files)),
      systemLanguage_(std::move(options.systemLanguage)),
      db_(std::move(options.database)),
      day_(std::make_unique<DayClock>(std::move(options.timers))),
      window_(options.window ? options.window : new AppWindow) {
  // The dialogs refuse this book's own files as their answer.
  const QString book = db_ ? db_->path() : QString();
  const FileServices desktop = FileServices::desktop([book] { return book; });
  if (!files_.share) files_.share = desktop.share;
  if (!files_.pick) files_.pick = desktop.pick;
  if (!makeDatabase_) {
    makeDatabase_ = [] {
      ensureBookFolder();
      return std::make_unique<AppDatabase>();
    };
  }
  // The change stays pending in the store; the user learns that it is not on disk yet.
  connect(store_.get(), &PreferencesStore::writeFailed, this, [this](const QString& detail) {
    qCWarning(lcUi) << "preferences not written:" << detail;
    window_->showSnack(window_->localizations().settingsNotSaved());
  });
  if (deviceIds_) deviceIds_->setRenewalCallback([this](QString id) { return recordRenewedId(std::move(id)); });
  // Back from another program or a suspend: the day may have moved on while the timer stood.
  connect(qApp, &QGuiApplication::applicationStateChanged, day_.get(), [day = day_.get()](Qt::ApplicationState st) {
    if (st == Qt::ApplicationActive) day->check();
  });
  // The ids pooled from here on are the books'; a reopen lets those of the book it closed go.
  if (liveRoots()++ == 0) markIdPool();
  build();
}

KestravaApp::~KestravaApp() {
  --liveRoots();
  // Screens first, then their holders; the database and the window go last.
  if (window_) window_->setPage(nullptr);
  std::shared_ptr<SyncRunFlight> run = generation_ ? generation_->sync().runInProgress() : nullptr;
  generation_.reset();
  if (deviceIds_) deviceIds_->setRenewalCallback({});
  if (run && !run->done() && QCoreApplication::instance()) {
    // The run still under way writes into this book and talks through these server objects to
    // its end (it stops at its next write, its holder being gone): they go after it.
    struct Leftovers {
      std::unique_ptr<AppDatabase> db;
      std::shared_ptr<ServerObjects> server;
    };
    auto* left = new Leftovers{std::move(db_), server_};
    QObject::connect(run.get(), &SyncRunFlight::finished, QCoreApplication::instance(),
                     [left] { QTimer::singleShot(0, QCoreApplication::instance(), [left] { delete left; }); });
  }
}

QCoro::Task<> KestravaApp::recordRenewedId(QString id) {
  // Mid-reopen there is no book: the reopen records the stored id itself when it opens the book.
  if (db_) co_await checkSyncDevice(*db_, id);
}

void KestravaApp::build() {
  generation_ = std::make_unique<BookGeneration>(generationNumber_, *db_, settings_, screens_, *this, *day_,
                                                 systemLanguage_, server_.get());
  BookGeneration* gen = generation_.get();
  connect(&gen->locale(), &StateHolderBase::changed, this, &KestravaApp::applyLocale);
  applyLocale();
  window_->setPage(new AppGate(*gen, [gen] { return new HomeShell(*gen); }));
}

void KestravaApp::applyLocale() {
  if (!generation_) return;
  const bool ml = generation_->locale().state().locale == QLatin1String("ml");
  theme::setInterfaceLanguage(ml, window_.get());
  window_->setLocalizations(appLocalizations(ml));
}

QCoro::Task<> KestravaApp::reopenBook(std::function<QCoro::Task<>()> action, QString successText, QString failureText) {
  if (reopening_) co_return;
  QPointer<KestravaApp> self(this);
  // The procedure is the root's task; this call only waits for its end.
  runReopen(std::move(action), std::move(successText), std::move(failureText));
  if (!self || !self->reopening_) co_return;
  co_await qCoro(self.data(), &KestravaApp::reopenEnded);
}

QCoro::Task<> KestravaApp::runReopen(std::function<QCoro::Task<>()> action, QString successText, QString failureText) {
  QPointer<KestravaApp> self(this);
  reopening_ = true;
  // A save or open dialog left open would answer into a book that is gone.
  closeFileDialogs();
  window_->setPage(plainPage(QStringLiteral("plainPage")));
  // A sync run still under way writes into this book: the book closes after it has ended.
  std::shared_ptr<SyncRunFlight> run = generation_ ? generation_->sync().runInProgress() : nullptr;
  // The screens are gone with the page; the holders and the store close with their generation.
  generation_.reset();
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!self) co_return;
  co_await waitForRun(run);
  if (!self) co_return;
  bool ok = true;
  QString failure;
  try {
    // After a reopen that failed there is only the book that could not be opened.
    if (db_) co_await db_->close();
    if (!self) co_return;
    db_.reset();
    if (action) co_await action();
  } catch (const ActionFailure& e) {
    ok = false;
    failure = e.text;
  } catch (...) {
    qCWarning(lcUi) << "reopen: the book change failed:" << currentExceptionText();
    ok = false;
  }
  if (!self) co_return;
  // Nothing of the closed book is left (its holders, snapshots, screens, worker and threads are
  // gone), so its ids go too; with another book or root in the process they are kept.
  if (liveRoots() == 1 && liveAppDatabases() == 0) releaseIdsSinceMark();
  try {
    db_ = makeDatabase_();
    const QString id = deviceId(deviceView_);
    co_await checkSyncDevice(*db_, id);
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "reopen: the book could not be opened again:" << e.what();
    if (!self) co_return;
    // The book cannot be opened again: say so instead of leaving a blank window.
    reopening_ = false;
    const QString path = db_ ? db_->path() : QString();
    // A book that fails its check gets the damaged-book page, as at the start.
    const QString book = path.isEmpty() ? AppDatabase::defaultPath() : path;
    // A backup can take its place; the procedure runs again with the restore as its action.
    auto restore = [self, book] {
      if (self && self->window_) restoreBackupOverBook(self->window_->page(), *self, book);
    };
    BookDamageReport damage;
    if (damageReportOf(e, book, damage)) {
      auto* page = new DamagedBookPage(damage);
      page->offerRestore(restore);
      window_->setPage(page);
    } else {
      window_->setPage(startFailurePage(window_->localizations(), StartStep::book, e, path, restore));
    }
    emit reopenEnded();
    co_return;
  }
  if (!self) co_return;
  ++generationNumber_;
  reopening_ = false;
  build();
  const QString text = ok ? successText : failure.isEmpty() ? failureText : failure;
  QPointer<AppWindow> win(window_.get());
  QTimer::singleShot(0, window_.get(), [win, text] {
    if (win && !text.isEmpty()) win->showSnack(text);
  });
  emit reopenEnded();
}

QCoro::Task<> KestravaApp::eraseBookAndReopen(QString successText, QString failureText) {
  Preferences settings = settings_;
  auto report = std::make_shared<std::optional<EraseReport>>();
  auto erase = [settings, report]() mutable -> QCoro::Task<> {
    const QString file = databaseFile();
    *report = co_await eraseBookFiles(file, scratchFolders());
    for (const QString& path : (*report)->deleted) qCInfo(lcUi) << "erase: deleted" << path;
    for (const EraseReport::Left& left : (*report)->left)
      qCWarning(lcUi) << "erase: not deleted" << left.path << left.reason;
    settings.remove(QStringLiteral("itemsSetup"));
    settings.remove(QStringLiteral("ratesPromptDay"));
    settings.remove(QStringLiteral("lastBackupAt"));
  };
  QPointer<KestravaApp> self(this);
  const QString said = successText;
  co_await reopenBook(erase, std::move(successText), std::move(failureText));
  // The book is gone; a copy of it that stayed is named after the success text, which the
  // procedure shows on its next turn.
  if (!self || !self->generation_ || !report->has_value() || (*report)->left.empty() || !self->window_) co_return;
  QString text = said;
  const AppLocalizations& t = self->window_->localizations();
  for (const EraseReport::Left& left : (*report)->left) text += QStringLiteral("\n") + t.copyNotDeleted(left.path);
  QPointer<AppWindow> win(self->window_.get());
  QTimer::singleShot(0, win.data(), [win, text] {
    if (win) win->showSnack(text);
  });
}

}  // namespace kestrava
