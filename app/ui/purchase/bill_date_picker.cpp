/*
 * Opens a calendar as a dialog and waits, without blocking, for a day to be chosen, then writes
 * that day to the purchase draft. pickBillDate wraps the coroutine that does the work and ends
 * quietly on a standard exception. The draft and the context widget may go away during the wait,
 * so both are checked again before anything is written.
 */
#include "ui/purchase/bill_date_picker.h"

#include <QCalendarWidget>
#include <QDate>
#include <QPointer>
#include <QTime>

#include <algorithm>

#include "data/date_time_qt.h"
#include "logic/purchase_draft_cubit.h"
#include "ui/controls/calendar_picker.h"
#include "ui/forms/form_rules.h"
#include "ui/overlay_host.h"

namespace kestrava {

namespace {

QDate qDateOf(const DateTime& t) { return toQDateTime(t.toLocal()).date(); }

QCoro::Task<> pickBillDateImpl(QWidget* context, PurchaseDraftCubit& draftHolder) {
  QPointer<QWidget> guard(context);
  QPointer<PurchaseDraftCubit> draft(&draftHolder);
  const QDateTime now = forms::now();
  const DateTime current = draft->state().date ? *draft->state().date : forms::toDateTime(now);
  const QDate currentDay = qDateOf(current);
  const QDate first(2020, 1, 1);
  const QDate last = now.addDays(365).date();
  auto* cal = new CalendarPicker(context);
  cal->setObjectName(QStringLiteral("billDatePicker"));
  // Widened so a stored date outside the range is never clamped silently.
  cal->setDateRange(std::min(first, currentDay), std::max(last, currentDay));
  cal->setSelectedDate(currentDay);
  cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  Overlay* o = Overlay::show(context, cal, Overlay::Placement::dialog, 360);
  QObject::connect(cal, &QCalendarWidget::activated, o, [o](const QDate& d) { o->finish(d); });
  QObject::connect(cal, &QCalendarWidget::clicked, o, [o](const QDate& d) { o->finish(d); });
  auto task = Overlay::answer(o);
  const QVariant answer = co_await std::move(task);
  if (!guard || !draft || draft->isClosed() || !answer.isValid()) co_return;
  const QDate day = answer.toDate();
  // The calendar may have been widened to an old bill's day, but a new day must still lie between
  // 2020-01-01 and 365 days ahead: for a bill of 2019-06-10, a click on 2019-06-12 changes
  // nothing. Choosing the day already set also returns here, so its stored time is kept.
  if (day < first || day > last || day == currentDay) co_return;
  const QTime at = QTime::currentTime();
  draft->setDate(DateTime::local(day.year(), day.month(), day.day(), at.hour(), at.minute(), at.second()));
}

}  // namespace

QCoro::Task<> pickBillDate(QWidget* context, PurchaseDraftCubit& draftHolder) {
  try {
    auto task = pickBillDateImpl(context, draftHolder);
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

}  // namespace kestrava
