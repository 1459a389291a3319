/*
 * Shows the period chips and a caption, both drawn from the period holder's state. A tap does not
 * mark its chip: it changes the holder, whose change signal runs refresh(), and that sets labels,
 * selection, caption and height together. The custom chip instead opens a dialog with two
 * calendars, and a coroutine waits for its answer before passing the range to the holder. The
 * holder is held weakly and checked again after that wait.
 */
#include "ui/controls/period_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/day_clock.h"
#include "logic/period_cubit.h"
#include "ui/app_window.h"
#include "ui/controls/buttons.h"
#include "ui/controls/calendar_picker.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/widget_format.h"
#include "ui/focus_ring.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/save_keys.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

// The order is shared with kPeriodKeys, the labels in refresh() and chips_, and the constructor
// gives index 3, custom, the calendar icon. Reorder them together.
const PeriodType kPeriodTypes[] = {PeriodType::today, PeriodType::week, PeriodType::month, PeriodType::custom,
                                   PeriodType::all};
const char* kPeriodKeys[] = {"periodToday", "periodWeek", "periodMonth", "periodCustom", "periodAll"};

QDate qdateOf(const DateTime& t) {
  const CivilTime c = t.toLocal().civil();
  return QDate(static_cast<int>(c.year), c.month, c.day);
}

// A range's end is the day after its last day: an end of 12 May is shown as 11 May. It steps by
// calendar day, not by 24 hours; on the 1st it passes day 0 and relies on DateTime::local to carry
// that into the month before.
DateTime dayBefore(const DateTime& t) {
  const CivilTime c = t.toLocal().civil();
  return DateTime::local(c.year, c.month, c.day - 1);
}

}  // namespace

PeriodBar::PeriodBar(PeriodCubit& period, DayClock* day, QMargins outer, QWidget* parent)
    : QWidget(parent), outer_(outer), period_(&period) {
  setObjectName(QStringLiteral("periodBar"));
  // As high as its chips (and caption): a screen with room to spare must not stretch it.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The chips stand this far inside the strip, so the focus ring round a chip at either end
  // is not cut by the strip's edge; the bar's own margins give that room back.
  const int ring = FocusRing::kGap + FocusRing::kWidth;
  auto* col = new QVBoxLayout(this);
  // Margin and inset add up to the outer margin at the sides; with an outer margin smaller than
  // the ring, the margin stops at 0 and the inset alone remains.
  col->setContentsMargins(std::max(0, outer.left() - ring), outer.top(), std::max(0, outer.right() - ring),
                          outer.bottom());
  col->setSpacing(6);
  // One row that scrolls sideways when the window is too narrow: every chip shows its whole label.
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("periodChips"));
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  chipsRow_ = new QWidget;
  auto* row = new QHBoxLayout(chipsRow_);
  row->setContentsMargins(ring, ring, ring, ring);
  row->setSpacing(8);
  for (int i = 0; i < 5; ++i) {
    auto* chip = new PillChip(QString(), false, i == 3 ? std::optional<char16_t>(icons::dateRange) : std::nullopt);
    chip->setObjectName(QString::fromLatin1(kPeriodKeys[i]));
    const PeriodType type = kPeriodTypes[i];
    // The type is captured by value, as the loop's variable is gone by the time of a click.
    connect(chip, &QAbstractButton::clicked, this, [this, type] {
      if (!period_ || period_->isClosed()) return;
      if (type == PeriodType::custom)
        pickRange();
      else
        period_->select(type);
    });
    // Lets eventFilter() see the chip gain focus.
    chip->installEventFilter(this);
    chips_.push_back(chip);
    row->addWidget(chip);
  }
  row->addStretch();
  scroll_->setWidget(chipsRow_);
  col->addWidget(scroll_);
  caption_ = new QLabel;
  caption_->setObjectName(QStringLiteral("periodCaption"));
  theme::apply(caption_, theme::TextStyle::bodySmall);
  col->addWidget(caption_);
  connect(&period, &StateHolderBase::changed, this, &PeriodBar::refresh);
  // The clock is optional; without it the caption waits for the next change of period or language.
  if (day) connect(day, &StateHolderBase::changed, this, &PeriodBar::refresh);
  refresh();
}

void PeriodBar::refresh() {
  if (!period_) return;
  const AppLocalizations& t = l10nOf(this);
  // Looked up on each refresh, so a language change needs nothing more than this method.
  const QString labels[] = {t.today(), t.thisWeek(), t.thisMonth(), t.pickDates(), t.all()};
  const PeriodState& st = period_->state();
  for (int i = 0; i < 5; ++i) {
    chips_[i]->setLabel(labels[i]);
    chips_[i]->setSelected(st.type == kPeriodTypes[i]);
  }
  // A period without a range has no caption, and the hidden label takes no room.
  const auto range = st.range();
  if (range) {
    // Today names its day: a window left open overnight shows which day its figures are.
    const format::FormatContext f = fmtOf(this);
    caption_->setText(st.type == PeriodType::today ? format::fmtDate(f, range->start)
                                                   : format::fmtDate(f, range->start) + QString::fromUtf8(" – ") +
                                                         format::fmtDate(f, dayBefore(range->end)));
    caption_->show();
  } else {
    caption_->clear();
    caption_->hide();
  }
  // New labels can make the row wider or narrower, and so bring or remove the scroll bar.
  fitHeight();
}

void PeriodBar::fitHeight() {
  // Room under the chips for the scroll bar only while the row is wider than the strip.
  const QSize chips = chipsRow_->sizeHint();
  const QMargins m = layout()->contentsMargins();
  // For a bar 360 wide with side margins of 14, the strip has 332: chips 410 wide scroll, chips
  // 300 wide do not.
  const bool scrolls = chips.width() > width() - m.left() - m.right();
  const int h = chips.height() + (scrolls ? scroll_->horizontalScrollBar()->sizeHint().height() : 0);
  // Set only when it differs, as a new height lays the bar out again and can lead back here
  // through resizeEvent().
  if (scroll_->height() != h || scroll_->minimumHeight() != h) scroll_->setFixedHeight(h);
}

bool PeriodBar::eventFilter(QObject* o, QEvent* e) {
  // A chip reached by the keyboard is scrolled into sight, its focus ring too.
  if (e->type() == QEvent::FocusIn)
    if (auto* chip = qobject_cast<PillChip*>(o)) {
      const int ring = FocusRing::kGap + FocusRing::kWidth;
      scroll_->ensureWidgetVisible(chip, ring, 0);
    }
  return QWidget::eventFilter(o, e);
}

void PeriodBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fitHeight();
}

void PeriodBar::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

// Returns while the picker is still open; the range reaches the holder later, from the coroutine.
void PeriodBar::pickRange() { pick(); }

QCoro::Task<> PeriodBar::pick() {
  // The bar may be destroyed while the picker is open; this pointer then turns null.
  QPointer<PeriodBar> self(this);
  const AppLocalizations& t = l10nOf(this);
  const QDate first(2020, 1, 1);
  const QDate today = forms::now().date();
  // The last pickable day is the end of next year: with today in 2025 it is 31 December 2026.
  const QDate last(today.year() + 1, 12, 31);
  // With no earlier custom range both calendars start on today, so saving at once picks that
  // single day.
  QDate from = today, to = today;
  if (period_->state().customRange) {
    from = qdateOf(period_->state().customRange->start);
    to = qdateOf(dayBefore(period_->state().customRange->end));
  }
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("rangePicker"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(16, 16, 16, 12);
  auto* cals = new QHBoxLayout;
  cals->setSpacing(16);
  auto* fromBox = new LabelledCalendar(this, /*start=*/true);
  auto* toBox = new LabelledCalendar(this, /*start=*/false);
  CalendarPicker* fromCal = fromBox->calendar();
  fromCal->setObjectName(QStringLiteral("rangeFrom"));
  CalendarPicker* toCal = toBox->calendar();
  toCal->setObjectName(QStringLiteral("rangeTo"));
  for (CalendarPicker* c : {fromCal, toCal}) {
    // Widened to hold a preselected day outside the pickable range, so it is never clamped.
    c->setDateRange(std::min(first, std::min(from, to)), std::max(last, std::max(from, to)));
  }
  cals->addWidget(fromBox);
  cals->addWidget(toBox);
  // Selected only after the range is set, which by then covers both days.
  fromCal->setSelectedDate(from);
  toCal->setSelectedDate(to);
  col->addLayout(cals);
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* cancel = makeButton(t.cancel(), "text", QStringLiteral("rangeCancel"));
  QPushButton* save = makeButton(t.save(), "filled", QStringLiteral("rangeSave"));
  row->addWidget(cancel);
  row->addWidget(save);
  col->addLayout(row);
  Overlay* o = Overlay::show(this, box, Overlay::Placement::dialog, 720);
  connect(cancel, &QPushButton::clicked, o, [o] { o->dismiss(); });
  // The overlay is the context object, so the handler and the calendars it reads are not used once
  // the overlay is gone.
  connect(save, &QPushButton::clicked, o, [o, fromCal, toCal] {
    o->finish(QVariantList{fromCal->selectedDate(), toCal->selectedDate()});
  });
  // The keys click the button, so both ways of saving give the same answer.
  addSaveKeys(box, o, [save] { save->click(); });
  const QVariant v = co_await Overlay::answer(o);
  // The bar is tested first, since period_ is gone with it. An answer that is not valid carries no
  // range, and the period stays as it was.
  if (!self || !period_ || period_->isClosed() || !v.isValid()) co_return;
  const QVariantList list = v.toList();
  QDate a = list.value(0).toDate(), b = list.value(1).toDate();
  // The calendars are independent, so the days may come in reverse: from 10 May to 3 May becomes 3
  // to 10 May.
  if (b < a) std::swap(a, b);
  // The calendars may have been widened for a preselected day, so the limits are checked again; a
  // range reaching past them changes nothing.
  if (a < first || b > last) co_return;
  // The end is handed over as the last picked day itself, unlike the stored range's end, which is
  // read back through dayBefore().
  period_->setCustom(DateTime::local(a.year(), a.month(), a.day()), DateTime::local(b.year(), b.month(), b.day()));
}

}  // namespace kestrava
