/*
 * Both functions follow the language of the localizations found for the widget: ml when isMl()
 * holds, en otherwise.
 */
#include "ui/controls/widget_format.h"

#include "domain/rows.h"
#include "l10n/app_localizations.h"
#include "ui/app_window.h"

namespace kestrava {

format::FormatContext fmtOf(const QWidget* w) {
  return format::FormatContext::of(l10nOf(w).isMl() ? format::Lang::ml : format::Lang::en);
}

QString itemName(const QWidget* w, const Item& item) {
  return QString::fromStdString(l10nOf(w).isMl() ? item.nameMl : item.nameEn);
}

}  // namespace kestrava
