// The date and range pickers in both languages: the interface language's month and day names, the
// theme's look (white surface, ink weekends, the theme's arrows) and the range picker's two named
// calendars. Pictures: <build>/screenshots/language/picker_*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QTableView>
#include <QToolButton>

#include "language_fixture.h"
#include "ui/controls/calendar_picker.h"
#include "ui/controls/date_field.h"
#include "ui/controls/period_bar.h"

namespace kestrava::testing {
namespace {

// What a calendar shows: its month button's text and its first day name, and its look.
void expectCalendar(QCalendarWidget* cal, bool ml, const std::string& where) {
  ASSERT_NE(cal, nullptr) << where;
  const QLocale want = ml ? QLocale(QLocale::Malayalam, QLocale::India) : QLocale(QLocale::English, QLocale::India);
  EXPECT_EQ(cal->locale().language(), want.language()) << where;
  auto* month = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_NE(month, nullptr) << where;
  EXPECT_EQ(month->text(), want.standaloneMonthName(cal->monthShown(), QLocale::LongFormat)) << where;
  // The day names of the header, from the table the calendar draws.
  auto* view = cal->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
  ASSERT_NE(view, nullptr) << where;
  const QString head = view->model()->index(0, 0).data(Qt::DisplayRole).toString();
  EXPECT_EQ(head, want.dayName(cal->firstDayOfWeek(), QLocale::ShortFormat)) << where;
  if (ml) {
    EXPECT_FALSE(head.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << where << " " << head.toStdString();
  }
  // Every day name whole in its column (Malayalam's short names are wide): none cut to "…".
  const QFontMetrics fm(cal->headerTextFormat().font());
  for (int c = 0; c < 7; ++c) {
    const QString name = view->model()->index(0, c).data(Qt::DisplayRole).toString();
    EXPECT_LE(fm.horizontalAdvance(name), view->columnWidth(c) - 6) << where << " day name cut: " << name.toStdString();
  }
  // No red weekends, no coloured arrows: ink days and the theme's chevrons.
  for (Qt::DayOfWeek d : {Qt::Saturday, Qt::Sunday})
    EXPECT_EQ(cal->weekdayTextFormat(d).foreground().color(), theme::ink) << where;
  auto* nav = cal->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
  ASSERT_NE(nav, nullptr) << where;
  const QImage bar = nav->grab().toImage();
  EXPECT_EQ(QColor(bar.pixel(2, 2)), QColor(Qt::white)) << where << " the bar is not white";
  const QImage days = view->viewport()->grab().toImage();
  EXPECT_EQ(QColor(days.pixel(2, days.height() - 3)), QColor(Qt::white)) << where << " the days are not on white";
}

TEST(Pickers, DateAndRangePickersInTheInterfaceLanguageAndTheTheme) {
  for (const bool ml : {false, true}) {
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    const AppLocalizations& t = appLocalizations(ml);
    ScreensBook b(QSize(1280, 720), lang);
    b.settle();

    // A form's date field.
    b.shell()->setCurrentTab(4);
    QTest::mouseClick(b.shown<QAbstractButton>(QStringLiteral("addButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !openOverlays(b.window()).isEmpty(); }));
    auto* field = openOverlays(b.window()).back()->findChild<DateField*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return openOverlays(b.window()).size() == 2; }));
    b.settle();
    auto* cal = openOverlays(b.window()).back()->findChild<QCalendarWidget*>(QStringLiteral("datePicker"));
    expectCalendar(cal, ml, lang.toStdString() + " date picker");
    languageShot(b.window(), QStringLiteral("picker_date_") + lang);
    closeOverlays(b);

    // The trades tab's range picker: two calendars, named start and end.
    b.shell()->setCurrentTab(1);
    QTest::mouseClick(b.shown<QAbstractButton>(QStringLiteral("periodCustom")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !openOverlays(b.window()).isEmpty(); }));
    b.settle();
    QWidget* range = openOverlays(b.window()).back();
    EXPECT_EQ(labelText(range, QStringLiteral("rangeFromCaption")), t.rangeStart());
    EXPECT_EQ(labelText(range, QStringLiteral("rangeToCaption")), t.rangeEnd());
    expectCalendar(range->findChild<QCalendarWidget*>(QStringLiteral("rangeFrom")), ml, lang.toStdString() + " from");
    expectCalendar(range->findChild<QCalendarWidget*>(QStringLiteral("rangeTo")), ml, lang.toStdString() + " to");
    // The start caption stands over the left calendar, the end caption over the right one.
    EXPECT_LT(at(range->findChild<QWidget*>(QStringLiteral("rangeFromCaption"))).x(),
              at(range->findChild<QWidget*>(QStringLiteral("rangeTo"))).x());
    EXPECT_EQ(englishLeft(range, {}).isEmpty(), ml) << englishLeft(range, {}).join(QStringLiteral(" | ")).toStdString();
    languageShot(b.window(), QStringLiteral("picker_range_") + lang);
    closeOverlays(b);
  }
}

TEST(Pickers, AnOpenCalendarFollowsALanguageSwitch) {
  ScreensBook b(QSize(1280, 720), QStringLiteral("en"));
  b.shell()->setCurrentTab(1);
  QTest::mouseClick(b.shown<QAbstractButton>(QStringLiteral("periodCustom")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !openOverlays(b.window()).isEmpty(); }));
  QWidget* range = openOverlays(b.window()).back();
  b.gen().locale().choose(QStringLiteral("ml"));
  b.settle();
  expectCalendar(range->findChild<QCalendarWidget*>(QStringLiteral("rangeFrom")), true, "switched");
  EXPECT_EQ(labelText(range, QStringLiteral("rangeFromCaption")), appLocalizations(true).rangeStart());
  closeOverlays(b);
}

}  // namespace
}  // namespace kestrava::testing
