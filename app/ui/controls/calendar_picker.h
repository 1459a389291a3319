#pragma once
// The month calendar of the date and range pickers: the interface language's month and day names
// and the theme's look (on the sheet's rounded white card with room around it, days as round
// marks of at least a tap target's size, the chosen one in ink, today ringed, no coloured
// weekends, the theme's arrows).
#include <QCalendarWidget>
#include <QDate>

class QLabel;

namespace kestrava {

class CalendarPicker : public QCalendarWidget {
  Q_OBJECT
 public:
  // The least width and height of a day: one a finger or a pointer hits without care.
  static constexpr int kDaySize = 40;

  // `context` is the place it opens from: its window gives the language.
  explicit CalendarPicker(const QWidget* context, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

 private:
  void restyle();
  // The type of the day names, shrunk as far as needed for the widest to fit its column.
  QFont dayNameFont() const;
  qreal dayNameSize_ = 0;
};

// A calendar under a caption that names it ("Start date", "End date").
class LabelledCalendar : public QWidget {
  Q_OBJECT
 public:
  LabelledCalendar(const QWidget* context, bool start, QWidget* parent = nullptr);
  CalendarPicker* calendar() const { return calendar_; }
  QLabel* caption() const { return caption_; }

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void retranslate();
  bool start_;
  QLabel* caption_;
  CalendarPicker* calendar_;
};

}  // namespace kestrava
