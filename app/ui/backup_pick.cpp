#include "ui/backup_pick.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <exception>

#include "data/backup_files.h"
#include "l10n/app_localizations.h"
#include "ui/app_actions.h"
#include "ui/app_window.h"
#include "ui/dialogs.h"
#include "ui/forms/form_rules.h"
#include "ui/settings/backup_section.h"
#include "ui/snack_host.h"

namespace kestrava {

namespace {

void say(const QPointer<QWidget>& window, const QString& text, const QString& key) {
  if (window) showSnack(window, text, std::nullopt, kSnackDefaultDuration, key);
}

}  // namespace

QCoro::Task<std::optional<QString>> pickCheckedBackup(QWidget* context, FileServices files, QString question) {
  QPointer<QWidget> ctx(context);
  QPointer<QWidget> window(context->window());
  const AppLocalizations& t = l10nOf(context);
  std::optional<QString> picked;
  try {
    auto pick = files.pick->pickFile(context);
    picked = co_await std::move(pick);
  } catch (const std::exception&) {
    say(window, t.couldNotReadFile(), QStringLiteral("readFailedSnack"));
    co_return std::nullopt;
  }
  // The picker was a window of its own; see chooseAgain in file_services.cpp.
  if (window) window->activateWindow();
  if (!picked || !ctx) co_return std::nullopt;
  QString copy;
  try {
    auto copying = copyPickedBackup(*picked);
    copy = co_await std::move(copying);
  } catch (const std::exception&) {
  }
  if (copy.isEmpty()) {
    say(window, t.couldNotReadFile(), QStringLiteral("readFailedSnack"));
    co_return std::nullopt;
  }
  auto check = checkBackupAsync(copy);
  const BackupCheck verdict = co_await std::move(check);
  if (verdict != BackupCheck::ok || !ctx) {
    QFile::remove(copy);
    if (verdict == BackupCheck::tooNew) {
      say(window, t.backupTooNew(), QStringLiteral("backupTooNewSnack"));
    } else if (verdict == BackupCheck::notKestrava) {
      say(window, t.notABackup(), QStringLiteral("notABackupSnack"));
    }
    co_return std::nullopt;
  }
  // Cancel has the focus: a stray Return or Space leaves the files as they are.
  auto ask = confirmAction(ctx, t.restore(), question, std::nullopt, /*focusCancel=*/true);
  const bool yes = co_await std::move(ask);
  if (!yes || !ctx) {
    QFile::remove(copy);
    co_return std::nullopt;
  }
  std::optional<QString> out = copy;
  co_return out;
}

QCoro::Task<> restoreBackupOverBook(QWidget* page, AppActions& app, QString databaseFile) {
  try {
    QPointer<QWidget> ctx(page);
    const AppLocalizations& t = l10nOf(page);
    auto pick = pickCheckedBackup(page, app.fileServices(), t.restoreOverBrokenBookQuestion());
    const std::optional<QString> copy = co_await std::move(pick);
    // The root owns the window: with the page's window gone there is no root to ask.
    if (!copy || !ctx) {
      if (copy) QFile::remove(*copy);
      co_return;
    }
    const QString from = *copy;
    const DateTime now = forms::toDateTime(forms::now());
    const bool ml = t.isMl();
    auto action = [from, databaseFile, now, ml]() -> QCoro::Task<> {
      return settings::restoreBookFrom(from, databaseFile, now, ml);
    };
    auto reopen = app.reopenBook(action, t.backupRestored(), t.restoreFailed());
    co_await std::move(reopen);
    // When another whole-book change was under way the action never ran.
    QFile::remove(from);
  } catch (const std::exception&) {
    // Each step says its own failure.
  }
}

}  // namespace kestrava
