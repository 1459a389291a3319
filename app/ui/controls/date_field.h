#pragma once
#include <QDateTime>
#include <QFrame>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace kestrava {

// A tappable date input; a picked day keeps the time of day of the moment it was picked.
class DateField : public QFrame {
  Q_OBJECT
 public:
  DateField(const QDateTime& date, std::function<void(const QDateTime&)> onChange, QWidget* parent = nullptr);
  void setDate(const QDateTime& date);
  QDateTime date() const { return date_; }
  // Opens the date picker; the answer arrives through the change action.
  void openPicker();
  // The picked day at the hour, minute and second of `now` (milliseconds 0).
  static QDateTime pickedAt(const QDate& day, const QDateTime& now);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QCoro::Task<> pick();
  void refresh();
  QDateTime date_;
  std::function<void(const QDateTime&)> onChange_;
  QLabel* label_;
  QLabel* value_;
};

}  // namespace kestrava
