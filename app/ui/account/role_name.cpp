/*
 * Picks a role's localized label by one exact, case-sensitive comparison, so an empty, unknown or
 * differently capitalised role reads as staff rather than failing.
 */
#include "ui/account/role_name.h"

#include "l10n/app_localizations.h"
#include "l10n/sync_error_text.h"
#include "logic/business_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/shop_cubit.h"
#include "ui/account/account_form.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/ui_log.h"

namespace kestrava {

QString roleName(const AppLocalizations& t, const QString& role) {
  return role == QLatin1String("owner") ? t.roleOwner() : t.roleStaff();
}

}  // namespace kestrava
