/*
 * Shows a date and lets the user replace it through a calendar in an overlay. A click or key press
 * starts pick(), a coroutine that waits for the overlay's answer, stores the new date, redraws and
 * then calls onChange_. setDate only stores and redraws, so a date set from code does not reach
 * the callback.
 */
#include "ui/controls/date_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "domain/date_time.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/controls/calendar_picker.h"
#include "ui/controls/widget_format.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"

namespace kestrava {

DateField::DateField(const QDateTime& date, std::function<void(const QDateTime&)> onChange, QWidget* parent)
    : QFrame(parent), date_(date), onChange_(std::move(onChange)) {
  setObjectName(QStringLiteral("dateField"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(
      QStringLiteral("QFrame#dateField { background: #F0F1F3; border-radius: 14px; }"
                     "QFrame#dateField:focus { border: 1px solid #1A1A1A; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  label_ = new QLabel;
  theme::apply(label_, theme::TextStyle::labelSmall);
  value_ = new QLabel;
  theme::apply(value_, theme::TextStyle::bodyLarge);
  col->addWidget(label_);
  col->addWidget(value_);
  row->addLayout(col, 1);
  auto* icon = new QLabel;
  icon->setPixmap(icons::pixmap(icons::calendar, theme::ink, 20));
  row->addWidget(icon);
  refresh();
}

void DateField::setDate(const QDateTime& date) {
  date_ = date;
  refresh();
}

// Picking 5 March at 14:35:20.450 gives 5 March 14:35:20.000.
QDateTime DateField::pickedAt(const QDate& day, const QDateTime& now) {
  const QTime t = now.time();
  return QDateTime(day, QTime(t.hour(), t.minute(), t.second()));
}

void DateField::refresh() {
  label_->setText(l10nOf(this).date());
  value_->setText(format::fmtDate(fmtOf(this), DateTime::localFromMillis(date_.toMSecsSinceEpoch())));
}

void DateField::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QFrame::changeEvent(e);
}

void DateField::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openPicker();
  QFrame::mouseReleaseEvent(e);
}

void DateField::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    openPicker();
    return;
  }
  QFrame::keyPressEvent(e);
}

// Returns while the picker is still open; the coroutine carries on by itself once there is an
// answer.
void DateField::openPicker() { pick(); }

QCoro::Task<> DateField::pick() {
  // The field may be destroyed while the picker is open, so this is checked after the wait before
  // any member is touched.
  QPointer<DateField> self(this);
  const QDateTime now = forms::now();
  auto* cal = new CalendarPicker(this);
  cal->setObjectName(QStringLiteral("datePicker"));
  const QDate first(2020, 1, 1);
  const QDate last = now.addDays(365).date();
  // Widen the range so the current value is never clamped silently.
  const QDate current = date_.date();
  cal->setDateRange(std::min(first, current), std::max(last, current));
  cal->setSelectedDate(current);
  Overlay* o = Overlay::show(this, cal, Overlay::Placement::dialog, 360);
  // Activation covers the keyboard and clicked the mouse; either one ends the overlay with the day
  // as its answer.
  connect(cal, &QCalendarWidget::activated, o, [o](const QDate& d) { o->finish(d); });
  connect(cal, &QCalendarWidget::clicked, o, [o](const QDate& d) { o->finish(d); });
  const QVariant answer = co_await Overlay::answer(o);
  if (!self || !answer.isValid()) co_return;
  const QDate day = answer.toDate();
  // The calendar may have been widened for an old value, but new picks must lie within first and
  // last. With a current date in 2019, choosing another 2019 day leaves the field unchanged.
  if (day < first || day > last) co_return;
  // The clock is read again because the dialog may have stayed open for a while since `now` was
  // taken.
  const QDateTime picked = pickedAt(day, forms::now());
  date_ = picked;
  refresh();
  // Called last, so the callback already sees the new value in date().
  if (onChange_) onChange_(picked);
}

}  // namespace kestrava
