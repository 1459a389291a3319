#include "ui/sync/ask_replace.h"

#include <QPointer>

#include <memory>

#include "data/backup_files.h"
#include "l10n/app_localizations.h"
#include "logic/book_link_cubit.h"
#include "ui/app_actions.h"
#include "ui/app_window.h"
#include "ui/dialogs.h"
#include "ui/file_services.h"
#include "ui/forms/form_rules.h"
#include "ui/snack_host.h"
#include "ui/ui_log.h"

namespace kestrava {

namespace {

// Offers the kept copy under an ordinary backup's name. False only when the offer was dismissed;
// a copy that could not be written fails, so nothing is replaced.
QCoro::Task<bool> offerCopy(std::shared_ptr<ShareService> share, QPointer<QWidget> window, QString file) {
  SharedFile shared{backupName(forms::toDateTime(forms::now())), QStringLiteral("application/octet-stream"),
                    std::nullopt, file};
  auto offer = share->share(window, std::move(shared));
  const std::optional<QString> saved = co_await std::move(offer);
  co_return saved.has_value();
}

}  // namespace

QCoro::Task<> askReplace(QWidget* context, BookLinkCubit& link, AppActions& app) {
  try {
    QPointer<QWidget> screen(context);
    QPointer<QWidget> window(context->window());
    QPointer<BookLinkCubit> cubit(&link);
    const AppLocalizations& t = l10nOf(context);
    auto ask = confirmAction(context, t.replaceBook(), t.replaceBookQuestion(), t.notNow());
    const bool yes = co_await std::move(ask);
    if (!cubit || cubit->isClosed()) co_return;
    if (!yes) {
      cubit->notNow();
      co_return;
    }
    if (!screen) co_return;
    std::shared_ptr<ShareService> share = app.fileServices().share;
    auto step = [share, window](QString file) { return offerCopy(share, window, std::move(file)); };
    auto replace = cubit->replace(step);
    const bool replaced = co_await std::move(replace);
    if (!screen) co_return;
    if (replaced) {
      auto reopen = app.reopenBook({}, t.bookReplaced(), t.bookReplacedNotReopened());
      co_await std::move(reopen);
      co_return;
    }
    // A failure is shown by the link line; a dismissed offer is said here.
    if (cubit && !cubit->isClosed() && !cubit->state().error && window)
      showSnack(window, t.notReplacedNoBackup(), std::nullopt, kSnackDefaultDuration,
                QStringLiteral("notReplacedSnack"));
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "replace: " << e.what();
  } catch (...) {
    qCWarning(lcUi) << "replace: an unknown failure";
  }
}

}  // namespace kestrava
