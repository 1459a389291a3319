/*
 * A chip labelled from the locale holder's state. A tap only toggles the holder; its change signal
 * then brings the new label through refresh().
 */
#include "ui/controls/language_chip.h"

#include <QEvent>

#include "l10n/app_localizations.h"
#include "logic/locale_cubit.h"
#include "ui/icons.h"

namespace kestrava {

LanguageChip::LanguageChip(LocaleCubit& locale, QWidget* parent)
    : PillChip(QString(), false, icons::translate, std::nullopt, parent), locale_(&locale) {
  setObjectName(QStringLiteral("languageChip"));
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The chip can outlive the holder, and a closed holder is left alone.
    if (locale_ && !locale_->isClosed()) locale_->toggle();
  });
  connect(&locale, &StateHolderBase::changed, this, &LanguageChip::refresh);
  refresh();
}

void LanguageChip::refresh() {
  if (!locale_) return;
  // The strings of the current language give the name of the other one.
  const bool ml = locale_->state().locale == QLatin1String("ml");
  setLabel(appLocalizations(ml).otherLanguageName());
}

void LanguageChip::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  PillChip::changeEvent(e);
}

}  // namespace kestrava
