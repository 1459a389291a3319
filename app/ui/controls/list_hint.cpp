/*
 * A centred, wrapping hint that shows the caller's text, or the localized default when none was
 * given.
 */
#include "ui/controls/list_hint.h"

#include <QEvent>

#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/theme.h"

namespace kestrava {

ListHint::ListHint(std::optional<QString> text, QWidget* parent) : QLabel(parent), text_(std::move(text)) {
  setObjectName(QStringLiteral("listHint"));
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  theme::apply(this, theme::TextStyle::bodySmall);
  setText(text_.value_or(l10nOf(this).listHint()));
}

void ListHint::changeEvent(QEvent* e) {
  // Only the default follows the language; a text given by the caller is set again unchanged.
  if (e->type() == QEvent::LanguageChange) setText(text_.value_or(l10nOf(this).listHint()));
  QLabel::changeEvent(e);
}

}  // namespace kestrava
