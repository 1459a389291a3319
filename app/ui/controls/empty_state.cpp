/*
 * A centred, muted label with the localized text for a list without entries. The text is set at
 * construction and again on each LanguageChange event, which then goes on to QLabel.
 */
#include "ui/controls/empty_state.h"

#include <QEvent>

#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/theme.h"

namespace kestrava {

EmptyState::EmptyState(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("emptyState"));
  setAlignment(Qt::AlignCenter);
  theme::apply(this, theme::TextStyle::bodyLarge, theme::muted);
  setText(l10nOf(this).noEntriesYet());
}

void EmptyState::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) setText(l10nOf(this).noEntriesYet());
  QLabel::changeEvent(e);
}

}  // namespace kestrava
