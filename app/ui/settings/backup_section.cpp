#include "ui/settings/backup_section.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>

#include "data/backup_files.h"
#include "data/book_restore.h"
#include "data/scratch_folder.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/backup_cubit.h"
#include "logic/book_link_cubit.h"
#include "ui/app_actions.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/file_services.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/settings/button_row.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava::settings {

namespace {

const QString kMediaType = QStringLiteral("application/octet-stream");

void say(QWidget* window, const QString& text, const QString& key) {
  if (window) showSnack(window, text, std::nullopt, kSnackDefaultDuration, key);
}

// The picked file's copy to restore from; a failure is the file services' own.
QCoro::Task<QString> copyPicked(QString from) {
  QString copy;
  QString error;
  try {
    auto copying = copyPickedBackup(std::move(from));
    copy = co_await std::move(copying);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!error.isEmpty()) throw FileServiceError(error.toStdString());
  co_return copy;
}

// A sync with the shop runs, or will, on this book: what the shop's server holds comes back
// with it, whatever the backup says.
bool syncsWithShop(BookGeneration& gen) {
  const BookLinkState& link = gen.bookLink().state();
  return link.shopId && (link.status == LinkStatus::linked || link.status == LinkStatus::checking ||
                         link.status == LinkStatus::waiting);
}

}  // namespace

QCoro::Task<> restoreBookFrom(QString copy, QString dbFile, DateTime now, bool ml, BookFileOps& ops) {
  const AppLocalizations& t = appLocalizations(ml);
  try {
    auto task = restoreBookFromCopy(copy, dbFile, now, ops);
    co_await std::move(task);
  } catch (const RestoreError& e) {
    if (!e.unchanged) throw AppActions::ActionFailure(t.restoreFailedKept(e.keptAs));
    throw;
  }
}

QCoro::Task<> shareBackupFile(QWidget* context, BookGeneration& gen) {
  // Everything needed later is taken now: the section may be gone when the dialog answers.
  const AppLocalizations& t = l10nOf(context);
  QPointer<QWidget> window(context->window());
  QPointer<BackupCubit> cubit(&gen.backup());
  const FileServices files = gen.app().fileServices();
  const QDateTime nowQ = forms::now();
  const DateTime now = forms::toDateTime(nowQ);
  QString copy;
  try {
    auto exported = kestrava::exportBackup(gen.database(), scratchFolder(), now);
    copy = co_await std::move(exported);
    SharedFile file{backupName(now), kMediaType, std::nullopt, copy};
    auto offer = files.share->share(window, std::move(file));
    const std::optional<QString> saved = co_await std::move(offer);
    QFile::remove(copy);
    if (!saved) {
      say(window, t.backupNotSaved(), QStringLiteral("backupNotSavedSnack"));
      co_return;
    }
    if (cubit && !cubit->isClosed()) cubit->markDone(nowQ);
  } catch (...) {
    if (!copy.isEmpty()) QFile::remove(copy);
    say(window, t.backupFailed(), QStringLiteral("backupFailedSnack"));
  }
}

BackupSection::BackupSection(BookGeneration& gen, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(QStringLiteral("BackupSection"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(4);
  heading_ = new QLabel;
  heading_->setObjectName(QStringLiteral("backupHeading"));
  heading_->setWordWrap(true);
  theme::apply(heading_, theme::TextStyle::titleMedium);
  last_ = new QLabel;
  last_->setWordWrap(true);
  last_->setObjectName(QStringLiteral("lastBackup"));
  theme::apply(last_, theme::TextStyle::bodySmall, theme::muted);
  col->addWidget(heading_);
  col->addWidget(last_);
  auto* row = new ButtonRowLayout;
  row->setSpacing(12);
  export_ = makeButton(QString(), "outlined", QStringLiteral("exportBackup"));
  export_->setIcon(icons::icon(icons::share, theme::ink, 18));
  restore_ = makeButton(QString(), "outlined", QStringLiteral("restoreBackup"));
  restore_->setIcon(icons::icon(icons::restore, theme::ink, 18));
  row->addWidget(export_);
  row->addWidget(restore_);
  col->addSpacing(4);
  col->addLayout(row);
  connect(export_, &QPushButton::clicked, this, [this] { exportBackup(); });
  connect(restore_, &QPushButton::clicked, this, [this] { restore(); });
  connect(&gen_.backup(), &StateHolderBase::changed, this, &BackupSection::refresh);
  refresh();
}

void BackupSection::refresh() {
  const AppLocalizations& t = l10nOf(this);
  heading_->setText(t.backupHeading());
  export_->setText(t.exportBackup());
  restore_->setText(t.restore());
  const auto& last = gen_.backup().state();
  last_->setText(last ? t.lastBackup(format::fmtDate(fmtOf(this), forms::toDateTime(last->toLocalTime())))
                      : t.noBackupYet());
}

void BackupSection::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

void BackupSection::setBusy(bool on) {
  busy_ = on;
  export_->setEnabled(!on);
  restore_->setEnabled(!on);
}

QCoro::Task<> BackupSection::exportBackup() { return run(false); }
QCoro::Task<> BackupSection::restore() { return run(true); }

QCoro::Task<> BackupSection::run(bool restoring) {
  if (busy_) co_return;
  QPointer<BackupSection> self(this);
  setBusy(true);
  try {
    if (restoring) {
      auto task = restoreSteps();
      co_await std::move(task);
    } else {
      auto task = shareBackupFile(this, gen_);
      co_await std::move(task);
    }
  } catch (...) {
    // Each step says its own failure; nothing may leave a task started from a click.
  }
  if (self) self->setBusy(false);
}

QCoro::Task<> BackupSection::restoreSteps() {
  QPointer<BackupSection> self(this);
  const AppLocalizations& t = l10nOf(this);
  QPointer<QWidget> window(this->window());
  const FileServices files = gen_.app().fileServices();
  std::optional<QString> picked;
  try {
    auto pick = files.pick->pickFile(this);
    picked = co_await std::move(pick);
  } catch (...) {
    say(window, t.couldNotReadFile(), QStringLiteral("readFailedSnack"));
    co_return;
  }
  // The picker was a window of its own; the question that follows takes keys only once the
  // program's window is the active one again.
  if (self && window && !window->isActiveWindow()) window->activateWindow();
  if (!picked || !self) co_return;
  QString copy;
  try {
    auto task = copyPicked(*picked);
    copy = co_await std::move(task);
  } catch (...) {
    say(window, t.couldNotReadFile(), QStringLiteral("readFailedSnack"));
    co_return;
  }
  if (!self) {
    QFile::remove(copy);
    co_return;
  }
  auto check = checkBackupAsync(copy);
  const BackupCheck verdict = co_await std::move(check);
  if (verdict != BackupCheck::ok) {
    QFile::remove(copy);
    if (verdict == BackupCheck::tooNew) {
      say(window, t.backupTooNew(), QStringLiteral("backupTooNewSnack"));
    } else {
      say(window, t.notABackup(), QStringLiteral("notABackupSnack"));
    }
    co_return;
  }
  if (!self) {
    QFile::remove(copy);
    co_return;
  }
  // On a shop's book the question says that the next sync brings the shop's rows back.
  const QString question = syncsWithShop(gen_)
                               ? t.restoreShopRowsComeBack() + QStringLiteral("\n\n") + t.restoreQuestion()
                               : t.restoreQuestion();
  // Cancel has the focus: a stray Return or Space leaves the book as it is.
  auto ask = confirmAction(this, t.restore(), question, std::nullopt, /*focusCancel=*/true);
  const bool yes = co_await std::move(ask);
  if (!yes || !self) {
    QFile::remove(copy);
    co_return;
  }
  const QString dbFile = gen_.bookPath();
  const DateTime now = forms::toDateTime(forms::now());
  const bool ml = t.isMl();
  auto action = [copy, dbFile, now, ml]() -> QCoro::Task<> { return restoreBookFrom(copy, dbFile, now, ml); };
  // The procedure ends this generation, this section with it: nothing here is touched afterwards.
  auto reopen = gen_.app().reopenBook(action, t.backupRestored(), t.restoreFailed());
  co_await std::move(reopen);
  // When another whole-book change was already under way the action never ran.
  QFile::remove(copy);
}

}  // namespace kestrava::settings
