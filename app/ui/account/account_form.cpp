/*
 * Gives the account sheets their common base form, their small widget builders and the helpers
 * that lay out an overlay again. AccountForm leaves the drawing to its subclass: events such as a
 * language change or a failed call end in refresh(), which draws from the form's state. Size
 * changes go through fitSheet(), either directly or by way of fitLater(), and have no effect
 * outside an overlay.
 */
#include "ui/account/account_form.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "l10n/sync_error_text.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

namespace kestrava {

void AccountForm::failedOnDevice() {
  // Both fields are set before refresh(), so the redraw sees the call as ended and its error in
  // place.
  submitting_ = false;
  localError_ = QStringLiteral("device_error");
  refresh();
}

void AccountForm::fitLater() {
  // A zero timer fires only after the current handler has returned; with `this` as context, a form
  // destroyed before then gets no call.
  QTimer::singleShot(0, this, [this] { fitSheet(this); });
}

void AccountForm::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

QLabel* errorLine(const QString& key) {
  auto* l = new QLabel;
  l->setObjectName(key);
  theme::apply(l, theme::TextStyle::bodySmall, theme::error);
  l->setWordWrap(true);
  l->hide();
  return l;
}

void showError(QLabel* line, const std::optional<QString>& text) {
  line->setText(text.value_or(QString()));
  line->setVisible(text.has_value());
}

void markInvalid(QWidget* field, bool on) {
  // A property never set reads as false, so clearing a field that was never marked does nothing.
  if (field->property("invalid").toBool() == on) return;
  field->setProperty("invalid", on);
  // Style sheet rules that test a property are matched on polishing, so without these two calls
  // the field would keep its former look.
  field->style()->unpolish(field);
  field->style()->polish(field);
}

QLineEdit* addPhoneRow(QBoxLayout* into, const QString& prefixKey, const QString& fieldKey, const QString& allowed) {
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  auto* prefix = new QLabel(SignInTexts::prefix());
  prefix->setObjectName(prefixKey);
  theme::apply(prefix, theme::TextStyle::bodyLarge);
  auto* field = new QLineEdit;
  field->setObjectName(fieldKey);
  field->setFont(theme::font(theme::TextStyle::bodyLarge));
  field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  // The expression is matched against the whole entry, so `allowed` has to describe the full text
  // and not one character.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), field));
  row->addWidget(prefix);
  row->addWidget(field, 1);
  into->addLayout(row);
  return field;
}

QVBoxLayout* sheetColumn(QWidget* sheet, const QString& key, int spacing, QLabel*& heading) {
  sheet->setObjectName(key);
  auto* col = new QVBoxLayout(sheet);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(spacing);
  heading = new QLabel;
  theme::apply(heading, theme::TextStyle::headlineSmall);
  col->addWidget(heading);
  return col;
}

void fitSheet(QWidget* inside) {
  Overlay* o = Overlay::of(inside);
  if (!o) return;
  // Shown and hidden rows count only once the layouts have run again.
  if (inside->layout()) {
    // The form's own layout drops its cached sizes and runs first, so that the sheet bodies around
    // it measure the new content.
    inside->layout()->invalidate();
    inside->layout()->activate();
  }
  for (SheetBody* body : o->findChildren<SheetBody*>()) {
    if (QLayout* l = body->widget() ? body->widget()->layout() : nullptr) l->activate();
    body->refit();
  }
}

void placePanelAgain(QWidget* inside) {
  Overlay* o = Overlay::of(inside);
  if (!o) return;
  if (QLayout* l = o->panel()->layout()) l->invalidate();
  o->placeNow();
}

}  // namespace kestrava
