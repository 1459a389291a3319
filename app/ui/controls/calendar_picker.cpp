#include "ui/controls/calendar_picker.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

// Days outside the pickable range.
const QColor kOutOfRange(0xC4, 0xC7, 0xCE);

}  // namespace

CalendarPicker::CalendarPicker(const QWidget* context, QWidget* parent) : QCalendarWidget(parent) {
  // Built before it sits in the window: the window's language now, the window's locale once inside.
  setLocale(qtLocaleOf(l10nOf(context)));
  setGridVisible(false);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  setFont(theme::font(theme::TextStyle::bodyMedium));
  // No fill of its own: the sheet's rounded white card shows around it, and the room inside its
  // edge keeps the month bar and the days off the card's corners.
  setContentsMargins(12, 12, 12, 12);
  setStyleSheet(QStringLiteral(
      "QCalendarWidget { background: transparent; }"
      "QCalendarWidget QWidget#qt_calendar_navigationbar { background: white; padding-bottom: 6px; }"
      "QCalendarWidget QToolButton { color: #1A1A1A; background: transparent; border: none; border-radius: 8px;"
      " padding: 4px 8px; font-weight: 600; }"
      "QCalendarWidget QToolButton:hover { background: #F0F1F3; }"
      "QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }"
      "QCalendarWidget QMenu { background: white; color: #1A1A1A; }"
      "QCalendarWidget QSpinBox { background: white; color: #1A1A1A; border: 1px solid #ECEDF0; border-radius: 6px; }"
      "QCalendarWidget QAbstractItemView { background: white; color: #1A1A1A; outline: 0;"
      " selection-background-color: #1A1A1A; selection-color: white; }"
      "QCalendarWidget QAbstractItemView:disabled { color: #C4C7CE; }"));
  if (auto* prev = findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
    prev->setIcon(icons::icon(icons::chevronLeft, theme::ink, 22));
  if (auto* next = findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
    next->setIcon(icons::icon(icons::chevronRight, theme::ink, 22));
  // Every day a tap target: the seven columns and the day names' row with the six weeks' rows.
  if (auto* view = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
    view->setMinimumSize(7 * kDaySize, 7 * kDaySize);
    view->setFrameShape(QFrame::NoFrame);
  }
  restyle();
}

void CalendarPicker::restyle() {
  // Weekends in the same ink as the other days; the day names muted.
  QTextCharFormat day;
  day.setForeground(theme::ink);
  for (Qt::DayOfWeek d : {Qt::Saturday, Qt::Sunday}) setWeekdayTextFormat(d, day);
  QTextCharFormat head;
  head.setForeground(theme::muted);
  head.setBackground(theme::surface);
  const QFont font = dayNameFont();
  head.setFont(font);
  dayNameSize_ = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
  setHeaderTextFormat(head);
}

QFont CalendarPicker::dayNameFont() const {
  QFont font = theme::font(theme::TextStyle::labelMedium);
  // Room of one column, less the cell's padding; Malayalam's short names are wide.
  const int room = contentsRect().width() / 7 - 8;
  if (room <= 0) return font;
  const QLocale loc = locale();
  auto widest = [&loc](const QFont& f) {
    const QFontMetrics fm(f);
    int w = 0;
    for (int d = 1; d <= 7; ++d) {
      w = std::max(w, fm.horizontalAdvance(loc.dayName(d, QLocale::ShortFormat)));
      w = std::max(w, fm.horizontalAdvance(loc.standaloneDayName(d, QLocale::ShortFormat)));
    }
    return w;
  };
  // Down to 70 % of the type; below that the names would be unreadable, and Qt cuts them instead.
  const bool pixels = font.pixelSize() > 0;
  const qreal full = pixels ? font.pixelSize() : font.pointSizeF();
  for (qreal size = full; size >= full * 0.7; size -= full / 20) {
    if (pixels)
      font.setPixelSize(qRound(size));
    else
      font.setPointSizeF(size);
    if (widest(font) <= room) break;
  }
  return font;
}

QSize CalendarPicker::minimumSizeHint() const {
  // The days' least size with the month bar and the room around them, which Qt's own hint leaves out.
  const QMargins m = contentsMargins();
  int bar = 0;
  if (auto* nav = findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) bar = nav->sizeHint().height();
  return QCalendarWidget::minimumSizeHint().expandedTo(
      QSize(7 * kDaySize + m.left() + m.right(), bar + 7 * kDaySize + m.top() + m.bottom()));
}

QSize CalendarPicker::sizeHint() const { return QCalendarWidget::sizeHint().expandedTo(minimumSizeHint()); }

void CalendarPicker::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
  // The day as a round mark: the chosen day filled with ink, today ringed, the other months' days
  // muted and the days beyond the range faint.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(rect, theme::surface);
  const int side = std::max(0, std::min(rect.width(), rect.height()) - 4);
  const QRectF mark(rect.center().x() - side / 2.0 + 0.5, rect.center().y() - side / 2.0 + 0.5, side, side);
  const bool chosen = date == selectedDate();
  const bool pickable = date >= minimumDate() && date <= maximumDate();
  QColor text = theme::ink;
  if (!pickable)
    text = kOutOfRange;
  else if (date.month() != monthShown() || date.year() != yearShown())
    text = theme::muted;
  if (chosen) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme::ink);
    painter->drawEllipse(mark);
    text = theme::onInk;
  } else if (date == QDate::currentDate()) {
    painter->setPen(QPen(theme::ink, 1.2));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(mark.adjusted(0.6, 0.6, -0.6, -0.6));
  }
  QFont f = font();
  if (chosen) f.setWeight(QFont::DemiBold);
  painter->setFont(f);
  painter->setPen(text);
  painter->drawText(rect, Qt::AlignCenter, locale().toString(date.day()));
  painter->restore();
}

void CalendarPicker::resizeEvent(QResizeEvent* e) {
  QCalendarWidget::resizeEvent(e);
  const QFont font = dayNameFont();
  if ((font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF()) != dayNameSize_) restyle();
}

void CalendarPicker::changeEvent(QEvent* e) {
  // The language's day names and first weekday come with the locale; the weekend formats go with it.
  if (e->type() == QEvent::LocaleChange) restyle();
  // The locale was set at construction, so it no longer follows the window's: follow a switch here.
  if (e->type() == QEvent::LanguageChange) setLocale(qtLocaleOf(l10nOf(this)));
  QCalendarWidget::changeEvent(e);
}

LabelledCalendar::LabelledCalendar(const QWidget* context, bool start, QWidget* parent)
    : QWidget(parent), start_(start) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  caption_ = new QLabel;
  caption_->setObjectName(start ? QStringLiteral("rangeFromCaption") : QStringLiteral("rangeToCaption"));
  theme::apply(caption_, theme::TextStyle::titleSmall);
  col->addWidget(caption_);
  calendar_ = new CalendarPicker(context);
  // The range box gives the room around its two calendars; each keeps its whole width for its days.
  calendar_->setContentsMargins(0, 0, 0, 0);
  col->addWidget(calendar_, 1);
  const AppLocalizations& t = l10nOf(context);
  caption_->setText(start_ ? t.rangeStart() : t.rangeEnd());
}

void LabelledCalendar::retranslate() {
  const AppLocalizations& t = l10nOf(this);
  caption_->setText(start_ ? t.rangeStart() : t.rangeEnd());
}

void LabelledCalendar::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(e);
}

}  // namespace kestrava
